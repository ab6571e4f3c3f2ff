// Packet-length manager for the zone servers' packets; created by the zone server.
// Lookup is safe from any thread.
#pragma once

#include "framework/core/NSingleton.h"
#include "framework/network/NPacketLengthMgr.h"

class CZoneServerPacketLengthMgr : public NPacketLengthMgr, public NSingleton<CZoneServerPacketLengthMgr> {
 public:
  // REQUIRES: `table` outlives the manager.
  static bool CreateInstance(const NPacketLengthTable& table) { return CreateInstanceWith(table); }

 private:
  friend class NSingleton<CZoneServerPacketLengthMgr>;
  explicit CZoneServerPacketLengthMgr(const NPacketLengthTable& table) : NPacketLengthMgr(table) {}
};

inline CZoneServerPacketLengthMgr* InstanceCZoneServerPacketLengthMgr() { return CZoneServerPacketLengthMgr::GetInstance(); }
