// The background thread that (re)opens pooled ODBC connections and tries idle
// ones, one object at a time, and reports each attempt to NODBCSessionMgr by
// message. It touches only the session object it was sent and never the
// manager's lists; between messages, and at least every kWatchIntervalMs, it
// calls the manager's watch, which decides what to try next. Start and Stop
// run on the owning (start-up) thread; PushMessage on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "framework/core/NInter.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"
#include "framework/core/NThread.h"

// printf-style log function of the ODBC layer: (source file, line, format, ...).
using NODBCLogCallback = void (*)(const char* source, int line, const char* format, ...);

class NODBCSessionThread : public NObject, public NThread, public NInter {
 public:
  // The longest the thread waits for a message before it calls the watch.
  static constexpr uint32_t kWatchIntervalMs = 100;
  // A database whose connections keep failing is logged once in this time
  // (with the number of failures in between), not at every attempt.
  static constexpr uint32_t kFailureLogIntervalMs = 10000;

  // Registers with NMessageMgr under its object id; reports go to `manager_id`.
  // `watch` (may be empty) runs on this thread.
  NODBCSessionThread(int32_t manager_id, NODBCLogCallback log, std::function<void()> watch = {});
  ~NODBCSessionThread() override;

  bool IsOk() const { return ok_; }
  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;

 protected:
  int Run() override;
  void RequestStop() override;

 private:
  // Logs a failed connect of the pool `name`, at most once per interval.
  void LogFailure(const std::string& name, const std::string& text);

  struct FailureLog {
    uint32_t logged_at = 0;
    uint32_t unlogged = 0;
  };

  const int32_t manager_id_;
  const NODBCLogCallback log_;
  const std::function<void()> watch_;
  NMessageQueue queue_;
  bool ok_ = false;
  // This thread's own: the last failure line of each pool name.
  std::map<std::string, FailureLog> failures_;
};
