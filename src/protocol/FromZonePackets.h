// Packets zone servers send to this server: authentication, user counts and
// limits, and the players that arrive, stay and leave. Plain values; safe on
// any thread.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/GenericPackets.h"
#include "protocol/FieldCodec.h"

namespace protocol {

// 0x2A3D: a zone server names itself.
struct ZH_AUTH {
  static constexpr uint16_t kId = 0x2A3D;
  static constexpr int32_t kLength = 12;

  uint32_t address = 0;     // IPv4, network byte order as held in memory
  int16_t listen_port = 0;  // signed: 0x8000 and above read as negative
  int32_t zsid = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(address);
    v(listen_port);
    v(zsid);
  }
  PROTOCOL_PACKET_CODEC(ZH_AUTH);
};

// 0x2A25: the zone server's user limit and count.
struct ZH_USER_COUNT_LIMIT {
  static constexpr uint16_t kId = 0x2A25;
  static constexpr int32_t kLength = 10;

  uint32_t user_limit = 0;
  uint32_t user_count = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(user_limit);
    v(user_count);
  }
  PROTOCOL_PACKET_CODEC(ZH_USER_COUNT_LIMIT);
};

// 0x2A33: the zone server's user count.
struct ZH_USER_COUNT {
  static constexpr uint16_t kId = 0x2A33;
  static constexpr int32_t kLength = 6;

  uint32_t user_count = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(user_count);
  }
  PROTOCOL_PACKET_CODEC(ZH_USER_COUNT);
};

// 0x2914: the account now plays on zone server `zsid`. Byte 14 is not used
// (Encode writes 0).
struct ZH_USER_ZONE {
  static constexpr uint16_t kId = 0x2914;
  static constexpr int32_t kLength = 15;

  uint32_t aid = 0;
  uint32_t value = 0;  // passed back in HZ_USER_ZONE_ACK uninterpreted
  int32_t zsid = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(value);
    v(zsid);
    v.Reserved(1);
  }
  PROTOCOL_PACKET_CODEC(ZH_USER_ZONE);
};

// Keep the account alive: 0x2913 (14 bytes) or 0x29DA (10 bytes). One struct
// for both; `id` tells which arrived. Only the account id is used; the bytes
// after it are skipped (Encode writes zeros).
struct ZH_USER_KEEP {
  static constexpr uint16_t kId = 0x2913;
  static constexpr int32_t kLength = 14;  // of kId; see kIds
  static constexpr std::array<IdLength, 2> kIds = {{{0x2913, 14}, {0x29DA, 10}}};

  uint16_t id = kId;
  uint32_t aid = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
  }
  PROTOCOL_PACKET_CODEC(ZH_USER_KEEP);
};

// How a player left a zone server.
struct LeaveKind {
  static constexpr uint8_t kLogout = 0;   // the account server is told
  static constexpr uint8_t kMovedOn = 1;  // the account stays listed
  // Any other kind removes the account silently.
};

// 0x290B: the player left.
struct ZH_USER_LEAVE {
  static constexpr uint16_t kId = 0x290B;
  static constexpr int32_t kLength = 7;

  uint32_t aid = 0;
  uint8_t kind = 0;  // LeaveKind

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(kind);
  }
  PROTOCOL_PACKET_CODEC(ZH_USER_LEAVE);
};

// 0x2A34: the player left, with the zone server's new user count.
struct ZH_USER_LEAVE_COUNT {
  static constexpr uint16_t kId = 0x2A34;
  static constexpr int32_t kLength = 11;

  uint32_t aid = 0;
  uint8_t kind = 0;        // LeaveKind
  int32_t user_count = 0;  // applied only when 0 or more

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(kind);
    v(user_count);
  }
  PROTOCOL_PACKET_CODEC(ZH_USER_LEAVE_COUNT);
};

// 0x2910: the player logged out.
using ZH_USER_LOGOUT = AccountOnlyPacket<0x2910>;

// 0x2A35: the player logged out, with the zone server's new user count.
struct ZH_USER_LOGOUT_COUNT {
  static constexpr uint16_t kId = 0x2A35;
  static constexpr int32_t kLength = 10;

  uint32_t aid = 0;
  int32_t user_count = 0;  // applied only when 0 or more

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(user_count);
  }
  PROTOCOL_PACKET_CODEC(ZH_USER_LOGOUT_COUNT);
};

// 0x2A84: is this player expected here?
struct ZH_PLAYER_CHECK {
  static constexpr uint16_t kId = 0x2A84;
  static constexpr int32_t kLength = 14;

  uint32_t aid = 0;
  int32_t gid = 0;
  uint32_t auth_code = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(gid);
    v(auth_code);
  }
  PROTOCOL_PACKET_CODEC(ZH_PLAYER_CHECK);
};

// 0x2A85: the player is still here, with the zone server's user count.
struct ZH_PLAYER_STAY {
  static constexpr uint16_t kId = 0x2A85;
  static constexpr int32_t kLength = 18;

  uint32_t aid = 0;
  int32_t gid = 0;
  uint32_t auth_code = 0;
  uint32_t user_count = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(gid);
    v(auth_code);
    v(user_count);
  }
  PROTOCOL_PACKET_CODEC(ZH_PLAYER_STAY);
};

// 0x297E: a value passed on to the account server as 0x297F.
struct ZH_AccountNotice_297E {
  static constexpr uint16_t kId = 0x297E;
  static constexpr int32_t kLength = 6;

  uint32_t value = 0;  // uninterpreted

  template <class V>
  constexpr void Fields(V& v) {
    v(value);
  }
  PROTOCOL_PACKET_CODEC(ZH_AccountNotice_297E);
};

// 0x2A91: the zone server's keep-alive, answered with 0x2A92; served even
// before authentication.
using ZH_LivePing_2A91 = OpaquePacket<0x2A91, 2>;

// Accepted and ignored.
using ZH_Ignored_0211 = OpaquePacket<0x0211, 6>;
using ZH_Ignored_2904 = OpaquePacket<0x2904, 6>;
using ZH_Ignored_2908 = OpaquePacket<0x2908, 19>;
using ZH_Ignored_2912 = OpaquePacket<0x2912, 10>;
using ZH_Ignored_29BB = OpaquePacket<0x29BB, 2>;
using ZH_Ignored_29EB = OpaquePacket<0x29EB, 6>;
using ZH_Ignored_2A7F = OpaquePacket<0x2A7F, 2>;

}  // namespace protocol
