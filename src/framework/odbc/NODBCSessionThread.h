// The background thread that (re)opens pooled ODBC connections, one at a
// time, and reports each attempt to NODBCSessionMgr by message. It touches
// only the session object it was sent and never the manager's lists. Start
// and Stop run on the owning (start-up) thread; PushMessage on any thread.
#pragma once

#include <cstdint>

#include "framework/core/NInter.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"
#include "framework/core/NThread.h"

// printf-style log function of the ODBC layer: (source file, line, format, ...).
using NODBCLogCallback = void (*)(const char* source, int line, const char* format, ...);

class NODBCSessionThread : public NObject, public NThread, public NInter {
 public:
  // Registers with NMessageMgr under its object id; reports go to `manager_id`.
  NODBCSessionThread(int32_t manager_id, NODBCLogCallback log);
  ~NODBCSessionThread() override;

  bool IsOk() const { return ok_; }
  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;

 protected:
  int Run() override;
  void RequestStop() override;

 private:
  const int32_t manager_id_;
  const NODBCLogCallback log_;
  NMessageQueue queue_;
  bool ok_ = false;
};
