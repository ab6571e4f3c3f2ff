// Packets this server sends zone servers: authentication and zone states,
// answers about players, disconnect orders and the account server's notices
// passed on. Plain values; safe on any thread.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/GenericPackets.h"
#include "protocol/FieldCodec.h"

namespace protocol {

// 0x2A24: zone server `zsid` connected, disconnected or changed fullness.
struct HZ_ZONE_STATE {
  static constexpr uint16_t kId = 0x2A24;
  static constexpr int32_t kLength = 8;

  int32_t zsid = 0;
  uint8_t connected = 0;  // 1 / 0
  uint8_t full = 0;       // 1 / 0

  template <class V>
  constexpr void Fields(V& v) {
    v(zsid);
    v(connected);
    v(full);
  }
  PROTOCOL_PACKET_CODEC(HZ_ZONE_STATE);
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

  template <class V>
  constexpr void Fields(V& v) {
    v(gid);
  }
  PROTOCOL_PACKET_CODEC(HZ_CHARNAME_CHANGED);
};

// 0x2915: answer to ZH_USER_ZONE.
struct HZ_USER_ZONE_ACK {
  static constexpr uint16_t kId = 0x2915;
  static constexpr int32_t kLength = 10;

  uint32_t aid = 0;
  uint32_t value = 0;  // the value ZH_USER_ZONE carried after the account id

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(value);
  }
  PROTOCOL_PACKET_CODEC(HZ_USER_ZONE_ACK);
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

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(zone_not_reported);
    v(value1);
    v(value2);
    v(value3);
    v(service_value);
  }
  PROTOCOL_PACKET_CODEC(HZ_PLAYER_INFO);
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

  template <class V>
  constexpr void Fields(V& v) {
    v(accepted);
    v.Text(account_name);
    v(aid);
    v(gid);
    v(zero);
    v(slot);
    v(zone_not_reported);
  }
  PROTOCOL_PACKET_CODEC(HZ_PLAYER_CHECK);
};

// Drop an account: an id and the reason.
template <uint16_t Id>
struct ZoneDisconnectPacket {
  static constexpr uint16_t kId = Id;
  static constexpr int32_t kLength = 7;

  uint32_t aid = 0;
  uint8_t reason = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(reason);
  }
  PROTOCOL_PACKET_CODEC(ZoneDisconnectPacket);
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

  template <class V>
  constexpr void Fields(V& v) {
    v(value1);
    v(value2);
  }
  PROTOCOL_PACKET_CODEC(HZ_AccountNotice_29C0);
};

// The 54-byte limit block: the values of a limit level, which this server
// only sends (its own level is fixed). Bytes 6-9, 14-33 and 48-53 are
// reserved.
template <uint16_t Id>
struct LimitBlockPacket {
  static constexpr uint16_t kId = Id;
  static constexpr int32_t kLength = 54;

  uint32_t aid = 0;                // offset 2
  uint32_t level_value = 0;        // offset 10
  std::array<float, 3> factors{};  // offsets 34, 38, 42
  uint16_t level_code = 0;         // offset 46

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v.Reserved(4);
    v(level_value);
    v.Reserved(20);
    v(factors);
    v(level_code);
    v.Reserved(6);
  }
  PROTOCOL_PACKET_CODEC(LimitBlockPacket);
};

// 0x29B5: answer to the account server's 0x29B9; the server's fixed limit
// level sends level_value 1, factors 1.0 each and level_code 3.
using HZ_LIMIT_INFO = LimitBlockPacket<0x29B5>;

// After the account server's AH_USER_LIMIT the server sends every zone
// server this block with id 0 and only level_value = 1. Id 0 has no row in the
// packet-length table, so no zone server can frame it; what the zone
// servers should receive here is unsettled.
struct HZ_UserLimitBlock_0000 : LimitBlockPacket<0x0000> {
  static constexpr bool kInLengthTable = false;
  bool operator==(const HZ_UserLimitBlock_0000&) const = default;
};

}  // namespace protocol
