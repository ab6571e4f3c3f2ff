#include "framework/platform/CompletionPort.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/AsyncSocket.h"
#include "framework/platform/Clock.h"

namespace platform {
namespace {

constexpr uint32_t kWaitMs = 5000;

// Runs `count` workers that each dequeue once (without limit) and record what they got.
class Workers {
 public:
  Workers(CompletionPort& port, int count) : port_(port), got_(static_cast<size_t>(count)) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, i] {
        got_[static_cast<size_t>(i)] = port_.Dequeue(kInfinite);
        done_.fetch_add(1);
      });
    }
  }
  // Closes the port, so that workers left waiting after a failed check end too.
  ~Workers() {
    port_.Close();
    for (auto& thread : threads_) thread.join();
  }
  // Waits until `count` workers returned; false on time-out.
  bool AwaitDone(int count) {
    for (uint32_t waited = 0; waited < kWaitMs && done_.load() < count; ++waited) SleepMs(1);
    return done_.load() >= count;
  }
  int Done() const { return done_.load(); }
  const std::vector<Completion>& Got() const { return got_; }

 private:
  CompletionPort& port_;
  std::vector<Completion> got_;
  std::atomic<int> done_{0};
  std::vector<std::thread> threads_;
};

// Each posted wake-up packet (no record: the worker is not busy with it)
// reaches its own blocked worker, also when the posts come faster than the
// woken workers wake up, whatever the port's concurrency. This is how the
// network workers are stopped.
TEST(CompletionPortTest, WakeUpPacketsReachAsManyBlockedWorkers) {
  for (const int concurrency : {1, 2, 8}) {
    SCOPED_TRACE(concurrency);
    CompletionPort port(concurrency);
    ASSERT_TRUE(port.ok());
    Workers workers(port, 8);
    SleepMs(50);  // every worker blocked: one polls, the others wait
    for (uint32_t key = 1; key <= 8; ++key) port.Post(7, key, nullptr);
    ASSERT_TRUE(workers.AwaitDone(8)) << workers.Done() << " of 8 workers got a packet";
    std::vector<uint32_t> keys;
    for (const Completion& completion : workers.Got()) {
      EXPECT_TRUE(completion.ok);
      EXPECT_EQ(completion.bytes, 7u);
      keys.push_back(completion.key);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  }
}

// A worker that holds a socket's completion (a slow handler) does not keep
// a posted entry or another socket's data from a second worker, also on a
// port that allows one busy worker.
TEST(CompletionPortTest, AWorkerHoldingACompletionDoesNotStallTheOthers) {
  for (const int concurrency : {1, 2}) {
    SCOPED_TRACE(concurrency);
    CompletionPort port(concurrency);
    int pairs[2][2];
    AsyncSocket sockets[2];
    int records[2] = {};
    char buffers[2][16];
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pairs[i]), 0);
      ASSERT_TRUE(sockets[i].Associate(port, pairs[i][0], static_cast<uint32_t>(10 + i)));
      int error = 0;
      ASSERT_EQ(sockets[i].Receive(&records[i], buffers[i], sizeof buffers[i], &error),
                AsyncSocket::IoStatus::kPending);
    }

    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
      const Completion held = port.Dequeue(kWaitMs);
      EXPECT_EQ(held.record, &records[0]);
      holding.store(true);
      while (!release.load()) SleepMs(1);  // busy with it, not back in Dequeue
    });
    ASSERT_EQ(write(pairs[0][1], "held", 4), 4);
    for (uint32_t waited = 0; waited < kWaitMs && !holding.load(); ++waited) SleepMs(1);
    ASSERT_TRUE(holding.load()) << "the holder got no completion";

    std::vector<Completion> got;  // written by `other` until it is joined
    std::atomic<size_t> got_count{0};
    std::atomic<bool> stop{false};
    std::thread other([&] {
      while (!stop.load()) {
        const Completion completion = port.Dequeue(20);
        if (completion.record == nullptr) continue;
        got.push_back(completion);
        got_count.store(got.size());
      }
    });
    int posted_record = 0;
    port.Post(0, 2, &posted_record);
    ASSERT_EQ(write(pairs[1][1], "data", 4), 4);
    for (uint32_t waited = 0; waited < kWaitMs && got_count.load() < 2; waited += 5) SleepMs(5);
    stop.store(true);
    other.join();
    release.store(true);
    holder.join();

    ASSERT_EQ(got.size(), 2u);
    const Completion& received = got[0].record == &records[1] ? got[0] : got[1];
    const Completion& posted = got[0].record == &records[1] ? got[1] : got[0];
    EXPECT_EQ(posted.record, &posted_record);
    EXPECT_EQ(received.record, &records[1]);
    EXPECT_EQ(received.key, 11u);
    EXPECT_EQ(received.bytes, 4u);
    for (int i = 0; i < 2; ++i) {
      sockets[i].CloseAbortive();
      close(pairs[i][1]);
    }
  }
}

// The production shape of the case above: every worker already asleep in
// an unlimited Dequeue before anything arrives. The worker that takes a lone
// socket event and then stays away (descheduled, or blocked on a stream
// lock) must leave another one watching the sockets: data for a second
// socket reaches a worker while the first one still holds its completion.
TEST(CompletionPortTest, AWorkerHoldingALoneEventLeavesTheSocketsWatched) {
  for (const int concurrency : {2, 4}) {
    SCOPED_TRACE(concurrency);
    CompletionPort port(concurrency);
    int pairs[2][2];
    AsyncSocket sockets[2];
    int records[2] = {};
    char buffers[2][16];
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pairs[i]), 0);
      ASSERT_TRUE(sockets[i].Associate(port, pairs[i][0], static_cast<uint32_t>(10 + i)));
      int error = 0;
      ASSERT_EQ(sockets[i].Receive(&records[i], buffers[i], sizeof buffers[i], &error),
                AsyncSocket::IoStatus::kPending);
    }

    std::atomic<int> waiting{0};
    std::atomic<void*> held{nullptr};
    std::atomic<void*> other{nullptr};
    std::atomic<bool> release{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < concurrency; ++i) {
      workers.emplace_back([&] {
        waiting.fetch_add(1);
        const Completion completion = port.Dequeue(kInfinite);
        if (completion.record == nullptr) return;  // the port closed
        void* none = nullptr;
        if (held.compare_exchange_strong(none, completion.record)) {
          while (!release.load()) SleepMs(1);  // away with it, not back in Dequeue
        } else {
          other.store(completion.record);
        }
      });
    }
    for (uint32_t waited = 0; waited < kWaitMs && waiting.load() < concurrency; ++waited) {
      SleepMs(1);
    }
    SleepMs(50);  // every worker inside Dequeue, none woken yet
    ASSERT_EQ(write(pairs[0][1], "held", 4), 4);
    for (uint32_t waited = 0; waited < kWaitMs && held.load() == nullptr; ++waited) SleepMs(1);
    EXPECT_EQ(held.load(), &records[0]);
    SleepMs(20);  // whatever the taker woke has gone back to waiting

    ASSERT_EQ(write(pairs[1][1], "data", 4), 4);
    for (uint32_t waited = 0; waited < kWaitMs && other.load() == nullptr; ++waited) SleepMs(1);
    // The holder is released only below: the second socket was served beside it.
    EXPECT_EQ(other.load(), &records[1]) << "the second socket waited for the holder";

    release.store(true);
    port.Close();
    for (auto& worker : workers) worker.join();
    for (int i = 0; i < 2; ++i) {
      sockets[i].CloseAbortive();
      close(pairs[i][1]);
    }
  }
}

TEST(CompletionPortTest, CloseWakesEveryWaiterAndLaterDequeues) {
  CompletionPort port(2);
  Workers workers(port, 6);
  SleepMs(50);
  port.Close();
  ASSERT_TRUE(workers.AwaitDone(6));
  for (const Completion& completion : workers.Got()) EXPECT_EQ(completion.record, nullptr);
  EXPECT_EQ(port.Dequeue(kInfinite).record, nullptr);
}

TEST(CompletionPortTest, FiniteDequeueTimesOutWhileAnotherWorkerPolls) {
  CompletionPort port(2);
  Workers poller(port, 1);
  SleepMs(20);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Dequeue(50).record, nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  // The remaining worker still gets the next entry.
  int record = 0;
  port.Post(0, 0, &record);
  ASSERT_TRUE(poller.AwaitDone(1));
  EXPECT_EQ(poller.Got()[0].record, &record);
}

}  // namespace
}  // namespace platform
