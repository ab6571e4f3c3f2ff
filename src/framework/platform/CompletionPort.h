// A completion port on epoll. Worker threads block in Dequeue() and receive,
// one at a time, the results of overlapped receives and sends issued through
// AsyncSocket (success flag, byte count, the socket's key, the caller's
// operation record), or packets posted with Post(). Close() wakes every
// waiter for good. All operations are safe from any thread.
#pragma once

#include <atomic>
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
};

class AsyncSocket;

class CompletionPort {
 public:
  CompletionPort();
  ~CompletionPort();
  CompletionPort(const CompletionPort&) = delete;
  CompletionPort& operator=(const CompletionPort&) = delete;

  bool ok() const { return epoll_fd_ >= 0 && posted_fd_ >= 0 && closed_fd_ >= 0; }

  // Queues a completion; exactly one waiting worker takes it.
  bool Post(uint32_t bytes, uint32_t key, void* record);
  // Waits for the next completion. kInfinite waits without limit. After
  // Close() it returns at once with no record.
  Completion Dequeue(uint32_t timeout_ms);
  // Wakes every current and future Dequeue. Sockets must be closed first or
  // be closed afterwards only.
  void Close();

 private:
  friend class AsyncSocket;

  // Queues a completion produced by a socket.
  void PostCompletion(const Completion& completion);
  bool TakePosted(Completion* out);
  bool TakeReadySocket(AsyncSocket** socket, uint32_t* events);

  int epoll_fd_;
  int posted_fd_;  // semaphore eventfd: one count per entry of posted_
  int closed_fd_;  // level-triggered once written: wakes every waiter
  std::mutex posted_mutex_;
  // Guarded by posted_mutex_: completions waiting for a worker, and socket
  // events that a worker's epoll_wait fetched beyond the one it handles.
  // Whichever worker dequeues next takes the events, so one epoll_wait serves
  // several sockets without waking anyone.
  std::deque<Completion> posted_;
  struct ReadySocket {
    AsyncSocket* socket;
    uint32_t events;
  };
  std::deque<ReadySocket> ready_;
  // Entries of posted_, readable without the lock or a system call.
  std::atomic<int64_t> posted_count_{0};
};

}  // namespace platform
