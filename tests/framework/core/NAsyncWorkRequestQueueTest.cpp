#include "framework/core/NAsyncWorkRequestQueue.h"

#include <gtest/gtest.h>

#include "AsyncTestWork.h"

namespace {

int IdOf(const NAsyncWorkPtr& work) { return static_cast<TestWork*>(work.get())->id; }

class NAsyncWorkRequestQueueTest : public ::testing::Test {
 protected:
  // Pushes `same` works of key 1 (ids 1..same) and then one of key 2 (id 100).
  void Fill(int same) {
    for (int i = 1; i <= same; ++i) queue_.Push(pools_.Make(&journal_, i, 1));
    queue_.Push(pools_.Make(&journal_, 100, 2));
  }

  WorkJournal journal_;
  TestWorkPools pools_;
  NAsyncWorkRequestQueue queue_;
};

// Behind 40 works of a busy key, a work of another key is out of sight until
// the key is released; behind 39 it is found.
TEST_F(NAsyncWorkRequestQueueTest, LookAheadCoversFortyPendingWorks) {
  Fill(41);
  NAsyncWorkPtr taken;
  ASSERT_TRUE(queue_.Take(&taken));
  EXPECT_EQ(IdOf(taken), 1);
  NAsyncWorkPtr other;
  EXPECT_FALSE(queue_.Take(&other));
  EXPECT_EQ(queue_.GetWaitingCountForTest(), 1);

  // The first finishes: one waiting taker is woken, and the next taker gets
  // the next work of key 1, which brings the other key into sight.
  queue_.ReleaseKey(1);
  EXPECT_EQ(queue_.GetWaitingCountForTest(), 0);
  ASSERT_TRUE(queue_.Take(&taken));
  EXPECT_EQ(IdOf(taken), 2);
  ASSERT_TRUE(queue_.Take(&other));
  EXPECT_EQ(IdOf(other), 100);
}

TEST_F(NAsyncWorkRequestQueueTest, AWorkWithinFortyEntriesIsFound) {
  Fill(40);
  NAsyncWorkPtr first;
  NAsyncWorkPtr other;
  ASSERT_TRUE(queue_.Take(&first));
  ASSERT_TRUE(queue_.Take(&other));
  EXPECT_EQ(IdOf(other), 100);
  EXPECT_EQ(queue_.GetWaitingCountForTest(), 0);
}

TEST_F(NAsyncWorkRequestQueueTest, PutBackGoesToTheFront) {
  queue_.Push(pools_.Make(&journal_, 1, 1));
  queue_.Push(pools_.Make(&journal_, 2, 2));
  NAsyncWorkPtr work;
  ASSERT_TRUE(queue_.Take(&work));
  queue_.PutBack(std::move(work));
  queue_.ReleaseKey(1);
  ASSERT_TRUE(queue_.Take(&work));
  EXPECT_EQ(IdOf(work), 1);
}

TEST_F(NAsyncWorkRequestQueueTest, EmptyQueueTakesNothingAndWaitsForNothing) {
  NAsyncWorkPtr work;
  EXPECT_FALSE(queue_.Take(&work));
  EXPECT_EQ(queue_.GetWaitingCountForTest(), 0);
  queue_.Push(NAsyncWorkPtr());  // an empty handle is not queued
  EXPECT_EQ(queue_.GetPendingCountForTest(), 0u);
}

TEST_F(NAsyncWorkRequestQueueTest, DestroyingTheQueueFreesPendingWorks) {
  {
    NAsyncWorkRequestQueue queue;
    queue.Push(pools_.Make(&journal_, 1, 1));
    queue.Push(pools_.Make(&journal_, 2, 1));
  }
  EXPECT_EQ(pools_.pool().GetFreeCount(), 2u);
}

}  // namespace
