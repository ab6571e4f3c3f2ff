#include "framework/platform/ProcessInfo.h"

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/ChildProcess.h"
#include "framework/platform/Clock.h"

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
