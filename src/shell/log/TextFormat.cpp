/*
 * Formats into per-thread buffers; FormatText goes through FormatTextV and shares its buffer, so
 * either call overwrites the other's result, while FormatSourceLocation has its own.
 */
#include "shell/log/TextFormat.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr size_t kBufferSize = 2048;
}  // namespace

const char* FormatTextV(const char* format, va_list args) {
  thread_local char buffer[kBufferSize];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  return buffer;
}

const char* FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = FormatTextV(format, args);
  va_end(args);
  return text;
}

const char* FormatSourceLocation(const char* file, int line) {
  thread_local char buffer[kBufferSize];
  std::snprintf(buffer, sizeof buffer, "%s(%d)", BareSourceName(file), line);
  return buffer;
}

const char* BareSourceName(const char* file) {
  if (file == nullptr) return "";
  const char* name = file;
  // The last separator wins: "a/b\c.cpp" gives "c.cpp". The result points into `file` and is no
  // copy.
  for (const char* p = file; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}
