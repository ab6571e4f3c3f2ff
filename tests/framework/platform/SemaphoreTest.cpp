#include "framework/platform/Semaphore.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/Clock.h"

namespace platform {
namespace {

using WaitResult = Semaphore::WaitResult;

TEST(SemaphoreTest, CountsReleasesOneWaitEach) {
  Semaphore semaphore;
  ASSERT_TRUE(semaphore.ok());
  EXPECT_EQ(semaphore.Wait(0), WaitResult::kTimeout);
  ASSERT_TRUE(semaphore.Release(2));
  ASSERT_TRUE(semaphore.Release());
  EXPECT_EQ(semaphore.Wait(0), WaitResult::kSignaled);
  EXPECT_EQ(semaphore.Wait(0), WaitResult::kSignaled);
  EXPECT_EQ(semaphore.Wait(0), WaitResult::kSignaled);
  EXPECT_EQ(semaphore.Wait(0), WaitResult::kTimeout);
  EXPECT_FALSE(semaphore.Release(0));
}

TEST(SemaphoreTest, FiniteWaitTimesOutAfterItsTime) {
  Semaphore semaphore;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(semaphore.Wait(50), WaitResult::kTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(SemaphoreTest, UnlimitedWaitWakesOnReleaseFromAnotherThread) {
  Semaphore semaphore;
  std::thread releaser([&] {
    SleepMs(20);
    semaphore.Release();
  });
  EXPECT_EQ(semaphore.Wait(kInfinite), WaitResult::kSignaled);
  releaser.join();
}

TEST(SemaphoreTest, WaitAnyTakesFromTheSignalledOnePreferringTheFirst) {
  Semaphore first;
  Semaphore second;
  EXPECT_EQ(Semaphore::WaitAny(first, second, 0), -1);

  second.Release();
  EXPECT_EQ(Semaphore::WaitAny(first, second, 0), 1);
  EXPECT_EQ(second.Wait(0), WaitResult::kTimeout);  // the count was taken

  first.Release();
  second.Release();
  EXPECT_EQ(Semaphore::WaitAny(first, second, 0), 0);
  EXPECT_EQ(Semaphore::WaitAny(first, second, 0), 1);
  EXPECT_EQ(Semaphore::WaitAny(first, second, 20), -1);
}

TEST(SemaphoreTest, WaitAnyWakesForEitherFromAnotherThread) {
  Semaphore first;
  Semaphore second;
  std::thread releaser([&] {
    SleepMs(20);
    second.Release();
  });
  EXPECT_EQ(Semaphore::WaitAny(first, second, kInfinite), 1);
  releaser.join();
}

// Every release is taken exactly once even when several threads wait.
TEST(SemaphoreTest, ConcurrentWaitersTakeEachCountOnce) {
  Semaphore semaphore;
  constexpr int kWaiters = 4;
  constexpr int kCounts = 2000;
  std::atomic<int> taken{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      while (!done.load()) {
        if (semaphore.Wait(5) == WaitResult::kSignaled) taken.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < kCounts; ++i) semaphore.Release();
  while (taken.load() < kCounts) SleepMs(1);
  done.store(true);
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(taken.load(), kCounts);
  EXPECT_EQ(semaphore.Wait(0), WaitResult::kTimeout);
}

// A session's queue is only ever tested with 0 ms: it must not cost a descriptor.
TEST(SemaphoreTest, TestsAndReleasesWithoutABlockedWaiterHoldNoDescriptor) {
  Semaphore semaphore;
  semaphore.Release(3);
  EXPECT_EQ(semaphore.Wait(0), WaitResult::kSignaled);
  EXPECT_FALSE(semaphore.HasDescriptorForTest());
  EXPECT_EQ(semaphore.Wait(5), WaitResult::kSignaled);  // a count is there: no need to block
  EXPECT_FALSE(semaphore.HasDescriptorForTest());
  EXPECT_EQ(semaphore.Wait(0), WaitResult::kSignaled);
  EXPECT_EQ(semaphore.Wait(5), WaitResult::kTimeout);
  EXPECT_TRUE(semaphore.HasDescriptorForTest());
}

// One release of several counts wakes as many unlimited waiters, although the
// first to wake resets the shared wake-up.
TEST(SemaphoreTest, OneReleaseOfManyWakesEveryBlockedWaiter) {
  Semaphore semaphore;
  constexpr int kWaiters = 4;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      if (semaphore.Wait(kInfinite) == WaitResult::kSignaled) woken.fetch_add(1);
    });
  }
  SleepMs(50);  // let them block (a waiter that has not blocked yet takes a count at once)
  semaphore.Release(kWaiters);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (woken.load() < kWaiters && std::chrono::steady_clock::now() < deadline) SleepMs(1);
  EXPECT_EQ(woken.load(), kWaiters);
  semaphore.Release(kWaiters);  // frees any waiter left behind, so the joins end
  for (auto& waiter : waiters) waiter.join();
}

}  // namespace
}  // namespace platform
