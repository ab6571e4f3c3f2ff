#include "Server/CServer.h"

#include <algorithm>
#include <vector>

#include "Server/CSessionObject.h"
#include "framework/core/NMessageMgr.h"
#include "framework/network/NPacketHandler.h"
#include "framework/network/NStreamObject.h"
#include "framework/network/NStreamObjectMgr.h"
#include "framework/platform/Clock.h"

CServer::CServer(Params params) : params_(std::move(params)) {
  InstanceNMessageMgr()->Register(GetObjectID(), this);
}

CServer::~CServer() {
  accept_thread_.reset();  // stops the thread and closes the listening socket
  InstanceNMessageMgr()->Unregister(GetObjectID(), this);
}

void CServer::OpenListener(uint32_t address, uint16_t port, int backlog) {
  accept_thread_ = std::make_unique<CServerAcceptThread>(params_.accept, GetObjectID(), address,
                                                         port, backlog);
  if (!accept_thread_->IsOk()) accept_thread_.reset();
}

void CServer::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

bool CServer::StartAccept() { return accept_thread_ != nullptr && accept_thread_->Start(); }

void CServer::StopAccept() {
  if (accept_thread_) accept_thread_->StopAccepting();
}

void CServer::Process() {
  for (int32_t handled = 0; handled < params_.accepts_per_pass; ++handled) {
    if (queue_.semaphore().Wait(0) != platform::Semaphore::WaitResult::kSignaled) break;
    NMessage message;
    // Other messages are dropped but still use up one of the pass's accepts.
    if (queue_.Pop(&message) && message.message == params_.accept.accept_code) {
      StartSession(static_cast<platform::SocketHandle>(message.param1),
                   static_cast<uint32_t>(message.param2));
    }
  }
  session_count_.store(static_cast<int32_t>(live_.size()), std::memory_order_relaxed);

  const uint32_t now = platform::timeGetTime();
  schedule_.Collect(now, &stepping_);
  std::vector<CSessionObject*> finished;
  for (CSessionObject* session : stepping_) {
    if (session->Process()) {
      schedule_.Reschedule(*session, now);
    } else {
      schedule_.Remove(*session);
      finished.push_back(session);
    }
  }
  if (finished.empty()) return;
  // Removed after the steps: the map is never changed while sessions step.
  // `finished` is in map order, so one sweep takes them all out.
  size_t next = 0;
  auto first = FindLive(finished.front()->GetObjectID());
  live_.erase(std::remove_if(first, live_.end(),
                             [&](const LiveSessionMap::value_type& entry) {
                               if (next == finished.size() || entry.second != finished[next]) {
                                 return false;
                               }
                               ++next;
                               return true;
                             }),
              live_.end());
  for (CSessionObject* session : finished) {
    if (NStreamObjectMgr* streams = InstanceNStreamObjectMgr()) streams->Free(session->GetStream());
    FreeSession(session);
  }
}

LiveSessionMap::iterator CServer::FindLive(int64_t id) {
  return std::lower_bound(live_.begin(), live_.end(), id,
                          [](const LiveSessionMap::value_type& entry, int64_t key) {
                            return entry.first < key;
                          });
}

void CServer::StartSession(platform::SocketHandle socket, uint32_t address) {
  NStreamObjectMgr* streams = InstanceNStreamObjectMgr();
  NStreamObject* stream = streams != nullptr ? streams->Allocate(kRecvCapacity, kSendCapacity)
                                             : nullptr;
  if (stream == nullptr) {
    platform::Socket::CloseAbortive(socket);
    return;
  }
  CSessionObject* session = AllocateSession();
  if (session == nullptr) {
    platform::Socket::CloseAbortive(socket);
    streams->Free(stream);
    return;
  }
  stream->Open(&PacketHandlerOf(*session), &LengthOperation());
  InitSession(*session, stream, address);
  const int64_t id = session->GetObjectID();
  auto at = FindLive(id);
  if (at != live_.end() && at->first == id) {
    platform::Socket::CloseAbortive(socket);
    streams->Free(stream);
    FreeSession(session);
    return;
  }
  at = live_.insert(at, {id, session});
  // Before the socket is attached: the first packet already wakes it.
  session->SetSchedule(&schedule_);
  if (!stream->Attach(socket)) {
    live_.erase(at);
    platform::Socket::CloseAbortive(socket);
    streams->Free(stream);
    FreeSession(session);
    return;
  }
  // Replies the handler made while the session was being bound (a refusal
  // at connection start) were queued before the socket existed.
  stream->FlushQueued();
  schedule_.Add(*session);  // its first step is in this pass
  OnSessionStarted(*session);
}
