// Packet boundaries for the account-server link, answered by
// CAccountClientPacketLengthMgr. Remembers the last five packets framed and
// writes them to the critical error log with the offending id when the link
// receives something it cannot frame. Used by one network worker at a time
// (the one completing the link's receive, under the stream's lock).
#pragma once

#include <cstdint>
#include <string>

#include "framework/network/NRecvPacketHistory.h"
#include "framework/network/NStreamOperationPacketLength.h"

class NClientStreamOperationPacketLength : public NStreamOperationPacketLength {
 public:
  static constexpr int32_t kHistorySize = 5;

  NClientStreamOperationPacketLength() : history_(kHistorySize) {}

  int32_t GetPacketLength(const uint8_t* bytes, int32_t available) const override;

  std::string FormatHistory() const { return history_.Format(); }
  // Forgets the packets of the previous connection. REQUIRES: no receive
  // of the link is being framed (called when the link connects).
  void ClearHistory() { history_.Clear(); }

 private:
  // Written from the const framing call: the history is diagnostics, not state.
  mutable NRecvPacketHistory history_;
};
