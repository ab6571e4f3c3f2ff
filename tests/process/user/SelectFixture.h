// Selecting in process: a client handler bound to a recording session, with
// a map table, zone servers (71 up, 72 down), an accessible-map list and
// admitted accounts 2710001 to 2710009 of the test's own, on the private
// database. Tests of selecting and of the character password derive from
// it; one test thread.
#pragma once

#include "process/user/CUserSelectCommand.h"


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
#include "protocol/ClientEnterPackets.h"
#include "protocol/ClientSelectPackets.h"
#include "protocol/Packet.h"
#include "shell/config/ServerSettings.h"
#include "shell/filter/CRestrictedMapList.h"
#include "sql/DbCall.h"
#include "support/ClientHandlerFixture.h"
#include "support/RecordingAccountLink.h"
#include "support/RecordingLog.h"
#include "support/ServerUnderTest.h"
#include "support/TempDir.h"
#include "tools/peersim/AccountServerSimulator.h"
#include "tools/peersim/GameClientSimulator.h"
#include "tools/peersim/ZoneServerSimulator.h"
#include "support/RecordingUserSession.h"

namespace select_fixture {

using Bytes = std::vector<uint8_t>;

// Makes a character of `aid` in `slot` on `map` at (40, 50), with its
// restart point on `home` at (7, 8); returns its GID.
inline int32_t AddCharacter(uint32_t aid, int32_t slot, const std::string& map,
                     const std::string& home = "town01") {
  const std::string name = "s" + std::to_string(aid) + "_" + std::to_string(slot);
  const int32_t gid = std::atoi(testdb::QueryText("character",
                                                  "SELECT admin_add_character(" +
                                                      std::to_string(aid) + ", " +
                                                      std::to_string(slot) + ", '" + name + "', 0, '" +
                                                      map + "', 40, 50)")
                                    .c_str());
  // admin_add_character is given only the current place, so the restart point is written by this
  // second statement. With the default home, the restart map is town01, which is not among the
  // maps SetUp lists for zone servers 71 and 72.
  EXPECT_TRUE(testdb::Run("character", "UPDATE charinfo SET restart_map = '" + home +
                                           "', restart_x = 7, restart_y = 8 WHERE gid = " +
                                           std::to_string(gid)));
  return gid;
}
// The assignments go into the statement as they stand, so text values need their own quotes and
// several columns are separated by commas, as in "last_map = 'seldown', last_x = 3".
inline void SetCharacter(int32_t gid, const std::string& assignments) {
  EXPECT_TRUE(testdb::Run("character", "UPDATE charinfo SET " + assignments +
                                           " WHERE gid = " + std::to_string(gid)));
}
// "map x y" of a character as stored.
inline std::string StoredPlace(int32_t gid) {
  return testdb::QueryText("character", "SELECT last_map || ' ' || last_x || ' ' || last_y FROM "
                                        "charinfo WHERE gid = " + std::to_string(gid));
}
// BETWEEN takes in both ends: 2710001 to 2710009 clears nine accounts.
inline void RemoveCharacters(uint32_t first_aid, uint32_t last_aid) {
  EXPECT_TRUE(testdb::Run("character", "DELETE FROM charinfo WHERE aid BETWEEN " +
                                           std::to_string(first_aid) + " AND " +
                                           std::to_string(last_aid)));
}

// ---------------------------------------------------------------------------
// In process.

using RecordingSession = RecordingUserSession;

// A test usually adds its characters, calls Admit, then sends Select or Choose and reads the
// answer with Only or Logged. Admit requests the character list by default, so characters meant to
// be in that list have to be added before it.
class SelectInProcessTest : public ClientHandlerFixture {
 protected:
  static constexpr uint32_t kClientAddress = 0x0A00007F;  // 127.0.0.10
  static constexpr uint32_t kTick = 100000;
  static constexpr uint32_t kFirstAid = 2710001;
  static constexpr uint32_t kLastAid = 2710009;
  // Zone server 71 runs selup and selhome and is up; 72 runs seldown and
  // seljail and is not connected.
  static constexpr int32_t kUp = 71;
  static constexpr int32_t kDown = 72;
  static constexpr uint32_t kUpAddress = 0x4700007F;    // 127.0.0.71
  static constexpr uint32_t kDownAddress = 0x4800007F;  // 127.0.0.72

  SelectInProcessTest() : ClientHandlerFixture(kTick) {}
  void SetUp() override {
    // A fatal failure inside the helper ends only the helper; the macro also ends SetUp, so
    // nothing below runs on a handler that did not open.
    ASSERT_NO_FATAL_FAILURE(
        OpenClientHandler({{"character", {"character", 2}}}, [](ServerSettings& settings) {
          settings.server_type = 0;
          settings.normal_user_slots = 9;
          settings.premium_user_slots = 0;
          settings.bill_user_slots = 0;
        }));
    CZoneServerList& zones = *InstanceCZoneServerList();
    zones.Add(kUp, kUpAddress, 7171, 0, 0);
    zones.Add(kDown, kDownAddress, 7272, 0, 0);
    // Only 71 is given state 1. 72 keeps the state Add left it in, so the two differ in connection
    // while both have an address and maps.
    zones.SetState(kUp, 1);

    // The map list is reached through a global accessor and outlives a single test, so it is
    // emptied here and again in TearDown.
    InstanceCMapInfoList().ClearForTest();
    for (const auto& [zsid, name] : std::vector<std::pair<int32_t, const char*>>{
             {kUp, "selup"}, {kUp, "selhome"}, {kUp, "selarena"}, {kDown, "seldown"},
             {kDown, "seljail"}}) {
      MAPINFO map{};
      map.ZSID = zsid;
      // The struct starts zeroed and the copy stops one byte short of the field, so the name keeps
      // its terminating zero even if it is too long.
      std::strncpy(map.mapName, name, sizeof map.mapName - 1);
      InstanceCMapInfoList().Append(map);
    }
    // selarena also belongs to zone server 71, which is up, so a refusal for it cannot be put down
    // to a server that is not connected.
    InstanceCRestrictedMapList().LoadRestrictedMapsFromText("selarena\n");

    // The accessible-map list reads its script from the working directory.
    std::ofstream(scripts_.File(CAccessibleMapInfoList::kScriptName))
        << "InsertEscape(\"seldown\", 5, 6)\nInsertEscape(\"selup\", 11, 12)\n"
           "InsertJail(\"seljail\")\nfunction main() return true, \"good\" end\n";
    // The working directory belongs to the whole process, so it is changed only around the script
    // read. The outcome is kept in `created` and asserted after the directory is restored: a
    // failing ASSERT returns at once and would otherwise leave later code running in the temporary
    // directory.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(scripts_.path());
    const bool created = CAccessibleMapInfoList::CreateInstance() &&
                         InstanceCAccessibleMapInfoList()->Init();
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(created);
    InstanceCAccessibleMapInfoList()->ObserveZoneServerList();
    // Rows left by a run that stopped before its TearDown would otherwise still occupy slots of
    // these accounts.
    RemoveCharacters(kFirstAid, kLastAid);
  }
  // The fixture's own rows and lists go first and the base class is torn down last, the reverse of
  // SetUp.
  void TearDown() override {
    RemoveCharacters(kFirstAid, kLastAid);
    CAccessibleMapInfoList::DestroyInstance();
    InstanceCMapInfoList().ClearForTest();
    ClientHandlerFixture::TearDown();
  }

  // The change is applied to a copy and takes effect only when the whole struct is set again;
  // settings that `change` does not touch keep their values.
  static void ChangeSettings(const std::function<void(ServerSettings&)>& change) {
    ServerSettings settings = GetServerSettings();
    change(settings);
    SetServerSettings(settings);
  }

  // A new connection enters as `aid` and is admitted; the second password
  // counts as passed unless `passed` is false, and the list is read unless
  // `list` is false.
  void Admit(uint32_t aid, bool passed = true, bool list = true) {
    // The old connection is dropped and the next one gets the key one higher, so the two never
    // share a key. Deliver asks for the current key on each call and needs no update. The ASSERTs
    // below leave only Admit, so a caller that must not go on after a failure has to check for it.
    user_.OnDisconnect("", 0);
    user_.Attach(user_.GetConnectionKey() + 1, kClientAddress);
    protocol::HEADER_CH_ENTER enter;
    enter.aid = aid;
    enter.auth_code = 0x5151;
    ASSERT_TRUE(Deliver(protocol::EncodePacket(enter)));
    // The account server's answer is handed straight to the account handler, with no socket
    // between. It comes after the enter packet, and the client counts as entered only once both
    // are processed.
    const Bytes logon = AccountServerSimulator::BuildLogon(0x2906, aid, {});
    account_.ProcessPacket(0, logon.data(), 0x2906, static_cast<int32_t>(logon.size()));
    ASSERT_TRUE(user_.IsEntered());
    // This is a copy of the record, so the flag set below has no effect on the list until Put
    // stores it.
    std::optional<UserRecord> record = InstanceCUserList()->Get(aid);
    ASSERT_TRUE(record.has_value());
    record->second_password_passed = passed ? 1 : 0;
    InstanceCUserList()->Put(aid, *record);
    if (list) {
      ASSERT_TRUE(Deliver(protocol::EncodePacket(protocol::HEADER_CH_CHARLIST_NEXT{})));
    }
    // A fresh session drops the packets admission produced; otherwise Only would count them along
    // with the answer to the test's next request.
    session_ = RecordingSession();
  }
  // The packet id is read from the first two bytes, low byte first: 41 08 gives 0x0841. A packet
  // therefore needs at least two bytes. The result is the handler's own return value.
  bool Deliver(const Bytes& packet) {
    return user_.ProcessPacket(user_.GetConnectionKey(), packet.data(),
                               static_cast<uint16_t>(packet[0] | (packet[1] << 8)),
                               static_cast<int32_t>(packet.size()));
  }
  bool Select(uint8_t slot) {
    protocol::HEADER_CH_SELECT_CHAR select;
    select.slot = slot;
    return Deliver(protocol::EncodePacket(select));
  }
  bool Choose(uint8_t slot, uint8_t index) {
    protocol::PACKET_CH_SELECT_ACCESSIBLE_MAPNAME choice;
    choice.slot = slot;
    choice.index = index;
    return Deliver(protocol::EncodePacket(choice));
  }
  // The only packet sent since the last call, as P; none when something
  // else, nothing or more was sent.
  template <class P>
  std::optional<P> Only() {
    P packet;
    const bool one = session_.sent.size() == 1 &&
                     protocol::DecodePacket(session_.sent[0].data(), session_.sent[0].size(), packet);
    // Cleared whether or not the packet matched, so a second call with another type cannot look at
    // the same packet again.
    session_.sent.clear();
    if (!one) return std::nullopt;
    return packet;
  }
  // Matches part of a line and clears nothing, so a text logged earlier in the same test still
  // counts.
  bool Logged(const std::string& text) {
    for (const std::string& line : lines_.log().Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // (reachability, name) of each entry of an accessible-map list.
  static std::vector<std::pair<int32_t, std::string>> Entries(
      const protocol::HEADER_HC_ACCESSIBLE_MAPNAME& list) {
    std::vector<std::pair<int32_t, std::string>> entries;
    // Order is kept, so a test can compare the whole list with an expected vector in one step.
    for (const auto& entry : list.entries) entries.emplace_back(entry.reachability, entry.map_name);
    return entries;
  }

  // As members, the log and the directory exist before SetUp runs and last until after TearDown;
  // each test gets new ones.
  ScopedCriticalLog lines_;
  TempDir scripts_;
};

}  // namespace select_fixture
