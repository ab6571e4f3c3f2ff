// The accessible-map list: what AccessibleMaplist.lua fills in, how the
// escapes' reachability follows the zone server list, and the sample script
// of run-template/ on the seeded map table.
#include "process/CAccessibleMapInfoList.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/CIPInfoDB.h"
#include "db/CMapInfoList.h"
#include "db/DbLayerFixture.h"
#include "process/CZoneServerList.h"
#include "shell/BoxRecorder.h"
#include "shell/ShellFiles.h"
#include "support/TempDir.h"

namespace {

// The record starts zeroed and at most one byte less than the field is copied, so the name stays
// terminated; a longer name would be cut without notice.
MAPINFO Map(int32_t zsid, const char* name) {
  MAPINFO map{};
  map.ZSID = zsid;
  std::memcpy(map.mapName, name, std::min(std::strlen(name), sizeof map.mapName - 1));
  return map;
}

// Zone servers 3 and 4 (disconnected at first); maps on 3, on 4, and a jail
// on zone server 5, which is not in the zone server list.
class CAccessibleMapInfoListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 15-character name just fits a 16-byte field with its terminator, which the test of the
    // sent bytes needs. 0001@cave serves as an instance map whose table entry names zone server 4.
    for (const MAPINFO& map : {Map(3, "town01"), Map(4, "field01"), Map(5, "jail01"),
                               Map(3, "abcdefghijklmno"), Map(4, "0001@cave")}) {
      maps_.Append(map);
    }
    zones_.Add(3, 0x0100007F, 5003, 0, 0);
    zones_.Add(4, 0x0100007F, 5004, 0, 0);
  }

  // Writes the script and runs it in a list of its own.
  bool Run(CAccessibleMapInfoList& list, const std::string& script) {
    // The script must be in place before Init reads it. It goes to dir_, so the list passed in has
    // to be built on that directory, as list_ is.
    WriteFile(dir_.File(CAccessibleMapInfoList::kScriptName), script);
    return list.Init();
  }
  std::string FirstBoxText() const {
    // Added to failure messages, so that a script that fails to load shows its own error text.
    return boxes_.boxes().empty() ? std::string() : boxes_.boxes()[0].text;
  }

  BoxRecorder boxes_;
  TempDir dir_;
  CMapInfoList maps_;
  CZoneServerList zones_;
  // Has to stay last: members are initialised in declaration order and this one uses the three
  // above. It is also destroyed first, before the zone server list it may be observing.
  CAccessibleMapInfoList list_{maps_, zones_, dir_.path()};
};

TEST_F(CAccessibleMapInfoListTest, EscapesTakeTheirZoneServerAndItsStateAtLoad) {
  // Set before the script runs, because this test registers no observer: the sent entries show the
  // state found at load.
  zones_.SetState(3, 1);
  ASSERT_TRUE(Run(list_, R"(
    InsertEscape('town01', 10, 20)
    InsertEscape('FIELD01', 5.9, -5.9)   -- the map table ignores letter case
    function main() return true, 'good' end
  )")) << FirstBoxText();
  EXPECT_TRUE(boxes_.boxes().empty());

  const std::optional<EscapeEntry> town = list_.GetEntry(0);
  ASSERT_TRUE(town.has_value());
  EXPECT_EQ(town->zsid, 3);
  EXPECT_EQ(town->map_name, "town01");
  EXPECT_EQ(town->x, 10);
  EXPECT_EQ(town->y, 20);
  const std::optional<EscapeEntry> field = list_.GetEntry(1);
  ASSERT_TRUE(field.has_value());
  EXPECT_EQ(field->zsid, 4);
  // The entry keeps the script's spelling, although the lookup matched the table's field01.
  EXPECT_EQ(field->map_name, "FIELD01");
  EXPECT_EQ(field->x, 5);  // truncated toward zero
  EXPECT_EQ(field->y, -5);

  const std::vector<AccessibleMapSentEntry> sent = list_.GetSentEntries();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].reachability, CZoneServerList::kStateAvailable);
  EXPECT_STREQ(sent[0].map_name, "town01");
  // Registered but not connected: the state of the zone server, not "unknown".
  EXPECT_EQ(sent[1].reachability, CZoneServerList::kStateDisconnected);
  EXPECT_STREQ(sent[1].map_name, "FIELD01");
}

TEST_F(CAccessibleMapInfoListTest, WrongArgumentsAnswerFalseAndTheirText) {
  // The calls are made inside main, so a wrong answer makes Init fail and puts the case number in
  // the box. The explicit end given to unpack keeps a trailing nil as an argument. Arguments are
  // taken from the end of the list, which is why two of them leave no first one and four have
  // their first ignored.
  ASSERT_TRUE(Run(list_, R"(
    -- function, number of arguments, arguments, expected answers
    local cases = {
      {InsertEscape, 3, {{}, 1, 1}, false, 'argment 1st is must string'},
      {InsertEscape, 3, {'town01', 'x', 1}, false, 'argment 2nd is must number'},
      {InsertEscape, 3, {'town01', 1, nil}, false, 'argment 3rd is must number'},
      {InsertEscape, 2, {'town01', 1}, false, 'argment 1st is must string'},  -- the last three
      {InsertEscape, 3, {'town01', '7', 8}, true, 'good'},                    -- '7' passes as a number
      {InsertEscape, 4, {true, 'town01', 1, 2}, true, 'good'},                -- the last three
      {InsertJail, 1, {true}, false, 'argment 1st is must string'},
      {InsertJail, 0, {}, false, 'argment 1st is must string'},
      {InsertJail, 2, {'town01', 'jail01'}, true, 'good'},                    -- the last one
    }
    function main()
      for i, c in ipairs(cases) do
        local ok, text = c[1](unpack(c[3], 1, c[2]))
        if ok ~= c[4] or text ~= c[5] then return false, 'case ' .. i .. ': ' .. tostring(text) end
      end
      return true, 'good'
    end
  )")) << FirstBoxText();
  EXPECT_TRUE(boxes_.boxes().empty());
  const std::vector<AccessibleMapSentEntry> sent = list_.GetSentEntries();
  // Refused calls add nothing; the two InsertEscape calls that answered true do. Entry 0 comes
  // from ('town01', '7', 8), so its x is 7; entry 1 comes from (true, 'town01', 1, 2), so its x is
  // 1.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(list_.GetEntry(0)->x, 7);
  EXPECT_EQ(list_.GetEntry(1)->x, 1);
  // No zone server is connected in this test, so the jail list alone can make a map reachable.
  EXPECT_TRUE(list_.IsMapReachable("jail01", -1));
  EXPECT_FALSE(list_.IsMapReachable("town01", -1));  // the jail's first argument was skipped
}

TEST_F(CAccessibleMapInfoListTest, UnknownMapShowsTheBoxAndStaysUnreachable) {
  // With both zone servers up, the missing map is the one reason left for the escape to be
  // unreachable.
  zones_.SetState(3, 1);
  zones_.SetState(4, 1);
  // main passes on InsertEscape's own answer, so a successful Init shows that an unknown map is
  // not an error for the script: the entry is added with zone server -1 and a box is shown.
  ASSERT_TRUE(Run(list_, R"(
    local ok, text = InsertEscape('nowhere', 1, 2)
    function main() return ok, text end
  )")) << FirstBoxText();
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].title, "Need to Check");
  EXPECT_EQ(boxes_.boxes()[0].text,
            "No MapData on ipinfo DB in LoadAccessibleMapListFromFile :nowhere");
  ASSERT_TRUE(list_.GetEntry(0).has_value());
  EXPECT_EQ(list_.GetEntry(0)->zsid, -1);
  list_.RefreshReachability();
  EXPECT_EQ(list_.GetSentEntries().at(0).reachability, CZoneServerList::kStateUnknown);
  EXPECT_FALSE(list_.IsEntryReachable(0));
}

TEST_F(CAccessibleMapInfoListTest, FailedScriptsFailInitWithTheirBox) {
  const struct {
    const char* name;
    const char* script;  // null: no file
    const char* title;
    const char* text;  // the start of the box text
  } cases[] = {
      {"missing file", nullptr, "CAccessibleMapInfoList", "cannot open"},
      {"syntax error", "function main( return true, 'good' end", "CAccessibleMapInfoList", ""},
      {"error while running", "error('broken list')", "CAccessibleMapInfoList", "broken list"},
      {"no main", "InsertJail('jail01')", "CAccessibleMapInfoList", "attempt to call"},
      {"main answers false", "function main() return false, 'no escapes' end",
       "CAccessibleMapInfoList", "error found :no escapes"},
      {"second result not a string", "function main() return true, {} end",
       "CAccessibleMapInfoList", "second return value is not string..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a directory of its own, so that the script is really absent in the case
    // without one.
    TempDir dir;
    if (c.script != nullptr) WriteFile(dir.File(CAccessibleMapInfoList::kScriptName), c.script);
    CAccessibleMapInfoList list(maps_, zones_, dir.path());
    // boxes_ collects over the whole test, so each case counts from here and must add exactly one
    // box.
    const size_t before = boxes_.boxes().size();
    EXPECT_FALSE(list.Init());
    ASSERT_EQ(boxes_.boxes().size(), before + 1);
    const BoxRecorder::Box box = boxes_.boxes().back();
    EXPECT_EQ(box.title, c.title);
    // Searched anywhere in the text, since Lua puts the position in the script before its
    // messages. The empty text of the syntax error matches whatever the box says.
    EXPECT_NE(box.text.find(c.text), std::string::npos) << box.text;
  }
}

TEST_F(CAccessibleMapInfoListTest, MainAnsweringTrueAndANumberSucceeds) {
  // A number passes the interpreter's string test.
  EXPECT_TRUE(Run(list_, "function main() return true, 5 end")) << FirstBoxText();
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(CAccessibleMapInfoListTest, ReachabilityFollowsZoneServerChangesThroughTheObserver) {
  ASSERT_TRUE(Run(list_, R"(
    InsertEscape('town01', 1, 1)
    InsertEscape('field01', 1, 1)
    function main() return true, 'good' end
  )"));
  // From here on, changes in zones_ must reach the sent entries without a call to
  // RefreshReachability.
  list_.ObserveZoneServerList();
  constexpr int32_t kUp = CZoneServerList::kStateAvailable;
  constexpr int32_t kDown = CZoneServerList::kStateDisconnected;
  constexpr int32_t kFull = CZoneServerList::kStateFull;
  // The steps build on one another, because zones_ keeps its state between them: the third relies
  // on the limit set in the second.
  const struct {
    const char* step;
    void (*change)(CZoneServerList&);
    int32_t town;   // zone server 3
    int32_t field;  // zone server 4
  } steps[] = {
      {"3 connects", [](CZoneServerList& z) { z.SetState(3, 1); }, kUp, kDown},
      {"3 fills up", [](CZoneServerList& z) {
         // With a limit of 1000 and a margin of 20, a zone server is full above 980 users: 981
         // fills it, and 980 in the next step makes room again.
         z.SetUserLimit(3, 1000);
         z.UpdateUserCount(3, 981);  // margin 20
       }, kFull, kDown},
      {"3 has room again", [](CZoneServerList& z) { z.UpdateUserCount(3, 980); }, kUp, kDown},
      {"4 connects", [](CZoneServerList& z) { z.SetState(4, 1); }, kUp, kUp},
      {"3 disconnects", [](CZoneServerList& z) { z.SetState(3, 0); }, kDown, kUp},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.change(zones_);
    const std::vector<AccessibleMapSentEntry> sent = list_.GetSentEntries();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].reachability, s.town);
    EXPECT_EQ(sent[1].reachability, s.field);
    // A full zone server counts as unreachable, just like a disconnected one.
    EXPECT_EQ(list_.IsEntryReachable(0), s.town == kUp);
    EXPECT_EQ(list_.IsEntryReachable(1), s.field == kUp);
  }
}

TEST_F(CAccessibleMapInfoListTest, IndexesOutOfRangeFindNothing) {
  zones_.SetState(3, 1);
  ASSERT_TRUE(Run(list_, "InsertEscape('town01', 1, 1) function main() return true, 'good' end"));
  EXPECT_TRUE(list_.IsEntryReachable(0));
  // The list holds one entry, so 1 is the first index past its end.
  for (const int32_t index : {-1, 1, 255}) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(list_.IsEntryReachable(index));
    EXPECT_FALSE(list_.GetEntry(index).has_value());
  }
}

TEST_F(CAccessibleMapInfoListTest, JailsAreReachableWithoutAnyZoneServer) {
  zones_.SetState(3, 1);
  ASSERT_TRUE(Run(list_, "InsertJail('jail01') function main() return true, 'good' end"));
  // Zone server 3 alone is up, so each answer shows which rule decided. town01 is reachable
  // through its table entry, jail01 through the jail list. 0001@cave is unreachable on the table's
  // zone server 4 until the caller passes 3 as the instance's; -1 stands for no instance.
  const struct {
    const char* name;
    int32_t instance_zsid;
    bool reachable;
  } cases[] = {
      {"jail01", -1, true},      // zone server 5 is not even listed
      {"JAIL01", -1, false},     // jail names compare exactly; its zone server is unknown
      {"town01", -1, true},
      {"field01", -1, false},    // zone server 4 is not connected
      {"0001@cave", 3, true},    // an instance map goes by the instance's zone server
      {"0001@cave", -1, false},  // the table's zone server 4
      {"nowhere", -1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list_.IsMapReachable(c.name, c.instance_zsid), c.reachable)
        << c.name << " " << c.instance_zsid;
  }
}

TEST_F(CAccessibleMapInfoListTest, SentEntriesAreTwentyBytesWithTheNameCutAtSixteen) {
  zones_.SetState(3, 1);
  ASSERT_TRUE(Run(list_, R"(
    InsertEscape('ab', 1, 1)
    InsertEscape('abcdefghijklmno', 1, 1)         -- 15 characters and the terminator
    InsertEscape('abcdefghijklmnop', 1, 1)        -- 16: no terminator
    InsertEscape('abcdefghijklmnopqrstu', 1, 1)   -- 21: the first 16
    function main() return true, 'good' end
  )"));
  const std::vector<AccessibleMapSentEntry> sent = list_.GetSentEntries();
  ASSERT_EQ(sent.size(), 4u);
  // An entry is four bytes of reachability followed by sixteen of name. Comparing all the entries
  // as one block also catches padding, which would shift those after the first.
  std::string bytes(sent.size() * 20, '\0');
  std::memcpy(bytes.data(), sent.data(), bytes.size());
  // Kept apart from the name: in a single literal, the a and b after \xFF would be read as more
  // hex digits.
  const std::string unknown = "\xFF\xFF\xFF\xFF";  // -1
  // Built by length, because a string made from a literal of zero bytes would be empty.
  const std::string available(4, '\0');
  const std::string expected = unknown + "ab" + std::string(14, '\0') +
                               available + "abcdefghijklmno" + std::string(1, '\0') +
                               unknown + "abcdefghijklmnop" +
                               unknown + "abcdefghijklmnop";
  EXPECT_EQ(bytes, expected);
  // The cut affects what is sent; the entry itself keeps all 21 characters.
  EXPECT_EQ(list_.GetEntry(3)->map_name, "abcdefghijklmnopqrstu");

  // Refreshing reads each name within its 16 bytes: the cut names stay unknown.
  list_.RefreshReachability();
  const std::vector<AccessibleMapSentEntry> refreshed = list_.GetSentEntries();
  EXPECT_EQ(refreshed[1].reachability, CZoneServerList::kStateAvailable);
  EXPECT_EQ(refreshed[2].reachability, CZoneServerList::kStateUnknown);
  EXPECT_TRUE(list_.IsEntryReachable(1));
  EXPECT_FALSE(list_.IsEntryReachable(2));
  EXPECT_FALSE(list_.IsEntryReachable(3));
}

// The sample script of run-template/ on the seeded map table (every map on
// zone server 3): every escape is known and the jail is reachable.
class SampleAccessibleMapListTest : public testdb::DbLayerFixture {
 protected:
  void SetUp() override {
    OpenPools({{"ipinfo", {"ipinfo", 1}}});
    // The map list is shared by the whole process, so it is emptied before the load and again in
    // TearDown; otherwise maps from one test would show up in another.
    InstanceCMapInfoList().ClearForTest();
    ASSERT_TRUE(CIPInfoDB::CreateInstance());
    ASSERT_TRUE(InstanceCIPInfoDB()->LoadMapInfo().ok());
  }
  void TearDown() override {
    // Teardown reverses the setup: CIPInfoDB goes before the base class cleans up.
    CIPInfoDB::DestroyInstance();
    InstanceCMapInfoList().ClearForTest();
    DbLayerFixture::TearDown();
  }

  BoxRecorder boxes_;
};

TEST_F(SampleAccessibleMapListTest, RunsOnTheSeededMapTable) {
  // The seeded maps run on zone server 3; the entry is never connected to,
  // so its address and port are placeholders.
  CZoneServerList zones;
  zones.Add(3, 0x0100007F, 0, 0, 0);
  // Connected before the list loads, since no observer is registered here.
  zones.SetState(3, 1);
  CAccessibleMapInfoList list(InstanceCMapInfoList(), zones, HSVR_RUN_TEMPLATE_DIR);
  ASSERT_TRUE(list.Init()) << (boxes_.boxes().empty() ? "" : boxes_.boxes()[0].text);
  // The message is evaluated only when the check fails, and then there is at least one box to
  // index.
  EXPECT_TRUE(boxes_.boxes().empty()) << boxes_.boxes()[0].text;
  const std::vector<AccessibleMapSentEntry> sent = list.GetSentEntries();
  ASSERT_FALSE(sent.empty());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].reachability, CZoneServerList::kStateAvailable) << "escape " << i;
  }
  // With zone server 3 down, the table can no longer make jail01 reachable, so the answer must
  // come from the script's jail entry.
  zones.SetState(3, 0);
  EXPECT_TRUE(list.IsMapReachable("jail01", -1));
}

}  // namespace
