#include "db/DBTimestamp.h"

#include <ctime>

namespace {

tm BrokenDownLocal(time_t seconds) {
  tm parts{};
  localtime_r(&seconds, &parts);
  return parts;
}

}  // namespace

int64_t DBTimestampToSeconds(const SQL_TIMESTAMP_STRUCT& timestamp) {
  if (timestamp.year < 1900 || timestamp.month < 1 || timestamp.month > 12 || timestamp.day < 1 ||
      timestamp.day > 31) {
    return -1;
  }
  tm parts{};
  parts.tm_year = timestamp.year - 1900;
  parts.tm_mon = timestamp.month - 1;
  parts.tm_mday = timestamp.day;
  parts.tm_hour = timestamp.hour;
  parts.tm_min = timestamp.minute;
  parts.tm_sec = timestamp.second;
  parts.tm_isdst = 0;
  const time_t seconds = std::mktime(&parts);
  return seconds < 0 ? -1 : static_cast<int64_t>(seconds);
}

SQL_TIMESTAMP_STRUCT DBTimestampFromSeconds(int64_t seconds) {
  const time_t when = static_cast<time_t>(seconds < 0 ? 0 : seconds);
  tm parts = BrokenDownLocal(when);
  if (parts.tm_isdst > 0) {
    // Write standard time, the form DBTimestampToSeconds reads back: the same
    // fields read as standard time lie `shift` seconds later.
    tm standard = parts;
    standard.tm_isdst = 0;
    const time_t shift = std::mktime(&standard) - when;
    parts = BrokenDownLocal(when - shift);
  }
  SQL_TIMESTAMP_STRUCT timestamp{};
  timestamp.year = static_cast<SQLSMALLINT>(parts.tm_year + 1900);
  timestamp.month = static_cast<SQLUSMALLINT>(parts.tm_mon + 1);
  timestamp.day = static_cast<SQLUSMALLINT>(parts.tm_mday);
  timestamp.hour = static_cast<SQLUSMALLINT>(parts.tm_hour);
  timestamp.minute = static_cast<SQLUSMALLINT>(parts.tm_min);
  timestamp.second = static_cast<SQLUSMALLINT>(parts.tm_sec);
  timestamp.fraction = 0;
  return timestamp;
}

int64_t DBNowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }
