// Database timestamps to and from seconds since 1970 in local time.
#include "db/DBTimestamp.h"

#include <gtest/gtest.h>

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
