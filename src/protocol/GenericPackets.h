// Packet shapes shared by several ids: a body this server does not
// interpret, and a packet that names one account and nothing else. One type
// per id. Plain values; safe on any thread.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/FieldCodec.h"

namespace protocol {

// A fixed-length packet whose body is ignored, or passed on with another id.
template <uint16_t Id, int32_t Length>
struct OpaquePacket {
  static_assert(Length >= 2);
  static constexpr uint16_t kId = Id;
  static constexpr int32_t kLength = Length;

  std::array<uint8_t, Length - 2> body{};  // everything after the id

  template <class V>
  constexpr void Fields(V& v) {
    v(body);
  }
  PROTOCOL_PACKET_CODEC(OpaquePacket);
};

// 6 bytes: the id and an account id.
template <uint16_t Id>
struct AccountOnlyPacket {
  static constexpr uint16_t kId = Id;
  static constexpr int32_t kLength = 6;

  uint32_t aid = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
  }
  PROTOCOL_PACKET_CODEC(AccountOnlyPacket);
};

}  // namespace protocol
