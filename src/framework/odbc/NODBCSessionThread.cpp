/*
 * Opens pooled sessions away from the callers' threads. PushMessage and RequestStop put messages
 * into queue_, and Run takes them out one by one: a connect message carries the session's address
 * in param1, and the answer goes to manager_id_ with the same address. The constructor registers
 * the object for messages.
 */
#include "framework/odbc/NODBCSessionThread.h"

#include "framework/core/MessageCodes.h"
#include "framework/core/NMessageMgr.h"
#include "framework/core/StartupResult.h"
#include "framework/odbc/NODBCSessionObject.h"
#include "framework/odbc/NODBCStatement.h"
#include "framework/platform/Clock.h"

NODBCSessionThread::NODBCSessionThread(int32_t manager_id, NODBCLogCallback log)
    : NThread("ODBCSessionThread"), manager_id_(manager_id), log_(log) {
  NMessageMgr* messages = InstanceNMessageMgr();
  ok_ = queue_.ok() && messages != nullptr && messages->Register(GetObjectID(), this);
}

// Stop has to run here and not in a base destructor: by then queue_, on which Run waits, would be
// gone.
NODBCSessionThread::~NODBCSessionThread() {
  Stop();
  if (NMessageMgr* messages = InstanceNMessageMgr()) messages->Unregister(GetObjectID(), this);
}

void NODBCSessionThread::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

// Run waits without a time limit, so stopping takes a message. A Connect under way finishes before
// Run reads it.
void NODBCSessionThread::RequestStop() { queue_.Push(MSG_ODBC_THREAD_QUIT, 0, 0); }

int NODBCSessionThread::Run() {
  for (;;) {
    if (queue_.semaphore().Wait(platform::kInfinite) != platform::Semaphore::WaitResult::kSignaled) {
      return 1;
    }
    NMessage message;
    if (!queue_.Pop(&message)) continue;
    if (message.message == MSG_ODBC_THREAD_QUIT) return 0;
    if (message.message == MSG_ODBC_SESSION_CONNECT && message.param1 != 0) {
      auto* session = reinterpret_cast<NODBCSessionObject*>(message.param1);
      const StartupResult result = session->Connect();
      if (!result.ok && log_ != nullptr) {
        // One line: the result's text is "<pool>\n<driver message>" and the
        // driver's message spans lines of its own.
        log_(SourceFileName(__FILE__), __LINE__, "%s",
             NODBCStatement::OneLine(FormatErrorRecord(result)).c_str());
      }
      if (NMessageMgr* messages = InstanceNMessageMgr()) {
        // Sent after a failed Connect too, with param2 0 either way.
        messages->Send(manager_id_, MSG_ODBC_SESSION_CONNECTED, message.param1, 0);
      }
    }
    platform::SleepMs(10);
  }
}
