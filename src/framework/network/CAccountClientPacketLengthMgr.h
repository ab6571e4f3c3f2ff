// Packet-length manager for the account server's packets; created by the account link.
// Lookup is safe from any thread.
#pragma once

#include "framework/core/NSingleton.h"
#include "framework/network/NPacketLengthMgr.h"

class CAccountClientPacketLengthMgr : public NPacketLengthMgr, public NSingleton<CAccountClientPacketLengthMgr> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }

 private:
  friend class NSingleton<CAccountClientPacketLengthMgr>;
  CAccountClientPacketLengthMgr() = default;
};

inline CAccountClientPacketLengthMgr* InstanceCAccountClientPacketLengthMgr() { return CAccountClientPacketLengthMgr::GetInstance(); }
