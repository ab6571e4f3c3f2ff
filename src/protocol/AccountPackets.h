// Packets of the link to the account server, both ways: login requests and
// their answers, logouts, keep-alives, disconnect orders and the notices the
// server passes on to the zone servers. Plain values; safe on any thread.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/GenericPackets.h"
#include "protocol/FieldCodec.h"

namespace protocol {

// ---- to the account server ----

// 0x2905: is this client's login valid?
struct HA_LOGIN {
  static constexpr uint16_t kId = 0x2905;
  static constexpr int32_t kLength = 23;

  uint32_t aid = 0;
  uint32_t auth_code = 0;  // from the client's enter request
  uint8_t flag = 0;        // 1 when the enter request's flag byte was not 0
  uint32_t world_users = 0;
  int32_t server_id = 0;        // this server's own id in the server list
  uint32_t client_address = 0;  // IPv4, network byte order as held in memory

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(auth_code);
    v(flag);
    v(world_users);
    v(server_id);
    v(client_address);
  }
  PROTOCOL_PACKET_CODEC(HA_LOGIN);
};

// 0x290C: the account left.
struct HA_LOGOUT {
  static constexpr uint16_t kId = 0x290C;
  static constexpr int32_t kLength = 11;
  // Refused for age, or left from a zone server.
  static constexpr uint8_t kRefusedOrLeftZone = 0;
  static constexpr uint8_t kConnectionEnded = 4;

  uint32_t zero = 0;  // always 0
  uint32_t aid = 0;
  uint8_t reason = 0;

  static HA_LOGOUT Of(uint32_t aid, uint8_t reason) {
    HA_LOGOUT logout;
    logout.aid = aid;
    logout.reason = reason;
    return logout;
  }

  template <class V>
  constexpr void Fields(V& v) {
    v(zero);
    v(aid);
    v(reason);
  }
  PROTOCOL_PACKET_CODEC(HA_LOGOUT);
};

// 0x2932: keep the account alive (client ping or zone keep request).
using HA_USER_KEEP = AccountOnlyPacket<0x2932>;
// 0x29B8: a zone server confirmed the account is playing there.
using HA_USER_IN_ZONE = AccountOnlyPacket<0x29B8>;

// 0x297F: a zone server's packet 0x297E passed on with its id changed.
struct HA_ZoneNotice_297F {
  static constexpr uint16_t kId = 0x297F;
  static constexpr int32_t kLength = 6;

  uint32_t value = 0;  // passed through uninterpreted

  template <class V>
  constexpr void Fields(V& v) {
    v(value);
  }
  PROTOCOL_PACKET_CODEC(HA_ZoneNotice_297F);
};

// 0x2ADC: the link's keep-alive, sent after 3 s without any other send.
using HA_LIVE_PING = OpaquePacket<0x2ADC, 2>;

// ---- from the account server ----

// The account's login data; its fields are the first 94 (or 95) bytes of
// every login answer.
struct AccountLogonFields {
  uint32_t aid = 0;                         // offset 2
  char account_name[24] = {};               // offset 6; zero-terminated unless 24 long
  std::array<uint8_t, 24> birth_block{};    // offset 30; starts "YYMMDD\0"
  std::array<uint8_t, 40> account_block{};  // offset 54
  uint8_t error_code = 0;                   // offset 94: the refusal code of a refusing answer

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(account_name);
    v(birth_block);
    v(account_block);
    v(error_code);
  }
  bool operator==(const AccountLogonFields&) const = default;
};

// The account server's login answer. One struct accepts all eight ids,
// which share the fields above and differ in length; `id` tells which one
// arrived (Decode sets it, Encode writes it and pads to that id's length).
// 0x2906, 0x29D0, 0x2A3A and 0x2AE0 let the client in, the other four refuse
// it with error_code. 0x2F1F is 82 bytes, shorter than the fields: Decode
// reads what is there and leaves the rest (account_block from byte 28 on,
// error_code) zero; Encode cuts them off.
struct AH_LOGON : AccountLogonFields {
  static constexpr uint16_t kId = 0x2906;
  static constexpr int32_t kLength = 98;  // of kId; see kIds
  // The admitting variant with the rate type in 16 bits (207 bytes).
  static constexpr uint16_t kAdmitWithRateId = 0x2AE0;
  static constexpr std::array<IdLength, 8> kIds = {{{0x2906, 98},
                                                    {0x29D0, 100},
                                                    {0x2A3A, 187},
                                                    {0x2AE0, 207},
                                                    {0x29B6, 151},
                                                    {0x29BA, 204},
                                                    {0x2ACA, 161},
                                                    {0x2F1F, 82}}};

  uint16_t id = kId;
  // 0x29D0 and 0x2AE0: 16 bits at offset 98; 0x29B6: 32 bits at offset 106;
  // no other id carries one (0).
  uint32_t rate_type = 0;

  // Whether this answer lets the client in.
  bool Admits() const { return id == 0x2906 || id == 0x29D0 || id == 0x2A3A || id == 0x2AE0; }

  bool Decode(PacketReader& r);
  void Encode(PacketWriter& w) const;
  bool operator==(const AH_LOGON&) const = default;
};

// 0x2907: the account server's refusal with the code at offset 94; the other
// fields are laid out as in AH_LOGON.
struct AH_LOGON_ERROR : AccountLogonFields {
  static constexpr uint16_t kId = 0x2907;
  static constexpr int32_t kLength = 98;

  template <class V>
  constexpr void Fields(V& v) {
    AccountLogonFields::Fields(v);
    v.Reserved(3);
  }
  PROTOCOL_PACKET_CODEC(AH_LOGON_ERROR);
};

// 0x2F08: the login is refused; handled by the link itself.
using AH_LOGON_REFUSE = AccountOnlyPacket<0x2F08>;

// Disconnect order for an account: 0x290D, or 0x2973 (passed on to the zone
// servers as the extended disconnect). One struct for both; `id` tells
// which arrived.
struct AH_Disconnect {
  static constexpr uint16_t kId = 0x290D;
  static constexpr uint16_t kExtendedId = 0x2973;
  static constexpr int32_t kLength = 7;
  static constexpr std::array<IdLength, 2> kIds = {{{kId, 7}, {kExtendedId, 7}}};
  // Reasons the server writes a named log line for; any other value is
  // handled the same way.
  static constexpr uint8_t kBanNotSettled = 6;
  static constexpr uint8_t kBanIpOverflow = 9;
  static constexpr uint8_t kBanPayOut = 10;
  static constexpr uint8_t kBanPaySuspend = 11;
  static constexpr uint8_t kBanPayChange = 12;
  static constexpr uint8_t kBanPayWrongIp = 13;
  static constexpr uint8_t kBanPayPcRoom = 14;
  static constexpr uint8_t kBanPcIpUnfair = 100;
  static constexpr uint8_t kBanShutdown = 113;
  static constexpr uint8_t kBanBillingServerError = 114;

  uint16_t id = kId;
  uint32_t aid = 0;
  uint8_t reason = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(reason);
  }
  PROTOCOL_PACKET_CODEC(AH_Disconnect);
};

// 0x29B9: limit information for an account; answered to the zone servers.
struct AH_LimitInfo_29B9 {
  static constexpr uint16_t kId = 0x29B9;
  static constexpr int32_t kLength = 10;

  uint32_t aid = 0;
  uint32_t value = 0;  // not used by this server

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(value);
  }
  PROTOCOL_PACKET_CODEC(AH_LimitInfo_29B9);
};

// 0x29C2: two values passed on to the zone servers as 0x29C0.
struct AH_ZoneNotice_29C2 {
  static constexpr uint16_t kId = 0x29C2;
  static constexpr int32_t kLength = 10;

  uint32_t value1 = 0;
  uint32_t value2 = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(value1);
    v(value2);
  }
  PROTOCOL_PACKET_CODEC(AH_ZoneNotice_29C2);
};

// 0x29E6: a limit value for an account, applied only when the switch is 1.
// Bytes 8-11 and 16-19 are not used (Encode writes zeros).
struct AH_USER_LIMIT {
  static constexpr uint16_t kId = 0x29E6;
  static constexpr int32_t kLength = 20;

  uint16_t apply = 0;  // the switch
  uint32_t aid = 0;
  uint32_t value = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(apply);
    v(aid);
    v.Reserved(4);
    v(value);
    v.Reserved(4);
  }
  PROTOCOL_PACKET_CODEC(AH_USER_LIMIT);
};

// Passed on to every zone server unchanged but for the id (0x2981, 0x2983).
using AH_ZoneNotice_2980 = OpaquePacket<0x2980, 18>;
using AH_ZoneNotice_2982 = OpaquePacket<0x2982, 14>;
// Only logged: the character server should never receive it.
using AH_Unexpected_29EC = OpaquePacket<0x29EC, 6>;
// Accepted by the protocol handler and ignored.
using AH_Ignored_297D = OpaquePacket<0x297D, 82>;
using AH_Ignored_2A01 = OpaquePacket<0x2A01, 7>;
using AH_Ignored_2A9D = OpaquePacket<0x2A9D, 24>;
// Consumed by the link's packet handler without effect.
using AH_Ignored_2AD9 = OpaquePacket<0x2AD9, 102>;
using AH_Ignored_2ADD = OpaquePacket<0x2ADD, 2>;
using AH_Ignored_2ADE = OpaquePacket<0x2ADE, 247>;
using AH_Ignored_2AE2 = OpaquePacket<0x2AE2, 68>;

}  // namespace protocol
