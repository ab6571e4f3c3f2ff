#include "framework/platform/Semaphore.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "framework/platform/Clock.h"

namespace platform {
namespace {

uint64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Polls the descriptors until one is readable or the deadline passes; a
// readable descriptor is read (which resets it). Returns false on time-out or
// error. The wait uses real time, not the test tick: semaphores wake
// threads, they do not measure protocol time.
bool PollReadable(pollfd* fds, nfds_t count, uint32_t timeout_ms, uint64_t deadline) {
  for (;;) {
    int wait_ms = -1;
    if (timeout_ms != kInfinite) {
      const uint64_t now = NowMs();
      wait_ms = now >= deadline ? 0 : static_cast<int>(deadline - now);
    }
    const int ready = poll(fds, count, wait_ms);
    if (ready > 0) {
      for (nfds_t i = 0; i < count; ++i) {
        if ((fds[i].revents & POLLIN) == 0) continue;
        uint64_t value = 0;
        [[maybe_unused]] ssize_t ignored = read(fds[i].fd, &value, sizeof value);
      }
      return true;
    }
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

Semaphore::~Semaphore() {
  const int fd = wake_fd_.load();
  if (fd >= 0) close(fd);
}

int Semaphore::WakeDescriptor() {
  int fd = wake_fd_.load();
  if (fd >= 0) return fd;
  const int made = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (made < 0) {
    failed_.store(true, std::memory_order_relaxed);
    return -1;
  }
  int expected = -1;
  if (wake_fd_.compare_exchange_strong(expected, made)) return made;
  close(made);  // another waiter made it first
  return expected;
}

void Semaphore::Signal(uint64_t count) {
  const int fd = wake_fd_.load();
  if (fd < 0) return;  // nobody has ever blocked: the count alone is enough
  for (;;) {
    const ssize_t written = write(fd, &count, sizeof count);
    if (written == static_cast<ssize_t>(sizeof count) || errno != EINTR) return;
  }
}

bool Semaphore::Release(uint32_t count) {
  if (count == 0) return false;
  // The count first, then the descriptor: a waiter stores the descriptor
  // before it looks at the count, so one of the two sees the other.
  available_.fetch_add(count);
  Signal(count);
  return true;
}

bool Semaphore::TryTake() {
  int64_t seen = available_.load(std::memory_order_acquire);
  while (seen > 0) {
    if (available_.compare_exchange_weak(seen, seen - 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}

void Semaphore::PassWakeOn() {
  if (available_.load() > 0) Signal(1);
}

Semaphore::WaitResult Semaphore::Wait(uint32_t timeout_ms) {
  if (TryTake()) return WaitResult::kSignaled;
  if (timeout_ms == 0) return WaitResult::kTimeout;
  const int fd = WakeDescriptor();
  if (fd < 0) return WaitResult::kFailed;
  const uint64_t deadline = NowMs() + (timeout_ms == kInfinite ? 0 : timeout_ms);
  for (;;) {
    if (TryTake()) {
      PassWakeOn();
      return WaitResult::kSignaled;
    }
    pollfd poll_fd{fd, POLLIN, 0};
    if (!PollReadable(&poll_fd, 1, timeout_ms, deadline)) {
      // One last try: a count released just at the deadline still counts.
      return TryTake() ? WaitResult::kSignaled : WaitResult::kTimeout;
    }
  }
}

int Semaphore::WaitAny(Semaphore& first, Semaphore& second, uint32_t timeout_ms) {
  if (first.TryTake()) return 0;
  if (second.TryTake()) return 1;
  if (timeout_ms == 0) return -1;
  const int first_fd = first.WakeDescriptor();
  const int second_fd = second.WakeDescriptor();
  if (first_fd < 0 || second_fd < 0) return -1;
  const uint64_t deadline = NowMs() + (timeout_ms == kInfinite ? 0 : timeout_ms);
  // The poll reads (and so resets) both descriptors when both were signalled:
  // whatever this thread takes, the other waiters of either are woken again
  // while counts remain.
  for (;;) {
    if (first.TryTake()) {
      first.PassWakeOn();
      second.PassWakeOn();
      return 0;
    }
    if (second.TryTake()) {
      first.PassWakeOn();
      second.PassWakeOn();
      return 1;
    }
    pollfd fds[2] = {{first_fd, POLLIN, 0}, {second_fd, POLLIN, 0}};
    if (!PollReadable(fds, 2, timeout_ms, deadline)) {
      if (first.TryTake()) return 0;
      if (second.TryTake()) return 1;
      return -1;
    }
  }
}

}  // namespace platform
