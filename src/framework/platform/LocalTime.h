// Local calendar date and time with milliseconds (GetLocalTime semantics).
// A value type; the functions are safe from any thread.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int year = 0;         // four digits
  int month = 0;        // 1..12
  int day = 0;          // 1..31
  int day_of_week = 0;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  // The current local time of the machine.
  static LocalTime Now();
  // Local time of a moment given as seconds since 1970-01-01 UTC.
  static LocalTime FromUnixSeconds(int64_t seconds, int millisecond = 0);
  // This date moved by `days` calendar days (negative: back), keeping the
  // time of day; month lengths, leap years and daylight-saving changes are handled.
  LocalTime AddDays(int days) const;
  // Seconds since 1970-01-01 UTC of this local time.
  int64_t ToUnixSeconds() const;
};

}  // namespace platform
