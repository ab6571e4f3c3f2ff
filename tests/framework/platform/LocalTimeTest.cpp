/*
 * Checks the conversion between Unix seconds and calendar fields, day arithmetic, and the current
 * time. The fixture sets the process-wide TZ variable to UTC around each test and puts the earlier
 * setting back, so expected fields can be written as constants.
 */
#include "framework/platform/LocalTime.h"

#include <time.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace platform {
namespace {

// Pins the time zone so that the calendar arithmetic is checked exactly.
class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old value is copied into a string before setenv, because the pointer from getenv may not
    // survive a change to the variable.
    const char* old = std::getenv("TZ");
    had_tz_ = old != nullptr;
    if (had_tz_) old_tz_ = old;
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new TZ value for later local-time conversions.
    tzset();
  }
  void TearDown() override {
    if (had_tz_) {
      setenv("TZ", old_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  bool had_tz_ = false;
  std::string old_tz_;
};

// The moment is two seconds before 1709251200, which is exactly 19783 days of 86400 seconds and so
// midnight starting 1 March 2024. The leap day, the last hour and the way back to seconds are all
// covered by it.
TEST_F(LocalTimeTest, ConvertsAMomentIntoCalendarFields) {
  // 2024-02-29 23:59:58 UTC, a Thursday.
  const LocalTime t = LocalTime::FromUnixSeconds(1709251198, 123);
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.day_of_week, 4);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 58);
  EXPECT_EQ(t.millisecond, 123);
  EXPECT_EQ(t.ToUnixSeconds(), 1709251198);
}

TEST_F(LocalTimeTest, AddDaysCrossesMonthsYearsAndLeapDays) {
  struct Case {
    int y, m, d, days, ey, em, ed;
  };
  // Each row is a start date, a day offset and the expected date. From 15 December 2026, going
  // back 15 days gives 30 November, 30 more 31 October, 31 more 30 September, and the last 14 of
  // the 90 give 16 September.
  const Case cases[] = {
      {2024, 3, 1, -1, 2024, 2, 29},   {2023, 3, 1, -1, 2023, 2, 28},
      {2026, 12, 15, -90, 2026, 9, 16}, {2026, 1, 15, -90, 2025, 10, 17},
      {2026, 12, 31, 1, 2027, 1, 1},
  };
  for (const Case& c : cases) {
    LocalTime t;
    t.year = c.y;
    t.month = c.m;
    t.day = c.d;
    // A non-zero hour shows that moving the date leaves the time of day alone.
    t.hour = 12;
    const LocalTime moved = t.AddDays(c.days);
    EXPECT_EQ(moved.year, c.ey) << c.y << "-" << c.m << "-" << c.d << " " << c.days;
    EXPECT_EQ(moved.month, c.em) << c.y << "-" << c.m << "-" << c.d << " " << c.days;
    EXPECT_EQ(moved.day, c.ed) << c.y << "-" << c.m << "-" << c.d << " " << c.days;
    EXPECT_EQ(moved.hour, 12);
  }
}

TEST_F(LocalTimeTest, NowIsCloseToTheSystemClock) {
  const int64_t before = static_cast<int64_t>(time(nullptr));
  const LocalTime now = LocalTime::Now();
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.ToUnixSeconds(), before);
  // Five seconds of slack allow for a slow run between the two clock readings.
  EXPECT_LE(now.ToUnixSeconds(), before + 5);
  EXPECT_LT(now.millisecond, 1000);
}

}  // namespace
}  // namespace platform
