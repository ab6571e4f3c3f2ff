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

// Polls the descriptors until one is readable or the deadline passes.
// Returns false on time-out or error. The wait uses real time, not the test
// tick: semaphores wake threads, they do not measure protocol time.
bool PollReadable(pollfd* fds, nfds_t count, uint32_t timeout_ms, uint64_t deadline) {
  for (;;) {
    int wait_ms = -1;
    if (timeout_ms != kInfinite) {
      const uint64_t now = NowMs();
      wait_ms = now >= deadline ? 0 : static_cast<int>(deadline - now);
    }
    const int ready = poll(fds, count, wait_ms);
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

Semaphore::Semaphore() : fd_(eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC)) {}

Semaphore::~Semaphore() {
  if (fd_ >= 0) close(fd_);
}

bool Semaphore::Release(uint32_t count) {
  if (fd_ < 0 || count == 0) return false;
  const uint64_t value = count;
  available_.fetch_add(count, std::memory_order_release);
  for (;;) {
    const ssize_t written = write(fd_, &value, sizeof value);
    if (written == static_cast<ssize_t>(sizeof value)) return true;
    if (written < 0 && errno == EINTR) continue;
    return false;
  }
}

bool Semaphore::TryTake() {
  if (available_.load(std::memory_order_acquire) <= 0) return false;
  uint64_t value = 0;
  for (;;) {
    const ssize_t got = read(fd_, &value, sizeof value);
    if (got == static_cast<ssize_t>(sizeof value)) {
      available_.fetch_sub(1, std::memory_order_acq_rel);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    return false;  // EAGAIN: another waiter took the count first.
  }
}

Semaphore::WaitResult Semaphore::Wait(uint32_t timeout_ms) {
  if (fd_ < 0) return WaitResult::kFailed;
  if (TryTake()) return WaitResult::kSignaled;
  if (timeout_ms == 0) return WaitResult::kTimeout;
  const uint64_t deadline = NowMs() + (timeout_ms == kInfinite ? 0 : timeout_ms);
  for (;;) {
    if (TryTake()) return WaitResult::kSignaled;
    pollfd fd{fd_, POLLIN, 0};
    if (!PollReadable(&fd, 1, timeout_ms, deadline)) {
      // One last try: a count released just at the deadline still counts.
      return TryTake() ? WaitResult::kSignaled : WaitResult::kTimeout;
    }
  }
}

int Semaphore::WaitAny(Semaphore& first, Semaphore& second, uint32_t timeout_ms) {
  if (first.fd_ < 0 || second.fd_ < 0) return -1;
  const uint64_t deadline = NowMs() + (timeout_ms == kInfinite ? 0 : timeout_ms);
  for (;;) {
    if (first.TryTake()) return 0;
    if (second.TryTake()) return 1;
    pollfd fds[2] = {{first.fd_, POLLIN, 0}, {second.fd_, POLLIN, 0}};
    if (!PollReadable(fds, 2, timeout_ms, deadline)) {
      if (first.TryTake()) return 0;
      if (second.TryTake()) return 1;
      return -1;
    }
  }
}

}  // namespace platform
