#include "framework/platform/CompletionPort.h"

#include <errno.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/platform/AsyncSocket.h"
#include "framework/platform/Clock.h"

namespace platform {
namespace {

// epoll user data of the port's wake-up descriptor; sockets use their AsyncSocket address.
char g_wake_marker;

// The port a thread is busy for, by id (a later port at the same address is
// another port): set when Dequeue hands it a record, cleared when the thread
// comes back (or leaves). Lets Dequeue count busy workers without asking
// callers to report.
thread_local uint64_t t_busy_for = 0;
std::atomic<uint64_t> g_last_port_id{0};

int DefaultConcurrency() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors > 0 ? static_cast<int>(processors) : 1;
}

}  // namespace

CompletionPort::CompletionPort(int concurrency)
    : epoll_fd_(epoll_create1(EPOLL_CLOEXEC)),
      // A semaphore: each read takes one wake-up, so two pollers woken for
      // two posts each find theirs.
      wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC | EFD_SEMAPHORE)),
      concurrency_(concurrency > 0 ? concurrency : DefaultConcurrency()),
      max_pollers_(concurrency_ > 1 ? 2 : 1),
      id_(g_last_port_id.fetch_add(1) + 1) {
  epoll_event event{};
  event.events = EPOLLIN;  // level-triggered: stays ready while wake-ups are unread
  event.data.ptr = &g_wake_marker;
  if (ok() && epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &event) != 0) {
    close(epoll_fd_);
    epoll_fd_ = -1;
  }
}

CompletionPort::~CompletionPort() {
  if (epoll_fd_ >= 0) close(epoll_fd_);
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool CompletionPort::Post(uint32_t bytes, uint32_t key, void* record) {
  if (!ok()) return false;
  PostCompletion(Completion{true, bytes, key, record});
  return true;
}

void CompletionPort::PostCompletion(const Completion& completion) {
  std::unique_lock<std::mutex> lock(mutex_);
  posted_.push_back(completion);
  // Prefer a sleeping worker while a processor is free; else a poller; a
  // busy worker takes the entry when it comes back otherwise.
  const bool woke_idle = busy_ < concurrency_ && WakeIdle();
  if (!woke_idle) {
    if (pollers_ > 0) {
      WakePoller();
    } else {
      WakeIdle();
    }
  }
  UnlockAndNotify(lock);
}

bool CompletionPort::WakeIdle() {
  // A waiter already told to wake is not told twice: each wake-up must reach
  // a different worker, or an entry could sit with every other worker asleep.
  if (idle_count_ <= woken_) return false;
  ++woken_;
  ++notify_pending_;
  return true;
}

void CompletionPort::UnlockAndNotify(std::unique_lock<std::mutex>& lock) {
  // The woken worker's first act is to take the mutex: told after the
  // unlock, it does not block on the mutex its waker still holds (a second
  // sleep and wake-up for every hand-over).
  const int notify = notify_pending_;
  notify_pending_ = 0;
  lock.unlock();
  for (int i = 0; i < notify; ++i) idle_.notify_one();
}

void CompletionPort::WakePoller() {
  // One wake-up per poller at most: more would only wake one needlessly later.
  if (wakes_unread_ >= pollers_) return;
  ++wakes_unread_;
  const uint64_t one = 1;
  while (write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void CompletionPort::ReleaseHelperIfUseful() {
  // The caller is about to take an entry and become busy. While that leaves
  // the busy count under the limit, the sockets stay watched and the other
  // entries find a worker: a caller that the scheduler puts aside on a busy
  // machine (or that waits for a stream's lock) then holds up no other
  // connection. When the second poller is still in epoll_wait and the
  // caller takes a lone entry, that poller already watches and nobody is
  // woken: the usual case of one arrival at a time then costs the kernel's
  // wake-up of a thread in epoll_wait and no futex wake-up and sleep again.
  // At the limit nobody polls until a busy worker comes back; arrivals
  // meanwhile wait in the kernel and come back as one batch.
  if (busy_ + 1 < concurrency_ && (pollers_ == 0 || ready_.size() + posted_.size() > 1)) {
    WakeIdle();
  }
}

bool CompletionPort::Poll(std::unique_lock<std::mutex>& lock, int wait_ms) {
  constexpr int kBatch = 64;
  epoll_event batch[kBatch];
  ++pollers_;
  UnlockAndNotify(lock);
  const int ready = epoll_wait(epoll_fd_, batch, kBatch, wait_ms);
  const int error = errno;
  lock.lock();
  --pollers_;
  if (ready < 0) return error == EINTR;
  for (int i = 0; i < ready; ++i) {
    void* tag = batch[i].data.ptr;
    if (tag == &g_wake_marker) {
      // After Close the descriptor stays readable: being level-triggered, it
      // then wakes every poller in turn, not only the first.
      if (!closed_) {
        uint64_t count = 0;
        ssize_t got;
        while ((got = read(wake_fd_, &count, sizeof count)) < 0 && errno == EINTR) {
        }
        // Another poller may have taken the wake-up it saw first.
        if (got > 0 && wakes_unread_ > 0) --wakes_unread_;
      }
    } else {
      ready_.push_back({static_cast<AsyncSocket*>(tag), batch[i].events});
    }
  }
  return ready > 0;
}

Completion CompletionPort::Dequeue(uint32_t timeout_ms) {
  if (epoll_fd_ < 0) return Completion{};
  std::unique_lock<std::mutex> lock(mutex_);
  const Completion completion = DequeueLocked(lock, timeout_ms);
  UnlockAndNotify(lock);
  return completion;
}

Completion CompletionPort::DequeueLocked(std::unique_lock<std::mutex>& lock, uint32_t timeout_ms) {
  using SteadyClock = std::chrono::steady_clock;
  const bool forever = timeout_ms == kInfinite;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(forever ? 0 : timeout_ms);

  if (t_busy_for == id_) {
    t_busy_for = 0;
    --busy_;
  }
  for (;;) {
    if (!posted_.empty()) {
      const Completion completion = posted_.front();
      posted_.pop_front();
      if (completion.record != nullptr) {
        ++busy_;
        t_busy_for = id_;
      }
      return completion;
    }
    if (closed_) return Completion{};
    if (!ready_.empty()) {
      const ReadySocket next = ready_.front();
      ready_.pop_front();
      ++busy_;
      UnlockAndNotify(lock);
      Completion produced[2];
      const int count = next.socket->OnEvents(next.events, produced);
      if (count == 2) PostCompletion(produced[1]);
      lock.lock();
      if (count == 0) {
        --busy_;
        continue;
      }
      t_busy_for = id_;
      return produced[0];
    }

    int wait_ms = -1;
    if (!forever) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
      wait_ms = static_cast<int>(std::max<int64_t>(0, left.count()));
    }
    if (pollers_ < max_pollers_) {
      if (Poll(lock, wait_ms)) {
        ReleaseHelperIfUseful();
        continue;
      }
      if (!posted_.empty() || closed_) continue;
      // Timed out: unless the other poller still watches, another worker
      // takes over the polling.
      if (pollers_ == 0) WakeIdle();
      if (forever) continue;  // EINTR without a result
      return Completion{};
    }
    // Enough workers poll: wait until work is handed over or polling is free.
    // Wake-ups this worker decided on go out before it sleeps itself.
    for (; notify_pending_ > 0; --notify_pending_) idle_.notify_one();
    ++idle_count_;
    bool timed_out = false;
    if (forever) {
      idle_.wait(lock);
    } else {
      timed_out = idle_.wait_until(lock, deadline) == std::cv_status::timeout;
    }
    --idle_count_;
    if (woken_ > 0) --woken_;
    if (timed_out && posted_.empty() && !closed_ && (ready_.empty() || pollers_ > 0)) {
      return Completion{};
    }
  }
}

void CompletionPort::Leave() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (t_busy_for == id_) {
    t_busy_for = 0;
    --busy_;
  }
  // Work or the polling this worker would have come back for goes to another.
  if (!posted_.empty() || !ready_.empty() || pollers_ == 0) WakeIdle();
  UnlockAndNotify(lock);
}

void CompletionPort::Close() {
  if (wake_fd_ < 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  idle_.notify_all();
  // Never read again from now on, the descriptor wakes every poller.
  const uint64_t one = 1;
  while (write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace platform
