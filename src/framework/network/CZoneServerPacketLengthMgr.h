// Packet-length manager for the zone servers' packets; created by the zone server.
// Lookup is safe from any thread.
#pragma once

#include "framework/core/NSingleton.h"
#include "framework/network/NPacketLengthMgr.h"

class CZoneServerPacketLengthMgr : public NPacketLengthMgr, public NSingleton<CZoneServerPacketLengthMgr> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }

 private:
  friend class NSingleton<CZoneServerPacketLengthMgr>;
  CZoneServerPacketLengthMgr() = default;
};

inline CZoneServerPacketLengthMgr* InstanceCZoneServerPacketLengthMgr() { return CZoneServerPacketLengthMgr::GetInstance(); }
