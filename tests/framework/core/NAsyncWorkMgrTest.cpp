/*
 * Runs scripted works through a four-thread manager and checks ordering per key, repeat runs,
 * completion and shutdown. A requested work waits in the request queue, a worker thread executes
 * it, and the finished work sits in the response queue until ProcessResponses completes it and its
 * object returns to the pool. The tests follow progress through a shared journal, whose gate can
 * hold chosen works in mid-run.
 */
#include "framework/core/NAsyncWorkMgr.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "AsyncTestWork.h"
#include "framework/platform/Clock.h"

namespace {

class NAsyncWorkMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(manager_.IsOk());
    ASSERT_EQ(manager_.GetThreadCount(), 4);
    ASSERT_TRUE(manager_.StartThreads());
  }
  void TearDown() override {
    // A work held at the gate keeps its thread busy, so the gate opens before the threads are
    // stopped, even when an assertion ended the test early.
    journal_.OpenGate();
    manager_.StopThreads();
  }

  size_t Finished() { return manager_.GetResponseQueueForTest().GetCountForTest(); }
  // Polls for up to about 10 s (1000 sleeps of 10 ms). Do not call it with the journal locked:
  // works need that mutex to run, so the count would stand still.
  bool WaitFinished(size_t count) {
    for (int i = 0; i < 1000 && Finished() < count; ++i) platform::SleepMs(10);
    return Finished() >= count;
  }

  // Members are destroyed in reverse order: the manager goes first and can still return its works
  // to the pools.
  WorkJournal journal_;
  TestWorkPools pools_;
  NAsyncWorkMgr manager_{4};
};

TEST_F(NAsyncWorkMgrTest, EqualKeysRunOneAfterAnotherWhileOtherKeysRunBeside) {
  journal_.gate_open = false;
  manager_.Request(pools_.Make(&journal_, 1, 7, true));
  manager_.Request(pools_.Make(&journal_, 2, 7, true));
  manager_.Request(pools_.Make(&journal_, 3, 8, true));
  // Work 3 runs beside work 1 although work 2 was queued before it; work 2
  // waits for work 1 even with idle threads.
  ASSERT_TRUE(journal_.WaitFor([&] { return journal_.running.size() == 2; }));
  {
    std::lock_guard<std::mutex> lock(journal_.mutex);
    std::vector<int> started = journal_.started;
    // Works 1 and 3 start on different threads in either order, so the ids are sorted before
    // comparing.
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<int>{1, 3}));
  }
  journal_.OpenGate();
  ASSERT_TRUE(WaitFinished(3));
  std::lock_guard<std::mutex> lock(journal_.mutex);
  EXPECT_EQ(journal_.started.back(), 2);
  EXPECT_EQ(journal_.max_running_same_key, 1);
}

TEST_F(NAsyncWorkMgrTest, ManyWorksOfFewKeysNeverOverlapPerKey) {
  // Keys are 0, 1 and 2; key 0 is held to the same order as the others.
  for (int id = 1; id <= 200; ++id) manager_.Request(pools_.Make(&journal_, id, id % 3));
  ASSERT_TRUE(WaitFinished(200));
  std::lock_guard<std::mutex> lock(journal_.mutex);
  EXPECT_EQ(journal_.max_running_same_key, 1);
  // Works of one key ran in the order they were queued.
  for (int key = 0; key < 3; ++key) {
    int last = -1;
    for (int id : journal_.started) {
      if (id % 3 != key) continue;
      EXPECT_GT(id, last);
      last = id;
    }
  }
}

TEST_F(NAsyncWorkMgrTest, AWorkThatAsksAgainRunsBeforeEarlierQueuedWorksAndCompletesOnce) {
  // One thread's view: block the other three threads with gated works of their own keys.
  journal_.gate_open = false;
  for (int id = 10; id < 13; ++id) manager_.Request(pools_.Make(&journal_, id, id, true));
  ASSERT_TRUE(journal_.WaitFor([&] { return journal_.running.size() == 3; }));
  manager_.Request(pools_.Make(&journal_, 1, 1, false, 2));
  manager_.Request(pools_.Make(&journal_, 2, 2));
  // The three gated works cannot finish yet, so the two counted here are works 1 and 2.
  ASSERT_TRUE(WaitFinished(2));
  {
    std::lock_guard<std::mutex> lock(journal_.mutex);
    // Seven starts: three gated works, three runs of work 1 (the first plus two extra) and one of
    // work 2.
    ASSERT_EQ(journal_.started.size(), 7u);
    EXPECT_EQ(std::vector<int>(journal_.started.begin() + 3, journal_.started.end()),
              (std::vector<int>{1, 1, 1, 2}));
  }
  journal_.OpenGate();
  ASSERT_TRUE(WaitFinished(5));
  manager_.ProcessResponses(100);
  std::lock_guard<std::mutex> lock(journal_.mutex);
  EXPECT_EQ(std::count(journal_.completed.begin(), journal_.completed.end(), 1), 1);
}

TEST_F(NAsyncWorkMgrTest, ProcessResponsesCompletesAtMostTheGivenCountInOrder) {
  // One shared key makes the works finish in the order 1, 2, 3, which the completion checks rely
  // on.
  for (int id = 1; id <= 3; ++id) manager_.Request(pools_.Make(&journal_, id, 5));
  ASSERT_TRUE(WaitFinished(3));
  manager_.ProcessResponses(1);
  EXPECT_EQ(Finished(), 2u);
  EXPECT_EQ(pools_.pool().GetFreeCount(), 1u);
  {
    std::lock_guard<std::mutex> lock(journal_.mutex);
    EXPECT_EQ(journal_.completed, (std::vector<int>{1}));
  }
  manager_.ProcessResponses(10);
  EXPECT_EQ(Finished(), 0u);
  EXPECT_EQ(pools_.pool().GetFreeCount(), 3u);
  std::lock_guard<std::mutex> lock(journal_.mutex);
  EXPECT_EQ(journal_.completed, (std::vector<int>{1, 2, 3}));
}

TEST_F(NAsyncWorkMgrTest, StopEndsWaitingThreadsAndPendingWorksGoBackToTheirPool) {
  manager_.StopThreads();
  // Nothing runs any more: queued works stay pending until the manager goes.
  {
    // This manager's threads are not started, so its requests stay queued. The empty handle is not
    // counted, which leaves two pending.
    NAsyncWorkMgr stopped(2);
    ASSERT_TRUE(stopped.IsOk());
    stopped.Request(pools_.Make(&journal_, 1, 1));
    stopped.Request(pools_.Make(&journal_, 2, 2));
    stopped.Request(NAsyncWorkPtr());
    EXPECT_EQ(stopped.GetRequestQueueForTest().GetPendingCountForTest(), 2u);
  }
  EXPECT_EQ(pools_.pool().GetFreeCount(), 2u);
  std::lock_guard<std::mutex> lock(journal_.mutex);
  EXPECT_TRUE(journal_.started.empty());
}

}  // namespace
