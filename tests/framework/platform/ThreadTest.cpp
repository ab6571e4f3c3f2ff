#include "framework/platform/Thread.h"

#include <atomic>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "framework/platform/Clock.h"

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

}  // namespace
}  // namespace platform
