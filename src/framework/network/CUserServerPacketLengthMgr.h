// Packet-length manager for the game clients' packets; created by the client server.
// Lookup is safe from any thread.
#pragma once

#include "framework/core/NSingleton.h"
#include "framework/network/NPacketLengthMgr.h"

class CUserServerPacketLengthMgr : public NPacketLengthMgr, public NSingleton<CUserServerPacketLengthMgr> {
 public:
  // REQUIRES: `table` outlives the manager.
  static bool CreateInstance(const NPacketLengthTable& table) { return CreateInstanceWith(table); }

 private:
  friend class NSingleton<CUserServerPacketLengthMgr>;
  explicit CUserServerPacketLengthMgr(const NPacketLengthTable& table) : NPacketLengthMgr(table) {}
};

inline CUserServerPacketLengthMgr* InstanceCUserServerPacketLengthMgr() { return CUserServerPacketLengthMgr::GetInstance(); }
