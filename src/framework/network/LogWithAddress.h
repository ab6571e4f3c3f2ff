// Writes a log line about one peer: the peer's dotted address in square
// brackets, a blank, then the formatted message. Uses the switchable write;
// does nothing when the log is absent or switched off. Safe from any thread.
#pragma once

#include <cstdint>

#include "framework/core/NLogWriter.h"

void LogWithAddress(NLogWriter* log, const char* source, int line, uint32_t address,
                    const char* format, ...) __attribute__((format(printf, 5, 6)));
