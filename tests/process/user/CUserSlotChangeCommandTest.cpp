// Slot changes in process: an admitted client's handler on the private
// database, with the slot-change call of the test's own.
#include "process/user/CUserSlotChangeCommand.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/CCharSlotChange.h"
#include "process/UserProcessFixture.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/Packet.h"
#include "support/TestIds.h"

namespace {

class CUserSlotChangeCommandTest : public UserProcessFixture {
 protected:
  void SetUp() override {
    UserProcessFixture::SetUp();
    ASSERT_TRUE(CCharSlotChange::CreateInstance());
  }
  void TearDown() override {
    CCharSlotChange::DestroyInstance();
    UserProcessFixture::TearDown();
  }
  // The account's characters in slots 0, 1 and 5, producible slots as given.
  void Prepare(int32_t producible) {
    ServerSettings settings = GetServerSettings();
    settings.producible_slots = producible;
    SetServerSettings(settings);
    const auto aid = static_cast<uint32_t>(ids_.aid());
    Clean(aid);
    for (int32_t slot : {0, 1, 5}) gids_[slot] = Make(aid, slot);
    user_.Attach(user_.GetConnectionKey() + 1, kClientAddress);
    EnterAndAdmit(aid);
    session_.sent.clear();
    session_.deadline = 0;
  }
  bool Change(int16_t from, int16_t to, int16_t slot_count = 9) {
    protocol::HEADER_CH_CHANGE_CHARACTER_SLOT request;
    request.from_slot = from;
    request.to_slot = to;
    request.slot_count = slot_count;
    const auto bytes = protocol::EncodeFixed(request);
    return Deliver(Bytes(bytes.begin(), bytes.end()));
  }
  std::optional<uint16_t> Result() const {
    for (const Bytes& packet : session_.sent) {
      protocol::HEADER_HC_CHANGE_CHARACTER_SLOT answer;
      if (protocol::DecodePacket(packet.data(), packet.size(), answer)) return answer.result;
    }
    return std::nullopt;
  }
  static int32_t SlotOf(int32_t gid) {
    return std::stoi(testdb::QueryText("character",
                                       "SELECT slot FROM charinfo WHERE gid = " + std::to_string(gid)));
  }

  testdb::TestIds ids_;
  std::map<int32_t, int32_t> gids_;
};

TEST_F(CUserSlotChangeCommandTest, MovesAndSwapsThenTheClientFetchesTheListAgain) {
  Prepare(4);
  ASSERT_TRUE(Change(0, 2));  // to an empty slot within the producible ones
  EXPECT_EQ(Result(), protocol::HEADER_HC_CHANGE_CHARACTER_SLOT::kDone);
  ASSERT_EQ(session_.sent.size(), 2u);
  protocol::HEADER_HC_CHARLIST_PAGES pages;
  EXPECT_TRUE(protocol::DecodePacket(session_.sent[1].data(), session_.sent[1].size(), pages));
  EXPECT_EQ(SlotOf(gids_[0]), 2);
  EXPECT_EQ(PagedSlots(), (std::vector<int32_t>{1, 2, 5}));

  // A swap with an occupied slot has no range test, even past the producible slots.
  session_.sent.clear();
  ASSERT_TRUE(Change(1, 5));
  EXPECT_EQ(Result(), protocol::HEADER_HC_CHANGE_CHARACTER_SLOT::kDone);
  EXPECT_EQ(SlotOf(gids_[1]), 5);
  EXPECT_EQ(SlotOf(gids_[5]), 1);
  EXPECT_EQ(session_.deadline, 0u);
}

TEST_F(CUserSlotChangeCommandTest, RefusalsAndViolations) {
  Prepare(4);
  // An empty slot past the producible ones: refused, and the connection closes.
  ASSERT_TRUE(Change(1, 6));
  EXPECT_EQ(Result(), protocol::HEADER_HC_CHANGE_CHARACTER_SLOT::kRefused);
  EXPECT_EQ(session_.deadline, kNow);
  EXPECT_EQ(SlotOf(gids_[1]), 1);

  // The database refuses (the client's slot count does not cover slot 5):
  // refused, the connection stays.
  Prepare(4);
  ASSERT_TRUE(Change(5, 1, 3));
  EXPECT_EQ(Result(), protocol::HEADER_HC_CHANGE_CHARACTER_SLOT::kRefused);
  EXPECT_EQ(session_.deadline, 0u);
  EXPECT_EQ(SlotOf(gids_[5]), 5);

  // No character in the from slot: closed at once.
  EXPECT_FALSE(Change(3, 2));
}

}  // namespace
