/*
 * Drives NThread through its states (Idle, Running, Finished, back to Idle) with two small bodies:
 * one that loops on a message queue and one that returns at once. Tests send work through the
 * message manager to the worker's object ID; it lands in PushMessage on the sending thread and is
 * popped in Run on the worker's own thread. Stop joins the two sides by calling RequestStop, which
 * queues the quit message. Counters shared between the threads are atomic, and the message manager
 * must exist for as long as a WorkerThread does.
 */
#include "framework/core/NThread.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/NMessageMgr.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"
#include "framework/platform/Clock.h"
#include "support/RecordingLog.h"

namespace {

constexpr int32_t kQuit = 0x00640000;
constexpr int32_t kWork = 0x00640001;

// A message-driven thread shaped like the server's: waits on its own queue,
// handles work messages, returns on its quit message.
class WorkerThread : public NThread, public NInter, public NObject {
 public:
  explicit WorkerThread(bool ignores_quit = false)
      : NThread("TestWorkerThread"), ignores_quit_(ignores_quit) {
    InstanceNMessageMgr()->Register(GetObjectID(), this);
  }
  // Stop has to run here and not in the base destructor: Run uses queue_ and the counters, and
  // RequestStop is virtual, so both must still exist while the thread ends. Unregistering comes
  // second, so the object stays reachable by ID until its thread has been stopped.
  ~WorkerThread() override {
    Stop();
    InstanceNMessageMgr()->Unregister(GetObjectID(), this);
  }

  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override {
    queue_.Push(message, param1, param2);
  }

  std::atomic<int> stop_requests{0};
  std::atomic<int> work_done{0};
  std::atomic<bool> release{false};
  std::atomic<bool> returned{false};

 protected:
  int Run() override {
    for (;;) {
      // Looked at once per pass; the short timeout on the wait below brings the loop back here
      // even when no message arrives.
      if (ignores_quit_ && release.load()) {
        returned.store(true);  // last touch of the object by this thread
        return 2;
      }
      if (queue_.semaphore().Wait(5) != platform::Semaphore::WaitResult::kSignaled) continue;
      NMessage message;
      if (!queue_.Pop(&message)) continue;
      // With ignores_quit_ set, the quit message is taken from the queue and dropped, so only
      // release can end the loop.
      if (message.message == kQuit && !ignores_quit_) return 0;
      if (message.message == kWork) work_done.fetch_add(static_cast<int>(message.param1));
    }
  }
  void RequestStop() override {
    stop_requests.fetch_add(1);
    // The quit request goes through the same queue as the work, so messages queued earlier are
    // handled first.
    PushMessage(kQuit, 0, 0);
  }

 private:
  NMessageQueue queue_;
  const bool ignores_quit_;
};

// Returns at once from Run(), so the thread is Finished without being stopped.
class ShortThread : public NThread {
 public:
  ShortThread() : NThread("ShortThread") {}
  ~ShortThread() override { Stop(); }
  std::atomic<int> stop_requests{0};

 protected:
  int Run() override { return 0; }
  void RequestStop() override { stop_requests.fetch_add(1); }
};

class NThreadTest : public ::testing::Test {
 protected:
  // WorkerThread registers itself in its constructor, so the manager has to exist before a test
  // body builds one; TearDown runs after the body's locals are gone.
  void SetUp() override { ASSERT_TRUE(NMessageMgr::CreateInstance()); }
  void TearDown() override { NMessageMgr::DestroyInstance(); }
};

TEST_F(NThreadTest, StopOfAnIdleThreadDoesNothing) {
  WorkerThread thread;
  const auto start = std::chrono::steady_clock::now();
  thread.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(thread.stop_requests.load(), 0);
  EXPECT_EQ(thread.GetState(), NThread::State::Idle);
}

TEST_F(NThreadTest, RunsMessagesAndEndsOnItsQuitMessage) {
  WorkerThread thread;
  // The second Start is refused while the first run is still going, and leaves that run
  // undisturbed.
  ASSERT_TRUE(thread.Start());
  EXPECT_FALSE(thread.Start());
  EXPECT_EQ(thread.GetState(), NThread::State::Running);
  EXPECT_NE(thread.GetThreadID(), 0u);
  InstanceNMessageMgr()->Send(thread.GetObjectID(), kWork, 5, 0);
  InstanceNMessageMgr()->Send(thread.GetObjectID(), kWork, 7, 0);

  const auto start = std::chrono::steady_clock::now();
  thread.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  EXPECT_EQ(thread.stop_requests.load(), 1);
  EXPECT_EQ(thread.work_done.load(), 12);  // handled before the quit message behind them
  EXPECT_EQ(thread.GetState(), NThread::State::Idle);
  EXPECT_EQ(thread.GetThreadID(), 0u);

  ASSERT_TRUE(thread.Start());  // Idle again: may run once more
  thread.Stop();
  EXPECT_EQ(thread.stop_requests.load(), 2);
}

TEST_F(NThreadTest, StopOfAFinishedThreadReleasesItWithoutAQuitRequest) {
  ShortThread thread;
  // Polling for Finished makes sure the body has returned before Stop is called; otherwise Stop
  // could find it still Running and send a quit request.
  ASSERT_TRUE(thread.Start());
  while (thread.GetState() != NThread::State::Finished) platform::SleepMs(1);
  EXPECT_FALSE(thread.Start());  // Finished is not Idle
  thread.Stop();
  EXPECT_EQ(thread.stop_requests.load(), 0);
  EXPECT_EQ(thread.GetState(), NThread::State::Idle);
}

TEST_F(NThreadTest, AStubbornThreadIsAbandonedAfterTheStopWait) {
  ScopedCriticalLog main_log;
  WorkerThread thread(/*ignores_quit=*/true);
  // Shortens the wait so the test can bracket it: Stop must hold out for at least 100 ms, yet give
  // up well before 2000 ms.
  thread.SetStopWaitForTest(100);
  ASSERT_TRUE(thread.Start());
  const auto start = std::chrono::steady_clock::now();
  // Regression: the abandoned thread went unmentioned; the log names it.
  EXPECT_FALSE(thread.Stop());
  const std::vector<std::string> lines = main_log.log().Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("thread TestWorkerThread"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("abandoned"), std::string::npos) << lines[0];
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
  EXPECT_EQ(thread.stop_requests.load(), 1);
  EXPECT_EQ(thread.GetState(), NThread::State::Idle);

  // The abandoned body still runs; let it end before the object goes away.
  const int before = thread.work_done.load();
  // Proves the abandoned body is still alive: the counter was read before sending, so the loop
  // below ends only once this message has been handled.
  InstanceNMessageMgr()->Send(thread.GetObjectID(), kWork, 1, 0);
  while (thread.work_done.load() == before) platform::SleepMs(1);
  // Run's last access to the object is setting returned, so waiting for it keeps the destructor
  // from pulling members away under the running body.
  thread.release.store(true);
  while (!thread.returned.load()) platform::SleepMs(1);
}

}  // namespace
