// Packets of making a character. Plain values; safe on any thread.
#pragma once

#include <cstdint>

#include "protocol/PacketTraits.h"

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
  uint8_t unread_28 = 0;  // not used by the server
  int16_t make_choice2 = 0;
  int32_t job = 0;
  uint8_t make_flag = 0;

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    r.Bytes(name, sizeof name);
    name[sizeof name - 1] = '\0';
    slot = r.U8();
    make_choice1 = r.U8();
    unread_28 = r.U8();
    make_choice2 = r.I16();
    job = r.I32();
    make_flag = r.U8();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.FixedText(name, sizeof name);
    w.U8(slot);
    w.U8(make_choice1);
    w.U8(unread_28);
    w.I16(make_choice2);
    w.I32(job);
    w.U8(make_flag);
  }
  bool operator==(const HEADER_CH_MAKE_CHAR&) const = default;
};

// 0x006D, server -> client: the new character's record.
struct HEADER_HC_ACCEPT_MAKECHAR {
  static constexpr uint16_t kId = 0x006D;
  static constexpr int32_t kLength = 157;

  CharInfoWireBytes record{};

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    r.Bytes(record.data(), record.size());
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.Bytes(record.data(), record.size());
  }
  bool operator==(const HEADER_HC_ACCEPT_MAKECHAR&) const = default;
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

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    code = r.U8();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.U8(code);
  }
  bool operator==(const HEADER_HC_REFUSE_MAKECHAR&) const = default;
};

}  // namespace protocol
