// The values a database call binds, in the server's own terms: callers above
// this layer never see an ODBC type. Plain data; any thread.
#pragma once

#include <cstdint>

// A date and time as the database reads and writes it. Its layout is the
// driver's timestamp (NODBCCall.cpp checks that), so a bound one is handed
// over as it is.
struct DBTimestamp {
  int16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint32_t fraction = 0;
};

// The length of a bound text, or a column's indicator after a fetch.
using DBLength = int64_t;
// A text that ends at its terminator.
inline constexpr DBLength kDBNullTerminated = -3;
// A column that held NULL.
inline constexpr DBLength kDBNullData = -1;
