// The login and character-selection trail of each account,
// logs/EnterTrace(YYYYMMDD).txt. Created and destroyed by the main thread;
// writes come from any thread.
#pragma once

#include <string>

#include "framework/core/NSingleton.h"
#include "shell/NFileLog.h"

class CEnterTraceLog : public NFileLog, public NSingleton<CEnterTraceLog> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }

  CEnterTraceLog() : NFileLog("logs", "EnterTrace", false) {}
  CEnterTraceLog(const std::string& root, const platform::LocalTime& today)
      : NFileLog(root, "logs", "EnterTrace", false, today) {}

  // The trail log never refuses creation: a day without a free index loses its lines.
  bool IsOk() const { return true; }
};

inline CEnterTraceLog* InstanceCEnterTraceLog() { return CEnterTraceLog::GetInstance(); }
