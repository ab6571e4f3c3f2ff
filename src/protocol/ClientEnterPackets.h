// Packets of a game client's login and character list: entering, the
// refusals, the slot settings, the paged character list, the ping and the
// updated record after a rename. Plain values; safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "protocol/FieldCodec.h"

namespace protocol {

// The account id as 4 bare bytes, without header, that precedes some
// replies to a client (the refusals of a login, the slot information).
inline std::array<uint8_t, 4> AccountIdPrefix(uint32_t aid) {
  return {static_cast<uint8_t>(aid), static_cast<uint8_t>(aid >> 8),
          static_cast<uint8_t>(aid >> 16), static_cast<uint8_t>(aid >> 24)};
}

// 0x0065, client -> server: the login with the code the account server gave.
struct HEADER_CH_ENTER {
  static constexpr uint16_t kId = 0x0065;
  static constexpr int32_t kLength = 17;

  uint32_t aid = 0;
  uint32_t auth_code = 0;
  uint32_t unused1 = 0;  // offset 10: unused (the server does not read it)
  uint16_t unused2 = 0;  // offset 14: unused
  uint8_t flag = 0;        // forwarded to the account server as 0 or 1

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(auth_code);
    v(unused1);
    v(unused2);
    v(flag);
  }
  PROTOCOL_PACKET_CODEC(HEADER_CH_ENTER);
};

// 0x006C, server -> client: the login is refused; the connection closes.
struct HEADER_HC_REFUSE_ENTER {
  static constexpr uint16_t kId = 0x006C;
  static constexpr int32_t kLength = 3;
  // Codes of the character service; any other code is the account server's.
  static constexpr uint8_t kSecondPasswordNotPassed = 0;
  static constexpr uint8_t kWorldFull = 111;
  // The character list could not be read (the database failed): the
  // client's generic refusal by the server, the code this service already
  // uses for its own refusals; not an account code (which would blame the
  // account) and not 111 (which would read as a crowded world).
  static constexpr uint8_t kServerProblem = 0;

  uint8_t code = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(code);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_REFUSE_ENTER);
};

// 0x0081, server -> client: the connection is being closed, and why.
struct HEADER_HC_REFUSE_NOTICE {
  static constexpr uint16_t kId = 0x0081;
  static constexpr int32_t kLength = 3;
  static constexpr uint8_t kDuplicateLogin = 2;       // the account logged in again elsewhere
  static constexpr uint8_t kTooYoung = 5;             // below the adult world's age
  static constexpr uint8_t kAddressNotPermitted = 7;  // not on the permission list
  // Otherwise the account server's disconnect reason.

  uint8_t code = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(code);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_REFUSE_NOTICE);
};

// 0x082D, server -> client: slot settings; carries a length field, always 29.
struct HEADER_HC_SLOT_INFO {
  static constexpr uint16_t kId = 0x082D;
  static constexpr bool kVariable = true;
  static constexpr int32_t kMinLength = 29;

  uint8_t normal_slots = 0;
  uint8_t premium_slots = 0;
  uint8_t bill_slots = 0;
  uint8_t producible_slots = 0;
  uint8_t normal_slots_again = 0;  // the normal slot count repeated

  template <class V>
  constexpr void Fields(V& v) {
    v(normal_slots);
    v(premium_slots);
    v(bill_slots);
    v(producible_slots);
    v(normal_slots_again);
    v.Reserved(20);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_SLOT_INFO);
};

// 0x09A0, server -> client: how many pages the client may ask for.
struct HEADER_HC_CHARLIST_PAGES {
  static constexpr uint16_t kId = 0x09A0;
  static constexpr int32_t kLength = 6;

  uint32_t pages = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(pages);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_CHARLIST_PAGES);
};

// 0x09A1, client -> server: send the next page.
struct HEADER_CH_CHARLIST_NEXT {
  static constexpr uint16_t kId = 0x09A1;
  static constexpr int32_t kLength = 2;

  template <class V>
  constexpr void Fields(V&) {}
  PROTOCOL_PACKET_CODEC(HEADER_CH_CHARLIST_NEXT);
};

// 0x099D, server -> client: one page of character records (0 to 3 as the
// server sends it; an empty page marks the end after a full last page).
struct HEADER_HC_CHARLIST_PAGE {
  static constexpr uint16_t kId = 0x099D;
  static constexpr bool kVariable = true;
  static constexpr int32_t kMinLength = 4;
  static constexpr size_t kRecordsPerPage = 3;

  std::vector<CharInfoWireBytes> records;

  // A body that is not a whole number of records does not decode.
  template <class V>
  constexpr void Fields(V& v) {
    v.Each(records);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_CHARLIST_PAGE);
};

// 0x0187, both ways: the client's keep-alive, sent back unchanged.
struct HEADER_CH_PING {
  static constexpr uint16_t kId = 0x0187;
  static constexpr int32_t kLength = 6;

  uint32_t aid = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
  }
  PROTOCOL_PACKET_CODEC(HEADER_CH_PING);
};

// 0x08E3, server -> client: one character's record again, after a rename.
struct HEADER_HC_CHARINFO_UPDATE {
  static constexpr uint16_t kId = 0x08E3;
  static constexpr int32_t kLength = 157;

  CharInfoWireBytes record{};

  template <class V>
  constexpr void Fields(V& v) {
    v(record);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_CHARINFO_UPDATE);
};

// 0x0AEC, client -> server: no body; the session notes it and does not pass
// it on to the protocol handler.
struct HEADER_CH_SessionFlag_0AEC {
  static constexpr uint16_t kId = 0x0AEC;
  static constexpr int32_t kLength = 2;

  template <class V>
  constexpr void Fields(V&) {}
  PROTOCOL_PACKET_CODEC(HEADER_CH_SessionFlag_0AEC);
};

}  // namespace protocol
