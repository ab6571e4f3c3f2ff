// How a stream object finds packet boundaries in received bytes: the length
// of the complete packet at the start of the bytes, 0 when more bytes are
// needed, -1 when the bytes are not a valid packet. One stateless instance per
// kind of peer; called on network workers under the stream's lock.
#pragma once

#include <cstdint>

#include "framework/network/NPacketLengthTable.h"

class NStreamOperationPacketLength {
 public:
  NStreamOperationPacketLength() = default;
  virtual ~NStreamOperationPacketLength() = default;
  NStreamOperationPacketLength(const NStreamOperationPacketLength&) = delete;
  NStreamOperationPacketLength& operator=(const NStreamOperationPacketLength&) = delete;

  // The base knows no packets.
  virtual int32_t GetPacketLength(const uint8_t* bytes, int32_t available) const;

  enum class Verdict { kComplete, kNeedMore, kUnknownId, kBadLength };
  struct Framing {
    Verdict verdict = Verdict::kNeedMore;
    int32_t packet_id = 0;
    int32_t length = 0;  // the complete packet's length (kComplete), or the bad length field
  };
  // The framing rule shared by every peer, against one look-up answer.
  static Framing Frame(const uint8_t* bytes, int32_t available, NPacketLengthInfo (*lookup)(int32_t));
};
