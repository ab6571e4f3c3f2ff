// A peer's packet-length manager: answers length look-ups for the packets of
// one kind of peer from the table its creator hands it (all servers hand the
// protocol's one table, so the managers agree); each server (clients, zone
// servers, the account link) creates its own. Borrows the table. Lookup is
// safe from any thread.
#pragma once

#include <cstdint>

#include "framework/network/NPacketLengthTable.h"

class NPacketLengthMgr {
 public:
  // REQUIRES: `table` outlives the manager.
  explicit NPacketLengthMgr(const NPacketLengthTable& table) : table_(table) {}
  virtual ~NPacketLengthMgr() = default;
  NPacketLengthMgr(const NPacketLengthMgr&) = delete;
  NPacketLengthMgr& operator=(const NPacketLengthMgr&) = delete;

  bool IsOk() const { return true; }
  NPacketLengthInfo Lookup(int32_t packet_id) const { return table_.Lookup(packet_id); }

 private:
  const NPacketLengthTable& table_;
};
