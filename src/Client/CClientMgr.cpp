#include "Client/CClientMgr.h"

#include <cstdio>
#include <memory>

#include "Client/Account/CAccountClient.h"
#include "Client/CClient.h"
#include "Client/CClientConnectThread.h"
#include "Client/ClientMessageCodes.h"
#include "Client/lCRequestConnectTask.h"
#include "framework/core/NMessageMgr.h"
#include "framework/core/StartupResult.h"
#include "framework/network/NIPAddr.h"
#include "shell/log/CCriticalErrorLog.h"
#include "shell/log/NOutputTextMgr.h"

// Holds an id instead of a pointer, so a connection that is no longer registered is simply
// skipped. It returns true either way: one task stands for one attempt.
bool lCRequestConnectTask::Run(CClientMgr& manager) {
  if (CClient* client = manager.FindClient(connection_id_)) manager.RequestConnect(*client);
  return true;
}

CClientMgr::CClientMgr(uint32_t account_address, int32_t account_port) {
  InstanceNMessageMgr()->Register(GetObjectID(), this);
  if (!CClientConnectThread::CreateInstance(GetObjectID())) return;
  if (!CAccountClient::CreateInstance(GetObjectID(), account_address, account_port)) return;
  ok_ = Register(InstanceCAccountClient());
}

CClientMgr::~CClientMgr() {
  registry_.clear();
  CAccountClient::DestroyInstance();
  CClientConnectThread::DestroyInstance();
  InstanceNMessageMgr()->Unregister(GetObjectID(), this);
}

void CClientMgr::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

// Names must be unique: a null client or a name already present is refused. The pointer is stored
// without taking ownership.
bool CClientMgr::Register(CClient* client) {
  if (client == nullptr) return false;
  for (const auto& entry : registry_) {
    if (entry.first == client->GetName()) return false;
  }
  registry_.emplace_back(client->GetName(), client);
  return true;
}

// First attempts are queued as reconnects, so they pass through the same stream opening and
// scheduling as every later one. Nothing is queued if the thread does not start.
bool CClientMgr::Start() {
  CClientConnectThread* thread = InstanceCClientConnectThread();
  if (thread == nullptr || !thread->Start()) return false;
  for (const auto& entry : registry_) {
    PushMessage(MSG_CLIENT_RECONNECT, entry.second->GetObjectID(), 0);
  }
  return true;
}

void CClientMgr::Stop() {
  if (CClientConnectThread* thread = InstanceCClientConnectThread()) thread->Stop();
}

CClient* CClientMgr::FindClient(int32_t object_id) const {
  for (const auto& entry : registry_) {
    if (entry.second->GetObjectID() == object_id) return entry.second;
  }
  return nullptr;
}

void CClientMgr::RequestConnect(CClient& client) {
  CClientConnectThread* thread = InstanceCClientConnectThread();
  NMessageMgr* messages = InstanceNMessageMgr();
  if (thread == nullptr) return;
  const int32_t thread_id = thread->GetObjectID();
  messages->Send(thread_id, MSG_CONNECT_THREAD_PARAM, client.GetObjectID(), client.GetAddress());
  messages->Send(thread_id, MSG_CONNECT_THREAD_PARAM, client.GetObjectID(), client.GetPort());
  messages->Send(thread_id, MSG_CONNECT_THREAD_CONNECT, client.GetObjectID(), 0);
}

void CClientMgr::Log(const char* format, const CClient& client) {
  char text[512];
  std::snprintf(text, sizeof text, format, client.GetName().c_str(),
                NIPAddr(client.GetAddress()).ToString(), static_cast<int>(client.GetPort()));
  if (NOutputTextMgr* notices = InstanceNOutputTextMgr()) notices->Print("%s", text);
  if (CCriticalErrorLog* log = InstanceCCriticalErrorLog()) {
    log->WriteAlways(SourceFileName(__FILE__), __LINE__, "[acc connection] %s", text);
  }
}

void CClientMgr::Process() {
  // A zero timeout only polls, so an empty queue does not hold up the pass.
  if (queue_.semaphore().Wait(0) == platform::Semaphore::WaitResult::kSignaled) {
    NMessage message;
    if (queue_.Pop(&message)) {
      CClient* client = FindClient(static_cast<int32_t>(message.param1));
      switch (message.message) {
        case MSG_CLIENT_SOCKET_FAILED:
        case MSG_CLIENT_CONNECT_FAILED:
          if (client != nullptr) {
            Log(message.message == MSG_CLIENT_SOCKET_FAILED ? "[%s] connect fail(createsocket) %s(%d)"
                                                            : "[%s] connect fail %s(%d)",
                *client);
            // Goes through the queue again instead of connecting directly, so the stream is
            // reopened and the delay applies. There is no limit on attempts: an unreachable server
            // keeps being tried.
            PushMessage(MSG_CLIENT_RECONNECT, client->GetObjectID(), 0);
          }
          break;
        case MSG_CLIENT_CONNECTED:
          if (client == nullptr) {
            // No connection is left to take the socket, so it is closed here or it would leak.
            platform::Socket::Close(static_cast<platform::SocketHandle>(message.param2));
          } else {
            client->OnConnected(static_cast<platform::SocketHandle>(message.param2));
          }
          break;
        case MSG_CLIENT_RECONNECT:
          if (client != nullptr) {
            // The stream is opened before the attempt is scheduled, so it is ready when
            // OnConnected attaches a socket.
            client->OpenStream();
            Log("[%s] scheduler connect %s(%d)", *client);
            scheduler_.AddTask(std::make_shared<lCRequestConnectTask>(client->GetObjectID()));
          }
          break;
        default:
          break;
      }
    }
  }
  scheduler_.RunDueTask(*this);
  // Comes after the message handling, so a connection that has just received its socket is already
  // stepped in the same pass.
  for (const auto& entry : registry_) entry.second->Process();
}
