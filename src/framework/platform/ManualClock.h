// A clock that moves only when a test tells it to: the tick, and the wall
// clock once the test sets it (until then the wall clock is the system's).
// Install it with SetTickSourceForTest (ScopedManualClock); its reads are
// safe from any thread, Set/Advance too.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/platform/Clock.h"

namespace platform {

class ManualClock final : public TickSource {
 public:
  explicit ManualClock(uint32_t start = 1000) : now_(start) {}

  uint32_t Now() const override { return now_.load(std::memory_order_acquire); }
  int64_t UnixSeconds() const override {
    const int64_t wall_ms = wall_ms_.load(std::memory_order_acquire);
    return wall_ms < 0 ? TickSource::UnixSeconds() : wall_ms / 1000;
  }
  void Set(uint32_t now) { now_.store(now, std::memory_order_release); }
  // From now on the wall clock reads `seconds` and moves only with Advance.
  void SetUnixSeconds(int64_t seconds) {
    wall_ms_.store(seconds * 1000, std::memory_order_release);
  }
  // Moves the tick (which wraps like the real one) and a wall clock that was set.
  void Advance(uint32_t milliseconds) {
    now_.fetch_add(milliseconds, std::memory_order_acq_rel);
    int64_t wall_ms = wall_ms_.load(std::memory_order_acquire);
    while (wall_ms >= 0 && !wall_ms_.compare_exchange_weak(wall_ms, wall_ms + milliseconds,
                                                            std::memory_order_acq_rel)) {
    }
  }

 private:
  std::atomic<uint32_t> now_;
  // Milliseconds since 1970 of the wall clock; negative while it is the system's.
  std::atomic<int64_t> wall_ms_{-1};
};

// Installs a ManualClock for one scope and restores the real clocks afterwards.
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
