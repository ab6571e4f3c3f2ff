#include "framework/network/NPacketHandler.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/PacketLengths.h"

namespace {

// A session's handler reduced to what the cutting loop needs: it records the
// packets it was handed and the disconnect it was asked for.
class TestHandler : public NPacketHandler {
 public:
  explicit TestHandler(FramingRules rules) : rules_(rules) {}
  int32_t GetOwnerID() override { return 42; }
  int32_t ProcessPackets() override { return ProcessPacketsWith(rules_, lengths_); }

  std::vector<std::pair<int32_t, int32_t>> packets;  // (id, size)
  std::vector<int32_t> disconnect_reasons;
  bool holding = false;
  bool hold_after_dispatch = false;  // each packet starts a wait of its own

 protected:
  bool IsHolding() override { return holding; }
  void Dispatch(int32_t packet_id, int32_t size, const uint8_t* /*packet*/) override {
    packets.emplace_back(packet_id, size);
    if (hold_after_dispatch) holding = true;
  }
  void RequestDisconnect(const char* /*source*/, int32_t reason) override {
    disconnect_reasons.push_back(reason);
  }

 private:
  const FramingRules rules_;
  NPacketLengthMgr lengths_{protocol::kPacketLengths};
};

class NPacketHandlerTest : public ::testing::Test {
 protected:
  void Push(std::vector<uint8_t> bytes) {
    ASSERT_TRUE(queue_.Push(bytes.data(), static_cast<int32_t>(bytes.size())));
  }
  // IDs are stored low byte first, so 0x87, 0x01 is 0x0187, a fixed packet of 6 bytes.
  static std::vector<uint8_t> Ping() { return {0x87, 0x01, 1, 0, 0, 0}; }                 // 6 bytes
  // Builds a packet with ID 0x098F whose length field says length while only present bytes exist,
  // so a test can claim more than it delivers. For 5121 (0x1401) the length bytes are 0x01, 0x14.
  static std::vector<uint8_t> Variable(uint16_t length, size_t present) {
    std::vector<uint8_t> bytes = {0x8F, 0x09, static_cast<uint8_t>(length & 0xFF),
                                  static_cast<uint8_t>(length >> 8)};
    bytes.resize(present, 0);
    return bytes;
  }

  NLinearPacketQueue queue_{20480};
};

// A handler waiting for an answer of its own (a password check) stops before
// the next packet, also within one call; the packets wait, whole and in
// order, until it no longer holds.
TEST_F(NPacketHandlerTest, AHoldingHandlerLeavesTheNextPacketsQueued) {
  TestHandler handler(NPacketHandler::kZoneRules);
  handler.SetRecvQueue(&queue_);
  for (int i = 0; i < 3; ++i) Push(Ping());
  handler.hold_after_dispatch = true;
  EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kIdle);
  EXPECT_EQ(handler.packets.size(), 1u) << "a packet was handled while the first one's wait ran";
  EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kIdle);
  EXPECT_EQ(handler.packets.size(), 1u);
  EXPECT_EQ(queue_.Used(), 12);
  handler.hold_after_dispatch = false;
  handler.holding = false;
  EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kIdle);
  EXPECT_EQ(handler.packets.size(), 3u);
  EXPECT_EQ(queue_.Used(), 0);
}

TEST_F(NPacketHandlerTest, ClientSessionHandlesOnePacketPerCall) {
  TestHandler handler(NPacketHandler::kUserRules);
  handler.SetRecvQueue(&queue_);
  for (int i = 0; i < 3; ++i) Push(Ping());
  EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kLimitReached);
  EXPECT_EQ(handler.packets.size(), 1u);
  EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kLimitReached);
  // The third call also reports the limit although it empties the queue: with a limit of one
  // packet, the call ends before it can notice that nothing is left. Only the next call returns
  // kIdle.
  EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kLimitReached);
  EXPECT_EQ(handler.packets.size(), 3u);  // the third in the third step
  EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kIdle);
  EXPECT_TRUE(handler.disconnect_reasons.empty());
}

TEST_F(NPacketHandlerTest, ZoneSessionHandlesAllWaitingPacketsUpToItsLimit) {
  TestHandler handler(NPacketHandler::kZoneRules);
  handler.SetRecvQueue(&queue_);
  // One packet more than the zone limit of 100, so the first call has to stop with a packet still
  // waiting.
  for (int i = 0; i < 101; ++i) Push(Ping());
  EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kLimitReached);
  EXPECT_EQ(handler.packets.size(), 100u);
  EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kIdle);
  EXPECT_EQ(handler.packets.size(), 101u);
}

TEST_F(NPacketHandlerTest, BadPacketsAskForADisconnectWithThePeersReasonAndStayQueued) {
  struct Case {
    const char* name;
    NPacketHandler::FramingRules rules;
    std::vector<uint8_t> bytes;
    int32_t reason;
  };
  // The same fault gives a different reason for each kind of peer. Lengths above 5120 are refused
  // with just the four header bytes present, so the check comes before any wait for the body; a
  // length of 7 falls below this ID's minimum of 8.
  const Case cases[] = {
      {"client unknown id", NPacketHandler::kUserRules, {0x86, 0x01, 0, 0}, 87},
      {"client length below minimum", NPacketHandler::kUserRules, Variable(7, 8), 80},
      {"zone unknown id", NPacketHandler::kZoneRules, {0x95, 0x29}, 91},
      {"zone length above 5120", NPacketHandler::kZoneRules, Variable(5121, 4), 84},
      {"account unknown id", NPacketHandler::kAccountRules, {0x96, 0x29}, 106},
      {"account length above 5120", NPacketHandler::kAccountRules, Variable(6000, 4), 99},
  };
  for (const Case& c : cases) {
    NLinearPacketQueue queue(1024);
    ASSERT_TRUE(queue.Push(c.bytes.data(), static_cast<int32_t>(c.bytes.size())));
    TestHandler handler(c.rules);
    handler.SetRecvQueue(&queue);
    EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kDisconnecting) << c.name;
    EXPECT_EQ(handler.disconnect_reasons, std::vector<int32_t>{c.reason}) << c.name;
    EXPECT_TRUE(handler.packets.empty()) << c.name;
    // The offending bytes are not consumed, so the queue holds exactly what was pushed.
    EXPECT_EQ(queue.Used(), static_cast<int32_t>(c.bytes.size())) << c.name;
  }
}

TEST_F(NPacketHandlerTest, WaitsForALengthFieldAndForTheWholeBody) {
  TestHandler handler(NPacketHandler::kZoneRules);
  EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kIdle);  // no queue yet
  handler.SetRecvQueue(&queue_);
  // One byte is only half an ID, so nothing can be looked up yet.
  Push({0x8F});
  EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kIdle);
  NLinearPacketQueue three(64);
  // Three bytes give the whole ID but only half of the length field, so the handler must wait and
  // not read past the data.
  const std::vector<uint8_t> head = Variable(20, 3);
  ASSERT_TRUE(three.Push(head.data(), 3));
  handler.SetRecvQueue(&three);
  EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kIdle);
  NLinearPacketQueue partial(64);
  // The header is complete and announces 20 bytes, but 19 are there: one missing byte holds the
  // packet back without a disconnect.
  const std::vector<uint8_t> body = Variable(20, 19);
  ASSERT_TRUE(partial.Push(body.data(), 19));
  handler.SetRecvQueue(&partial);
  EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kIdle);
  EXPECT_TRUE(handler.packets.empty());
  EXPECT_TRUE(handler.disconnect_reasons.empty());

  NLinearPacketQueue exact(8192);
  // 5120 is the largest length allowed and must pass. After this one packet the zone limit is far
  // off, so the loop runs on to an empty queue and returns kIdle.
  const std::vector<uint8_t> largest = Variable(5120, 5120);
  ASSERT_TRUE(exact.Push(largest.data(), 5120));
  handler.SetRecvQueue(&exact);
  EXPECT_EQ(handler.ProcessPackets(), NPacketHandler::kIdle);
  ASSERT_EQ(handler.packets.size(), 1u);
  EXPECT_EQ(handler.packets[0], std::make_pair(0x098F, 5120));
}

}  // namespace
