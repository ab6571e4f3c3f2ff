#include "Server/CServerAcceptThread.h"

#include "framework/core/NMessageMgr.h"
#include "framework/core/StartupResult.h"
#include "framework/network/NIPAddr.h"
#include "framework/platform/Clock.h"
#include "shell/log/CCriticalErrorLog.h"
#include "shell/log/NOutputTextMgr.h"

CServerAcceptThread::CServerAcceptThread(const Params& params, int32_t owner_id,
                                         uint32_t address, uint16_t port)
    : NThread(params.thread_name), params_(params), owner_id_(owner_id) {
  if (NMessageMgr* messages = InstanceNMessageMgr()) messages->Register(GetObjectID(), this);
  int error = 0;
  listener_ = platform::Socket::Listen(address, port, kBacklog, &error);
  if (listener_ == platform::kInvalidSocket) return;
  bound_port_ = platform::Socket::LocalPort(listener_);
  const char* dotted = NIPAddr(address).ToString();
  if (NOutputTextMgr* notices = InstanceNOutputTextMgr()) {
    notices->Print(params_.listen_line, dotted, static_cast<int>(bound_port_));
  }
  if (CCriticalErrorLog* log = InstanceCCriticalErrorLog()) {
    log->Write(SourceFileName(__FILE__), __LINE__, params_.listen_line, dotted,
               static_cast<int>(bound_port_));
  }
  ok_ = true;
}

CServerAcceptThread::~CServerAcceptThread() {
  StopAccepting();
  if (NMessageMgr* messages = InstanceNMessageMgr()) messages->Unregister(GetObjectID(), this);
}

void CServerAcceptThread::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

void CServerAcceptThread::RequestStop() {
  platform::Socket::WakeAccept(listener_);
  PushMessage(params_.quit_code, 0, 0);
}

void CServerAcceptThread::StopAccepting() {
  if (listener_ == platform::kInvalidSocket) return;
  platform::Socket::WakeAccept(listener_);
  Stop();
  platform::Socket::Close(listener_);
  listener_ = platform::kInvalidSocket;
}

int CServerAcceptThread::Run() {
  for (;;) {
    if (queue_.semaphore().Wait(0) == platform::Semaphore::WaitResult::kSignaled) {
      NMessage message;
      if (queue_.Pop(&message) && message.message == params_.quit_code) return 0;
      continue;
    }
    uint32_t peer = 0;
    int error = 0;
    const platform::SocketHandle socket =
        platform::Socket::Accept(listener_, &peer, nullptr, &error);
    if (socket == platform::kInvalidSocket) {
      // A failed accept is ignored; a shut-down listener fails at once, so
      // pause briefly instead of spinning until the quit message is seen.
      platform::SleepMs(10);
      continue;
    }
    NMessageMgr* messages = InstanceNMessageMgr();
    if (messages == nullptr ||
        !messages->Send(owner_id_, params_.accept_code, static_cast<intptr_t>(socket),
                        static_cast<intptr_t>(peer))) {
      platform::Socket::Close(socket);
    }
  }
}
