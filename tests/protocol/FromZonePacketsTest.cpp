// Packets from zone servers against byte layouts written by hand.
#include "protocol/FromZonePackets.h"

#include <gtest/gtest.h>

#include "GoldenBytes.h"

namespace {

using namespace protocol;
using namespace protocol_test;

// In hex this is 0x1E8481, low byte first.
constexpr uint32_t kAid = 2000001;  // 81 84 1E 00
// This is 0x000249F1. The character id is signed, unlike the account id.
constexpr int32_t kGid = 150001;    // F1 49 02 00

TEST(FromZonePacketsTest, Authentication) {
  struct Case {
    Bytes bytes;
    int16_t port;
  };
  // In the second row the bytes 00 80 are port 32768, which the signed field shows as -32768.
  // Converting it to uint16_t gives the real port back.
  const Case cases[] = {
      {Hex("3D 2A | 7F 00 00 01 | 5D 1B | 04 00 00 00"), 7005},
      // A port of 0x8000 or more reads as negative.
      {Hex("3D 2A | 7F 00 00 01 | 00 80 | 04 00 00 00"), -32768},
  };
  for (const Case& c : cases) {
    ZH_AUTH auth;
    auth.address = 0x0100007F;
    auth.listen_port = c.port;
    auth.zsid = 4;
    ExpectGolden(c.bytes, auth);
  }
}

// The limit precedes the count. 1000 is 0x3E8 and 981 is 0x3D5, so the two differ in their first
// byte and an exchange is visible.
TEST(FromZonePacketsTest, CountsAndLimits) {
  ZH_USER_COUNT_LIMIT count_limit;
  count_limit.user_limit = 1000;
  count_limit.user_count = 981;
  ExpectGolden(Hex("25 2A | E8 03 00 00 | D5 03 00 00"), count_limit);

  ZH_USER_COUNT count;
  count.user_count = 42;
  ExpectGolden(Hex("33 2A 2A 00 00 00"), count);
}

TEST(FromZonePacketsTest, PlayerZoneAndKeepAlive) {
  // The single zero byte at the end is part of the 15-byte packet, although the test sets no field
  // for it.
  ZH_USER_ZONE zone;
  zone.aid = kAid;
  zone.value = 0x55;
  zone.zsid = 4;
  ExpectGolden(Hex("14 29 | 81 84 1E 00 | 55 00 00 00 | 04 00 00 00 | 00"), zone);

  struct Case {
    Bytes bytes;
    uint16_t id;
  };
  // The id decides the length: after the account id come eight zero bytes for 0x2913 and four for
  // 0x29DA, making 14 and 10 bytes. It must therefore be set before encoding.
  const Case keeps[] = {
      {Cat({Hex("13 29 81 84 1E 00"), Zeros(8)}), 0x2913},
      {Hex("DA 29 81 84 1E 00 00 00 00 00"), 0x29DA},
  };
  for (const Case& c : keeps) {
    ZH_USER_KEEP keep;
    keep.id = c.id;
    keep.aid = kAid;
    ExpectGolden(c.bytes, keep);
  }
}

// Leaving and logging out each exist with and without a user count. The leave packets carry a
// one-byte kind, 1 for kMovedOn and 0 for kLogout, which the logout packets lack. The count is
// signed, so -1 is sent as FF FF FF FF.
TEST(FromZonePacketsTest, LeavingAndLoggingOut) {
  ZH_USER_LEAVE leave;
  leave.aid = kAid;
  leave.kind = LeaveKind::kMovedOn;
  ExpectGolden(Hex("0B 29 | 81 84 1E 00 | 01"), leave);

  ZH_USER_LEAVE_COUNT leave_count;
  leave_count.aid = kAid;
  leave_count.kind = LeaveKind::kLogout;
  leave_count.user_count = -1;
  ExpectGolden(Hex("34 2A | 81 84 1E 00 | 00 | FF FF FF FF"), leave_count);

  ZH_USER_LOGOUT logout;
  logout.aid = kAid;
  ExpectGolden(Hex("10 29 81 84 1E 00"), logout);

  ZH_USER_LOGOUT_COUNT logout_count;
  logout_count.aid = kAid;
  logout_count.user_count = 7;
  ExpectGolden(Hex("35 2A | 81 84 1E 00 | 07 00 00 00"), logout_count);
}

// ZH_PLAYER_STAY starts with the same three fields as ZH_PLAYER_CHECK and adds the user count at
// offset 14, so the id is needed to tell them apart.
TEST(FromZonePacketsTest, PlayerChecks) {
  ZH_PLAYER_CHECK check;
  check.aid = kAid;
  check.gid = kGid;
  check.auth_code = 0x11223344;
  ExpectGolden(Hex("84 2A | 81 84 1E 00 | F1 49 02 00 | 44 33 22 11"), check);

  ZH_PLAYER_STAY stay;
  stay.aid = kAid;
  stay.gid = kGid;
  stay.auth_code = 0x11223344;
  stay.user_count = 12;
  ExpectGolden(Hex("85 2A | 81 84 1E 00 | F1 49 02 00 | 44 33 22 11 | 0C 00 00 00"), stay);
}

TEST(FromZonePacketsTest, NoticeAndKeepAlive) {
  ZH_AccountNotice_297E notice;
  notice.value = 0x04030201;
  ExpectGolden(Hex("7E 29 01 02 03 04"), notice);

  ExpectGolden(Hex("91 2A"), ZH_LivePing_2A91{});

  // The body still has to be 17 bytes long, for a packet of 19. Filling it with 1 to 17 ties each
  // byte to its position.
  ZH_Ignored_2908 ignored;
  for (uint8_t i = 0; i < ignored.body.size(); ++i) ignored.body[i] = static_cast<uint8_t>(i + 1);
  ExpectGolden(Cat({Hex("08 29"), Counting(17)}), ignored);
}

}  // namespace
