// The identify enter trace log, logs/IdentifyEnterTraceLog(YYYYMMDD).txt, with
// its own switch in the status window. Created and destroyed by the main
// thread; writes come from any thread.
#pragma once

#include <string>

#include "framework/core/NSingleton.h"
#include "shell/log/NFileLog.h"

class CIdentifyEnterTraceLog : public NFileLog, public NSingleton<CIdentifyEnterTraceLog> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }

  CIdentifyEnterTraceLog() : NFileLog("IdentifyEnterTraceLog", false) {}
  CIdentifyEnterTraceLog(const std::string& root, const platform::LocalTime& today)
      : NFileLog(root, "logs", "IdentifyEnterTraceLog", false, today) {}
};

inline CIdentifyEnterTraceLog* InstanceCIdentifyEnterTraceLog() {
  return CIdentifyEnterTraceLog::GetInstance();
}
