// The zone-facing listening server "ZoneServer": accepts zone servers on this
// server's zone address and port, one new session per pass, and can send a
// packet to every live zone session. Created by CServerMgr; Process and
// Broadcast run on the process-manager thread.
#pragma once

#include <cstdint>
#include <memory>

#include "Server/CServer.h"
#include "Server/ZoneServer/CZoneSessionObjectMgr.h"
#include "framework/core/NSingleton.h"
#include "framework/network/CZoneServerPacketLengthMgr.h"
#include "framework/network/NServerStreamOperationPacketLength.h"

class CZoneServer : public CServer, public NSingleton<CZoneServer> {
 public:
  static constexpr int32_t kReuseThreshold = 50;
  static constexpr int32_t kAcceptsPerPass = 1;

  static bool CreateInstance(uint32_t address, uint16_t port) {
    return CreateInstanceWith(address, port);
  }
  ~CZoneServer() override;

  // Sends the packet to every live zone session that has authenticated, in
  // map order; a session that is not active drops it.
  void Broadcast(const void* bytes, int32_t length);

  CZoneSessionObjectMgr& GetPool() { return *pool_; }

 protected:
  CSessionObject* AllocateSession() override;
  void FreeSession(CSessionObject* session) override;
  NPacketHandler& PacketHandlerOf(CSessionObject& session) override;
  const NStreamOperationPacketLength& LengthOperation() const override { return lengths_; }
  void InitSession(CSessionObject& session, NStreamObject* stream, uint32_t address) override;
  void OnSessionStarted(CSessionObject& session) override;

 private:
  friend class NSingleton<CZoneServer>;
  CZoneServer(uint32_t address, uint16_t port);

  std::unique_ptr<CZoneSessionObjectMgr> pool_;
  bool owns_length_mgr_ = false;
  NServerStreamOperationPacketLength<CZoneServerPacketLengthMgr> lengths_;
};

inline CZoneServer* InstanceCZoneServer() { return CZoneServer::GetInstance(); }
