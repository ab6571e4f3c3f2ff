#include "db/DBStatementLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "framework/core/NLogWriter.h"

void LogStatementFailure(NODBCCall& handler, const char* source, int line,
                         const char* context_format, ...) {
  // Without a session the pool had no free connection: that, not a missing
  // statement, is what the operator needs to read.
  const std::string diagnostics =
      handler.HasSession() ? handler.GetErrorText() : "no connection available";
  const std::string& call = handler.GetLastCall();
  if (NLogWriter* log = GetCriticalLogWriter()) {
    char context[2048] = "";
    if (context_format != nullptr) {
      va_list args;
      va_start(args, context_format);
      std::vsnprintf(context, sizeof context, context_format, args);
      va_end(args);
    }
    log->WriteAlways(source, line, "[%s] %s%s%s: %s", handler.GetPoolName().c_str(),
                     call.empty() ? "(no call)" : call.c_str(), *context != '\0' ? " " : "",
                     context, diagnostics.c_str());
  }
  handler.Invalidate();
}
