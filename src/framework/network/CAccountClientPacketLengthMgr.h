// Packet-length manager for the account server's packets; created by the account link.
// Lookup is safe from any thread.
#pragma once

#include "framework/core/NSingleton.h"
#include "framework/network/NPacketLengthMgr.h"

class CAccountClientPacketLengthMgr : public NPacketLengthMgr, public NSingleton<CAccountClientPacketLengthMgr> {
 public:
  // REQUIRES: `table` outlives the manager.
  static bool CreateInstance(const NPacketLengthTable& table) { return CreateInstanceWith(table); }

 private:
  friend class NSingleton<CAccountClientPacketLengthMgr>;
  explicit CAccountClientPacketLengthMgr(const NPacketLengthTable& table) : NPacketLengthMgr(table) {}
};

inline CAccountClientPacketLengthMgr* InstanceCAccountClientPacketLengthMgr() { return CAccountClientPacketLengthMgr::GetInstance(); }
