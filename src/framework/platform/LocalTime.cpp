/*
 * Converts between Unix seconds and local calendar fields through the C library's tm, so the time
 * zone rules come from localtime_r and mktime. Now splits the real-time clock and hands it to
 * FromUnixSeconds, while AddDays and ToUnixSeconds go the other way through ToTm. Milliseconds
 * have no place in tm and are carried beside it.
 */
#include "framework/platform/LocalTime.h"

#include <time.h>

namespace platform {
namespace {

LocalTime FromTm(const tm& parts, int millisecond) {
  LocalTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.day_of_week = parts.tm_wday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.millisecond = millisecond;
  return t;
}

tm ToTm(const LocalTime& t) {
  tm parts{};
  parts.tm_year = t.year - 1900;
  parts.tm_mon = t.month - 1;
  parts.tm_mday = t.day;
  parts.tm_hour = t.hour;
  parts.tm_min = t.minute;
  parts.tm_sec = t.second;
  parts.tm_isdst = -1;  // let the C library decide daylight saving
  return parts;
}

}  // namespace

LocalTime LocalTime::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Whole milliseconds only: 987654321 ns gives 987.
  return FromUnixSeconds(now.tv_sec, static_cast<int>(now.tv_nsec / 1000000));
}

LocalTime LocalTime::FromUnixSeconds(int64_t seconds, int millisecond) {
  const time_t when = static_cast<time_t>(seconds);
  tm parts{};
  localtime_r(&when, &parts);
  return FromTm(parts, millisecond);
}

LocalTime LocalTime::AddDays(int days) const {
  tm parts = ToTm(*this);
  // The day may leave its month here: 31 January plus 1 becomes day 32, which mktime turns into 1
  // February with its weekday.
  parts.tm_mday += days;
  mktime(&parts);  // normalises the date
  return FromTm(parts, millisecond);
}

int64_t LocalTime::ToUnixSeconds() const {
  tm parts = ToTm(*this);
  return static_cast<int64_t>(mktime(&parts));
}

}  // namespace platform
