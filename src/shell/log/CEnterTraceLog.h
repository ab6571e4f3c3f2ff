// The login and character-selection trail of each account,
// logs/EnterTrace(YYYYMMDD).txt. Created and destroyed by the main thread;
// writes come from any thread.
#pragma once

#include <string>

#include "framework/core/NSingleton.h"
#include "shell/log/NFileLog.h"

class CEnterTraceLog : public NFileLog, public NSingleton<CEnterTraceLog> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }

  // The trail registers itself as the framework's login trail while it
  // exists (TRACE writes there).
  CEnterTraceLog() : NFileLog("EnterTrace", false) { SetEnterTraceLogWriter(this); }
  CEnterTraceLog(const std::string& root, const platform::LocalTime& today)
      : NFileLog(root, "logs", "EnterTrace", false, today) {
    SetEnterTraceLogWriter(this);
  }
  ~CEnterTraceLog() override {
    if (GetEnterTraceLogWriter() == this) SetEnterTraceLogWriter(nullptr);
  }

  // The trail log never refuses creation: a day without a free index loses its lines.
  bool IsOk() const { return true; }
};

inline CEnterTraceLog* InstanceCEnterTraceLog() { return CEnterTraceLog::GetInstance(); }
