// The client-facing listening server "UserServer": accepts game clients on
// this server's client address and port, up to 10 new sessions per pass, and
// gives each a 10-second login deadline. Created by CServerMgr; Process runs
// on the process-manager thread.
#pragma once

#include <cstdint>
#include <memory>

#include "Server/CServer.h"
#include "Server/UserServer/CUserSessionObjectMgr.h"
#include "framework/core/NSingleton.h"
#include "framework/network/CUserServerPacketLengthMgr.h"
#include "framework/network/NServerStreamOperationPacketLength.h"

class CUserServer : public CServer, public NSingleton<CUserServer> {
 public:
  static constexpr int32_t kReuseThreshold = 100;
  static constexpr int32_t kAcceptsPerPass = 10;
  // Session and stream objects made at start: one second of new clients at
  // the most the passes admit (10 per 10 ms pass). Made later, on the
  // process-manager thread, they would slow the first wave of logins.
  static constexpr size_t kPreparedSessions = 1000;

  // Listens with an accept queue of `backlog` connections.
  static bool CreateInstance(uint32_t address, uint16_t port, int backlog) {
    return CreateInstanceWith(address, port, backlog);
  }
  ~CUserServer() override;

  CUserSessionObjectMgr& GetPool() { return *pool_; }

 protected:
  CSessionObject* AllocateSession() override;
  void FreeSession(CSessionObject* session) override;
  NPacketHandler& PacketHandlerOf(CSessionObject& session) override;
  const NStreamOperationPacketLength& LengthOperation() const override { return lengths_; }
  void InitSession(CSessionObject& session, NStreamObject* stream, uint32_t address) override;
  void OnSessionStarted(CSessionObject& session) override;

 private:
  friend class NSingleton<CUserServer>;
  CUserServer(uint32_t address, uint16_t port, int backlog);

  std::unique_ptr<CUserSessionObjectMgr> pool_;
  bool owns_length_mgr_ = false;
  NServerStreamOperationPacketLength<CUserServerPacketLengthMgr> lengths_;
};

inline CUserServer* InstanceCUserServer() { return CUserServer::GetInstance(); }
