#include "framework/platform/Thread.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/Clock.h"
#include "framework/platform/CrashHandler.h"
#include "support/TempDir.h"

namespace platform {
namespace {

std::string KernelThreadName(uint32_t tid) {
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

TEST(ThreadTest, RunsBodyUnderItsNameAndKeepsExitCode) {
  Thread thread;
  std::atomic<bool> release{false};
  ASSERT_TRUE(thread.Start("NetworkWorkThread", [&] {
    while (!release.load()) SleepMs(1);
    return 7;
  }));
  EXPECT_FALSE(thread.Start("Again", [] { return 0; }));
  ASSERT_NE(thread.id(), 0u);
  // The kernel keeps 15 characters of a name.
  EXPECT_EQ(KernelThreadName(thread.id()), "NetworkWorkThre");
  EXPECT_FALSE(thread.HasEnded());

  release.store(true);
  EXPECT_TRUE(thread.WaitForEnd(kInfinite));
  EXPECT_TRUE(thread.HasEnded());
  EXPECT_EQ(thread.exit_code(), 7);
  thread.Close();
  EXPECT_FALSE(thread.IsStarted());
}

TEST(ThreadTest, TimedWaitOnARunningThreadTimesOutAndCloseAbandonsIt) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  {
    Thread thread;
    ASSERT_TRUE(thread.Start("Stubborn", [release, finished] {
      while (!release->load()) SleepMs(1);
      finished->store(true);
      return 0;
    }));
    EXPECT_FALSE(thread.WaitForEnd(30));
    thread.Close();  // detaches: returns at once although the body still runs
    EXPECT_FALSE(thread.IsStarted());
  }
  // The abandoned body goes on running after its Thread object is gone.
  EXPECT_FALSE(finished->load());
  release->store(true);
  while (!finished->load()) SleepMs(1);
}

// Grows the stack without end: each frame keeps a live buffer, and the stop
// test (never true, read through a volatile) keeps the compiler from proving
// the recursion endless.
volatile bool g_stop_overflow = false;
[[gnu::noinline]] int Overflow(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (g_stop_overflow) return 0;
  return Overflow(depth + 1) + frame[0];
}

// Regression: only the thread that installed the crash handler had an
// alternate signal stack, so a stack overflow on any thread it started died
// without a dump.
TEST(ThreadTest, StackOverflowOnAStartedThreadStillWritesADump) {
  TempDir dir;
  const std::string prefix = dir.File("Overflow");
  EXPECT_EXIT(
      {
        if (!CrashHandler::Install(prefix, nullptr)) std::_Exit(3);
        Thread thread;
        thread.Start("OverflowThread", [] { return Overflow(1); });
        thread.WaitForEnd(kInfinite);
        std::_Exit(4);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::vector<std::string> dumps;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().extension() == ".dmp") dumps.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(dumps.size(), 1u) << "no dump was written";
  std::ifstream file(dir.File(dumps[0]));
  const std::string dump((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(dump.find("crash: SIGSEGV (11)"), std::string::npos) << dump;
}

}  // namespace
}  // namespace platform
