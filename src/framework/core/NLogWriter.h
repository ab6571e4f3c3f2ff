// The framework's view of a log: lower layers (network, ODBC) write log lines
// through this interface without knowing the log classes of the shell, which
// implement it. The process-wide critical error log registers itself here while
// it exists, and so does the login trail; writes while none is registered
// are dropped. Safe from any thread.
#pragma once

#include <cstdarg>

class NLogWriter {
 public:
  virtual ~NLogWriter() = default;

  // Writes one formatted line. `always` ignores the output switch.
  // `source` is a bare file name; the implementation adds the time and location.
  virtual void WriteLine(bool always, const char* source, int line, const char* text) = 0;
  virtual bool IsOutputEnabled() const = 0;

  // printf-style helpers: format into at most 2047 characters, then WriteLine.
  // Write honours the output switch; WriteAlways does not.
  void Write(const char* source, int line, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  void WriteAlways(const char* source, int line, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  void WriteV(bool always, const char* source, int line, const char* format, va_list args);
};

// The critical error log as registered by the shell, or nullptr.
NLogWriter* GetCriticalLogWriter();
// Registers (or with nullptr removes) the critical error log. Called by the
// log's creation and destruction only.
void SetCriticalLogWriter(NLogWriter* writer);
// The login trail (the enter trace log) as registered by the shell, or nullptr.
NLogWriter* GetEnterTraceLogWriter();
// Registers (or with nullptr removes) the login trail; by its creation and
// destruction only.
void SetEnterTraceLogWriter(NLogWriter* writer);
