#include "framework/core/NMessageQueue.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(NMessageQueueTest, PopOnAnEmptyQueueFindsNothing) {
  NMessageQueue queue;
  ASSERT_TRUE(queue.ok());
  NMessage message{1, 2, 3};
  EXPECT_FALSE(queue.Pop(&message));
  EXPECT_EQ(message.message, 0);
  EXPECT_EQ(message.param1, 0);
  EXPECT_EQ(message.param2, 0);
}

TEST(NMessageQueueTest, CarriesPointerSizedParameters) {
  NMessageQueue queue;
  int target = 0;
  queue.Push(0x00030000, reinterpret_cast<intptr_t>(&target), -1);
  NMessage message;
  ASSERT_TRUE(queue.Pop(&message));
  EXPECT_EQ(reinterpret_cast<int*>(message.param1), &target);
  EXPECT_EQ(message.param2, -1);
}

// Several producers, one consumer that waits on the semaphore and pops once
// per wake-up: nothing is lost or duplicated, each producer's messages arrive
// in the order it pushed them, and the semaphore count matches the FIFO.
TEST(NMessageQueueTest, KeepsEachPushersOrderAcrossThreads) {
  NMessageQueue queue;
  constexpr int kPushers = 4;
  constexpr int kPerPusher = 5000;
  std::vector<std::thread> pushers;
  for (int p = 0; p < kPushers; ++p) {
    pushers.emplace_back([&queue, p] {
      for (int i = 0; i < kPerPusher; ++i) queue.Push(p, i, p * 100000 + i);
    });
  }
  std::vector<intptr_t> next(kPushers, 0);
  for (int received = 0; received < kPushers * kPerPusher; ++received) {
    ASSERT_EQ(queue.semaphore().Wait(10000), platform::Semaphore::WaitResult::kSignaled);
    NMessage message;
    ASSERT_TRUE(queue.Pop(&message));
    ASSERT_GE(message.message, 0);
    ASSERT_LT(message.message, kPushers);
    EXPECT_EQ(message.param1, next[message.message]++);
    EXPECT_EQ(message.param2, message.message * 100000 + message.param1);
  }
  for (auto& pusher : pushers) pusher.join();
  EXPECT_EQ(queue.semaphore().Wait(0), platform::Semaphore::WaitResult::kTimeout);
  NMessage leftover;
  EXPECT_FALSE(queue.Pop(&leftover));
}

}  // namespace
