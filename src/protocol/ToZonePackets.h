// Packets this server sends zone servers: authentication and zone states,
// answers about players, disconnect orders and the account server's notices
// passed on. Plain values; safe on any thread.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/GenericPackets.h"
#include "protocol/PacketTraits.h"

namespace protocol {

// 0x2A24: zone server `zsid` connected, disconnected or changed fullness.
struct HZ_ZONE_STATE {
  static constexpr uint16_t kId = 0x2A24;
  static constexpr int32_t kLength = 8;

  int32_t zsid = 0;
  uint8_t connected = 0;  // 1 / 0
  uint8_t full = 0;       // 1 / 0

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    zsid = r.I32();
    connected = r.U8();
    full = r.U8();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.I32(zsid);
    w.U8(connected);
    w.U8(full);
  }
  bool operator==(const HZ_ZONE_STATE&) const = default;
};

// 0x2A3E: the zone server is authenticated.
using HZ_AUTH_OK = OpaquePacket<0x2A3E, 2>;
// 0x290F: answer to a logout.
using HZ_LOGOUT_ACK = AccountOnlyPacket<0x290F>;
// 0x2A92: answer to the zone server's keep-alive 0x2A91.
using HZ_LivePingAck_2A92 = OpaquePacket<0x2A92, 2>;

// 0x29E7: character `gid` was renamed.
struct HZ_CHARNAME_CHANGED {
  static constexpr uint16_t kId = 0x29E7;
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
  bool operator==(const HZ_CHARNAME_CHANGED&) const = default;
};

// 0x2915: answer to ZH_USER_ZONE.
struct HZ_USER_ZONE_ACK {
  static constexpr uint16_t kId = 0x2915;
  static constexpr int32_t kLength = 10;

  uint32_t aid = 0;
  uint32_t value = 0;  // the value ZH_USER_ZONE carried after the account id

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    aid = r.U32();
    value = r.U32();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.U32(aid);
    w.U32(value);
  }
  bool operator==(const HZ_USER_ZONE_ACK&) const = default;
};

// 0x2ABB: first answer to a successful arrival check; carries a length
// field, always 25 from this server.
struct HZ_PLAYER_INFO {
  static constexpr uint16_t kId = 0x2ABB;
  static constexpr bool kVariable = true;
  static constexpr int32_t kMinLength = 25;

  uint32_t aid = 0;
  uint8_t zone_not_reported = 0;  // 1 when the record's zone-report flag is 0
  uint32_t value1 = 0;            // the server sends 100
  uint32_t value2 = 0;            // the server sends 100
  uint32_t value3 = 0;            // the server sends 100
  uint32_t service_value = 0;     // 600 when SERVER_TYPE is not 0, else 300

  bool Decode(PacketReader& r) {
    size_t body = 0;
    if (!ReadVariableHeader(r, kId, kMinLength, body)) return false;
    aid = r.U32();
    zone_not_reported = r.U8();
    value1 = r.U32();
    value2 = r.U32();
    value3 = r.U32();
    service_value = r.U32();
    r.Skip(body - 21);
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    const size_t start = BeginVariable(w, kId);
    w.U32(aid);
    w.U8(zone_not_reported);
    w.U32(value1);
    w.U32(value2);
    w.U32(value3);
    w.U32(service_value);
    FinishVariable(w, start);
  }
  bool operator==(const HZ_PLAYER_INFO&) const = default;
};

// 0x2A9C: answer to every arrival check. A refusal carries only accepted 0
// and the account id; everything else is zero.
struct HZ_PLAYER_CHECK {
  static constexpr uint16_t kId = 0x2A9C;
  static constexpr int32_t kLength = 44;

  uint8_t accepted = 0;  // 1 / 0
  // Its first 23 characters: Encode and Decode keep the last byte zero.
  char account_name[24] = {};
  uint32_t aid = 0;
  int32_t gid = 0;
  uint32_t zero = 0;  // always 0
  int32_t slot = 0;
  uint8_t zone_not_reported = 0;  // 1 when the record's zone-report flag is 0

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    accepted = r.U8();
    r.Bytes(account_name, sizeof account_name);
    account_name[sizeof account_name - 1] = '\0';
    aid = r.U32();
    gid = r.I32();
    zero = r.U32();
    slot = r.I32();
    zone_not_reported = r.U8();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.U8(accepted);
    w.FixedText(account_name, sizeof account_name);
    w.U32(aid);
    w.I32(gid);
    w.U32(zero);
    w.I32(slot);
    w.U8(zone_not_reported);
  }
  bool operator==(const HZ_PLAYER_CHECK&) const = default;
};

// Drop an account: an id and the reason.
template <uint16_t Id>
struct ZoneDisconnectPacket {
  static constexpr uint16_t kId = Id;
  static constexpr int32_t kLength = 7;

  uint32_t aid = 0;
  uint8_t reason = 0;

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    aid = r.U32();
    reason = r.U8();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.U32(aid);
    w.U8(reason);
  }
  bool operator==(const ZoneDisconnectPacket&) const = default;
};

// 0x290E: the account server's disconnect order 0x290D passed on.
using HZ_DISCONNECT = ZoneDisconnectPacket<0x290E>;
// 0x2974: the order 0x2973 passed on; also sent (reason 0) when an account
// logs in and after a failed stay check.
using HZ_DISCONNECT_EX = ZoneDisconnectPacket<0x2974>;

// The account server's notices 0x2980 and 0x2982 passed on with new ids.
using HZ_AccountNotice_2981 = OpaquePacket<0x2981, 18>;
using HZ_AccountNotice_2983 = OpaquePacket<0x2983, 14>;

// 0x29C0: the two values of the account server's 0x29C2.
struct HZ_AccountNotice_29C0 {
  static constexpr uint16_t kId = 0x29C0;
  static constexpr int32_t kLength = 10;

  uint32_t value1 = 0;
  uint32_t value2 = 0;

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    value1 = r.U32();
    value2 = r.U32();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.U32(value1);
    w.U32(value2);
  }
  bool operator==(const HZ_AccountNotice_29C0&) const = default;
};

// The 54-byte limit block. Bytes 6-9, 14-33 and 48-53 are not used (Encode
// writes zeros).
template <uint16_t Id>
struct LimitBlockPacket {
  static constexpr uint16_t kId = Id;
  static constexpr int32_t kLength = 54;

  uint32_t aid = 0;                // offset 2
  uint32_t value_10 = 0;           // offset 10
  std::array<float, 3> factors{};  // offsets 34, 38, 42
  uint16_t value_46 = 0;           // offset 46

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    aid = r.U32();
    r.Skip(4);
    value_10 = r.U32();
    r.Skip(20);
    for (float& factor : factors) factor = r.F32();
    value_46 = r.U16();
    r.Skip(6);
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.U32(aid);
    w.Zeros(4);
    w.U32(value_10);
    w.Zeros(20);
    for (float factor : factors) w.F32(factor);
    w.U16(value_46);
    w.Zeros(6);
  }
  bool operator==(const LimitBlockPacket&) const = default;
};

// 0x29B5: answer to the account server's 0x29B9; the server's fixed limit
// level sends value_10 1, factors 1.0 each and value_46 3.
using HZ_LIMIT_INFO = LimitBlockPacket<0x29B5>;

// After the account server's AH_USER_LIMIT the server sends every zone
// server this block with id 0 and only value_10 = 1. Id 0 has no row in the
// packet-length table, so no zone server can frame it; what the zone
// servers should receive here is unsettled.
struct HZ_UserLimitBlock_0000 : LimitBlockPacket<0x0000> {
  static constexpr bool kInLengthTable = false;
  bool operator==(const HZ_UserLimitBlock_0000&) const = default;
};

}  // namespace protocol
