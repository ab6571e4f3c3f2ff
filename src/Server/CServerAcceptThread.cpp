#include "Server/CServerAcceptThread.h"

#include "framework/core/LogMacros.h"
#include "framework/core/NMessageMgr.h"
#include "framework/core/StartupResult.h"
#include "framework/network/NIPAddr.h"
#include "framework/platform/Clock.h"
#include "shell/log/CCriticalErrorLog.h"
#include "shell/log/NOutputTextMgr.h"

CServerAcceptThread::CServerAcceptThread(const Params& params, int32_t owner_id,
                                         uint32_t address, uint16_t port, int backlog)
    : NThread(params.thread_name), params_(params), owner_id_(owner_id) {
  InstanceNMessageMgr()->Register(GetObjectID(), this);
  int error = 0;
  listener_ = platform::Socket::Listen(address, port, backlog, &error);
  const char* dotted = NIPAddr(address).ToString();
  if (listener_ == platform::kInvalidSocket) {
    // The reason matters to the operator: a port in use, an address this
    // host does not have, or a lack of rights.
    MAIN_LOG_ALWAYS("%s listen %s:%d failed: %s (%d)", params_.thread_name, dotted,
                    static_cast<int>(port), platform::Socket::ErrorText(error).c_str(), error);
    return;
  }
  spare_ = platform::Socket::OpenSpareDescriptor();
  bound_port_ = platform::Socket::LocalPort(listener_);
  if (NOutputTextMgr* notices = InstanceNOutputTextMgr()) {
    notices->Print(params_.listen_line, dotted, static_cast<int>(bound_port_));
  }
  if (CCriticalErrorLog* log = InstanceCCriticalErrorLog()) {
    log->Write(SourceFileName(__FILE__), __LINE__, params_.listen_line, dotted,
               static_cast<int>(bound_port_));
  }
  // The kernel shortens a longer queue without a word; the operator who
  // asked for it should know.
  const int limit = platform::Socket::ListenBacklogLimit();
  if (limit > 0 && backlog > limit) {
    MAIN_LOG_ALWAYS("%s listen backlog %d is cut to %d by the kernel (net.core.somaxconn)",
                    params_.thread_name, backlog, limit);
  }
  ok_ = true;
}

CServerAcceptThread::~CServerAcceptThread() {
  StopAccepting();
  InstanceNMessageMgr()->Unregister(GetObjectID(), this);
}

void CServerAcceptThread::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

void CServerAcceptThread::RequestStop() {
  platform::Socket::WakeAccept(listener_);
  PushMessage(params_.quit_code, 0, 0);
}

void CServerAcceptThread::StopAccepting() {
  // A second call, such as the destructor's after an explicit stop, ends here.
  if (listener_ == platform::kInvalidSocket) return;
  platform::Socket::WakeAccept(listener_);
  Stop();
  platform::Socket::Close(listener_);
  listener_ = platform::kInvalidSocket;
  if (spare_ != platform::kInvalidSocket) platform::Socket::Close(spare_);
  spare_ = platform::kInvalidSocket;
}

void CServerAcceptThread::RefuseForWantOfDescriptors(int error) {
  if (spare_ == platform::kInvalidSocket) spare_ = platform::Socket::OpenSpareDescriptor();
  // Logged when the episode begins and every interval while it lasts (an
  // accept fails at once while no descriptor is free, so this runs at least
  // once per refusal wait), but never twice within an interval, even when
  // episodes come and go quickly.
  const uint32_t now = platform::timeGetTime();
  if (!descriptor_logged_ || now - descriptor_logged_at_ >= kDescriptorLogIntervalMs) {
    descriptor_logged_ = true;
    descriptor_logged_at_ = now;
    episode_logged_ = true;
    MAIN_LOG_ALWAYS("%s accept failed: %s; out of descriptors, clients are closed at once "
                    "(%u since the last line)%s",
                    params_.thread_name, platform::Socket::ErrorText(error).c_str(),
                    refused_since_log_,
                    spare_ == platform::kInvalidSocket ? "; no spare descriptor" : "");
    refused_since_log_ = 0;
  }
  uint32_t peer = 0;
  bool refused = false;
  const platform::SocketHandle socket =
      platform::Socket::AcceptOrRefuseWithSpare(listener_, &spare_, kRefusalWaitMs, &peer, &refused);
  if (refused) ++refused_since_log_;
  if (socket != platform::kInvalidSocket) {
    // A descriptor came free while the client waited: it is served.
    EndDescriptorEpisode();
    HandOver(socket, peer);
  } else if (!refused && spare_ == platform::kInvalidSocket) {
    platform::SleepMs(10);  // without a spare nothing is accepted: do not spin
  }
}

// Written once for each episode whose beginning was written.
void CServerAcceptThread::EndDescriptorEpisode() {
  if (!episode_logged_) return;
  MAIN_LOG_ALWAYS("%s accept works again after the want of descriptors "
                  "(%u clients closed at once since the last line)",
                  params_.thread_name, refused_since_log_);
  episode_logged_ = false;
  refused_since_log_ = 0;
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
    if (socket == platform::kInvalidSocket && platform::Socket::IsOutOfDescriptors(error)) {
      RefuseForWantOfDescriptors(error);
      continue;
    }
    if (socket == platform::kInvalidSocket) {
      // A failed accept is ignored; a shut-down listener fails at once, so
      // pause briefly instead of spinning until the quit message is seen.
      platform::SleepMs(10);
      continue;
    }
    EndDescriptorEpisode();
    HandOver(socket, peer);
  }
}

void CServerAcceptThread::HandOver(platform::SocketHandle socket, uint32_t peer) {
  if (!InstanceNMessageMgr()->Send(owner_id_, params_.accept_code, static_cast<intptr_t>(socket),
                                   static_cast<intptr_t>(peer))) {
    platform::Socket::Close(socket);
  }
}
