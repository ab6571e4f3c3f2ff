/*
 * Reads the system clocks, or an installed tick source in their place for the tick and the wall
 * clock. MonotonicMicroseconds and SleepMs bypass the source.
 */
#include "framework/platform/Clock.h"

#include <time.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<const TickSource*> g_tick_source{nullptr};

uint32_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                      static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  // Keeps the low 32 bits: at 4294967296 ms the tick is 0 again, and a span from 0xFFFFFFF0 to
  // 0x10 still subtracts to 32.
  return static_cast<uint32_t>(ms);
}

int64_t SystemUnixSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec);
}

}  // namespace

// Asks the system directly: WallClockSeconds would call back into an installed source without end.
int64_t TickSource::UnixSeconds() const { return SystemUnixSeconds(); }

int64_t WallClockSeconds() {
  const TickSource* source = g_tick_source.load(std::memory_order_acquire);
  return source != nullptr ? source->UnixSeconds() : SystemUnixSeconds();
}

uint32_t timeGetTime() {
  const TickSource* source = g_tick_source.load(std::memory_order_acquire);
  return source != nullptr ? source->Now() : MonotonicMilliseconds();
}

uint64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

uint32_t timeBeginPeriod(uint32_t /*period_ms*/) { return 0; }
uint32_t timeEndPeriod(uint32_t /*period_ms*/) { return 0; }

void SleepMs(uint32_t milliseconds) {
  // nanosleep rejects a nanosecond part of a full second or more, hence the split: 1500 ms becomes
  // 1 s and 500000000 ns.
  timespec request{static_cast<time_t>(milliseconds / 1000u),
                   static_cast<long>(milliseconds % 1000u) * 1000000L};
  timespec remaining{};
  // Sleep again for the remainder when a signal interrupts the sleep.
  while (nanosleep(&request, &remaining) != 0) request = remaining;
}

void SetTickSourceForTest(const TickSource* source) {
  // Pairs with the acquire loads: a thread that sees the pointer also sees the object set up
  // before it.
  g_tick_source.store(source, std::memory_order_release);
}

}  // namespace platform
