// The game database calls of the character service against the private
// cluster. Each test owns the account ids of its TestIds block and the names
// derived from them.
#include "db/CCharacterDB.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DbLayerFixture.h"
#include "db/CHARINFO_WIRE.h"
#include "db/DBTimestamp.h"
#include "sql/DbCall.h"
#include "support/TestIds.h"

namespace {

// "YYYY-MM-DD hh:mm:ss" of the stored form (UTC) of `seconds`.
std::string StoredText(int64_t seconds) {
  const DBTimestamp t = DBTimestampFromSeconds(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

class CCharacterDBTest : public testdb::DbLayerFixture {
 protected:
  void SetUp() override {
    // Enough connections of "character" that the ones dropped after the
    // failures a test provokes are not missed while they reconnect.
    OpenPools({{"character", {"character", 6}}});
    ASSERT_TRUE(CCharacterDB::CreateInstance(9));
  }
  void TearDown() override {
    CCharacterDB::DestroyInstance();
    DbLayerFixture::TearDown();
  }

  static std::string Name(int aid, const char* suffix) { return "c" + std::to_string(aid) + suffix; }

  // Makes a character through the server's call and returns its GID (0 when refused).
  static int32_t Make(int aid, int slot, const std::string& name, const char* map = "field01") {
    CHARINFO info;
    std::memset(&info, 0, sizeof info);
    std::strncpy(info.name, name.c_str(), sizeof info.name - 1);
    info.AID = aid;
    std::strncpy(info.lastMap, map, sizeof info.lastMap - 1);
    info.lastX = 53;
    info.lastY = 111;
    info.slot = slot;
    info.restartX = 54;
    info.restartY = 112;
    std::strcpy(info.restartMap, "town01");
    info.makeChoice2 = 7;
    info.makeChoice1 = 3;
    info.job = 4218;
    info.makeFlag = 1;
    if (InstanceCCharacterDB()->MakeCharInfo(info).value() <= 0) return 0;
    std::vector<CHARINFO> list;
    InstanceCCharacterDB()->GetCharInfo(aid, list);
    for (const CHARINFO& c : list) {
      if (c.slot == slot) return c.GID;
    }
    return 0;
  }

  static std::vector<CHARINFO> List(int aid) {
    std::vector<CHARINFO> list;
    EXPECT_TRUE(InstanceCCharacterDB()->GetCharInfo(aid, list).ok());
    return list;
  }

  int AlwaysLines() {
    int count = 0;
    for (const auto& line : log_.Lines()) count += line.always ? 1 : 0;
    return count;
  }

  testdb::TestIds ids_;
};

TEST_F(CCharacterDBTest, ListIsCutAtMaxUserSlotInTheDatabasesOrder) {
  const int aid = ids_.aid();
  ASSERT_GT(Make(aid, 2, Name(aid, "c")), 0);
  ASSERT_GT(Make(aid, 0, Name(aid, "a")), 0);
  ASSERT_GT(Make(aid, 1, Name(aid, "b")), 0);
  CCharacterDB::DestroyInstance();

  const struct {
    int32_t max_user_slot;
    std::vector<std::string> names;
  } cases[] = {
      {-1, {}},
      {0, {}},
      {2, {Name(aid, "a"), Name(aid, "b")}},
      {3, {Name(aid, "a"), Name(aid, "b"), Name(aid, "c")}},
      {9, {Name(aid, "a"), Name(aid, "b"), Name(aid, "c")}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(CCharacterDB::CreateInstance(c.max_user_slot));
    // Rows are appended after what the list already holds.
    std::vector<CHARINFO> list(1);
    list[0].GID = 0;
    const DBResult<int32_t> result = InstanceCCharacterDB()->GetCharInfo(aid, list);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.value(), static_cast<int32_t>(c.names.size())) << c.max_user_slot;
    std::vector<std::string> names;
    for (size_t i = 1; i < list.size(); ++i) names.push_back(list[i].name);
    EXPECT_EQ(names, c.names) << c.max_user_slot;
    CCharacterDB::DestroyInstance();
  }
  ASSERT_TRUE(CCharacterDB::CreateInstance(9));
  std::vector<CHARINFO> none;
  const DBResult<int32_t> unknown = InstanceCCharacterDB()->GetCharInfo(3400099, none);
  EXPECT_TRUE(unknown.ok());
  EXPECT_EQ(unknown.value(), 0);
}

// The warm-up at start runs the list call on every connection of the pool at
// once, and gives them all back: the pool neither grows nor loses one.
TEST_F(CCharacterDBTest, WarmUpRunsTheListOnEveryConnectionAndReturnsThem) {
  EXPECT_EQ(InstanceCCharacterDB()->WarmUpConnections(6), 6);
  const NODBCSessionMgr::PoolCounts counts =
      InstanceNODBCSessionMgr()->GetPoolCountsForTest("character");
  EXPECT_EQ(counts.all, 6u);
  EXPECT_EQ(counts.idle, 6u);
  EXPECT_EQ(AlwaysLines(), 0);
}

TEST_F(CCharacterDBTest, MadeCharacterReadsBackWithEveryField) {
  const int aid = ids_.aid();
  // Longer texts than the database takes are cut by the call: 23 and 15 characters.
  const int32_t gid = Make(aid, 1, Name(aid, "-abcdefghijklmnopqrstuv"), "field01-and-more-text");
  ASSERT_GT(gid, 0);
  const std::vector<CHARINFO> list = List(aid);
  ASSERT_EQ(list.size(), 1u);
  const CHARINFO& c = list[0];
  EXPECT_EQ(c.GID, gid);
  EXPECT_STREQ(c.name, Name(aid, "-abcdefghijklmnopqrstuv").substr(0, 23).c_str());
  EXPECT_EQ(c.job, 4218);
  EXPECT_EQ(c.AID, aid);
  EXPECT_STREQ(c.lastMap, "field01-and-mor");
  EXPECT_EQ(c.lastX, 53);
  EXPECT_EQ(c.lastY, 111);
  EXPECT_EQ(c.slot, 1);
  EXPECT_STREQ(c.restartMap, "town01");
  EXPECT_EQ(c.restartX, 54);
  EXPECT_EQ(c.restartY, 112);
  EXPECT_EQ(c.makeChoice1, 3);
  EXPECT_EQ(c.makeChoice2, 7);
  EXPECT_EQ(c.makeFlag, 1);
  EXPECT_EQ(c.instanceZoneSID, -1);
  EXPECT_EQ(c.hp, 40);
  EXPECT_EQ(c.maxSp, 10);
  EXPECT_EQ(c.attr3, 1);
  EXPECT_EQ(c.column4, 1);
  // The column default is the epoch: no deletion reserved, 0 on the wire.
  EXPECT_EQ(c.deleteReserveTime, 0);
  EXPECT_EQ(c.deleteLock, 0);

  // A second character in the same slot or with the same name is refused.
  EXPECT_EQ(Make(aid, 1, Name(aid, "x")), 0);
  EXPECT_EQ(Make(aid, 2, Name(aid, "-abcdefghijklmnopqrstuv")), 0);
  EXPECT_EQ(List(aid).size(), 1u);
}

TEST_F(CCharacterDBTest, DeletionIsReservedCancelledAndTimesReadBackAsWritten) {
  const int aid = ids_.aid();
  const int32_t gid = Make(aid, 0, Name(aid, "a"));
  ASSERT_GT(gid, 0);
  CCharacterDB& db = *InstanceCCharacterDB();

  const int64_t now = DBNowSeconds();
  DBResult<int32_t> reserved = db.UpdateDeleteReserveTime(aid, gid, now);
  EXPECT_TRUE(reserved.ok());
  EXPECT_EQ(reserved.value(), 0);
  EXPECT_EQ(List(aid)[0].deleteReserveTime, now);
  EXPECT_EQ(testdb::QueryText("character", "SELECT delete_reserve_time FROM charinfo WHERE gid = " +
                                               std::to_string(gid)),
            StoredText(now));

  // Cancelling writes time 0, kept as the epoch, which reads back as 0.
  reserved = db.UpdateDeleteReserveTime(aid, gid, 0);
  EXPECT_TRUE(reserved.ok());
  EXPECT_EQ(reserved.value(), 0);
  const CHARINFO cancelled = List(aid)[0];
  EXPECT_EQ(cancelled.deleteReserveTime, 0);
  EXPECT_EQ(CHARINFO_WIRE::Build(cancelled, now, 60).data()[138], 0);

  // A time before the epoch cannot be converted: -1, which counts as reserved.
  ASSERT_TRUE(testdb::Run("character",
                          "UPDATE charinfo SET delete_reserve_time = '1969-12-31 23:59:59' WHERE gid = " +
                              std::to_string(gid)));
  const CHARINFO unreadable = List(aid)[0];
  EXPECT_EQ(unreadable.deleteReserveTime, -1);
  EXPECT_EQ(CHARINFO_WIRE::Build(unreadable, now, 60).data()[138], 1);

  // The procedure's own codes come back with ok: another account's character is 1.
  reserved = db.UpdateDeleteReserveTime(aid + 1, gid, now);
  EXPECT_TRUE(reserved.ok());
  EXPECT_EQ(reserved.value(), 1);
  ASSERT_TRUE(testdb::Run("character", "UPDATE charinfo SET delete_lock = 1 WHERE gid = " +
                                           std::to_string(gid)));
  EXPECT_EQ(db.UpdateDeleteReserveTime(aid, gid, now).value(), 2);
}

TEST_F(CCharacterDBTest, CharacterCallsChangeTheRowAndFailuresAreLogged) {
  const int aid = ids_.aid();
  const int32_t gid = Make(aid, 0, Name(aid, "a"));
  const int32_t other = Make(aid, 1, Name(aid, "b"));
  ASSERT_GT(gid, 0);
  ASSERT_GT(other, 0);
  CCharacterDB& db = *InstanceCCharacterDB();

  EXPECT_TRUE(db.UpdateMapName(gid, "field02-0123456789").ok());
  EXPECT_STREQ(List(aid)[0].lastMap, "field02-0123456");
  EXPECT_TRUE(db.UpdateCharStartMap(gid).ok());
  EXPECT_STREQ(List(aid)[0].lastMap, "town01");
  EXPECT_EQ(List(aid)[0].lastX, 54);
  EXPECT_TRUE(db.UpdateAccessibleMapInfo(gid, "field02", 10, 20).ok());
  EXPECT_STREQ(List(aid)[0].lastMap, "field02");
  EXPECT_EQ(List(aid)[0].lastY, 20);

  // Rename: the procedure's codes pass through (1 done, 5 no rename left).
  EXPECT_EQ(db.UpdateCharName(gid, Name(aid, "n")).value(), 1);
  EXPECT_STREQ(List(aid)[0].name, Name(aid, "n").c_str());
  EXPECT_EQ(db.UpdateCharName(gid, Name(aid, "m")).value(), 5);

  const DBResult<int32_t> group = db.GetGroupID(gid);
  EXPECT_TRUE(group.ok());
  EXPECT_EQ(group.value(), 0);

  EXPECT_TRUE(db.UpdateCharNum(gid, 4).ok());
  EXPECT_EQ(List(aid)[1].GID, gid);
  EXPECT_EQ(List(aid)[1].slot, 4);

  EXPECT_EQ(AlwaysLines(), 0);
  // A taken slot and an unknown character are database errors: false, and one
  // line each in the log although its switch is off.
  EXPECT_FALSE(db.UpdateCharNum(gid, 1).ok());
  EXPECT_FALSE(db.UpdateCharStartMap(3400999).ok());
  EXPECT_FALSE(db.UpdateMapName(3400999, "town01").ok());
  EXPECT_EQ(AlwaysLines(), 3);
  // No data (unknown character) is a quiet failure.
  const DBResult<int32_t> unknown = db.GetGroupID(3400999);
  EXPECT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.value(), 0);
  EXPECT_EQ(db.UpdateCharName(3400999, "whatever").value(), 4);
  EXPECT_EQ(AlwaysLines(), 3);

  EXPECT_TRUE(db.DeleteCharInfo(other).ok());
  EXPECT_FALSE(db.DeleteCharInfo(other).ok());
  EXPECT_EQ(List(aid).size(), 1u);
  EXPECT_EQ(AlwaysLines(), 4);
  const std::vector<testdb::AlwaysLog::Line> lines = log_.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].text.find("UpdateCharNum"), std::string::npos) << lines[0].text;
  EXPECT_NE(lines[0].text.find("charinfo_account_slot"), std::string::npos) << lines[0].text;
  for (const auto& line : lines) EXPECT_EQ(line.source, "CCharacterDB.cpp");
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].text.find("does not exist"), std::string::npos) << lines[i].text;
  }
}

TEST_F(CCharacterDBTest, CharacterPasswordIsSetCheckedAndChanged) {
  const int aid = ids_.aid();
  const int32_t gid = Make(aid, 0, Name(aid, "a"));
  ASSERT_GT(gid, 0);
  CCharacterDB& db = *InstanceCCharacterDB();
  // A password call's answer: yes, no, or a failed call, told apart.
  enum class Answer { kNo, kYes, kCallFailed };
  constexpr Answer kNo = Answer::kNo;
  constexpr Answer kYes = Answer::kYes;
  const auto said = [](const DBResult<bool>& r) {
    return !r.ok() ? Answer::kCallFailed : r.value() ? kYes : kNo;
  };

  EXPECT_EQ(said(db.CheckCharacterPassword(gid, CCharacterDB::kAskPasswordSet)), kNo);
  EXPECT_EQ(said(db.UpdateCharacterPassword(gid, 0, 12345)), kNo);  // outside the allowed range
  EXPECT_EQ(said(db.UpdateCharacterPassword(gid, 0, 456789012)), kYes);
  EXPECT_EQ(said(db.CheckCharacterPassword(gid, CCharacterDB::kAskPasswordSet)), kYes);
  EXPECT_EQ(said(db.CheckCharacterPassword(gid, 456789012)), kYes);
  EXPECT_EQ(said(db.CheckCharacterPassword(gid, 456789013)), kNo);
  EXPECT_EQ(said(db.UpdateCharacterPassword(gid, 111111111, 567890123)), kNo);  // wrong old value
  EXPECT_EQ(said(db.UpdateCharacterPassword(gid, 456789012, 567890123)), kYes);
  EXPECT_EQ(said(db.CheckCharacterPassword(gid, 567890123)), kYes);
  // An unknown character answers no row.
  EXPECT_EQ(said(db.CheckCharacterPassword(3400999, CCharacterDB::kAskPasswordSet)), kNo);
  EXPECT_EQ(said(db.UpdateCharacterPassword(3400999, 0, 456789012)), kNo);
  // A stored value the database cannot compare with makes the calls fail:
  // a failed call, told apart from a wrong password.
  ASSERT_TRUE(testdb::Run("character", "UPDATE charinfo SET \"CharPassword\" = 'x' WHERE gid = " +
                                           std::to_string(gid)));
  EXPECT_EQ(said(db.CheckCharacterPassword(gid, 567890123)), Answer::kCallFailed);
  EXPECT_EQ(said(db.UpdateCharacterPassword(gid, 567890123, 456789012)), Answer::kCallFailed);
}

// The probe asks the catalogue whether the character table has CharPassword:
// on the game database it has; a database without that table (the global
// one, opened under the name "character") switches the password off.
class CharacterPasswordProbeTest : public CCharacterDBTest {
 protected:
  void SetUp() override {}
  void TearDown() override {}
  bool Probe(const char* database) {
    OpenPools({{"character", {database, 1}}});
    EXPECT_TRUE(CCharacterDB::CreateInstance(9));
    const bool in_use = InstanceCCharacterDB()->IsCharacterPasswordInUse().value();
    CCharacterDB::DestroyInstance();
    DbLayerFixture::TearDown();
    return in_use;
  }
};

TEST_F(CharacterPasswordProbeTest, IsOnExactlyWhenTheColumnExists) {
  EXPECT_TRUE(Probe("character"));
  EXPECT_FALSE(Probe("global"));
}

}  // namespace
