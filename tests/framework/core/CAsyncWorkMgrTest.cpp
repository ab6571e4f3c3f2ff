/*
 * Checks the async work manager's singleton lifecycle and the path of one call: requested on the
 * owner's thread, run on a work thread, completed when the owner drains responses. Both tests
 * create the instance, start its threads, and stop them before destroying it. The manager is
 * process-wide, so an instance left behind would make the next test's CreateInstance fail.
 */
#include "framework/core/CAsyncWorkMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/platform/Clock.h"

namespace {

TEST(CAsyncWorkMgrTest, IsASingletonWithThirtyTwoThreads) {
  ASSERT_TRUE(CAsyncWorkMgr::CreateInstance());
  EXPECT_FALSE(CAsyncWorkMgr::CreateInstance());
  CAsyncWorkMgr* manager = InstanceCAsyncWorkMgr();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetThreadCount(), 32);
  ASSERT_TRUE(manager->StartThreads());
  // Its pools hold the call works only.
  EXPECT_FALSE(NAsyncWorkPtr(&manager->GetPoolMgr(), "AnyWork"));
  EXPECT_TRUE(NAsyncWorkPtr(&manager->GetPoolMgr(), CAsyncCallWork::kPoolName));
  manager->StopThreads();
  CAsyncWorkMgr::DestroyInstance();
  EXPECT_EQ(CAsyncWorkMgr::GetInstance(), nullptr);
}

// A call runs on a work thread and completes only when the owner drains the
// responses, on the owner's thread.
TEST(CAsyncWorkMgrTest, ACallRunsOnAWorkThreadAndCompletesOnTheDrainingThread) {
  ASSERT_TRUE(CAsyncWorkMgr::CreateInstance());
  CAsyncWorkMgr* manager = InstanceCAsyncWorkMgr();
  ASSERT_TRUE(manager->StartThreads());
  const std::thread::id owner = std::this_thread::get_id();
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  bool completed = false;
  std::thread::id completed_on;
  ASSERT_TRUE(manager->RequestCall(
      7, [&] { ran_on = std::this_thread::get_id(); ran = true; },
      [&] { completed_on = std::this_thread::get_id(); completed = true; }));
  // The call stores ran after ran_on, so seeing ran true makes the plain ran_on readable without a
  // race. The wait ends after about 5 seconds (1000 sleeps of 5 ms).
  for (int i = 0; i < 1000 && !ran; ++i) platform::SleepMs(5);
  ASSERT_TRUE(ran.load());
  EXPECT_NE(ran_on, owner);
  EXPECT_FALSE(completed) << "completed before the responses were drained";
  // completed needs no atomic because the completion runs inside ProcessResponses, on this thread.
  for (int i = 0; i < 1000 && !completed; ++i) {
    manager->ProcessResponses(50);
    if (!completed) platform::SleepMs(5);
  }
  EXPECT_TRUE(completed);
  EXPECT_EQ(completed_on, owner);
  manager->StopThreads();
  CAsyncWorkMgr::DestroyInstance();
}

}  // namespace
