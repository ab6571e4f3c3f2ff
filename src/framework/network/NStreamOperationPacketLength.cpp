/*
 * Finds where a packet ends from its little-endian header: a 16-bit id and, for variable kinds, a
 * 16-bit length that counts the whole packet, header included. The look-up by id decides which
 * rule applies.
 */
#include "framework/network/NStreamOperationPacketLength.h"

namespace {

int32_t ReadU16(const uint8_t* bytes) { return static_cast<int32_t>(bytes[0] | (bytes[1] << 8)); }

}  // namespace

int32_t NStreamOperationPacketLength::GetPacketLength(const uint8_t* /*bytes*/,
                                                      int32_t /*available*/) const {
  return -1;
}

NStreamOperationPacketLength::Framing NStreamOperationPacketLength::Frame(
    const uint8_t* bytes, int32_t available, NPacketLengthInfo (*lookup)(int32_t)) {
  Framing framing;
  if (available < 2) return framing;
  framing.packet_id = ReadU16(bytes);
  const NPacketLengthInfo info = lookup(framing.packet_id);
  int32_t length = 0;
  // A fixed size below the two id bytes falls through to kUnknownId, so a complete packet never
  // has length 0.
  if (info.kind == NPacketLengthInfo::kFixed && info.minimum >= 2) {
    length = info.minimum;
  } else if (info.kind == NPacketLengthInfo::kVariable) {
    if (available < 4) return framing;
    // Bytes 10 00 2C 01 give id 16 and length 300.
    length = ReadU16(bytes + 2);
    if (length < info.minimum || length > info.maximum) {
      framing.verdict = Verdict::kBadLength;
      framing.length = length;
      return framing;
    }
  } else {
    framing.verdict = Verdict::kUnknownId;
    return framing;
  }
  if (available < length) return framing;
  framing.verdict = Verdict::kComplete;
  framing.length = length;
  return framing;
}
