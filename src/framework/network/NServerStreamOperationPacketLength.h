// Packet boundaries for the streams of a listening server, answered by that
// server's packet-length manager `Mgr` (a singleton with Lookup). One static
// instance per server kind. REQUIRES: the manager exists while streams frame
// (it is created with its server); without it every packet is invalid.
#pragma once

#include <cstdint>

#include "framework/network/NStreamOperationPacketLength.h"

template <class Mgr>
class NServerStreamOperationPacketLength : public NStreamOperationPacketLength {
 public:
  int32_t GetPacketLength(const uint8_t* bytes, int32_t available) const override {
    const Framing framing = Frame(bytes, available, &LookupInManager);
    switch (framing.verdict) {
      case Verdict::kComplete:
        return framing.length;
      case Verdict::kNeedMore:
        return 0;
      default:
        return -1;
    }
  }

 private:
  static NPacketLengthInfo LookupInManager(int32_t packet_id) {
    const Mgr* mgr = Mgr::GetInstance();
    return mgr != nullptr ? mgr->Lookup(packet_id) : NPacketLengthInfo{};
  }
};
