// Selecting a character and handing it to its zone server. In process: one
// client handler bound to a recording session, admitted through the account
// protocol, on the private database, with a map table, zone server list,
// accessible-map list and restricted-map list of the test's own. End to end:
// the real CharacterServer on server rows of the test's own, the account
// simulator, zone-server simulators on the zone rows, and game clients that
// select, take the zone address and arrive there.
#include "process/user/CUserSelectCommand.h"

#include "process/user/SelectFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/CCharacterDB.h"
#include "db/CMapInfoList.h"
#include "db/DbLayerFixture.h"
#include "framework/platform/Clock.h"
#include "framework/platform/ManualClock.h"
#include "framework/platform/Socket.h"
#include "process/CAccessibleMapInfoList.h"
#include "process/CAccountLink.h"
#include "process/CAccountProcess.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/CUserSessionLink.h"
#include "process/CUserVerify.h"
#include "process/CZoneServerList.h"
#include "protocol/AccountPackets.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/ClientDeletePackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/ClientMakePackets.h"
#include "protocol/ClientSelectPackets.h"
#include "protocol/Packet.h"
#include "shell/config/ServerSettings.h"
#include "shell/filter/CRestrictedMapList.h"
#include "sql/DbCall.h"
#include "support/RecordingAccountLink.h"
#include "support/RecordingLog.h"
#include "support/ServerUnderTest.h"
#include "support/TempDir.h"
#include "tools/peersim/AccountServerSimulator.h"
#include "tools/peersim/GameClientSimulator.h"
#include "tools/peersim/ZoneServerSimulator.h"

namespace {

using Bytes = std::vector<uint8_t>;

using namespace select_fixture;


TEST_F(SelectInProcessTest, HandOffRecordsTheCharacterAndSendsTheZoneAddress) {
  const uint32_t aid = kFirstAid;
  AddCharacter(aid, 0, "town01");
  const int32_t gid = AddCharacter(aid, 2, "selup");
  Admit(aid);
  ASSERT_TRUE(Select(2));
  const auto address = Only<protocol::HEADER_HC_ZONE_ADDRESS>();
  ASSERT_TRUE(address.has_value());
  EXPECT_EQ(address->gid, gid);
  EXPECT_STREQ(address->map_name, "selup");
  EXPECT_EQ(address->zone_address, kUpAddress);
  EXPECT_EQ(address->zone_port, 7171);
  EXPECT_EQ(session_.deadline, kTick + CUserProcess::kRefusalCloseDelayMs);

  const std::optional<UserRecord> record = InstanceCUserList()->Get(aid);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->gid, static_cast<uint32_t>(gid));
  EXPECT_EQ(record->slot, 2);
  EXPECT_EQ(record->zone_server_id, kUp);
  EXPECT_EQ(record->client_address, kClientAddress);

  // The connection ends; the account stays listed for the zone server's check.
  link_.sent.clear();
  user_.OnDisconnect("", 0);
  EXPECT_TRUE(InstanceCUserList()->Get(aid).has_value());
  EXPECT_TRUE(link_.sent.empty()) << "the account server was told of a logout";
}

// Once a character went to its zone server, the connection that handed it
// over changes and selects no character: each such request closes it
// unserved, and the stored characters stay as they were. A new connection
// is served again.
TEST_F(SelectInProcessTest, AHandedOffConnectionChangesAndSelectsNoCharacter) {
  const uint32_t aid = kFirstAid;
  const int32_t other = AddCharacter(aid, 0, "town01");
  const int32_t gid = AddCharacter(aid, 2, "selup");
  const auto stored = [&] {
    return testdb::QueryText("character", "SELECT count(*) || ' ' || string_agg(name || ':' || "
                                          "slot || ':' || delete_reserve_time, "
                                          "',' ORDER BY gid) FROM charinfo WHERE aid = " +
                                              std::to_string(aid));
  };
  const std::string before = stored();

  protocol::HEADER_CH_DELETE_CHAR3_RESERVED reserve;
  reserve.gid = gid;
  protocol::HEADER_CH_DELETE_CHAR3_CANCEL cancel;
  cancel.gid = gid;
  protocol::HEADER_CH_DELETE_CHAR3 remove;
  remove.gid = other;
  protocol::HEADER_CH_DELETE_CHAR3_EXT remove_by_text;
  remove_by_text.gid = other;
  protocol::HEADER_CH_CHANGE_CHARNAME rename;
  rename.gid = gid;
  std::strcpy(rename.new_name, "frozenname");
  protocol::HEADER_CH_CHANGE_CHARACTER_SLOT move;
  move.from_slot = 2;
  move.to_slot = 5;
  move.slot_count = 9;
  protocol::HEADER_CH_MAKE_CHAR make;
  std::strcpy(make.name, "frozenmake");
  make.slot = 4;
  protocol::HEADER_CH_SELECT_CHAR select;
  select.slot = 0;
  protocol::PACKET_CH_SELECT_ACCESSIBLE_MAPNAME choose;
  choose.slot = 2;
  protocol::HEADER_CH_CHARACTER_PASSWORD password;
  password.request_type = protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter;
  const std::pair<const char*, Bytes> requests[] = {
      {"reserve a deletion", protocol::EncodePacket(reserve)},
      {"cancel a deletion", protocol::EncodePacket(cancel)},
      {"delete", protocol::EncodePacket(remove)},
      {"delete by text", protocol::EncodePacket(remove_by_text)},
      {"rename", protocol::EncodePacket(rename)},
      {"change slot", protocol::EncodePacket(move)},
      {"make", protocol::EncodePacket(make)},
      {"select", protocol::EncodePacket(select)},
      {"choose an accessible map", protocol::EncodePacket(choose)},
      {"enter a character password", protocol::EncodePacket(password)},
  };
  for (const auto& [what, packet] : requests) {
    SCOPED_TRACE(what);
    Admit(aid);
    ASSERT_TRUE(Select(2));
    ASSERT_TRUE(Only<protocol::HEADER_HC_ZONE_ADDRESS>().has_value());
    EXPECT_FALSE(Deliver(packet)) << "served after the hand-off";
    EXPECT_TRUE(session_.sent.empty());
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(InstanceCUserList()->Get(aid)->slot, 2);
  }

  // The next connection of the account is served as usual.
  Admit(aid);
  ASSERT_TRUE(Deliver(protocol::EncodePacket(reserve)));
  const auto reserved = Only<protocol::HEADER_HC_DELETE_CHAR3_RESERVED>();
  ASSERT_TRUE(reserved.has_value());
  EXPECT_EQ(reserved->gid, gid);
}

// Where a character goes: its map in any letter case, an instance map on
// its own zone server, a restricted map sends it to its restart map (in the
// database too, its position kept), and a jail counts as reachable whatever
// the state of its zone server.
TEST_F(SelectInProcessTest, TheMapDecidesTheZoneServer) {
  struct Case {
    const char* name;
    const char* map;
    int32_t instance_zsid;
    const char* sent_map;
    uint32_t zone_address;
    const char* stored;  // the character's place in the database afterwards
  };
  const Case cases[] = {
      {"another letter case", "SelUP", -1, "SelUP", kUpAddress, "SelUP 40 50"},
      {"instance map on its zone", "0001@selx", kUp, "0001@selx", kUpAddress, "0001@selx 40 50"},
      {"restricted map", "SELARENA", -1, "selhome", kUpAddress, "selhome 40 50"},
      {"jail on a zone server that is down", "seljail", -1, "seljail", kDownAddress,
       "seljail 40 50"},
  };
  uint32_t aid = kFirstAid;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t gid = AddCharacter(aid, 0, c.map, "selhome");
    SetCharacter(gid, "instance_zone_sid = " + std::to_string(c.instance_zsid));
    Admit(aid);
    ASSERT_TRUE(Select(0));
    const auto address = Only<protocol::HEADER_HC_ZONE_ADDRESS>();
    ASSERT_TRUE(address.has_value());
    EXPECT_STREQ(address->map_name, c.sent_map);
    EXPECT_EQ(address->zone_address, c.zone_address);
    EXPECT_EQ(StoredPlace(gid), c.stored);
    ++aid;
  }
}

// Refusals: what is sent, whether the connection closes at once (false),
// later (a deadline) or stays, and the log line.
TEST_F(SelectInProcessTest, RefusalsAndCloses) {
  struct Case {
    const char* name;
    const char* map;        // of the character in slot 0
    const char* character;  // extra assignments for it
    std::function<void(ServerSettings&)> settings;
    bool passed;
    bool list;
    uint8_t slot;
    bool handled;             // the handler's answer
    std::optional<Bytes> sent;  // the only packet sent, or nothing
    bool closes_later;
    const char* log;
  };
  const auto refuse_enter = Bytes{0x6C, 0x00, 0x00};
  const auto refuse_select = Bytes{0xCA, 0x02, 0x00};
  const auto same = [](ServerSettings&) {};
  const auto billed = [](ServerSettings& s) {
    s.server_type = 1;
    s.normal_user_slots = 3;
    s.bill_user_slots = 6;
  };
  const Case cases[] = {
      {"before the list", "selup", "", same, true, false, 0, false, std::nullopt, false, nullptr},
      {"second password not passed", "selup", "", same, false, true, 0, true, refuse_enter, true,
       nullptr},
      {"free service, slot past the slots", "selup", "", same, true, true, 9, true, refuse_select,
       false, "HEADER_HC_REFUSE_SELECTCHAR(2710003) by over slotNum(9:9:0) in free"},
      {"billed service, slot past normal and bill", "selup", "", billed, true, true, 9, true,
       refuse_select, false, nullptr},
      {"empty slot", "selup", "", same, true, true, 4, false, std::nullopt, false,
       "Get Map SID Error MapName()"},
      {"reserved deletion", "selup", "delete_reserve_time = '2030-01-01'", same, true, true, 0,
       false, std::nullopt, false, nullptr},
      {"map no zone server runs", "nowhere", "", same, true, true, 0, false, std::nullopt, false,
       "Get Map SID Error MapName(nowhere)"},
      {"instance map without its zone", "0001@selx", "instance_zone_sid = -1", same, true, true, 0,
       false, std::nullopt, false, "Get Map SID Error MapName(0001@selx)"},
  };
  uint32_t aid = kFirstAid;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ServerSettings before = GetServerSettings();
    ChangeSettings(c.settings);
    const int32_t gid = AddCharacter(aid, 0, c.map);
    if (*c.character != '\0') SetCharacter(gid, c.character);
    Admit(aid, c.passed, c.list);
    EXPECT_EQ(Select(c.slot), c.handled);
    if (c.sent) {
      ASSERT_EQ(session_.sent.size(), 1u);
      EXPECT_EQ(session_.sent[0], *c.sent);
    } else {
      EXPECT_TRUE(session_.sent.empty());
    }
    EXPECT_EQ(session_.deadline != 0, c.closes_later);
    if (c.log != nullptr) {
      EXPECT_TRUE(Logged(c.log)) << c.log;
    }
    EXPECT_EQ(InstanceCUserList()->Get(aid)->zone_server_id, -1) << "handed off";
    SetServerSettings(before);
    ++aid;
  }
  // The billed service takes slot 8 (normal 3 + bill 6).
  ChangeSettings(billed);
  AddCharacter(aid, 8, "selup");
  Admit(aid);
  ASSERT_TRUE(Select(8));
  EXPECT_TRUE(Only<protocol::HEADER_HC_ZONE_ADDRESS>().has_value());
}

// The zone server of the character's map is down, then full: the player is
// offered the accessible maps; an unreachable choice brings the list again
// (also when no map at all is reachable), a reachable one moves the character
// there in the database and hands it off without a delayed close.
TEST_F(SelectInProcessTest, UnreachableZoneOffersTheAccessibleMaps) {
  struct Case {
    const char* name;
    bool full;  // connected and full instead of not connected
  };
  for (const Case& c : {Case{"down", false}, Case{"full", true}}) {
    SCOPED_TRACE(c.name);
    CZoneServerList& zones = *InstanceCZoneServerList();
    if (c.full) {
      zones.SetState(kDown, 1);
      zones.SetUserLimit(kDown, 1000);
      ASSERT_TRUE(zones.UpdateUserCount(kDown, 990).full);
    }
    const int32_t state = c.full ? CZoneServerList::kStateFull : CZoneServerList::kStateDisconnected;
    const uint32_t aid = c.full ? kFirstAid + 1 : kFirstAid;
    const int32_t other = AddCharacter(aid, 0, "selup");
    const int32_t gid = AddCharacter(aid, 1, "seldown");
    Admit(aid);

    // A choice before any list was offered.
    EXPECT_FALSE(Choose(1, 1));
    EXPECT_TRUE(Logged("Unexpected PACKET_CH_SELECT_ACCESSIBLE_MAPNAME Y[1] by Client[AID:" +
                       std::to_string(aid) + " IP:127.0.0.10]"));
    session_.sent.clear();

    ASSERT_TRUE(Select(1));
    auto list = Only<protocol::HEADER_HC_ACCESSIBLE_MAPNAME>();
    ASSERT_TRUE(list.has_value());
    const std::vector<std::pair<int32_t, std::string>> offered = {{state, "seldown"},
                                                                  {0, "selup"}};
    EXPECT_EQ(Entries(*list), offered);
    // Only the character that was offered the list may choose.
    EXPECT_FALSE(Choose(0, 1));
    session_.sent.clear();

    ASSERT_TRUE(Choose(1, 0));
    list = Only<protocol::HEADER_HC_ACCESSIBLE_MAPNAME>();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(Entries(*list), offered);

    // No map reachable at all: the list comes again and nothing moves.
    zones.SetState(kUp, 0);
    ASSERT_TRUE(Choose(1, 1));
    list = Only<protocol::HEADER_HC_ACCESSIBLE_MAPNAME>();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(Entries(*list), (std::vector<std::pair<int32_t, std::string>>{
                                  {state, "seldown"}, {CZoneServerList::kStateDisconnected, "selup"}}));
    EXPECT_EQ(StoredPlace(gid), "seldown 40 50");
    zones.SetState(kUp, 1);

    session_.deadline = 0;
    ASSERT_TRUE(Choose(1, 1));
    const auto address = Only<protocol::HEADER_HC_ZONE_ADDRESS>();
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->gid, gid);
    EXPECT_STREQ(address->map_name, "selup");
    EXPECT_EQ(address->zone_address, kUpAddress);
    EXPECT_EQ(session_.deadline, 0u) << "a delayed close followed the chosen map's hand-off";
    EXPECT_EQ(StoredPlace(gid), "selup 11 12");
    EXPECT_EQ(StoredPlace(other), "selup 40 50");
    const std::optional<UserRecord> record = InstanceCUserList()->Get(aid);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->gid, static_cast<uint32_t>(gid));
    EXPECT_EQ(record->zone_server_id, kUp);
  }
}

// ---------------------------------------------------------------------------
// End to end.

constexpr uint32_t kTimeoutMs = 10000;

class SelectEndToEndTest : public testdb::DbLayerFixture {
 protected:
  void SetUp() override {
    DbLayerFixture::SetUp();
    std::string error;
    ASSERT_TRUE(server_.Prepare(&error)) << error;
    // Names and accounts of this test's own, from its claimed address.
    host_ = std::to_string(rows().address() >> 24);
    first_aid_ = 2720000 + 20 * (rows().address() >> 24);
    up_map_ = "su" + host_;
    down_map_ = "sd" + host_;
    home_map_ = "sh" + host_;
    arena_map_ = "sa" + host_;
    jail_map_ = "sj" + host_;
    for (const auto& [zsid, map] : std::vector<std::pair<int32_t, std::string>>{
             {rows().zone_sid(), up_map_},
             {rows().zone_sid(), home_map_},
             {rows().zone_sid(), arena_map_},
             {rows().second_zone_sid(), down_map_},
             {rows().second_zone_sid(), jail_map_}}) {
      ASSERT_TRUE(testdb::Run("ipinfo", "SELECT admin_add_map(" + std::to_string(zsid) + ", '" +
                                            map + "', 0)"));
    }
    maps_added_ = true;
    RemoveCharacters(first_aid_, first_aid_ + 19);
    AccountServerSimulator::Account admit;
    admit.name = "selecter";
    for (uint32_t aid = first_aid_; aid < first_aid_ + 20; ++aid) {
      server_.account().SetAccount(aid, admit);
    }
    const std::string work = server_.work();
    std::ofstream(work + "/AccessibleMaplist.lua", std::ios::trunc)
        << "InsertEscape(\"" << down_map_ << "\", 5, 6)\nInsertEscape(\"" << up_map_
        << "\", 11, 12)\nInsertJail(\"" << jail_map_
        << "\")\nfunction main() return true, \"good\" end\n";
    std::ofstream(work + "/character.RestrictedMapNameList.txt", std::ios::trunc)
        << arena_map_ << "\n";
    // The second-password check is switched off: every account passes it.
    std::ofstream(work + "/SecondpwConfig.lua", std::ios::trunc)
        << "SetEnableSecondPW(0)\nfunction main() return true, \"good\" end\n";
  }
  void TearDown() override {
    server_.Stop();
    if (first_aid_ != 0) RemoveCharacters(first_aid_, first_aid_ + 19);
    if (maps_added_) {
      EXPECT_TRUE(testdb::Run("ipinfo", "DELETE FROM MapInfo WHERE mapname IN ('" + up_map_ +
                                            "', '" + down_map_ + "', '" + home_map_ + "', '" +
                                            arena_map_ + "', '" + jail_map_ + "')"));
    }
    DbLayerFixture::TearDown();
  }
  void Start() {
    server_.Configure({{"MAX_USER_SLOT", "9"}, {"SERVER_TYPE", "0"}});
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
  }
  const TestServerRows& rows() const { return server_.rows(); }

  // Starts `zone` as the first (or second) zone row, game port on the row's
  // port (where hand-offs send clients), and waits for its HZ_AUTH_OK.
  void StartZone(ZoneServerSimulator& zone, bool second = false) {
    ZoneServerSimulator::Options options;
    options.server_address = rows().address();
    options.server_port = rows().zone_port();
    options.zsid = second ? rows().second_zone_sid() : rows().zone_sid();
    options.own_address = rows().address();
    options.listen_port_announced = second ? rows().second_zone_row_port() : rows().zone_row_port();
    options.game_listen_port = options.listen_port_announced;
    ASSERT_TRUE(zone.Start(options));
    ASSERT_TRUE(zone.WaitFor(protocol::HZ_AUTH_OK::kId, kTimeoutMs)) << server_.MainLog();
  }
  void LogIn(GameClientSimulator& client, uint32_t aid, bool pages = true) {
    ASSERT_TRUE(client.LoginAndList(rows().address(), rows().client_port(), aid, kTimeoutMs, pages)
                    .admitted);
  }
  // The zone server's state as the server's accessible-map list sees it,
  // once every zone server told of it has heard (the server refreshes the
  // list before it broadcasts).
  bool StateIs(ZoneServerSimulator& observer, int32_t zsid, uint8_t connected, uint8_t full) {
    return ServerUnderTest::WaitFor([&] {
      const auto state = observer.GetZoneState(zsid);
      return state && state->connected == connected && state->full == full;
    });
  }

  using Answer = GameClientSimulator::Selection::Answer;
  ServerUnderTest server_{HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT, HSVR_SOURCE_DIR, HSVR_DB_DIR};
  std::string host_;
  uint32_t first_aid_ = 0;
  std::string up_map_, down_map_, home_map_, arena_map_, jail_map_;
  bool maps_added_ = false;
};

// A character on a map whose zone server is up arrives there; the arrival
// check refuses a wrong authentication code and an arrival at the other
// zone server.
TEST_F(SelectEndToEndTest, PlayerReachesItsZoneServer) {
  const uint32_t aid = first_aid_;
  const int32_t gid = AddCharacter(aid, 1, up_map_);
  Start();
  ZoneServerSimulator zone, other;
  StartZone(zone);
  StartZone(other, true);
  GameClientSimulator client;
  LogIn(client, aid);
  if (HasFatalFailure()) return;
  const GameClientSimulator::Selection selection = client.Select(1, kTimeoutMs);
  ASSERT_EQ(selection.answer, Answer::kZoneAddress)
      << GameClientSimulator::DescribeSelection(aid, 1, selection) << server_.MainLog();
  // The schema has the character-password column: the player set and
  // entered the character's password (the simulator does as a player would).
  EXPECT_TRUE(selection.password_asked);
  EXPECT_EQ(selection.gid, static_cast<uint32_t>(gid));
  EXPECT_EQ(selection.map, up_map_);
  EXPECT_EQ(selection.zone_address, rows().address());
  EXPECT_EQ(selection.zone_port, rows().zone_row_port());

  EXPECT_EQ(client.Arrive(selection, kTimeoutMs, 0x7777u), std::optional<bool>(false))
      << "a wrong authentication code was accepted";
  EXPECT_EQ(client.Arrive(selection, kTimeoutMs), std::optional<bool>(true));
  GameClientSimulator::Selection elsewhere = selection;
  elsewhere.zone_port = rows().second_zone_row_port();
  EXPECT_EQ(client.Arrive(elsewhere, kTimeoutMs), std::optional<bool>(false))
      << "the zone server the character was not handed to accepted it";
}

// The zone server of the character's map is down, then full: the client gets
// the accessible maps, an unreachable choice (none is reachable at first)
// brings them again, and a reachable one stores the new map and sends the
// player there.
TEST_F(SelectEndToEndTest, UnreachableZoneSendsThePlayerToAnAccessibleMap) {
  const uint32_t down_aid = first_aid_;
  const uint32_t full_aid = first_aid_ + 1;
  const int32_t down_gid = AddCharacter(down_aid, 0, down_map_);
  const int32_t full_gid = AddCharacter(full_aid, 0, down_map_);
  Start();
  GameClientSimulator client;
  LogIn(client, down_aid);
  if (HasFatalFailure()) return;
  GameClientSimulator::Selection answer = client.Select(0, kTimeoutMs);
  ASSERT_EQ(answer.answer, Answer::kAccessibleMaps)
      << GameClientSimulator::DescribeSelection(down_aid, 0, answer) << server_.MainLog();
  ASSERT_EQ(answer.maps.size(), 2u);
  EXPECT_EQ(answer.maps[0].name, down_map_);
  EXPECT_EQ(answer.maps[1].name, up_map_);
  EXPECT_EQ(answer.maps[1].reachability, CZoneServerList::kStateDisconnected);
  answer = client.ChooseAccessibleMap(0, 1, kTimeoutMs);
  ASSERT_EQ(answer.answer, Answer::kAccessibleMaps) << "no map is reachable yet";
  EXPECT_EQ(StoredPlace(down_gid), down_map_ + " 40 50");

  ZoneServerSimulator zone, full;
  StartZone(zone);
  StartZone(full, true);
  ASSERT_TRUE(full.ReportCountAndLimit(990, 1000));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(StateIs(zone, rows().second_zone_sid(), 1, 1));
  answer = client.ChooseAccessibleMap(0, 1, kTimeoutMs);
  ASSERT_EQ(answer.answer, Answer::kZoneAddress)
      << GameClientSimulator::DescribeSelection(down_aid, 0, answer);
  EXPECT_EQ(answer.map, up_map_);
  EXPECT_EQ(answer.zone_port, rows().zone_row_port());
  EXPECT_EQ(StoredPlace(down_gid), up_map_ + " 11 12");
  EXPECT_EQ(client.Arrive(answer, kTimeoutMs), std::optional<bool>(true));

  GameClientSimulator full_client;
  LogIn(full_client, full_aid);
  if (HasFatalFailure()) return;
  answer = full_client.Select(0, kTimeoutMs);
  ASSERT_EQ(answer.answer, Answer::kAccessibleMaps)
      << GameClientSimulator::DescribeSelection(full_aid, 0, answer);
  EXPECT_EQ(answer.maps[0].reachability, CZoneServerList::kStateFull);
  EXPECT_EQ(answer.maps[1].reachability, CZoneServerList::kStateAvailable);
  answer = full_client.ChooseAccessibleMap(0, 1, kTimeoutMs);
  ASSERT_EQ(answer.answer, Answer::kZoneAddress);
  EXPECT_EQ(StoredPlace(full_gid), up_map_ + " 11 12");
  EXPECT_EQ(full_client.Arrive(answer, kTimeoutMs), std::optional<bool>(true));
}

// The maps that move or place a character, and the selections the server
// closes without an answer.
TEST_F(SelectEndToEndTest, SpecialMapsAndClosedSelections) {
  struct Case {
    const char* name;
    std::string map;
    std::string assignments;  // extra column values of the character in slot 0
    uint8_t slot;
    bool pages;  // the client read its list before selecting
    // A zone address expected: the map name sent, the zone row, the stored place.
    std::optional<std::string> sent_map;
    bool second_zone;
    std::string stored;
  };
  // Its at sign is the fifth character.
  const std::string instance_map = "0" + std::string(3 - host_.size(), '0') + host_ + "@inst";
  const int32_t zone_sid = rows().zone_sid();
  const Case cases[] = {
      {"restricted map", arena_map_, "", 0, true, home_map_, false, home_map_ + " 40 50"},
      {"instance map on its zone", instance_map, "instance_zone_sid = " + std::to_string(zone_sid),
       0, true, instance_map, false, instance_map + " 40 50"},
      {"instance map without its zone", instance_map, "", 0, true, std::nullopt, false, ""},
      {"map name in another letter case", "SU" + host_, "", 0, true, "SU" + host_, false, ""},
      {"reserved deletion", up_map_, "delete_reserve_time = '2030-01-01'", 0, true, std::nullopt,
       false, ""},
      {"jail on a zone server that is down", jail_map_, "", 0, true, jail_map_, true,
       jail_map_ + " 40 50"},
      {"select before the list", up_map_, "", 0, false, std::nullopt, false, ""},
      {"empty slot", up_map_, "", 3, true, std::nullopt, false, ""},
  };
  uint32_t aid = first_aid_;
  std::vector<int32_t> gids;
  for (const Case& c : cases) {
    const int32_t gid = AddCharacter(aid++, 0, c.map, home_map_);
    if (!c.assignments.empty()) SetCharacter(gid, c.assignments);
    gids.push_back(gid);
  }
  Start();
  ZoneServerSimulator zone;
  StartZone(zone);
  if (HasFatalFailure()) return;
  aid = first_aid_;
  for (size_t i = 0; i < std::size(cases); ++i, ++aid) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    GameClientSimulator client;
    LogIn(client, aid, c.pages);
    if (HasFatalFailure()) return;
    const GameClientSimulator::Selection answer = client.Select(c.slot, kTimeoutMs);
    if (!c.sent_map) {
      EXPECT_EQ(answer.answer, Answer::kNone)
          << GameClientSimulator::DescribeSelection(aid, c.slot, answer);
      continue;
    }
    ASSERT_EQ(answer.answer, Answer::kZoneAddress)
        << GameClientSimulator::DescribeSelection(aid, c.slot, answer) << server_.MainLog();
    EXPECT_EQ(answer.map, *c.sent_map);
    EXPECT_EQ(answer.zone_port, c.second_zone ? rows().second_zone_row_port() : rows().zone_row_port());
    if (!c.stored.empty()) {
      EXPECT_EQ(StoredPlace(gids[i]), c.stored);
    }
    if (!c.second_zone) {
      EXPECT_EQ(client.Arrive(answer, kTimeoutMs), std::optional<bool>(true));
    }
  }
  EXPECT_NE(server_.MainLog().find("Get Map SID Error MapName(" + instance_map + ")"),
            std::string::npos);
}

}  // namespace
