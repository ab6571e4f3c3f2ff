// Account-link packets against byte layouts written by hand.
#include "protocol/AccountPackets.h"

#include <gtest/gtest.h>

#include "GoldenBytes.h"

namespace {

using namespace protocol;
using namespace protocol_test;

// In hex this is 0x1E8481, sent low byte first. Its four bytes all differ, so a swapped or shifted
// account id shows up in any layout that carries it.
constexpr uint32_t kAid = 2000001;  // 81 84 1E 00

// Multi-byte numbers go out low byte first and the fields follow one another with no padding: the
// one-byte flag of HA_LOGIN sits directly before world_users, where 250 becomes FA 00 00 00, and
// the packet is 23 bytes long.
TEST(AccountPacketsTest, PacketsToTheAccountServer) {
  HA_LOGIN login;
  login.aid = kAid;
  login.auth_code = 0x11223344;
  login.flag = 1;
  login.world_users = 250;
  login.server_id = 2;
  login.client_address = 0x0500000A;  // 10.0.0.5 as held in memory
  ExpectGolden(
      Hex("05 29 | 81 84 1E 00 | 44 33 22 11 | 01 | FA 00 00 00 | 02 00 00 00 | 0A 00 00 05"),
      login);

  // The four zero bytes between the id and the account id belong to the layout, although the test
  // sets nothing there. They must stay in the struct, or the account id would move from offset 6
  // to offset 2.
  HA_LOGOUT logout;
  logout.aid = kAid;
  logout.reason = HA_LOGOUT::kConnectionEnded;
  ExpectGolden(Hex("0C 29 | 00 00 00 00 | 81 84 1E 00 | 04"), logout);

  HA_USER_KEEP keep;
  keep.aid = kAid;
  ExpectGolden(Hex("32 29 81 84 1E 00"), keep);

  HA_USER_IN_ZONE in_zone;
  in_zone.aid = kAid;
  ExpectGolden(Hex("B8 29 81 84 1E 00"), in_zone);

  HA_ZoneNotice_297F notice;
  notice.value = 0xDEADBEEF;
  ExpectGolden(Hex("7F 29 EF BE AD DE"), notice);

  ExpectGolden(Hex("DC 2A"), HA_LIVE_PING{});
}

// The common fields of the login answers: account id, name, birth block,
// account block, as the account server of the tests fills them.
AccountLogonFields SampleFields() {
  // The texts are padded with zero bytes to the full field width before they are copied, so the
  // blocks must hold at least 24 and 40 bytes. These values and SampleFieldBytes() describe the
  // same data and have to be changed together.
  AccountLogonFields f;
  f.aid = kAid;
  SetText(f.account_name, "player1");
  const Bytes birth = Text("990101", 24);
  std::copy(birth.begin(), birth.end(), f.birth_block.begin());
  const Bytes block = Text("mail@x", 40);
  std::copy(block.begin(), block.end(), f.account_block.begin());
  return f;
}

// Bytes 2 to 93 of SampleFields().
Bytes SampleFieldBytes() {
  // The widths add up to 4 + 24 + 24 + 40 = 92 bytes, which is why the tails in the tests below
  // start at offset 94, after the two id bytes.
  return Cat({Hex("81 84 1E 00"), Text("player1", 24), Text("990101", 24), Text("mail@x", 40)});
}

// One struct serves seven packet ids whose lengths and field positions differ, so the id has to be
// set before encoding. The error code is at offset 94 in the rows that have one.
TEST(AccountPacketsTest, EveryLoginAnswerVariant) {
  struct Case {
    uint16_t id;
    Bytes tail;  // from offset 94 to the end
    uint8_t error_code;
    uint32_t rate_type;
    bool admits;
  };
  // The rate type moves with the id: 0x29D0 and 0x2AE0 hold it in two bytes at offset 98, while
  // 0x29B6 holds four bytes at offset 106 (94 + 1 + 11), so 04 03 02 01 reads as 0x01020304. The
  // rows that admit the player have error code 0, the others a nonzero one.
  const Case cases[] = {
      {0x2906, Zeros(4), 0, 0, true},
      {0x29D0, Hex("00 | 00 00 00 | 04 00"), 0, 4, true},
      {0x2A3A, Zeros(93), 0, 0, true},
      {0x2AE0, Cat({Hex("00 | 00 00 00 | 02 00"), Zeros(107)}), 0, 2, true},
      {0x29B6, Cat({Hex("03"), Zeros(11), Hex("04 03 02 01"), Zeros(41)}), 3, 0x01020304, false},
      {0x29BA, Cat({Hex("09"), Zeros(109)}), 9, 0, false},
      {0x2ACA, Cat({Hex("02"), Zeros(66)}), 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << c.id);
    AH_LOGON logon;
    // Assigning through the base reference fills just the shared fields and leaves those that
    // AH_LOGON adds untouched.
    static_cast<AccountLogonFields&>(logon) = SampleFields();
    logon.id = c.id;
    logon.error_code = c.error_code;
    logon.rate_type = c.rate_type;
    // The id bytes are spelled out instead of being computed from c.id, so the expectation does
    // not depend on the byte order code under test. The last branch catches everything else: a new
    // row needs its own branch here, or it is compared with the bytes of 0x2ACA.
    const Bytes bytes = Cat({Hex(c.id == 0x2906   ? "06 29"
                                 : c.id == 0x29D0 ? "D0 29"
                                 : c.id == 0x2A3A ? "3A 2A"
                                 : c.id == 0x2AE0 ? "E0 2A"
                                 : c.id == 0x29B6 ? "B6 29"
                                 : c.id == 0x29BA ? "BA 29"
                                                  : "CA 2A"),
                             SampleFieldBytes(), c.tail});
    ExpectGolden(bytes, logon);
    EXPECT_EQ(logon.Admits(), c.admits);
  }
}

// 0x2F1F stops at byte 82, inside the account block: the rest of the block
// and the error code read as zero, and no byte beyond the packet is read.
TEST(AccountPacketsTest, TheShortLoginAnswerReadsItsMissingFieldsAsZero) {
  AH_LOGON logon;
  static_cast<AccountLogonFields&>(logon) = SampleFields();
  logon.id = 0x2F1F;
  // The account block starts at offset 54, so 28 of its 40 bytes fit in front of byte 82. "mail@x"
  // is shorter than that, and the 12 missing bytes are zero in the sample as well, which lets the
  // same struct match the short packet.
  const Bytes bytes =
      Cat({Hex("1F 2F 81 84 1E 00"), Text("player1", 24), Text("990101", 24), Text("mail@x", 28)});
  ASSERT_EQ(bytes.size(), 82u);
  ExpectGolden(bytes, logon);

  // A full block is cut at byte 82; the bytes that follow in memory (here
  // 0xEE) are not part of the packet.
  Bytes full = Cat({Hex("1F 2F 81 84 1E 00"), Text("player1", 24), Text("990101", 24),
                    Bytes(28, 0xAA), Bytes(16, 0xEE)});
  // The copy keeps the id and the other fields; the block becomes 28 bytes of 0xAA followed by 12
  // zeros. The buffer holds 98 bytes, so reading past the length would put 0xEE into those 12
  // bytes and into the error code at offset 94.
  AH_LOGON expected = logon;
  expected.account_block.fill(0);
  std::fill(expected.account_block.begin(), expected.account_block.begin() + 28, 0xAA);
  AH_LOGON decoded;
  // The length passed is 82, not full.size(), and that is what marks the end of the packet. A
  // failed decode stops the test here, since comparing the fields would then say nothing.
  ASSERT_TRUE(DecodePacket(full.data(), 82, decoded));
  EXPECT_TRUE(decoded == expected);
  EXPECT_EQ(decoded.error_code, 0);
}

// The error answer repeats the 92 shared bytes and puts its code at offset 94, 98 bytes in total.
// The refusal has a different id range, 0x2F08, and carries the account id alone.
TEST(AccountPacketsTest, RefusalsOfALogin) {
  AH_LOGON_ERROR error;
  static_cast<AccountLogonFields&>(error) = SampleFields();
  error.error_code = 5;
  ExpectGolden(Cat({Hex("07 29"), SampleFieldBytes(), Hex("05 00 00 00")}), error);

  AH_LOGON_REFUSE refuse;
  refuse.aid = kAid;
  ExpectGolden(Hex("08 2F 81 84 1E 00"), refuse);
}

// Both orders share one seven-byte layout and one struct, so the id is a field that the sender
// must choose along with the reason.
TEST(AccountPacketsTest, DisconnectOrders) {
  struct Case {
    Bytes bytes;
    uint16_t id;
    uint8_t reason;
  };
  const Case cases[] = {
      {Hex("0D 29 | 81 84 1E 00 | 0A"), 0x290D, AH_Disconnect::kBanPayOut},
      {Hex("73 29 | 81 84 1E 00 | 71"), 0x2973, AH_Disconnect::kBanShutdown},
  };
  for (const Case& c : cases) {
    AH_Disconnect order;
    order.id = c.id;
    order.aid = kAid;
    order.reason = c.reason;
    ExpectGolden(c.bytes, order);
  }
}

TEST(AccountPacketsTest, LimitsAndNoticesForTheZoneServers) {
  AH_LimitInfo_29B9 limit_info;
  limit_info.aid = kAid;
  limit_info.value = 42;
  ExpectGolden(Hex("B9 29 | 81 84 1E 00 | 2A 00 00 00"), limit_info);

  // The two zero groups are fields left at their defaults. They keep the value at offset 12, and
  // the whole packet at 20 bytes.
  AH_USER_LIMIT user_limit;
  user_limit.apply = 1;
  user_limit.aid = kAid;
  user_limit.value = 1000;
  ExpectGolden(Hex("E6 29 | 01 00 | 81 84 1E 00 | 00 00 00 00 | E8 03 00 00 | 00 00 00 00"),
               user_limit);

  AH_ZoneNotice_29C2 values;
  values.value1 = 1;
  values.value2 = 2;
  ExpectGolden(Hex("C2 29 | 01 00 00 00 | 02 00 00 00"), values);

  AH_ZoneNotice_2980 notice;
  // Bytes 1 to 16 are all different, so a body that is shifted or reordered by one byte no longer
  // matches.
  for (uint8_t i = 0; i < notice.body.size(); ++i) notice.body[i] = static_cast<uint8_t>(i + 1);
  ExpectGolden(Cat({Hex("80 29"), Counting(16)}), notice);
}

}  // namespace
