// The clock of the whole server: the millisecond tick (a wrapping 32-bit
// count of a monotonic clock) and the wall clock (seconds since 1970). Every
// thread reads them; tests swap the source for a ManualClock, the one way a
// test sets time, so that seconds, minutes and days pass without waiting.
#pragma once

#include <cstdint>

namespace platform {

// Waits that take this value never time out.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A source of millisecond ticks and of the wall clock. Implementations must
// be safe to read from any thread.
class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual uint32_t Now() const = 0;
  // Seconds since 1970 (UTC); the system's wall clock unless a source keeps its own.
  virtual int64_t UnixSeconds() const;
};

// Milliseconds of the monotonic clock, truncated to 32 bits (wraps about every
// 49.7 days). Elapsed times are computed by unsigned subtraction. Thread-safe.
uint32_t timeGetTime();

// Seconds since 1970 (UTC) of the wall clock: the installed source's, else the
// system's. Thread-safe.
int64_t WallClockSeconds();

// Microseconds of the monotonic clock since an arbitrary start, for
// measuring durations (never the test clock). Thread-safe.
uint64_t MonotonicMicroseconds();

// Timer resolution requests. Linux timers already have millisecond resolution,
// so both succeed (return 0) and change nothing.
uint32_t timeBeginPeriod(uint32_t period_ms);
uint32_t timeEndPeriod(uint32_t period_ms);

// Sleeps the calling thread for the given real time (not the test clock).
void SleepMs(uint32_t milliseconds);

// Replaces the source of timeGetTime() and WallClockSeconds() (nullptr
// restores the system's clocks).
// REQUIRES: the source outlives its installation; install it before the threads
// that read the tick start, remove it after they stopped.
void SetTickSourceForTest(const TickSource* source);

}  // namespace platform
