/*
 * Formats printf-style log lines into a stack buffer and passes them to the implementation's
 * WriteLine, and keeps the two process-wide log pointers. These are not owned here, so a writer
 * has to be removed before it is destroyed.
 */
#include "framework/core/NLogWriter.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<NLogWriter*> g_critical_log{nullptr};
std::atomic<NLogWriter*> g_enter_trace_log{nullptr};
}  // namespace

void NLogWriter::WriteV(bool always, const char* source, int line, const char* format,
                        va_list args) {
  // Tested before formatting, so a switched-off log skips that cost.
  if (!always && !IsOutputEnabled()) return;
  char text[2048];
  // Longer text is cut to 2047 characters plus the terminator.
  std::vsnprintf(text, sizeof text, format, args);
  WriteLine(always, source, line, text);
}

void NLogWriter::Write(const char* source, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteV(false, source, line, format, args);
  va_end(args);
}

void NLogWriter::WriteAlways(const char* source, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteV(true, source, line, format, args);
  va_end(args);
}

// Acquire pairs with the setter's release: a thread that sees the pointer also sees the writer's
// earlier initialization.
NLogWriter* GetCriticalLogWriter() { return g_critical_log.load(std::memory_order_acquire); }

void SetCriticalLogWriter(NLogWriter* writer) {
  g_critical_log.store(writer, std::memory_order_release);
}

NLogWriter* GetEnterTraceLogWriter() { return g_enter_trace_log.load(std::memory_order_acquire); }

void SetEnterTraceLogWriter(NLogWriter* writer) {
  g_enter_trace_log.store(writer, std::memory_order_release);
}
