// Making, renaming and moving characters end to end: the real CharacterServer
// on server rows of the test's own, the account simulator, a zone-server
// simulator that hears the rename and takes the selected character, and a
// game client that makes, renames, moves and selects its characters and
// reads its list again. Names travel in code page 949, as the clients send
// them, and the database holds them as UTF-8 text.
#include <algorithm>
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
    // A map of this test's own on its first zone server, for selecting.
    map_ = "ed" + std::to_string(aid_);
    ASSERT_TRUE(testdb::Run("ipinfo", "SELECT admin_add_map(" +
                                          std::to_string(server_.rows().zone_sid()) + ", '" +
                                          map_ + "', 0)"));
    // The second password is not what these tests are about.
    std::ofstream(server_.work() + "/SecondpwConfig.lua", std::ios::trunc)
        << "SetEnableSecondPW(0)\nfunction main() return true, \"good\" end\n";
    // A Hangul forbidden word, in code page 949 like the names.
    std::ofstream(server_.work() + "/character.preventName.txt", std::ios::app)
        << "\n" << kForbiddenHangul << "\n";
    ASSERT_TRUE(server_.Start(&error)) << error;
  }
  void TearDown() override {
    Clean();
    DbLayerFixture::TearDown();
  }
  void Clean() {
    EXPECT_TRUE(testdb::Run("character", "DELETE FROM charinfo WHERE aid = " + std::to_string(aid_)));
    EXPECT_TRUE(testdb::Run("ipinfo", "DELETE FROM MapInfo WHERE mapname = 'ed" +
                                          std::to_string(aid_) + "'"));
  }
  // A zone server of the first zone row, authenticated, taking handed-off
  // players where its row says.
  void StartZone(ZoneServerSimulator& zone) {
    ZoneServerSimulator::Options options;
    options.server_address = server_.rows().address();
    options.server_port = server_.rows().zone_port();
    options.zsid = server_.rows().zone_sid();
    options.own_address = server_.rows().address();
    options.listen_port_announced = server_.rows().zone_row_port();
    options.game_listen_port = options.listen_port_announced;
    ASSERT_TRUE(zone.Start(options));
    ASSERT_TRUE(zone.WaitFor(protocol::HZ_AUTH_OK::kId, kTimeoutMs)) << server_.MainLog();
  }
  // The UTF-8 the database holds for the character, in hexadecimal.
  static std::string StoredUtf8Hex(uint32_t gid) {
    return testdb::QueryText("character", "SELECT encode(convert_to(name, 'UTF8'), 'hex') FROM "
                                          "charinfo WHERE gid = " + std::to_string(gid));
  }
  static std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char b : bytes) {
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
    return hex;
  }

  // U+C6B4 U+C601 U+C790 in code page 949.
  static constexpr const char* kForbiddenHangul = "\xBF\xEE\xBF\xB5\xC0\xDA";
  GameClientSimulator::Login LogIn(GameClientSimulator& client) {
    return client.LoginAndList(server_.rows().address(), server_.rows().client_port(), aid_,
                               kTimeoutMs);
  }

  ServerUnderTest server_{HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT, HSVR_SOURCE_DIR, HSVR_DB_DIR};
  uint32_t aid_ = 0;
  std::string map_;
};

TEST_F(CharacterEditEndToEndTest, RenameReachesTheListTheZoneServersAndTheLog) {
  ZoneServerSimulator zone;
  StartZone(zone);
  if (HasFatalFailure()) return;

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

// Regression: every name that was not UTF-8 was refused, so no Hangul name
// a client sends in code page 949 could be made or given.
TEST_F(CharacterEditEndToEndTest, HangulNamesTravelAsSentAndAreStoredAsUtf8) {
  const std::string digits = std::to_string(aid_);
  const std::string made_name = "\xC8\xAB\xB1\xE6\xB5\xBF" + digits;  // U+D64D U+AE38 U+B3D9
  // The forbidden word's bytes, but across four characters (U+AC40 U+696E
  // U+B3DB U+6C76): not the word.
  const std::string across = "\xB0\xBF\xEE\xBF\xB5\xC0\xDA\xA1" + digits;
  ZoneServerSimulator zone;
  StartZone(zone);
  if (HasFatalFailure()) return;

  GameClientSimulator client;
  ASSERT_TRUE(LogIn(client).admitted) << server_.MainLog();
  const GameClientSimulator::Make refused = client.MakeCharacter(2, kForbiddenHangul + digits, 0);
  EXPECT_EQ(refused.answer, GameClientSimulator::Make::Answer::kRefused)
      << GameClientSimulator::DescribeMake(aid_, refused);
  const GameClientSimulator::Make made = client.MakeCharacter(2, made_name, 0);
  ASSERT_EQ(made.answer, GameClientSimulator::Make::Answer::kAccepted)
      << GameClientSimulator::DescribeMake(aid_, made) << server_.MainLog();
  EXPECT_EQ(made.character.name, made_name);
  const uint32_t gid = made.character.gid;
  EXPECT_EQ(StoredUtf8Hex(gid), "ed998deab8b8eb8f99" + Hex(digits));

  EXPECT_EQ(client.Rename(gid, std::string("x") + kForbiddenHangul),
            protocol::HEADER_HC_CHANGE_CHARNAME::kNameRefused);
  std::optional<GameClientSimulator::Character> renamed;
  EXPECT_EQ(client.Rename(gid, across, &renamed), protocol::HEADER_HC_CHANGE_CHARNAME::kDone);
  ASSERT_TRUE(renamed.has_value());
  EXPECT_EQ(renamed->name, across);
  EXPECT_EQ(StoredUtf8Hex(gid), "eab180e6a5aeeb8f9be6b1b6" + Hex(digits));
  // The logs are code page 949: names in them are the bytes the client sent.
  const std::string log = server_.MainLog();
  EXPECT_NE(log.find("REFUSE_MAKECHAR:IsForbidden [" + std::string(kForbiddenHangul) + digits + "]"),
            std::string::npos);
  EXPECT_TRUE(ServerUnderTest::WaitFor([&] {
    return server_.MainLog().find("BeforeCharName[" + made_name + "] | AfterCharName[" + across +
                                  "]") != std::string::npos;
  })) << "no rename log row";
  client.Close();

  ASSERT_TRUE(testdb::Run("character", "UPDATE charinfo SET last_map = '" + map_ +
                                           "' WHERE gid = " + std::to_string(gid)));
  GameClientSimulator again;
  const GameClientSimulator::Login next = LogIn(again);
  const auto listed = std::find_if(next.characters.begin(), next.characters.end(),
                                   [&](const GameClientSimulator::Character& c) { return c.gid == gid; });
  ASSERT_NE(listed, next.characters.end()) << GameClientSimulator::Describe(aid_, next);
  EXPECT_EQ(listed->name, across);
  EXPECT_EQ(listed->slot, 2);
  const GameClientSimulator::Selection selection = again.Select(2, kTimeoutMs);
  ASSERT_EQ(selection.answer, GameClientSimulator::Selection::Answer::kZoneAddress)
      << GameClientSimulator::DescribeSelection(aid_, 2, selection) << server_.MainLog();
  EXPECT_EQ(selection.gid, gid);
  EXPECT_EQ(again.Arrive(selection, kTimeoutMs), std::optional<bool>(true));
}

}  // namespace
