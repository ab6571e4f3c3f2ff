// The registry of the listening servers: creates the zone server and then the
// client server (they listen from then on), starts and stops their accept
// threads, and steps them once per pass of the process manager. Owns both
// server singletons. Created and destroyed on the main thread; ProcessAll
// runs on the process-manager thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/NInter.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"
#include "framework/core/NSingleton.h"
#include "shell/config/ServerSettings.h"

class CServer;

class CServerMgr : public NInter, public NObject, public NSingleton<CServerMgr> {
 public:
  // Where each server listens (addresses in network byte order).
  struct ListenAddresses {
    uint32_t user_address = 0;
    uint16_t user_port = 0;
    uint32_t zone_address = 0;
    uint16_t zone_port = 0;
    // The client listener's accept queue (CLIENT_LISTEN_BACKLOG).
    int user_backlog = ServerSettings::kDefaultClientListenBacklog;
  };

  static bool CreateInstance(const ListenAddresses& listen) { return CreateInstanceWith(listen); }

  // Destroys the client server, then the zone server.
  ~CServerMgr() override;

  bool IsOk() const { return ok_; }
  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;

  // False when the name is taken.
  bool Register(CServer* server);
  bool StartAll();
  void StopAll();
  void ProcessAll();

 private:
  friend class NSingleton<CServerMgr>;
  explicit CServerMgr(const ListenAddresses& listen);

  NMessageQueue queue_;
  std::vector<std::pair<std::string, CServer*>> registry_;  // registration order
  bool ok_ = false;
};

inline CServerMgr* InstanceCServerMgr() { return CServerMgr::GetInstance(); }
