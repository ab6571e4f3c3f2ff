/*
 * Converts between calendar fields and seconds by splitting time into whole days and a remainder,
 * with std::chrono doing the calendar part. No time zone is applied in either direction.
 */
#include "db/DBTimestamp.h"

#include <chrono>

#include "framework/platform/Clock.h"

namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

int64_t DBTimestampToSeconds(const DBTimestamp& timestamp) {
  const year_month_day date{year{timestamp.year}, month{timestamp.month}, day{timestamp.day}};
  // Checked before the conversion, because sys_days of an invalid date gives no meaningful day.
  if (timestamp.year < 1900 || !date.ok() || timestamp.hour > 23 || timestamp.minute > 59 ||
      timestamp.second > 59) {
    return -1;
  }
  const int64_t day_number = sys_days{date}.time_since_epoch().count();
  // 1970-01-02 01:00:00 is day 1, so 86400 + 3600 = 90000.
  const int64_t seconds = day_number * kSecondsPerDay + timestamp.hour * 3600 +
                          timestamp.minute * 60 + timestamp.second;
  // Years 1900 to 1969 pass the check above but come out negative.
  return seconds < 0 ? -1 : seconds;
}

DBTimestamp DBTimestampFromSeconds(int64_t seconds) {
  const int64_t when = seconds < 0 ? 0 : seconds;
  const int64_t day_number = when / kSecondsPerDay;
  const int64_t second_of_day = when % kSecondsPerDay;
  const year_month_day date{sys_days{days{day_number}}};
  DBTimestamp timestamp{};
  timestamp.year = static_cast<int16_t>(static_cast<int>(date.year()));
  timestamp.month = static_cast<uint16_t>(static_cast<unsigned>(date.month()));
  timestamp.day = static_cast<uint16_t>(static_cast<unsigned>(date.day()));
  timestamp.hour = static_cast<uint16_t>(second_of_day / 3600);
  // For 90061 the remainder is 3661: hour 1, minute 61 % 60 = 1, second 1.
  timestamp.minute = static_cast<uint16_t>(second_of_day / 60 % 60);
  timestamp.second = static_cast<uint16_t>(second_of_day % 60);
  timestamp.fraction = 0;
  return timestamp;
}

int64_t DBNowSeconds() { return platform::WallClockSeconds(); }
