/*
 * Formats the caller's message into a local buffer, then passes it to the log behind the bracketed
 * address.
 */
#include "framework/network/LogWithAddress.h"

#include <cstdarg>
#include <cstdio>

#include "framework/network/NIPAddr.h"

void LogWithAddress(NLogWriter* log, const char* source, int line, uint32_t address,
                    const char* format, ...) {
  // Checked first so that a disabled log costs no formatting.
  if (log == nullptr || !log->IsOutputEnabled()) return;
  char message[2048];
  va_list args;
  va_start(args, format);
  // Longer messages are cut at 2047 characters.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  log->Write(source, line, "[%s] %s", NIPAddr(address).ToString(), message);
}
