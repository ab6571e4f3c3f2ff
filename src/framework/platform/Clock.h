// The millisecond tick of the whole server: a wrapping 32-bit count of a
// monotonic clock. Every thread reads it; tests may swap the source for a
// ManualClock so that seconds, minutes and days pass without waiting.
#pragma once

#include <cstdint>

namespace platform {

// Waits that take this value never time out.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A source of millisecond ticks. Implementations must be safe to read from any thread.
class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual uint32_t Now() const = 0;
};

// Milliseconds of the monotonic clock, truncated to 32 bits (wraps about every
// 49.7 days). Elapsed times are computed by unsigned subtraction. Thread-safe.
uint32_t timeGetTime();

// Microseconds of the monotonic clock since an arbitrary start, for
// measuring durations (never the test clock). Thread-safe.
uint64_t MonotonicMicroseconds();

// Timer resolution requests. Linux timers already have millisecond resolution,
// so both succeed (return 0) and change nothing.
uint32_t timeBeginPeriod(uint32_t period_ms);
uint32_t timeEndPeriod(uint32_t period_ms);

// Sleeps the calling thread for the given real time (not the test clock).
void SleepMs(uint32_t milliseconds);

// Replaces the source of timeGetTime() (nullptr restores the monotonic clock).
// REQUIRES: the source outlives its installation; install it before the threads
// that read the tick start, remove it after they stopped.
void SetTickSourceForTest(const TickSource* source);

}  // namespace platform
