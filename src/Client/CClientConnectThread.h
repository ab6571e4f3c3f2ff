// The thread "ClientConnectThread" that makes the blocking connect calls of
// the outgoing connections: it collects a connection's address and port from
// messages, connects on request, and reports the outcome to CClientMgr. It
// never touches a connection object. Created by CClientMgr.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "framework/core/NInter.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"
#include "framework/core/NSingleton.h"
#include "framework/core/NThread.h"

class CClientConnectThread : public NThread,
                             public NInter,
                             public NObject,
                             public NSingleton<CClientConnectThread> {
 public:
  // `manager_id`: where the outcomes go.
  static bool CreateInstance(int32_t manager_id) { return CreateInstanceWith(manager_id); }
  ~CClientConnectThread() override;

  bool IsOk() const { return ok_; }
  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;

 protected:
  int Run() override;
  void RequestStop() override;

 private:
  friend class NSingleton<CClientConnectThread>;
  explicit CClientConnectThread(int32_t manager_id);

  void Connect(int32_t id, uint32_t address, uint16_t port);

  const int32_t manager_id_;
  NMessageQueue queue_;
  // Touched by the connect thread only.
  std::map<int32_t, std::vector<intptr_t>> params_;
  bool ok_ = false;
  // Set by RequestStop (the stopping thread): a connect in progress gives up,
  // so the thread ends within the stop wait instead of being abandoned.
  std::atomic<bool> stopping_{false};
};

inline CClientConnectThread* InstanceCClientConnectThread() {
  return CClientConnectThread::GetInstance();
}
