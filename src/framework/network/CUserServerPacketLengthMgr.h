// Packet-length manager for the game clients' packets; created by the client server.
// Lookup is safe from any thread.
#pragma once

#include "framework/core/NSingleton.h"
#include "framework/network/NPacketLengthMgr.h"

class CUserServerPacketLengthMgr : public NPacketLengthMgr, public NSingleton<CUserServerPacketLengthMgr> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }

 private:
  friend class NSingleton<CUserServerPacketLengthMgr>;
  CUserServerPacketLengthMgr() = default;
};

inline CUserServerPacketLengthMgr* InstanceCUserServerPacketLengthMgr() { return CUserServerPacketLengthMgr::GetInstance(); }
