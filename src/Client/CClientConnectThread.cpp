#include "Client/CClientConnectThread.h"

#include "Client/ClientMessageCodes.h"
#include "framework/core/NMessageMgr.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Socket.h"

CClientConnectThread::CClientConnectThread(int32_t manager_id)
    : NThread("ClientConnectThread"), manager_id_(manager_id) {
  InstanceNMessageMgr()->Register(GetObjectID(), this);
  ok_ = true;
}

CClientConnectThread::~CClientConnectThread() {
  Stop();
  InstanceNMessageMgr()->Unregister(GetObjectID(), this);
}

void CClientConnectThread::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

// The flag makes a connect in progress give up, while the message wakes Run from its endless wait;
// neither does the other's work.
void CClientConnectThread::RequestStop() {
  stopping_.store(true, std::memory_order_release);
  PushMessage(MSG_CONNECT_THREAD_QUIT, 0, 0);
}

int CClientConnectThread::Run() {
  for (;;) {
    if (queue_.semaphore().Wait(platform::kInfinite) != platform::Semaphore::WaitResult::kSignaled) {
      continue;
    }
    NMessage message;
    if (!queue_.Pop(&message)) continue;
    const int32_t id = static_cast<int32_t>(message.param1);
    switch (message.message) {
      case MSG_CONNECT_THREAD_QUIT:
        return 0;
      case MSG_CONNECT_THREAD_PARAM:
        params_[id].push_back(message.param2);
        break;
      case MSG_CONNECT_THREAD_CONNECT: {
        // Taken out before connecting, so the next attempt starts from an empty list. Left in
        // place, a second request would find four values and fail the size check below.
        const std::vector<intptr_t> values = params_[id];
        params_.erase(id);
        // Anything but exactly an address and a port connects nothing.
        if (values.size() == 2) {
          Connect(id, static_cast<uint32_t>(values[0]), static_cast<uint16_t>(values[1]));
        }
        break;
      }
      default:
        break;
    }
  }
}

void CClientConnectThread::Connect(int32_t id, uint32_t address, uint16_t port) {
  NMessageMgr* messages = InstanceNMessageMgr();
  int error = 0;
  bool socket_failed = false;
  const platform::SocketHandle socket =
      platform::Socket::Connect(address, port, &error, &socket_failed, &stopping_);
  if (socket == platform::kInvalidSocket) {
    if (stopping_.load(std::memory_order_acquire)) return;
    messages->Send(manager_id_,
                   socket_failed ? MSG_CLIENT_SOCKET_FAILED : MSG_CLIENT_CONNECT_FAILED, id, 0);
    return;
  }
  if (!messages->Send(manager_id_, MSG_CLIENT_CONNECTED, id, static_cast<intptr_t>(socket))) {
    platform::Socket::Close(socket);
  }
}
