// Conversions between the database's timestamps and seconds since 1970 in the
// server's local time zone, daylight saving taken as off in both directions so
// that a time written reads back unchanged. Pure functions, any thread.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

// Seconds since 1970 of a local timestamp (the fraction is ignored). A
// timestamp that is not a valid date (a NULL column reads as all zero) or lies
// before the epoch gives -1.
int64_t DBTimestampToSeconds(const SQL_TIMESTAMP_STRUCT& timestamp);

// The local timestamp of `seconds`, fraction 0; a negative time is written as 0.
SQL_TIMESTAMP_STRUCT DBTimestampFromSeconds(int64_t seconds);

// The current time in seconds since 1970.
int64_t DBNowSeconds();
