// Renaming and moving characters end to end: the real CharacterServer on
// server rows of the test's own, the account simulator, a zone-server
// simulator that hears the rename, and a game client that renames and moves
// its characters and reads its list again.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/DbLayerFixture.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/Packet.h"
#include "protocol/ToZonePackets.h"
#include "sql/DbCall.h"
#include "support/ServerUnderTest.h"
#include "tools/peersim/GameClientSimulator.h"
#include "tools/peersim/ZoneServerSimulator.h"

namespace {

constexpr uint32_t kTimeoutMs = 10000;

class CharacterEditEndToEndTest : public testdb::DbLayerFixture {
 protected:
  void SetUp() override {
    DbLayerFixture::SetUp();
    std::string error;
    ASSERT_TRUE(server_.Prepare(&error)) << error;
    // The account of this test's own address: no other test uses it.
    aid_ = 2800000 + (server_.rows().address() >> 24);
    AccountServerSimulator::Account admit;
    admit.name = "editor";
    server_.account().SetAccount(aid_, admit);
    Clean();
    for (int slot : {0, 1}) {
      const std::string name = "e" + std::to_string(aid_) + "s" + std::to_string(slot);
      ASSERT_TRUE(testdb::Run("character", "SELECT admin_add_character(" + std::to_string(aid_) +
                                               ", " + std::to_string(slot) + ", '" + name +
                                               "', 0, 'town01', 1, 1)"));
    }
    // The second password is not what these tests are about.
    std::ofstream(server_.work() + "/SecondpwConfig.lua", std::ios::trunc)
        << "SetEnableSecondPW(0)\nfunction main() return true, \"good\" end\n";
    ASSERT_TRUE(server_.Start(&error)) << error;
  }
  void TearDown() override {
    Clean();
    DbLayerFixture::TearDown();
  }
  void Clean() {
    EXPECT_TRUE(testdb::Run("character", "DELETE FROM charinfo WHERE aid = " + std::to_string(aid_)));
  }
  GameClientSimulator::Login LogIn(GameClientSimulator& client) {
    return client.LoginAndList(server_.rows().address(), server_.rows().client_port(), aid_,
                               kTimeoutMs);
  }

  ServerUnderTest server_{HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT, HSVR_SOURCE_DIR, HSVR_DB_DIR};
  uint32_t aid_ = 0;
};

TEST_F(CharacterEditEndToEndTest, RenameReachesTheListTheZoneServersAndTheLog) {
  ZoneServerSimulator zone;
  ZoneServerSimulator::Options options;
  options.server_address = server_.rows().address();
  options.server_port = server_.rows().zone_port();
  options.zsid = server_.rows().zone_sid();
  options.own_address = server_.rows().address();
  options.listen_port_announced = server_.rows().zone_row_port();
  ASSERT_TRUE(zone.Start(options));
  ASSERT_TRUE(zone.WaitFor(protocol::HZ_AUTH_OK::kId, kTimeoutMs));

  GameClientSimulator client;
  const GameClientSimulator::Login login = LogIn(client);
  ASSERT_TRUE(login.admitted);
  ASSERT_EQ(login.characters.size(), 2u);
  const uint32_t gid = login.characters[0].gid;
  const std::string new_name = "Re" + std::to_string(aid_);

  EXPECT_EQ(client.Rename(gid, "gmRe" + std::to_string(aid_)),
            protocol::HEADER_HC_CHANGE_CHARNAME::kNameRefused);
  EXPECT_EQ(client.Rename(gid, login.characters[1].name),
            protocol::HEADER_HC_CHANGE_CHARNAME::kProcedureReturned2);
  std::optional<GameClientSimulator::Character> renamed;
  EXPECT_EQ(client.Rename(gid, new_name, &renamed), protocol::HEADER_HC_CHANGE_CHARNAME::kDone);
  ASSERT_TRUE(renamed.has_value());
  EXPECT_EQ(renamed->name, new_name);

  ASSERT_TRUE(zone.WaitFor(protocol::HZ_CHARNAME_CHANGED::kId, kTimeoutMs));
  protocol::HZ_CHARNAME_CHANGED notice;
  for (const auto& received : zone.GetReceived()) {
    protocol::DecodePacket(received.bytes.data(), received.bytes.size(), notice);
  }
  EXPECT_EQ(notice.gid, static_cast<int32_t>(gid));
  // The row is written right after the notice goes out: the zone server may
  // hold the notice before the row is on disk.
  EXPECT_TRUE(ServerUnderTest::WaitFor([&] {
    return server_.MainLog().find("AfterCharName[" + new_name + "]") != std::string::npos;
  })) << "no rename log row";

  GameClientSimulator again;
  const GameClientSimulator::Login next = LogIn(again);
  ASSERT_EQ(next.characters.size(), 2u);
  EXPECT_EQ(next.characters[0].name, new_name);
}

TEST_F(CharacterEditEndToEndTest, SlotMoveAndSwapShowInTheNextList) {
  GameClientSimulator client;
  ASSERT_TRUE(LogIn(client).admitted);
  EXPECT_EQ(client.ChangeSlot(1, 3, 9), protocol::HEADER_HC_CHANGE_CHARACTER_SLOT::kDone);
  EXPECT_EQ(client.ChangeSlot(0, 3, 9), protocol::HEADER_HC_CHANGE_CHARACTER_SLOT::kDone);
  // The database refuses a slot count below the account's characters.
  EXPECT_EQ(client.ChangeSlot(0, 1, 1), protocol::HEADER_HC_CHANGE_CHARACTER_SLOT::kRefused);

  GameClientSimulator again;
  const GameClientSimulator::Login next = LogIn(again);
  ASSERT_EQ(next.characters.size(), 2u);
  // The character of slot 1 went to 3, then swapped with the one of slot 0.
  EXPECT_EQ(next.characters[0].name, "e" + std::to_string(aid_) + "s1");
  EXPECT_EQ(next.characters[0].slot, 0);
  EXPECT_EQ(next.characters[1].name, "e" + std::to_string(aid_) + "s0");
  EXPECT_EQ(next.characters[1].slot, 3);
}

}  // namespace
