// Packets of reserving, cancelling and carrying out a character's deletion.
// Plain values; safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/FieldCodec.h"

namespace protocol {

// 0x0827, client -> server: reserve the character's deletion.
struct HEADER_CH_DELETE_CHAR3_RESERVED {
  static constexpr uint16_t kId = 0x0827;
  static constexpr int32_t kLength = 6;

  int32_t gid = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(gid);
  }
  PROTOCOL_PACKET_CODEC(HEADER_CH_DELETE_CHAR3_RESERVED);
};

// 0x0828, server -> client: answer to a reservation.
struct HEADER_HC_DELETE_CHAR3_RESERVED {
  static constexpr uint16_t kId = 0x0828;
  static constexpr int32_t kLength = 14;
  static constexpr int32_t kReserved = 1;
  static constexpr int32_t kDisabled = 2;
  static constexpr int32_t kDatabaseFailure = 3;
  // The reservation procedure refused with its return value 1, 2 or 3.
  static constexpr int32_t kProcedureReturned1 = 4;
  static constexpr int32_t kProcedureReturned2 = 5;
  static constexpr int32_t kProcedureReturned3 = 6;

  int32_t gid = 0;
  int32_t result = 0;
  int32_t seconds_until_deletion = 0;  // 0 unless result is kReserved

  template <class V>
  constexpr void Fields(V& v) {
    v(gid);
    v(result);
    v(seconds_until_deletion);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_DELETE_CHAR3_RESERVED);
};

// 0x0829, client -> server: delete, proved by the 6-byte code the account
// server supplied (compared with the start of the account's birth data).
struct HEADER_CH_DELETE_CHAR3 {
  static constexpr uint16_t kId = 0x0829;
  static constexpr int32_t kLength = 12;

  int32_t gid = 0;
  std::array<uint8_t, 6> code{};  // not zero-terminated

  template <class V>
  constexpr void Fields(V& v) {
    v(gid);
    v(code);
  }
  PROTOCOL_PACKET_CODEC(HEADER_CH_DELETE_CHAR3);
};

// 0x098F, client -> server: delete, proved by a text (compared with the
// account's block from the account server). Variable: 8 + text bytes.
struct HEADER_CH_DELETE_CHAR3_EXT {
  static constexpr uint16_t kId = 0x098F;
  static constexpr bool kVariable = true;
  static constexpr int32_t kMinLength = 8;

  int32_t gid = 0;
  std::string text;  // exactly the bytes after the GID; no terminator on the wire

  template <class V>
  constexpr void Fields(V& v) {
    v(gid);
    v.Rest(text);
  }
  PROTOCOL_PACKET_CODEC(HEADER_CH_DELETE_CHAR3_EXT);
};

// 0x082A, server -> client: answer to both deletion requests.
struct HEADER_HC_DELETE_CHAR3 {
  static constexpr uint16_t kId = 0x082A;
  static constexpr int32_t kLength = 10;
  static constexpr int32_t kDeleted = 1;
  static constexpr int32_t kDisabled = 2;
  static constexpr int32_t kDatabaseFailure = 3;
  static constexpr int32_t kDelayNotPassed = 4;
  static constexpr int32_t kWrongCode = 5;
  static constexpr int32_t kWrongText = 7;

  int32_t gid = 0;
  int32_t result = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(gid);
    v(result);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_DELETE_CHAR3);
};

// 0x082B, client -> server: cancel a reserved deletion.
struct HEADER_CH_DELETE_CHAR3_CANCEL {
  static constexpr uint16_t kId = 0x082B;
  static constexpr int32_t kLength = 6;

  int32_t gid = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(gid);
  }
  PROTOCOL_PACKET_CODEC(HEADER_CH_DELETE_CHAR3_CANCEL);
};

// 0x082C, server -> client: answer to a cancellation.
struct HEADER_HC_DELETE_CHAR3_CANCEL {
  static constexpr uint16_t kId = 0x082C;
  static constexpr int32_t kLength = 10;
  static constexpr int32_t kCancelled = 1;
  static constexpr int32_t kDatabaseFailure = 2;

  int32_t gid = 0;
  int32_t result = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(gid);
    v(result);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_DELETE_CHAR3_CANCEL);
};

}  // namespace protocol
