// The outgoing connections and their reconnecting: creates the connect thread
// and the account link, schedules a connection attempt 3 s after start and
// after every loss, and steps the connections once per pass. Owns the
// account link and the connect thread. Created and destroyed on the main
// thread; Process runs on the process-manager thread; PushMessage from any
// thread (the connect thread reports there).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/NInter.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"
#include "framework/core/NScheduler.h"
#include "framework/core/NSingleton.h"

class CClient;

class CClientMgr : public NInter, public NObject, public NSingleton<CClientMgr> {
 public:
  // The account server's address (network byte order) and port.
  static bool CreateInstance(uint32_t account_address, int32_t account_port) {
    return CreateInstanceWith(account_address, account_port);
  }
  ~CClientMgr() override;

  bool IsOk() const { return ok_; }
  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;

  bool Register(CClient* client);
  // Starts the connect thread and queues the first attempt of every connection.
  bool Start();
  void Stop();
  void Process();

  CClient* FindClient(int32_t object_id) const;
  // Sends a connect request for the connection to the connect thread.
  void RequestConnect(CClient& client);
  size_t GetPendingTaskCountForTest() const { return scheduler_.GetTaskCount(); }

 private:
  friend class NSingleton<CClientMgr>;
  CClientMgr(uint32_t account_address, int32_t account_port);

  void Log(const char* format, const CClient& client);

  NMessageQueue queue_;
  std::vector<std::pair<std::string, CClient*>> registry_;
  NScheduler<CClientMgr> scheduler_;
  bool ok_ = false;
};

inline CClientMgr* InstanceCClientMgr() { return CClientMgr::GetInstance(); }
