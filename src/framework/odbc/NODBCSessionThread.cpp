/*
 * Runs the loop that connects or probes one session object per message and sends the outcome to
 * the manager's id. Messages arrive through queue_, whose semaphore also paces the watch: it runs
 * after each handled message and after each wait that times out. Failed connects pass through a
 * per-name log limiter that only this thread touches, so it needs no lock.
 */
#include "framework/odbc/NODBCSessionThread.h"

#include "framework/core/MessageCodes.h"
#include "framework/core/NMessageMgr.h"
#include "framework/core/StartupResult.h"
#include "framework/odbc/NODBCSessionObject.h"
#include "framework/odbc/NODBCStatement.h"
#include "framework/platform/Clock.h"

NODBCSessionThread::NODBCSessionThread(int32_t manager_id, NODBCLogCallback log,
                                       std::function<void()> watch)
    : NThread("ODBCSessionThread"), manager_id_(manager_id), log_(log), watch_(std::move(watch)) {
  ok_ = queue_.ok() && InstanceNMessageMgr()->Register(GetObjectID(), this);
}

NODBCSessionThread::~NODBCSessionThread() {
  // Stopping comes first, while queue_ and failures_, which Run uses, still exist.
  Stop();
  InstanceNMessageMgr()->Unregister(GetObjectID(), this);
}

void NODBCSessionThread::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

// Run sees this only between messages, so a connect in progress finishes first.
void NODBCSessionThread::RequestStop() { queue_.Push(MSG_ODBC_THREAD_QUIT, 0, 0); }

void NODBCSessionThread::LogFailure(const std::string& name, const std::string& text) {
  if (log_ == nullptr) return;
  const uint32_t now = platform::timeGetTime();
  const auto found = failures_.find(name);
  // Unsigned subtraction stays right when the clock wraps. With a failure every 250 ms from time
  // 0, the one at 0 is logged, the 39 from 250 to 9750 are counted, and the one at 10000 is logged
  // with that count.
  if (found != failures_.end() && now - found->second.logged_at < kFailureLogIntervalMs) {
    ++found->second.unlogged;
    return;
  }
  FailureLog& entry = failures_[name];
  // One line: the text is "<pool>\n<driver message>" and the driver's message
  // spans lines of its own.
  if (entry.unlogged == 0) {
    log_(SourceFileName(__FILE__), __LINE__, "%s", NODBCStatement::OneLine(text).c_str());
  } else {
    log_(SourceFileName(__FILE__), __LINE__, "%s (%u more failed attempts since the last line)",
         NODBCStatement::OneLine(text).c_str(), entry.unlogged);
  }
  entry.logged_at = now;
  entry.unlogged = 0;
}

int NODBCSessionThread::Run() {
  for (;;) {
    const platform::Semaphore::WaitResult waited = queue_.semaphore().Wait(kWatchIntervalMs);
    if (waited == platform::Semaphore::WaitResult::kFailed) return 1;
    NMessage message;
    // A timed-out wait skips to the watch below.
    if (waited == platform::Semaphore::WaitResult::kSignaled && queue_.Pop(&message)) {
      if (message.message == MSG_ODBC_THREAD_QUIT) return 0;
      const bool connect = message.message == MSG_ODBC_SESSION_CONNECT;
      const bool check = message.message == MSG_ODBC_SESSION_CHECK;
      if ((connect || check) && message.param1 != 0) {
        auto* session = reinterpret_cast<NODBCSessionObject*>(message.param1);
        // A check that finds the connection alive is all that happens; one
        // that finds it gone reopens it at once.
        bool failed = false;
        if (connect || !session->Probe()) {
          // A check that found the connection dead is reported as failed even if the reopening
          // works. So 1 with a connected session means "was dead, open again", 1 with a
          // disconnected one means the connect failed, and 0 means a probe or a plain connect
          // succeeded.
          failed = check;
          const StartupResult result = session->Connect();
          if (!result.ok) {
            failed = true;
            LogFailure(session->GetName(), FormatErrorRecord(result));
          } else {
            // Forgetting the name lets its next failure be logged at once; a count not yet logged
            // is dropped.
            failures_.erase(session->GetName());
          }
        }
        InstanceNMessageMgr()->Send(manager_id_, MSG_ODBC_SESSION_CONNECTED, message.param1,
                                    failed ? 1 : 0);
        // A database that refuses connections is not asked again at once.
        if (failed && !session->IsConnected()) platform::SleepMs(10);
      }
    }
    if (watch_) watch_();
  }
}
