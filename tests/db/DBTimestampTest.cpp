// Database timestamps to and from seconds since 1970: UTC wall-clock times,
// whatever the process's time zone.
#include "db/DBTimestamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

struct Fields {
  int year, month, day, hour, minute, second;
};

DBTimestamp Make(const Fields& f) {
  DBTimestamp t{};
  t.year = static_cast<int16_t>(f.year);
  t.month = static_cast<uint16_t>(f.month);
  t.day = static_cast<uint16_t>(f.day);
  t.hour = static_cast<uint16_t>(f.hour);
  t.minute = static_cast<uint16_t>(f.minute);
  t.second = static_cast<uint16_t>(f.second);
  return t;
}

// Sets TZ for the scope (POSIX rules, so no time-zone database is needed).
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* saved = std::getenv("TZ");
    had_ = saved != nullptr;
    if (had_) previous_ = saved;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) {
      setenv("TZ", previous_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string previous_;
};

// The same seconds give the same fields in every zone: a server east of UTC
// (whose local epoch is 09:00) and one west of it with summer time
// (previously read 00:00 as 8 hours after the epoch, a reserved deletion).
TEST(DBTimestampTest, SecondsAreUtcFieldsInEveryTimeZone) {
  struct Case {
    int64_t seconds;
    Fields fields;
  };
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {1, {1970, 1, 1, 0, 0, 1}},
      {951825599, {2000, 2, 29, 11, 59, 59}},
      {1700000000, {2023, 11, 14, 22, 13, 20}},
      {1719835200, {2024, 7, 1, 12, 0, 0}},  // summer time in both zones below
  };
  for (const char* zone : {"UTC0", "KST-9", "PST8PDT,M3.2.0,M11.1.0"}) {
    ScopedTimeZone tz(zone);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << zone << ", " << c.seconds);
      const DBTimestamp t = DBTimestampFromSeconds(c.seconds);
      EXPECT_EQ(t.year, c.fields.year);
      EXPECT_EQ(t.month, c.fields.month);
      EXPECT_EQ(t.day, c.fields.day);
      EXPECT_EQ(t.hour, c.fields.hour);
      EXPECT_EQ(t.minute, c.fields.minute);
      EXPECT_EQ(t.second, c.fields.second);
      EXPECT_EQ(t.fraction, 0u);
      EXPECT_EQ(DBTimestampToSeconds(Make(c.fields)), c.seconds);
    }
  }
}

TEST(DBTimestampTest, NegativeTimesAreWrittenAsTheEpochAndUnconvertibleOnesReadAsMinusOne) {
  EXPECT_EQ(DBTimestampToSeconds(DBTimestampFromSeconds(-5)), 0);
  const Fields unconvertible[] = {
      {0, 0, 0, 0, 0, 0},  // a NULL column leaves the buffer zero
      {1969, 12, 31, 23, 59, 59},
      {2023, 2, 29, 0, 0, 0},
      {2024, 13, 1, 0, 0, 0},
      {2024, 1, 1, 24, 0, 0},
  };
  for (const Fields& f : unconvertible) {
    SCOPED_TRACE(testing::Message() << f.year << "-" << f.month << "-" << f.day << " " << f.hour);
    EXPECT_EQ(DBTimestampToSeconds(Make(f)), -1);
  }
}

}  // namespace
