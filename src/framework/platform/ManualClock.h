// A tick source that moves only when a test tells it to. Install it with
// SetTickSourceForTest; Now() is safe from any thread, Set/Advance too.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/platform/Clock.h"

namespace platform {

class ManualClock final : public TickSource {
 public:
  explicit ManualClock(uint32_t start = 1000) : now_(start) {}

  uint32_t Now() const override { return now_.load(std::memory_order_acquire); }
  void Set(uint32_t now) { now_.store(now, std::memory_order_release); }
  // Wraps like the real tick.
  void Advance(uint32_t milliseconds) { now_.fetch_add(milliseconds, std::memory_order_acq_rel); }

 private:
  std::atomic<uint32_t> now_;
};

// Installs a ManualClock for one scope and restores the real tick afterwards.
class ScopedManualClock {
 public:
  explicit ScopedManualClock(uint32_t start = 1000) : clock_(start) {
    SetTickSourceForTest(&clock_);
  }
  ~ScopedManualClock() { SetTickSourceForTest(nullptr); }
  ScopedManualClock(const ScopedManualClock&) = delete;
  ScopedManualClock& operator=(const ScopedManualClock&) = delete;

  ManualClock& clock() { return clock_; }

 private:
  ManualClock clock_;
};

}  // namespace platform
