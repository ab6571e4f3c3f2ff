// Counting semaphore on an eventfd, so that one thread can wait on two
// semaphores at once (the async work threads wait on their request queue and
// their own message queue together). Release and Wait are safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class Semaphore {
 public:
  enum class WaitResult { kSignaled, kTimeout, kFailed };

  // Initial count 0. ok() is false when the kernel refused the descriptor; a
  // semaphore that is not ok never signals.
  Semaphore();
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  bool ok() const { return fd_ >= 0; }

  // Adds count (at least 1) to the semaphore. False when the semaphore is not ok.
  bool Release(uint32_t count = 1);

  // Takes one count, waiting at most timeout_ms (0: only test; kInfinite: no limit).
  WaitResult Wait(uint32_t timeout_ms);

  // Takes one count from the first of the two semaphores that is signalled,
  // preferring `first` when both are. Returns 0 for first, 1 for second, -1 on
  // time-out or failure.
  static int WaitAny(Semaphore& first, Semaphore& second, uint32_t timeout_ms);

 private:
  bool TryTake();

  int fd_;
  // Counts released and not yet taken, kept beside the kernel's count so that
  // a 0 ms test of an empty semaphore costs no system call. The kernel count
  // stays the authority: a take happens only by reading the descriptor.
  std::atomic<int64_t> available_{0};
};

}  // namespace platform
