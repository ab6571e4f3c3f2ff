// A peer's packet-length manager: answers length look-ups for the packets of
// one kind of peer. All peers answer from the one packet-length table, so the
// managers agree; each server (clients, zone servers, the account link)
// creates its own. Lookup is safe from any thread.
#pragma once

#include <cstdint>

#include "framework/network/NPacketLengthTable.h"

class NPacketLengthMgr {
 public:
  NPacketLengthMgr() = default;
  virtual ~NPacketLengthMgr() = default;
  NPacketLengthMgr(const NPacketLengthMgr&) = delete;
  NPacketLengthMgr& operator=(const NPacketLengthMgr&) = delete;

  bool IsOk() const { return true; }
  NPacketLengthInfo Lookup(int32_t packet_id) const { return NPacketLengthTable::Lookup(packet_id); }
};
