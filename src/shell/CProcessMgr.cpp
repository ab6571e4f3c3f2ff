#include "shell/CProcessMgr.h"

#include <algorithm>
#include <cstdlib>

#include "Client/CClientMgr.h"
#include "Server/CServerMgr.h"
#include "db/CAsyncDBLogMgr.h"
#include "framework/core/CAsyncWorkMgr.h"
#include "framework/core/NMessageMgr.h"
#include "framework/core/NSyncObject.h"
#include "framework/core/OwnerThread.h"
#include "framework/network/NNetworkMgr.h"
#include "framework/platform/Clock.h"
#include "framework/platform/MessageBox.h"
#include "framework/platform/ServiceNotify.h"
#include "process/CUserVerify.h"
#include "shell/CFPS.h"
#include "shell/log/FatalError.h"
#include "shell/log/NOutputTextMgr.h"

CProcessMgr::CProcessMgr() : NThread("ProcessMgr"), last_pass_end_(platform::timeGetTime()) {
  InstanceNMessageMgr()->Register(GetObjectID(), this);
  registered_ = true;
}

CProcessMgr::~CProcessMgr() {
  Stop();
  InstanceNMessageMgr()->Unregister(GetObjectID(), this);
}

void CProcessMgr::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

void CProcessMgr::PostTask(std::function<void()> task) {
  NSyncObject sync(tasks_lock_);
  tasks_.push_back(std::move(task));
}

void CProcessMgr::RequestStop() { PushMessage(MSG_PROCESS_MGR_QUIT, 0, 0); }

bool CProcessMgr::StartServer() {
  if (!InstanceNNetworkMgr()->StartWorkers()) return false;
  if (CClientMgr* clients = InstanceCClientMgr(); clients != nullptr && !clients->Start()) {
    return false;
  }
  if (CServerMgr* servers = InstanceCServerMgr(); servers != nullptr && !servers->StartAll()) {
    return false;
  }
  return InstanceCAsyncWorkMgr()->StartThreads() && InstanceCProcessMgr()->Start();
}

namespace {
// Set by StopServer on the main thread, read by the main thread's shutdown.
bool g_process_thread_abandoned = false;
}  // namespace

bool CProcessMgr::WasAbandoned() { return g_process_thread_abandoned; }

bool CProcessMgr::StopServer() {
  // Protocol logic stops first, so nothing new is sent while the rest stops.
  const bool ended = InstanceCProcessMgr()->Stop();
  if (!ended) g_process_thread_abandoned = true;
  InstanceCAsyncWorkMgr()->StopThreads();
  if (CServerMgr* servers = InstanceCServerMgr()) servers->StopAll();
  if (CClientMgr* clients = InstanceCClientMgr()) clients->Stop();
  InstanceNNetworkMgr()->StopWorkers();
  return ended;
}

int CProcessMgr::Run() {
  // The handlers and their tables belong to this thread while it runs.
  OwnerThread::Scope owner(ProcessManagerThread());
  CFPS fps;
  StartDatabaseLog();
  if (NOutputTextMgr* notices = InstanceNOutputTextMgr()) notices->Print("ProcessMgr Start...");
  for (;;) {
    fps.Tick(kFpsPeriodMs);
    passes_.fetch_add(1, std::memory_order_relaxed);
    if (queue_.semaphore().Wait(0) == platform::Semaphore::WaitResult::kSignaled) {
      // A pass that took a message does nothing else.
      NMessage message;
      if (queue_.Pop(&message) && message.message == MSG_PROCESS_MGR_QUIT) break;
      last_pass_end_.store(platform::timeGetTime(), std::memory_order_relaxed);
      continue;
    }
    const uint32_t start = platform::timeGetTime();
    const uint64_t start_us = platform::MonotonicMicroseconds();
    RunPass();
    pass_seconds_.ObserveMicroseconds(platform::MonotonicMicroseconds() - start_us);
    const uint32_t elapsed = platform::timeGetTime() - start;
    last_pass_end_.store(start + elapsed, std::memory_order_relaxed);
    // A long pass is followed by the next at once; the loop never spins idle.
    if (elapsed < kPassMs) platform::SleepMs(kPassMs - elapsed);
  }
  if (NOutputTextMgr* notices = InstanceNOutputTextMgr()) notices->Print("ProcessMgr End...");
  StopDatabaseLog();
  return 0;
}

void CProcessMgr::StartDatabaseLog() {
  StartupResult result;
  if (!CAsyncDBLogMgr::CreateInstance(CAsyncDBLogMgr::kThreadCount)) {
    result = STARTUP_FAIL("CAsyncDBLogMgr::CreateInstance()");
  } else {
    result = InstanceCAsyncDBLogMgr()->Start();
  }
  if (result.ok) return;
  // Without its database log the server cannot run: the process ends here,
  // as a fatal stop does, without the ordered shutdown.
  platform::MessageBox::Show(FormatErrorRecord(result), "CProcessMgr::Startup()");
  StopDatabaseLog();
  std::_Exit(kFatalExitCode);
}

void CProcessMgr::StopDatabaseLog() {
  if (CAsyncDBLogMgr* logs = InstanceCAsyncDBLogMgr()) logs->Stop();
  CAsyncDBLogMgr::DestroyInstance();
}

void CProcessMgr::RunPass() {
  // Order of a pass: listening servers and their sessions, finished async
  // works (at most 50), the account link, the keep-time table, finished
  // database-log works. The listeners and the account link are skipped
  // where a test made neither.
  // Posted tasks come first; they run outside the lock so one may post another.
  std::vector<std::function<void()>> tasks;
  {
    NSyncObject sync(tasks_lock_);
    tasks.swap(tasks_);
  }
  for (const std::function<void()>& task : tasks) task();
  if (CServerMgr* servers = InstanceCServerMgr()) servers->ProcessAll();
  InstanceCAsyncWorkMgr()->ProcessResponses(kAsyncWorksPerPass);
  if (CClientMgr* clients = InstanceCClientMgr()) clients->Process();
  InstanceCUserVerify()->Process();
  if (CAsyncDBLogMgr* logs = InstanceCAsyncDBLogMgr()) {
    logs->ProcessResponses(CAsyncDBLogMgr::kResponsesPerPass);
  }
  if (pass_hook_) pass_hook_();
  NotifyServiceManager();
}

void CProcessMgr::NotifyServiceManager() {
  if (!platform::ServiceNotify::IsEnabled()) return;
  const uint32_t now = platform::timeGetTime();
  if (static_cast<int32_t>(now - service_notify_due_) < 0) return;
  const uint64_t watchdog_us = platform::ServiceNotify::WatchdogMicroseconds();
  uint64_t period_ms = 1000;
  if (watchdog_us > 0) period_ms = std::min<uint64_t>(period_ms, std::max<uint64_t>(watchdog_us / 2000, 1));
  service_notify_due_ = now + static_cast<uint32_t>(period_ms);
  std::string state = watchdog_us > 0 ? "WATCHDOG=1\n" : "";
  if (service_status_) state += "STATUS=" + service_status_() + "\n";
  if (!state.empty()) platform::ServiceNotify::Send(state);
}
