// Packets to zone servers against byte layouts written by hand.
#include "protocol/ToZonePackets.h"

#include <gtest/gtest.h>

#include "GoldenBytes.h"

namespace {

using namespace protocol;
using namespace protocol_test;

constexpr uint32_t kAid = 2000001;  // 81 84 1E 00
constexpr int32_t kGid = 150001;    // F1 49 02 00

TEST(ToZonePacketsTest, ZoneStatesAndAuthentication) {
  HZ_ZONE_STATE state;
  state.zsid = 4;
  state.connected = 1;
  state.full = 0;
  ExpectGolden(Hex("24 2A | 04 00 00 00 | 01 | 00"), state);

  // These packets are an id and nothing else, so the prefixes ExpectGolden tries are 0 and 1 bytes
  // long.
  ExpectGolden(Hex("3E 2A"), HZ_AUTH_OK{});
  ExpectGolden(Hex("92 2A"), HZ_LivePingAck_2A92{});
}

TEST(ToZonePacketsTest, AnswersAboutAccounts) {
  HZ_LOGOUT_ACK logout;
  logout.aid = kAid;
  ExpectGolden(Hex("0F 29 81 84 1E 00"), logout);

  HZ_CHARNAME_CHANGED renamed;
  renamed.gid = kGid;
  ExpectGolden(Hex("E7 29 F1 49 02 00"), renamed);

  HZ_USER_ZONE_ACK zone_ack;
  zone_ack.aid = kAid;
  zone_ack.value = 0x55;
  ExpectGolden(Hex("15 29 | 81 84 1E 00 | 55 00 00 00"), zone_ack);
}

TEST(ToZonePacketsTest, ArrivalCheckAnswers) {
  HZ_PLAYER_INFO info;
  info.aid = kAid;
  info.zone_not_reported = 1;
  info.value1 = 100;
  info.value2 = 100;
  info.value3 = 100;
  info.service_value = 600;
  // The length field 19 00 is 25: id 2, length 2, aid 4, one flag byte, three 4-byte values and
  // the 4-byte service value. 600 is 0x0258, sent as 58 02 00 00.
  ExpectGolden(Hex("BB 2A | 19 00 | 81 84 1E 00 | 01 | 64 00 00 00 | 64 00 00 00 | 64 00 00 00 |"
                   "58 02 00 00"),
               info);

  HZ_PLAYER_CHECK accepted;
  accepted.accepted = 1;
  SetText(accepted.account_name, "player1");
  accepted.aid = kAid;
  accepted.gid = kGid;
  accepted.slot = 2;
  accepted.zone_not_reported = 0;
  // Four zero bytes lie between gid and slot, and no field is set for them here. The packet is 3 +
  // 24 + 17 = 44 bytes.
  ExpectGolden(Cat({Hex("9C 2A 01"), Text("player1", 24),
                    Hex("81 84 1E 00 | F1 49 02 00 | 00 00 00 00 | 02 00 00 00 | 00")}),
               accepted);

  HZ_PLAYER_CHECK refused;
  refused.aid = kAid;
  // The refusal has the same 44 bytes. Only the aid is set; the last 13 zeros are the gid, the
  // four bytes after it, the slot and the final flag.
  ExpectGolden(Cat({Hex("9C 2A 00"), Zeros(24), Hex("81 84 1E 00"), Zeros(13)}), refused);
}

// The account name field keeps a zero byte at its end: only 23 characters
// of a longer name are sent.
TEST(ToZonePacketsTest, ALongAccountNameIsCutToTwentyThreeCharacters) {
  // ExpectGolden does not fit here: the struct holds a 24th letter, X, that encoding drops, so the
  // decoded struct would differ from the original.
  HZ_PLAYER_CHECK check;
  SetText(check.account_name, "ABCDEFGHIJKLMNOPQRSTUVWX");
  const Bytes bytes = EncodePacket(check);
  ASSERT_EQ(bytes.size(), 44u);
  // The name follows the 2-byte id and the accepted byte, so it takes up bytes 3 to 26.
  EXPECT_EQ(Bytes(bytes.begin() + 3, bytes.begin() + 27), Text("ABCDEFGHIJKLMNOPQRSTUVW", 24));
}

TEST(ToZonePacketsTest, DisconnectOrders) {
  HZ_DISCONNECT order;
  order.aid = kAid;
  order.reason = 10;
  ExpectGolden(Hex("0E 29 | 81 84 1E 00 | 0A"), order);

  HZ_DISCONNECT_EX extended;
  extended.aid = kAid;
  extended.reason = 0;
  ExpectGolden(Hex("74 29 | 81 84 1E 00 | 00"), extended);
}

TEST(ToZonePacketsTest, AccountNoticesPassedOn) {
  HZ_AccountNotice_29C0 values;
  values.value1 = 1;
  values.value2 = 2;
  ExpectGolden(Hex("C0 29 | 01 00 00 00 | 02 00 00 00"), values);

  HZ_AccountNotice_2983 notice;
  for (uint8_t i = 0; i < notice.body.size(); ++i) notice.body[i] = static_cast<uint8_t>(i + 1);
  ExpectGolden(Cat({Hex("83 29"), Counting(12)}), notice);

  HZ_LIMIT_INFO limit;
  limit.aid = kAid;
  limit.level_value = 1;
  limit.factors = {1.0f, 1.0f, 1.0f};
  limit.level_code = 3;
  ExpectGolden(Cat({Hex("B5 29 | 81 84 1E 00 | 00 00 00 00 | 01 00 00 00"), Zeros(20),
                    Hex("00 00 80 3F | 00 00 80 3F | 00 00 80 3F | 03 00"), Zeros(6)}),
               limit);

  HZ_UserLimitBlock_0000 block;
  block.level_value = 1;
  ExpectGolden(Cat({Zeros(10), Hex("01 00 00 00"), Zeros(40)}), block);
}

}  // namespace
