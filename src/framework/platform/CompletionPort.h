// A completion port on epoll. Worker threads block in Dequeue() and receive,
// one at a time, the results of overlapped receives and sends issued through
// AsyncSocket (success flag, byte count, the socket's key, the caller's
// operation record), or packets posted with Post(). Close() wakes every
// waiter for good. All operations are safe from any thread.
//
// Like a port opened for as many concurrent threads as there are processors,
// it keeps the number of workers busy with its completions near that count:
// up to two workers wait in epoll_wait (one on a port for one busy worker),
// the others on a condition variable; a worker that comes back while sockets
// are ready takes the next one without sleeping. The kernel wakes one of the
// pollers per arrival; the other keeps watching while the first handles it,
// so a lone arrival wakes no sleeping worker, and a worker that the scheduler
// puts aside while it holds a completion keeps no other connection waiting.
// When no poller is left or more work waits than the poller takes, a
// sleeping worker takes over, while fewer workers than processors are busy.
// Under load a worker therefore handles whole batches of events instead of
// every arrival waking a sleeping thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace platform {

struct Completion {
  bool ok = false;         // the operation succeeded (a posted packet counts as success)
  uint32_t bytes = 0;      // bytes moved; 0 with ok for a receive means the peer closed
  uint32_t key = 0;        // the key the socket was associated under
  void* record = nullptr;  // the operation record; nullptr for an empty posted packet,
                           // a closed port or a time-out
  int error = 0;           // for a failed receive or send: the errno value the socket gave
                           // (0 when the socket was closed here)
};

class AsyncSocket;

class CompletionPort {
 public:
  // `concurrency` 0: as many busy workers as there are processors.
  explicit CompletionPort(int concurrency = 0);
  ~CompletionPort();
  CompletionPort(const CompletionPort&) = delete;
  CompletionPort& operator=(const CompletionPort&) = delete;

  bool ok() const { return epoll_fd_ >= 0 && wake_fd_ >= 0; }

  // Queues a completion; exactly one waiting worker takes it.
  bool Post(uint32_t bytes, uint32_t key, void* record);
  // Waits for the next completion. kInfinite waits without limit. After
  // Close() it returns at once with no record once nothing posted is left.
  // A worker that got a record counts as busy until it calls Dequeue again.
  Completion Dequeue(uint32_t timeout_ms);
  // A worker that stops calling Dequeue says so: it no longer counts as busy,
  // and work it would have come back for goes to another worker.
  void Leave();
  // Wakes every current and future Dequeue. Sockets must be closed first or
  // be closed afterwards only. A thread that posts (or closes a socket) may
  // still be waking a worker after its entry was taken: every such thread
  // must have ended before the port is destroyed.
  void Close();

 private:
  friend class AsyncSocket;

  struct ReadySocket {
    AsyncSocket* socket;
    uint32_t events;
  };

  // Queues a completion produced by a socket.
  void PostCompletion(const Completion& completion);
  // Interrupts a worker waiting in epoll_wait (each poller at most once until
  // it reads). REQUIRES: mutex_ held.
  void WakePoller();
  // Picks one idle worker not yet woken to wake; false when there is none.
  // The wake-up itself goes out with the next UnlockAndNotify.
  // REQUIRES: mutex_ held.
  bool WakeIdle();
  // Releases the lock, then sends the wake-ups WakeIdle decided on.
  void UnlockAndNotify(std::unique_lock<std::mutex>& lock);
  // Dequeue under the lock: returns with the lock held.
  Completion DequeueLocked(std::unique_lock<std::mutex>& lock, uint32_t timeout_ms);
  // Called by a poller about to take work: wakes one idle worker to poll (or
  // take what is left) while a processor is free, unless the other poller
  // still watches and nothing else waits.
  // REQUIRES: mutex_ held.
  void ReleaseHelperIfUseful();
  // Waits in epoll_wait as one of the port's pollers and files what it fetched.
  // False on time-out or close. REQUIRES: lock held on entry and on return.
  bool Poll(std::unique_lock<std::mutex>& lock, int wait_ms);

  int epoll_fd_;
  int wake_fd_;  // eventfd in the epoll set: interrupts the poller (posts, Close)
  int concurrency_;
  const int max_pollers_;  // workers in epoll_wait at once: 2, or 1 for a concurrency of 1
  const uint64_t id_;  // unique for the life of the process

  std::mutex mutex_;
  std::condition_variable idle_;  // workers waiting while another one polls
  // Guarded by mutex_:
  std::deque<Completion> posted_;  // completions waiting for a worker
  // Socket events fetched by the poller beyond the one it handles; whichever
  // worker dequeues next takes them, so one epoll_wait serves several sockets.
  std::deque<ReadySocket> ready_;
  bool closed_ = false;
  int pollers_ = 0;          // workers in epoll_wait
  int wakes_unread_ = 0;     // wake-ups written to wake_fd_ that no poller has read yet
  int busy_ = 0;             // workers handling a completion they dequeued
  int idle_count_ = 0;       // workers waiting on idle_
  int woken_ = 0;            // of those, told to wake and not yet awake
  int notify_pending_ = 0;   // wake-ups decided under the lock, sent after it
};

}  // namespace platform
