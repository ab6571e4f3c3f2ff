// Packets of reserving, cancelling and carrying out a character's deletion.
// Plain values; safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/PacketTraits.h"

namespace protocol {

// 0x0827, client -> server: reserve the character's deletion.
struct HEADER_CH_DELETE_CHAR3_RESERVED {
  static constexpr uint16_t kId = 0x0827;
  static constexpr int32_t kLength = 6;

  int32_t gid = 0;

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    gid = r.I32();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.I32(gid);
  }
  bool operator==(const HEADER_CH_DELETE_CHAR3_RESERVED&) const = default;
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

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    gid = r.I32();
    result = r.I32();
    seconds_until_deletion = r.I32();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.I32(gid);
    w.I32(result);
    w.I32(seconds_until_deletion);
  }
  bool operator==(const HEADER_HC_DELETE_CHAR3_RESERVED&) const = default;
};

// 0x0829, client -> server: delete, proved by the 6-byte code the account
// server supplied (compared with the start of the account's birth data).
struct HEADER_CH_DELETE_CHAR3 {
  static constexpr uint16_t kId = 0x0829;
  static constexpr int32_t kLength = 12;

  int32_t gid = 0;
  std::array<uint8_t, 6> code{};  // not zero-terminated

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    gid = r.I32();
    r.Bytes(code.data(), code.size());
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.I32(gid);
    w.Bytes(code.data(), code.size());
  }
  bool operator==(const HEADER_CH_DELETE_CHAR3&) const = default;
};

// 0x098F, client -> server: delete, proved by a text (compared with the
// account's block from the account server). Variable: 8 + text bytes.
struct HEADER_CH_DELETE_CHAR3_EXT {
  static constexpr uint16_t kId = 0x098F;
  static constexpr bool kVariable = true;
  static constexpr int32_t kMinLength = 8;

  int32_t gid = 0;
  std::string text;  // exactly the bytes after the GID; no terminator on the wire

  bool Decode(PacketReader& r) {
    size_t body = 0;
    if (!ReadVariableHeader(r, kId, kMinLength, body)) return false;
    gid = r.I32();
    text.assign(body - 4, '\0');
    r.Bytes(text.data(), text.size());
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    const size_t start = BeginVariable(w, kId);
    w.I32(gid);
    w.Bytes(text.data(), text.size());
    FinishVariable(w, start);
  }
  bool operator==(const HEADER_CH_DELETE_CHAR3_EXT&) const = default;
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

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    gid = r.I32();
    result = r.I32();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.I32(gid);
    w.I32(result);
  }
  bool operator==(const HEADER_HC_DELETE_CHAR3&) const = default;
};

// 0x082B, client -> server: cancel a reserved deletion.
struct HEADER_CH_DELETE_CHAR3_CANCEL {
  static constexpr uint16_t kId = 0x082B;
  static constexpr int32_t kLength = 6;

  int32_t gid = 0;

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    gid = r.I32();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.I32(gid);
  }
  bool operator==(const HEADER_CH_DELETE_CHAR3_CANCEL&) const = default;
};

// 0x082C, server -> client: answer to a cancellation.
struct HEADER_HC_DELETE_CHAR3_CANCEL {
  static constexpr uint16_t kId = 0x082C;
  static constexpr int32_t kLength = 10;
  static constexpr int32_t kCancelled = 1;
  static constexpr int32_t kDatabaseFailure = 2;

  int32_t gid = 0;
  int32_t result = 0;

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    gid = r.I32();
    result = r.I32();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.I32(gid);
    w.I32(result);
  }
  bool operator==(const HEADER_HC_DELETE_CHAR3_CANCEL&) const = default;
};

}  // namespace protocol
