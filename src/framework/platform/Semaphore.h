// Counting semaphore: the count lives in an atomic, so a 0 ms test or a
// release with nobody blocked costs no system call and no descriptor. A
// thread that blocks makes the semaphore's eventfd on first need (one thread
// can then wait on two semaphores at once: the async work threads wait on
// their request queue and their own message queue together). A semaphore
// only ever tested with 0 ms (a session's message queue) never holds a
// descriptor. Release and Wait are safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class Semaphore {
 public:
  enum class WaitResult { kSignaled, kTimeout, kFailed };

  // Initial count 0.
  Semaphore() = default;
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // False once the kernel refused the descriptor a blocking wait needed; such
  // a semaphore still counts, but its blocking waits fail.
  bool ok() const { return !failed_.load(std::memory_order_relaxed); }
  // True once a blocking wait made the descriptor (tests).
  bool HasDescriptorForTest() const { return wake_fd_.load() >= 0; }

  // Adds count (at least 1) to the semaphore.
  bool Release(uint32_t count = 1);

  // Takes one count, waiting at most timeout_ms (0: only test; kInfinite: no limit).
  WaitResult Wait(uint32_t timeout_ms);

  // Takes one count from the first of the two semaphores that is signalled,
  // preferring `first` when both are. Returns 0 for first, 1 for second, -1 on
  // time-out or failure.
  static int WaitAny(Semaphore& first, Semaphore& second, uint32_t timeout_ms);

 private:
  bool TryTake();
  // The wake-up descriptor, made on first call; -1 when the kernel refused it.
  int WakeDescriptor();
  // After a blocking waiter took a count: wakes the next waiter if counts remain
  // (a wake-up read by one waiter resets the descriptor for all of them).
  void PassWakeOn();
  void Signal(uint64_t count);

  // The count: released and not yet taken. The only authority.
  std::atomic<int64_t> available_{0};
  // eventfd that blocked waiters poll; -1 until the first blocking wait.
  std::atomic<int> wake_fd_{-1};
  std::atomic<bool> failed_{false};
};

}  // namespace platform
