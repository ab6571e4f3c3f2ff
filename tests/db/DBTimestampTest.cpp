// Database timestamps to and from seconds since 1970 in local time.
#include "db/DBTimestamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TEST(DBTimestampTest, SecondsRoundTripAndUnconvertibleTimesReadAsMinusOne) {
  for (int64_t seconds : {int64_t{0}, int64_t{1}, int64_t{1700000000}, int64_t{1719835200}}) {
    EXPECT_EQ(DBTimestampToSeconds(DBTimestampFromSeconds(seconds)), seconds) << seconds;
    EXPECT_EQ(DBTimestampFromSeconds(seconds).fraction, 0u);
  }
  // A negative time is written as the epoch.
  EXPECT_EQ(DBTimestampToSeconds(DBTimestampFromSeconds(-5)), 0);

  SQL_TIMESTAMP_STRUCT null_column{};  // a NULL column leaves the buffer zero
  EXPECT_EQ(DBTimestampToSeconds(null_column), -1);
  SQL_TIMESTAMP_STRUCT before_epoch = DBTimestampFromSeconds(0);
  before_epoch.year = 1969;
  EXPECT_EQ(DBTimestampToSeconds(before_epoch), -1);
}

}  // namespace

// In a zone with daylight saving, times written in summer read back
// unchanged, and the local epoch still reads as 0.
TEST(DBTimestampTest, DaylightSavingIsTakenAsOffBothWays) {
  const char* saved = std::getenv("TZ");
  const std::string previous = saved != nullptr ? saved : "";
  // A POSIX rule, so no time-zone database is needed: UTC+1, summer UTC+2.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  const int64_t summer = 1719835200;  // 2024-07-01 12:00:00 UTC, 14:00 summer time
  const SQL_TIMESTAMP_STRUCT written = DBTimestampFromSeconds(summer);
  EXPECT_EQ(written.hour, 13);  // standard time (UTC+1)
  EXPECT_EQ(DBTimestampToSeconds(written), summer);
  const SQL_TIMESTAMP_STRUCT epoch = DBTimestampFromSeconds(0);
  EXPECT_EQ(epoch.hour, 1);
  EXPECT_EQ(DBTimestampToSeconds(epoch), 0);
  if (saved != nullptr) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}
