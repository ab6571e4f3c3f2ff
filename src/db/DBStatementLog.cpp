#include "db/DBStatementLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "framework/core/NLogWriter.h"

void LogStatementFailure(NODBCSessionHandler& handler, const char* source, int line,
                         const char* context_format, ...) {
  const std::string diagnostics = handler.GetErrorText();
  if (NLogWriter* log = GetCriticalLogWriter()) {
    if (context_format == nullptr) {
      log->WriteAlways(source, line, "%s", diagnostics.c_str());
    } else {
      char context[2048];
      va_list args;
      va_start(args, context_format);
      std::vsnprintf(context, sizeof context, context_format, args);
      va_end(args);
      log->WriteAlways(source, line, "%s %s", context, diagnostics.c_str());
    }
  }
  handler.Invalidate();
}

DBOutcome ClassifyDBResult(SQLRETURN rc) {
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return DBOutcome::kSuccess;
  if (rc == SQL_NO_DATA) return DBOutcome::kNoData;
  return DBOutcome::kError;
}
