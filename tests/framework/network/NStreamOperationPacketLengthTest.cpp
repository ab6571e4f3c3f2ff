#include "framework/network/NStreamOperationPacketLength.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/network/CAccountClientPacketLengthMgr.h"
#include "framework/network/CUserServerPacketLengthMgr.h"
#include "framework/network/NClientStreamOperationPacketLength.h"
#include "framework/network/NServerStreamOperationPacketLength.h"
#include "support/RecordingLog.h"
#include "protocol/PacketLengths.h"

namespace {

// Writes the ID low byte first, so 0x0065 becomes 65 00, followed by `rest`.
std::vector<uint8_t> Packet(uint16_t id, const std::vector<uint8_t>& rest = {}) {
  std::vector<uint8_t> bytes(2 + rest.size());
  bytes[0] = static_cast<uint8_t>(id & 0xFF);
  bytes[1] = static_cast<uint8_t>(id >> 8);
  for (size_t i = 0; i < rest.size(); ++i) bytes[2 + i] = rest[i];
  return bytes;
}

// The length field sits in bytes 2 and 3 and counts the whole packet, header included. `present`
// is how many bytes have arrived: resize pads with filler or cuts, so 3 leaves just half of the
// length field.
std::vector<uint8_t> Variable(uint16_t id, uint16_t length, size_t present) {
  std::vector<uint8_t> bytes = Packet(id, {static_cast<uint8_t>(length & 0xFF),
                                           static_cast<uint8_t>(length >> 8)});
  bytes.resize(present, 0xAB);
  return bytes;
}

class NStreamOperationPacketLengthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CUserServerPacketLengthMgr::CreateInstance(protocol::kPacketLengths));
    ASSERT_TRUE(CAccountClientPacketLengthMgr::CreateInstance(protocol::kPacketLengths));
  }
  void TearDown() override {
    CUserServerPacketLengthMgr::DestroyInstance();
    CAccountClientPacketLengthMgr::DestroyInstance();
  }
  NServerStreamOperationPacketLength<CUserServerPacketLengthMgr> user_;
};

TEST_F(NStreamOperationPacketLengthTest, FramesLikeTheTableSays) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t expected;
  };
  std::vector<uint8_t> enter_and_more = Packet(0x0065, std::vector<uint8_t>(15, 1));
  // One byte of a following packet; the result must stay at 2 + 15 = 17.
  enter_and_more.push_back(0x65);
  // A bad declared length is refused even when plenty of bytes are there: 7 fails with 64 present.
  // 5120 is the largest that passes, 5121 fails.
  const Case cases[] = {
      {"nothing", {}, 0},
      {"one byte", {0x65}, 0},
      {"fixed incomplete", Packet(0x0065, std::vector<uint8_t>(10)), 0},
      {"fixed complete with the next packet behind", enter_and_more, 17},
      {"variable, 2 bytes", Variable(0x098F, 20, 2), 0},
      {"variable, 3 bytes", Variable(0x098F, 20, 3), 0},
      {"variable waits for its body", Variable(0x098F, 20, 19), 0},
      {"variable complete", Variable(0x098F, 20, 20), 20},
      {"variable below minimum", Variable(0x098F, 7, 64), -1},
      {"variable exactly 5120", Variable(0x098F, 5120, 5120), 5120},
      {"variable 5121", Variable(0x098F, 5121, 6000), -1},
      {"unknown id", Packet(0x0186, {0, 0, 0, 0}), -1},
      {"0x0821 is two bytes", Packet(0x0821, {1, 2, 3}), 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_.GetPacketLength(c.bytes.data(), static_cast<int32_t>(c.bytes.size())),
              c.expected)
        << c.name;
  }
}

TEST_F(NStreamOperationPacketLengthTest, WithoutItsManagerEveryPacketIsInvalid) {
  // TearDown destroys this manager again, so DestroyInstance has to cope with an instance that is
  // already gone.
  CUserServerPacketLengthMgr::DestroyInstance();
  const std::vector<uint8_t> ping = Packet(0x0187, {1, 2, 3, 4});
  EXPECT_EQ(user_.GetPacketLength(ping.data(), 6), -1);
  EXPECT_EQ(NStreamOperationPacketLength().GetPacketLength(ping.data(), 6), -1);
}

TEST_F(NStreamOperationPacketLengthTest, AccountLinkLogsItsHistoryOnAnUnframeablePacket) {
  ScopedCriticalLog critical;
  NClientStreamOperationPacketLength account;
  const std::vector<uint8_t> refuse = Packet(0x2F08, {1, 0, 0, 0});
  const std::vector<uint8_t> ping = Packet(0x2ADD);
  EXPECT_EQ(account.GetPacketLength(refuse.data(), 6), 6);
  EXPECT_EQ(account.GetPacketLength(ping.data(), 2), 2);
  EXPECT_EQ(account.GetPacketLength(ping.data(), 1), 0);  // waiting adds nothing
  // The history shows IDs in decimal with the framed length: 0x2F08 is 12040 and 0x2ADD is 10973.
  EXPECT_EQ(account.FormatHistory(), "(12040:6)(10973:2)");
  EXPECT_TRUE(critical.log().Lines().empty());

  // 0x2995 is 10645 in decimal. The failing packet is named in the first log line and does not
  // enter the history.
  const std::vector<uint8_t> unknown = Packet(0x2995, {0, 0});
  EXPECT_EQ(account.GetPacketLength(unknown.data(), 4), -1);
  EXPECT_EQ(critical.log().Lines(),
            (std::vector<std::string>{"[ASVR] unknown packet received header(10645)",
                                      "[ASVR] history:(12040:6)(10973:2)"}));
}

}  // namespace
