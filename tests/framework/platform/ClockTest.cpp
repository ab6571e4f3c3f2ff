#include "framework/platform/Clock.h"

#include <gtest/gtest.h>

#include "framework/platform/ManualClock.h"

namespace platform {
namespace {

TEST(ClockTest, RealTickAdvancesWithSleep) {
  const uint32_t start = timeGetTime();
  SleepMs(20);
  const uint32_t elapsed = timeGetTime() - start;
  EXPECT_GE(elapsed, 20u);
  EXPECT_LT(elapsed, 10000u);
}

TEST(ClockTest, ManualClockReplacesTickAndWrapsLikeIt) {
  {
    ScopedManualClock manual(0xFFFFFFF0u);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    manual.clock().Advance(0x20);
    EXPECT_EQ(timeGetTime(), 0x10u);
    // Elapsed time across the wrap by unsigned subtraction.
    EXPECT_EQ(timeGetTime() - 0xFFFFFFF0u, 0x20u);
  }
  // The real clock is back: far from the manual value, and moving.
  const uint32_t a = timeGetTime();
  SleepMs(2);
  EXPECT_NE(timeGetTime(), a);
}

// The manual clock's wall clock is the system's until the test sets it; then
// it moves only with Advance, milliseconds adding up, and the system's is
// back when the scope ends.
TEST(ClockTest, ManualClockKeepsTheWallClockOnceSet) {
  const int64_t real = WallClockSeconds();
  {
    ScopedManualClock manual;
    EXPECT_GE(WallClockSeconds(), real);
    manual.clock().SetUnixSeconds(1760000000);
    EXPECT_EQ(WallClockSeconds(), 1760000000);
    manual.clock().Advance(1500);
    EXPECT_EQ(WallClockSeconds(), 1760000001);
    manual.clock().Advance(500);
    EXPECT_EQ(WallClockSeconds(), 1760000002);
    EXPECT_EQ(timeGetTime(), 1000u + 2000u);
  }
  EXPECT_GE(WallClockSeconds(), real);
}

TEST(ClockTest, TimerPeriodRequestsSucceed) {
  EXPECT_EQ(timeBeginPeriod(1), 0u);
  EXPECT_EQ(timeEndPeriod(1), 0u);
}

}  // namespace
}  // namespace platform
