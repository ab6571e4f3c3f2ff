// Packets of renaming a character, moving it to another slot, and the
// per-character password. Plain values; safe on any thread.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/FieldCodec.h"

namespace protocol {

// 0x08FC, client -> server: rename a character.
struct HEADER_CH_CHANGE_CHARNAME {
  static constexpr uint16_t kId = 0x08FC;
  static constexpr int32_t kLength = 30;

  int32_t gid = 0;
  // Zero-terminated: Decode forces the 24th byte to zero.
  char new_name[24] = {};

  template <class V>
  constexpr void Fields(V& v) {
    v(gid);
    v.Text(new_name);
  }
  PROTOCOL_PACKET_CODEC(HEADER_CH_CHANGE_CHARNAME);
};

// 0x08FD, server -> client: answer to a rename.
struct HEADER_HC_CHANGE_CHARNAME {
  static constexpr uint16_t kId = 0x08FD;
  static constexpr int32_t kLength = 6;
  static constexpr int32_t kDone = 0;
  // 4, 5, 6: the rename procedure returned 2, 3, 4.
  static constexpr int32_t kProcedureReturned2 = 4;
  static constexpr int32_t kProcedureReturned3 = 5;
  static constexpr int32_t kProcedureReturned4 = 6;
  static constexpr int32_t kNameRefused = 9;  // by the name filter
  static constexpr int32_t kUnknownError = 10;

  int32_t result = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(result);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_CHANGE_CHARNAME);
};

// 0x08D4, client -> server: move a character to another slot, or swap two.
struct HEADER_CH_CHANGE_CHARACTER_SLOT {
  static constexpr uint16_t kId = 0x08D4;
  static constexpr int32_t kLength = 8;

  int16_t from_slot = 0;
  int16_t to_slot = 0;
  int16_t slot_count = 0;  // the client's idea of its current slot count

  template <class V>
  constexpr void Fields(V& v) {
    v(from_slot);
    v(to_slot);
    v(slot_count);
  }
  PROTOCOL_PACKET_CODEC(HEADER_CH_CHANGE_CHARACTER_SLOT);
};

// 0x08D5, server -> client: answer to a slot change; carries a length
// field, always 8 from this server.
struct HEADER_HC_CHANGE_CHARACTER_SLOT {
  static constexpr uint16_t kId = 0x08D5;
  static constexpr bool kVariable = true;
  static constexpr int32_t kMinLength = 8;
  static constexpr uint16_t kDone = 0;
  static constexpr uint16_t kRefused = 1;

  uint16_t result = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(result);
    v.Reserved(2);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_CHANGE_CHARACTER_SLOT);
};

// One 16-byte block enciphered with the protocol's block cipher; it
// deciphers to a little-endian 32-bit value plus the seed, then padding.
using CipherBlock = std::array<uint8_t, 16>;

// 0x023B, client -> server: enter or set the selected character's password.
struct HEADER_CH_CHARACTER_PASSWORD {
  static constexpr uint16_t kId = 0x023B;
  static constexpr int32_t kLength = 36;
  static constexpr uint16_t kSet = 2;
  static constexpr uint16_t kEnter = 3;

  uint16_t request_type = 0;
  CipherBlock first{};   // the first value: the password when entering
  CipherBlock second{};  // the second value: the new password when setting

  template <class V>
  constexpr void Fields(V& v) {
    v(request_type);
    v(first);
    v(second);
  }
  PROTOCOL_PACKET_CODEC(HEADER_CH_CHARACTER_PASSWORD);
};

// 0x023E, server -> client: the character-password state with the
// connection's seed.
struct HEADER_HC_CHARACTER_PASSWORD {
  static constexpr uint16_t kId = 0x023E;
  static constexpr int32_t kLength = 8;
  static constexpr uint16_t kEnterPassword = 0;  // the character has one
  static constexpr uint16_t kSetPassword = 1;    // it has none
  static constexpr uint16_t kPasswordSet = 2;
  static constexpr uint16_t kSetFailed = 3;
  static constexpr uint16_t kWrongPassword = 4;
  static constexpr uint16_t kWrongThirdTime = 5;  // the connection closes

  uint16_t state = 0;
  uint32_t seed = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(state);
    v(seed);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_CHARACTER_PASSWORD);
};

}  // namespace protocol
