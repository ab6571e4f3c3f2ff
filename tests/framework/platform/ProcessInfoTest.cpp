#include "framework/platform/ProcessInfo.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/ChildProcess.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Thread.h"

namespace platform {
namespace {

TEST(ProcessInfoTest, ExecutableAndWorkingDirectory) {
  const std::string exe = ProcessInfo::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_EQ(std::filesystem::path(exe).filename(), "platform_tests");
  EXPECT_EQ(ProcessInfo::WorkingDirectory(), std::filesystem::current_path().string());
}

TEST(ProcessInfoTest, OwnMemoryAndCpuTimeGrowWithUse) {
  const uint64_t resident_before = ProcessInfo::ResidentKiB();
  std::vector<char> touched(64 << 20, 1);
  EXPECT_GE(ProcessInfo::ResidentKiB(), resident_before + (48 << 10));

  // Work until the clock-tick counters move; the bound only ends a broken read.
  const uint64_t cpu_before = ProcessInfo::CpuMilliseconds();
  volatile uint64_t sum = 0;
  for (int round = 0; round < 20000 && ProcessInfo::CpuMilliseconds() < cpu_before + 50; ++round) {
    for (char c : touched) sum = sum + static_cast<uint64_t>(c);
  }
  EXPECT_GE(ProcessInfo::CpuMilliseconds(), cpu_before + 50);
}

// A busy thread's time shows under its name, summed with an idle thread of
// the same name; once both ended the name is gone.
TEST(ProcessInfoTest, CpuTimeByThreadName) {
  const std::string name = "cpu-by-name";
  // Shared with the threads, which a failed assertion leaves running.
  struct Flags {
    std::atomic<bool> busy_done{false};
    std::atomic<bool> release{false};
  };
  const auto flags = std::make_shared<Flags>();
  Thread busy;
  ASSERT_TRUE(busy.Start(name, [flags, name] {
    // Spin until the counter moves; the bound only ends a broken read.
    volatile uint64_t sum = 0;
    for (int round = 0; round < 20000 && ProcessInfo::CpuMicrosecondsByThreadName()[name] < 100000;
         ++round) {
      for (int i = 0; i < 1000000; ++i) sum = sum + static_cast<uint64_t>(i);
    }
    flags->busy_done = true;
    while (!flags->release) SleepMs(1);
    return 0;
  }));
  for (int i = 0; i < 60000 && !flags->busy_done; ++i) SleepMs(1);
  ASSERT_TRUE(flags->busy_done);
  Thread idle;  // started later, so listed after the busy one
  ASSERT_TRUE(idle.Start(name, [flags] {
    while (!flags->release) SleepMs(1);
    return 0;
  }));

  const std::map<std::string, uint64_t> by_name = ProcessInfo::CpuMicrosecondsByThreadName();
  EXPECT_GE(by_name.at(name), 100000u);
  EXPECT_TRUE(by_name.count("platform_tests"));

  flags->release = true;
  ASSERT_TRUE(busy.WaitForEnd(10000));
  ASSERT_TRUE(idle.WaitForEnd(10000));
  busy.Close();
  idle.Close();
  // The kernel lets a joined thread's entry go a moment after the join.
  for (int i = 0; i < 1000 && ProcessInfo::CpuMicrosecondsByThreadName().count(name); ++i) {
    SleepMs(10);
  }
  EXPECT_FALSE(ProcessInfo::CpuMicrosecondsByThreadName().count(name));
  EXPECT_TRUE(ProcessInfo::CpuMicrosecondsByThreadName(999999999).empty());
}

// Reads by id name that process: once it has ended they read as unknown, not
// as this process.
TEST(ProcessInfoTest, AnotherProcessByIdAndOneThatEnded) {
  ChildProcess child;
  ASSERT_TRUE(child.Start("/bin/sh", {"-c", "while :; do :; done"}, "", {}, "/dev/null"));
  const int pid = child.pid();
  EXPECT_GT(ProcessInfo::ResidentKiB(pid), 0u);
  // The busy child's CPU time shows; the bound only ends a broken read.
  for (int i = 0; i < 500 && ProcessInfo::CpuMilliseconds(pid) == 0; ++i) SleepMs(10);
  EXPECT_GT(ProcessInfo::CpuMilliseconds(pid), 0u);
  child.Signal(9);
  ASSERT_TRUE(child.Wait(10000));
  EXPECT_EQ(ProcessInfo::ResidentKiB(pid), 0u);
  EXPECT_EQ(ProcessInfo::CpuMilliseconds(pid), 0u);
}

}  // namespace
}  // namespace platform
