// Conversions between the database's timestamps and seconds since 1970. A
// deletion time is stored as the UTC wall-clock time of its seconds since
// 1970, in a timestamp column without zone: the server's time zone (TZ) and
// the database's (its TimeZone setting) both leave it unchanged, so reserve,
// cancel and the delay check agree wherever either runs. The epoch means "no
// deletion reserved". Pure functions, any thread.
#pragma once

#include <cstdint>

#include "framework/odbc/DBTypes.h"

// Seconds since 1970 of a UTC timestamp (the fraction is ignored). A
// timestamp that is not a valid date and time (a NULL column reads as all
// zero) or lies before the epoch gives -1.
int64_t DBTimestampToSeconds(const DBTimestamp& timestamp);

// The UTC timestamp of `seconds`, fraction 0; a negative time is written as
// the epoch.
DBTimestamp DBTimestampFromSeconds(int64_t seconds);

// The current time in seconds since 1970.
int64_t DBNowSeconds();
