// Packets of making a character. Plain values; safe on any thread.
#pragma once

#include <cstdint>

#include "protocol/FieldCodec.h"

namespace protocol {

// 0x0A39, client -> server: make a character in a slot.
struct HEADER_CH_MAKE_CHAR {
  static constexpr uint16_t kId = 0x0A39;
  static constexpr int32_t kLength = 36;

  // Zero-terminated: Decode forces the 24th byte to zero, so a name has at
  // most 23 characters.
  char name[24] = {};
  uint8_t slot = 0;
  uint8_t make_choice1 = 0;
  uint8_t unused = 0;  // offset 28: the server does not read it
  int16_t make_choice2 = 0;
  int32_t job = 0;
  uint8_t make_flag = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v.Text(name);
    v(slot);
    v(make_choice1);
    v(unused);
    v(make_choice2);
    v(job);
    v(make_flag);
  }
  PROTOCOL_PACKET_CODEC(HEADER_CH_MAKE_CHAR);
};

// 0x006D, server -> client: the new character's record.
struct HEADER_HC_ACCEPT_MAKECHAR {
  static constexpr uint16_t kId = 0x006D;
  static constexpr int32_t kLength = 157;

  CharInfoWireBytes record{};

  template <class V>
  constexpr void Fields(V& v) {
    v(record);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_ACCEPT_MAKECHAR);
};

// 0x006E, server -> client: the character was not made.
struct HEADER_HC_REFUSE_MAKECHAR {
  static constexpr uint16_t kId = 0x006E;
  static constexpr int32_t kLength = 3;
  // Slot taken, name refused, or the database refused it.
  static constexpr uint8_t kRefused = 0;
  // Slot beyond what the service allows, or no free character place.
  static constexpr uint8_t kNoSlot = 3;
  // Making characters is switched off.
  static constexpr uint8_t kDisabled = 99;

  uint8_t code = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(code);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_REFUSE_MAKECHAR);
};

}  // namespace protocol
