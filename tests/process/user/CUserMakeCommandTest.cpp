// Making characters in process: one client handler bound to a recording
// session, admitted through the account protocol, on the private database,
// with a start-map table, a name filter and the creation-log manager of the
// test's own. The second-password byte of the user record is set by the test.
#include "process/user/CUserMakeCommand.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "db/CAsyncDBLogMgr.h"
#include "db/CCharacterDB.h"
#include "db/CHARINFO_WIRE.h"
#include "db/DbLayerFixture.h"
#include "framework/platform/Clock.h"
#include "framework/platform/ManualClock.h"
#include "process/CAccountLink.h"
#include "process/CAccountProcess.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/CUserSessionLink.h"
#include "process/CUserVerify.h"
#include "process/CZoneServerList.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/ClientMakePackets.h"
#include "protocol/Packet.h"
#include "shell/config/CStartMapMgr.h"
#include "shell/config/ServerSettings.h"
#include "shell/filter/CForbiddenNameFilter.h"
#include "sql/DbCall.h"
#include "support/ClientHandlerFixture.h"
#include "support/RecordingAccountLink.h"
#include "support/TempDir.h"
#include "tools/peersim/AccountServerSimulator.h"
#include "support/RecordingUserSession.h"

namespace {

using Bytes = std::vector<uint8_t>;

using RecordingSession = RecordingUserSession;

template <class P>
Bytes Encode(const P& packet) {
  const auto bytes = protocol::EncodeFixed(packet);
  return Bytes(bytes.begin(), bytes.end());
}

Bytes Refusal(uint8_t code) {
  protocol::HEADER_HC_REFUSE_MAKECHAR refusal;
  refusal.code = code;
  return Encode(refusal);
}

struct MakeRequest {
  std::string name;  // raw bytes, zeros included; at most 24
  int32_t slot = 0;
  int32_t job = 0;
  uint8_t flag = 0;
  uint8_t choice1 = 0;
  int16_t choice2 = 1;
};

// HEADER_CH_MAKE_CHAR with the name's bytes as given: the name field follows
// the packet id and is written raw, so zeros inside and a 24th byte reach the
// server as a client could send them.
Bytes MakePacket(const MakeRequest& r) {
  protocol::HEADER_CH_MAKE_CHAR make;
  make.slot = static_cast<uint8_t>(r.slot);
  make.job = r.job;
  make.make_flag = r.flag;
  make.make_choice1 = r.choice1;
  make.make_choice2 = r.choice2;
  Bytes bytes = Encode(make);
  const size_t name_at = sizeof make.kId;
  for (size_t i = 0; i < r.name.size() && i < sizeof make.name; ++i) {
    bytes[name_at + i] = static_cast<uint8_t>(r.name[i]);
  }
  return bytes;
}

// The class file of the server's sample: control bytes and DEL forbidden,
// the blank ignored, everything else kept.
std::string ClassText() {
  std::string text;
  for (int b = 0; b < 256; ++b) {
    text += (b < 0x20 || b == 0x7F) ? "2 " : (b == ' ' ? "1 " : "0 ");
  }
  return text;
}

// A connection of its own to the game database with a transaction left open,
// for the moment another client makes the same name.
class HeldTransaction {
 public:
  HeldTransaction() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    std::string connect = testdb::ConnectionString("character");
    ok_ = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()),
                                         SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)) &&
          SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
  }
  ~HeldTransaction() {
    if (ok_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  HeldTransaction(const HeldTransaction&) = delete;
  HeldTransaction& operator=(const HeldTransaction&) = delete;

  bool ok() const { return ok_; }
  // Runs `sql` inside the open transaction.
  bool Run(const std::string& sql) {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &statement);
    std::string text = sql;
    const bool done =
        SQL_SUCCEEDED(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS));
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return done;
  }
  bool Commit() { return SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT)); }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool ok_ = false;
};

class CUserMakeCommandTest : public ClientHandlerFixture {
 protected:
  static constexpr uint32_t kClientAddress = 0x0100007F;  // 127.0.0.1
  static constexpr uint32_t kNow = 100000;
  static constexpr int32_t kNoServiceCheck = 3;

  CUserMakeCommandTest() : ClientHandlerFixture(kNow) {}

  void SetUp() override {
    OpenDatabase({{"character", {"character", 2}}, {"characterlog", {"characterlog", 2}}});
  }
  // The tables, the settings and an admitted client on the pools given.
  void OpenDatabase(const Pools& pools) {
    ASSERT_NO_FATAL_FAILURE(OpenClientHandler(pools, [](ServerSettings& settings) {
      settings.server_type = kNoServiceCheck;
      settings.normal_user_slots = 3;
      settings.premium_user_slots = 2;
      settings.bill_user_slots = 1;
      settings.producible_slots = 4;
      settings.make_enabled = true;
    }));
    std::ofstream(dir_.File("startmap.lua"))
        << "SetStartmap(\"NOVICE\", 53, 111, \"novice_camp\", 54, 112, \"novice_home\")\n"
           "SetStartmap(\"DO_SUMMONER\", 217, 204, \"summoner_den\", 10, 20, \"summoner_town\")\n"
           "function main() return true, \"good\" end\n";
    ASSERT_TRUE(CStartMapMgr::CreateInstanceIn(dir_.path()));
    CForbiddenNameFilter& filter = InstanceCForbiddenNameFilter();
    filter.LoadForbiddenWordsFromText("admin gm");
    ASSERT_TRUE(filter.LoadCharacterClassesFromText(ClassText()));
    ASSERT_TRUE(CAsyncDBLogMgr::CreateInstance(1));  // started by the test that needs it
    user_.Attach(1, kClientAddress);
  }
  void TearDown() override {
    if (CAsyncDBLogMgr* logs = InstanceCAsyncDBLogMgr()) logs->Stop();
    CAsyncDBLogMgr::DestroyInstance();
    CStartMapMgr::DestroyInstance();
    ClientHandlerFixture::TearDown();
  }

  static void Set(const std::function<void(ServerSettings&)>& change) {
    ServerSettings settings = GetServerSettings();
    change(settings);
    SetServerSettings(settings);
  }
  // The account enters and is admitted; its user record then carries the
  // grade and the second-password byte given.
  void Enter(uint32_t aid, uint32_t rate = 0, uint8_t passed = 1) {
    Bytes enter = Encode([&] {
      protocol::HEADER_CH_ENTER e;
      e.aid = aid;
      return e;
    }());
    ASSERT_TRUE(Deliver(enter));
    AccountServerSimulator::Account account;
    account.name = "maker";
    const Bytes logon = AccountServerSimulator::BuildLogon(0x2906, aid, account);
    account_.ProcessPacket(0, logon.data(), 0x2906, static_cast<int32_t>(logon.size()));
    ASSERT_TRUE(user_.IsEntered());
    UserRecord record = *InstanceCUserList()->Get(aid);
    record.rate_type = rate;
    record.second_password_passed = passed;
    InstanceCUserList()->Put(aid, record);
    session_.sent.clear();
  }
  bool Deliver(const Bytes& packet) {
    return user_.ProcessPacket(user_.GetConnectionKey(), packet.data(),
                               static_cast<uint16_t>(packet[0] | (packet[1] << 8)),
                               static_cast<int32_t>(packet.size()));
  }
  // The new character's record from the single answer, or none when the
  // answer was not an acceptance.
  std::optional<CHARINFO_WIRE> Accepted() const {
    protocol::HEADER_HC_ACCEPT_MAKECHAR accept;
    if (session_.sent.size() != 1 ||
        !protocol::DecodePacket(session_.sent[0].data(), session_.sent[0].size(), accept)) {
      return std::nullopt;
    }
    return CHARINFO_WIRE::FromBytes(accept.record.data());
  }
  static std::vector<CHARINFO> Stored(uint32_t aid) {
    std::vector<CHARINFO> list;
    InstanceCCharacterDB()->GetCharInfo(static_cast<int32_t>(aid), list);
    return list;
  }
  static void Clean(uint32_t aid, const std::vector<std::string>& names = {}) {
    ASSERT_TRUE(testdb::Run("character", "DELETE FROM charinfo WHERE aid = " + std::to_string(aid)));
    for (const std::string& name : names) {
      ASSERT_TRUE(testdb::Run("character", "DELETE FROM charinfo WHERE lower(name) = lower('" +
                                               name + "')"));
    }
  }
  static void AddCharacter(uint32_t aid, int32_t slot) {
    const std::string name = "mk" + std::to_string(aid) + "s" + std::to_string(slot);
    ASSERT_TRUE(testdb::Run("character", "SELECT admin_add_character(" + std::to_string(aid) +
                                             ", " + std::to_string(slot) + ", '" + name +
                                             "', 0, 'town01', 1, 1)"));
  }
  // Every main-log line, the switchable ones too.
  std::vector<std::string> LogTexts() { return lines_.Lines(); }
  std::string LastLogText() {
    const std::vector<std::string> texts = LogTexts();
    return texts.empty() ? "<none>" : texts.back();
  }

  // Installed after the base fixture's capture, so it receives the lines.
  testdb::CapturedLog lines_;
  TempDir dir_;
};

TEST_F(CUserMakeCommandTest, RequestValuesAndNamesAreCheckedCorrectedAndStored) {
  constexpr uint32_t kAid = 2200001;
  const std::string n = std::to_string(kAid);
  enum Outcome { kClose, kRefused, kAccepted };
  struct Case {
    const char* what;
    MakeRequest request;
    Outcome outcome;
    std::string stored_name = "";  // kAccepted: the name the list shows
    int32_t stored_choice1 = 0;
    int32_t stored_choice2 = 1;
  };
  const std::string name23 = "Mk" + n + std::string(23 - 2 - n.size(), 'x');
  const std::string name24 = "Ml" + n + std::string(24 - 2 - n.size(), 'y');
  const std::string hangul = "Mu" + n + "\xC8\xAB";  // U+D64D in code page 949
  const Case cases[] = {
      {"job 1", {"Mj" + n, 0, 1}, kClose},
      {"flag 2", {"Mj" + n, 0, 0, 2}, kClose},
      {"name of 3", {"Mk3", 0}, kClose},
      {"zero byte after 3", {std::string("Mk3\0tail", 8), 0}, kClose},
      {"forbidden word", {"xAdMin" + n, 0}, kRefused},
      {"control byte", {"Mc" + n + "\x07", 0}, kRefused},
      {"cut CP949 character", {"Mh" + n + "\xB0", 0}, kRefused},
      {"UTF-8, not CP949", {"Mh" + n + "\xE2\x82\xAC", 0}, kRefused},
      {"slot 255", {"Ms" + n, 255}, kRefused},
      {"job 4218, choices kept", {"Md" + n, 0, 4218, 1, 8, 99}, kAccepted, "Md" + n, 8, 99},
      {"choice1 9, choice2 100", {"Me" + n, 1, 0, 0, 9, 100}, kAccepted, "Me" + n, 0, 1},
      {"choice2 -1", {"Mf" + n, 2, 0, 0, 0, -1}, kAccepted, "Mf" + n, 0, 1},
      {"name of 4", {"Mq" + n.substr(0, 2), 3}, kAccepted, "Mq" + n.substr(0, 2)},
      {"name of 23 bytes", {name23, 4}, kAccepted, name23},
      {"name of 24 bytes keeps 23", {name24, 5}, kAccepted, name24.substr(0, 23)},
      {"zero byte after 4", {std::string("Mz") + n.substr(0, 2) + std::string("\0tail", 5), 6},
       kAccepted, "Mz" + n.substr(0, 2)},
      {"Hangul name", {hangul, 7}, kAccepted, hangul},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.stored_name);
  Clean(kAid, names);
  Enter(kAid);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session_.sent.clear();
    const bool kept = Deliver(MakePacket(c.request));
    if (c.outcome == kClose) {
      EXPECT_FALSE(kept);
      EXPECT_TRUE(session_.sent.empty());
      continue;
    }
    EXPECT_TRUE(kept);
    if (c.outcome == kRefused) {
      EXPECT_EQ(session_.sent, std::vector<Bytes>{Refusal(c.request.slot == 255 ? 3 : 0)});
      continue;
    }
    const std::optional<CHARINFO_WIRE> made = Accepted();
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->name(), c.stored_name);
    EXPECT_EQ(made->slot(), c.request.slot);
    EXPECT_EQ(made->job(), c.request.job);
    const std::vector<CHARINFO> stored = Stored(kAid);
    const auto it = std::find_if(stored.begin(), stored.end(),
                                 [&](const CHARINFO& s) { return s.GID == made->GID(); });
    ASSERT_NE(it, stored.end());
    EXPECT_EQ(std::string(it->name), c.stored_name);
    EXPECT_EQ(it->makeChoice1, c.stored_choice1);
    EXPECT_EQ(it->makeChoice2, c.stored_choice2);
    EXPECT_EQ(it->makeFlag, c.request.flag);
    for (int32_t attr : {it->attr1, it->attr2, it->attr3, it->attr4, it->attr5, it->attr6}) {
      EXPECT_EQ(attr, 1);
    }
    const bool summoner = c.request.job == CStartMapMgr::kJobDoSummoner;
    EXPECT_STREQ(it->lastMap, summoner ? "summoner_den" : "novice_camp");
    EXPECT_EQ(it->lastX, summoner ? 217 : 53);
    EXPECT_STREQ(it->restartMap, summoner ? "summoner_town" : "novice_home");
    EXPECT_EQ(it->restartY, summoner ? 20 : 112);
  }
  // Only the accepted cases made characters.
  EXPECT_EQ(Stored(kAid).size(), 8u);
  EXPECT_EQ(user_.GetCharacterCount(), 8u);
  // Regression: bytes the database cannot store as text used to reach it,
  // fail there and cost the pool its connections, so the next good request
  // was refused too. They are refused before any database call now.
  for (const std::string& line : LogTexts()) {
    EXPECT_EQ(line.find("usp_MakeCharInfo_Tribe"), std::string::npos) << line;
  }
  Clean(kAid);
}

TEST_F(CUserMakeCommandTest, EachServiceTypeLimitsTheSlotByGrade) {
  constexpr uint32_t kAid = 2200002;
  // A forbidden name tells a request that passed the slot rule (code 0) from
  // one the rule refused (code 3) without making anything.
  struct Case {
    int32_t server_type;
    uint32_t rate;
    int32_t slot;
    uint8_t code;
  };
  // normal 3, premium 2, bill 1, producible 4, max 9
  const Case cases[] = {
      {0, 0, 2, 0}, {0, 0, 3, 3},  // free: below the normal slots
      {1, 0, 3, 0}, {1, 0, 4, 3},  // billed: normal + bill
      {2, 0, 3, 0}, {2, 0, 4, 3},  // premium, grade 0: the producible slots
      {2, 1, 8, 0}, {2, 1, 9, 3},  // premium, other grades: the maximum
      {2, 4, 4, 0}, {2, 5, 5, 3},  // premium, grade bit 4: normal + premium
      {kNoServiceCheck, 0, 200, 0},
  };
  Enter(kAid);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.server_type << ", grade " << c.rate
                                    << ", slot " << c.slot);
    Set([&](ServerSettings& s) { s.server_type = c.server_type; });
    UserRecord record = *InstanceCUserList()->Get(kAid);
    record.rate_type = c.rate;
    InstanceCUserList()->Put(kAid, record);
    session_.sent.clear();
    EXPECT_TRUE(Deliver(MakePacket({"gmName", c.slot})));
    EXPECT_EQ(session_.sent, std::vector<Bytes>{Refusal(c.code)});
  }
  EXPECT_TRUE(Stored(kAid).empty());
  const std::vector<std::string> lines = LogTexts();
  for (const char* expected : {"[2200002] FREE REFUSE_MAKECHAR:IsForbidden [gmName] RateType[0] Slot[3]",
                               "[2200002] BILL REFUSE_MAKECHAR:IsForbidden [gmName] RateType[0] Slot[4]",
                               "[2200002] PREMIUM REFUSE_MAKECHAR:IsForbidden [gmName] RateType[5] Slot[5]",
                               "[2200002] REFUSE_MAKECHAR:IsForbidden [gmName]"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
}

TEST_F(CUserMakeCommandTest, ATakenSlotIsRefusedWith0AndAFullAccountWith3) {
  constexpr uint32_t kAid = 2200003;
  Clean(kAid);
  AddCharacter(kAid, 0);
  AddCharacter(kAid, 1);
  Set([](ServerSettings& s) { s.max_user_slots = 2; });
  Enter(kAid);
  struct Case {
    int32_t slot;
    uint8_t code;
    const char* log;
  };
  const Case cases[] = {
      {1, 0, "[2200003] REFUSE_MAKECHAR:Slot_Count 1"},  // taken, although full
      {5, 3, "[2200003] REFUSE_MAKECHAR:Over Character Slot_Count 2/2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    session_.sent.clear();
    EXPECT_TRUE(Deliver(MakePacket({"Mt2200003", c.slot})));
    EXPECT_EQ(session_.sent, std::vector<Bytes>{Refusal(c.code)});
    EXPECT_EQ(LastLogText(), c.log);
  }
  // One place left, but the slot is past the maximum.
  Clean(kAid);
  AddCharacter(kAid, 0);
  user_.Attach(user_.GetConnectionKey() + 1, kClientAddress);
  Enter(kAid);
  EXPECT_TRUE(Deliver(MakePacket({"Mt2200003", 2})));
  EXPECT_EQ(session_.sent, std::vector<Bytes>{Refusal(3)});
  EXPECT_EQ(LastLogText(), "[2200003] REFUSE_MAKECHAR:Over Character Slot_Count 2 >= 2");
  EXPECT_EQ(Stored(kAid).size(), 1u);
  Clean(kAid);
}

TEST_F(CUserMakeCommandTest, TheSwitchComesBeforeTheSecondPasswordGate) {
  constexpr uint32_t kAid = 2200004;
  Clean(kAid, {"Mg2200004"});
  struct Case {
    bool enabled;
    uint8_t passed;
    Bytes answer;
    uint32_t deadline;
    const char* log;
  };
  protocol::HEADER_HC_REFUSE_ENTER not_passed;
  not_passed.code = protocol::HEADER_HC_REFUSE_ENTER::kSecondPasswordNotPassed;
  const Case cases[] = {
      {false, 0, Refusal(99), 0, "[2200004] [HEADER_HC_REFUSE_MAKECHAR] Disabled Make Character Option"},
      {false, 1, Refusal(99), 0, "[2200004] [HEADER_HC_REFUSE_MAKECHAR] Disabled Make Character Option"},
      {true, 0, Encode(not_passed), kNow + 5000, "[2200004] reason:Not Authenticate SecondPW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << ", passed " << int{c.passed});
    Set([&](ServerSettings& s) { s.make_enabled = c.enabled; });
    user_.Attach(user_.GetConnectionKey() + 1, kClientAddress);
    session_ = RecordingSession();
    Enter(kAid, 0, c.passed);
    EXPECT_TRUE(Deliver(MakePacket({"Mg2200004", 0})));
    EXPECT_EQ(session_.sent, std::vector<Bytes>{c.answer});
    EXPECT_EQ(session_.deadline, c.deadline);
    EXPECT_EQ(LastLogText(), c.log);
  }
  EXPECT_TRUE(Stored(kAid).empty());
}

TEST_F(CUserMakeCommandTest, WithoutAUserRecordTheRequestIsIgnored) {
  constexpr uint32_t kAid = 2200005;
  Enter(kAid);
  InstanceCUserList()->Remove(kAid);
  EXPECT_TRUE(Deliver(MakePacket({"Mi2200005", 0})));
  EXPECT_TRUE(session_.sent.empty());
  EXPECT_TRUE(Stored(kAid).empty());
}

TEST_F(CUserMakeCommandTest, TheCreationLogIsQueuedAfterTheAnswerAndWritten) {
  constexpr uint32_t kAid = 2200006;
  Clean(kAid, {"Mw2200006"});
  Enter(kAid);
  NAsyncWorkRequestQueue& queue = InstanceCAsyncDBLogMgr()->GetRequestQueueForTest();
  std::vector<size_t> queued_at_send;
  session_.on_send = [&] { queued_at_send.push_back(queue.GetPendingCountForTest()); };
  ASSERT_TRUE(Deliver(MakePacket({"Mw2200006", 2})));
  const std::optional<CHARINFO_WIRE> made = Accepted();
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(queued_at_send, std::vector<size_t>{0});  // nothing queued when the answer left
  EXPECT_EQ(queue.GetPendingCountForTest(), 1u);

  ASSERT_TRUE(InstanceCAsyncDBLogMgr()->Start().ok);
  auto& pool = InstanceCAsyncDBLogMgr()->GetPoolMgr().GetCharacterCreatePool();
  for (int i = 0; i < 6000 && pool.GetFreeCount() < 1; ++i) {
    InstanceCAsyncDBLogMgr()->ProcessResponses(CAsyncDBLogMgr::kResponsesPerPass);
    platform::SleepMs(10);
  }
  EXPECT_EQ(testdb::QueryText("characterlog",
                              "SELECT name || '|' || aid || '|' || client_ip FROM char_create_log "
                              "WHERE gid = " + std::to_string(made->GID())),
            "Mw2200006|2200006|127.0.0.1");
  Clean(kAid);
}

// Two servers on one database: the name is made on one while the other
// makes it too. The database keeps one; the other client gets code 0.
TEST_F(CUserMakeCommandTest, TheSameNameAtTheSameMomentMakesOneCharacter) {
  constexpr uint32_t kAid = 2200007;
  constexpr uint32_t kOtherAid = 2200008;
  const std::string name = "Mr2200007";
  Clean(kAid, {name});
  Clean(kOtherAid);
  Enter(kAid);

  HeldTransaction other;
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(other.Run("SELECT usp_MakeCharInfo_Tribe('" + name + "', " +
                        std::to_string(kOtherAid) +
                        ", 'novice_camp', 1, 1, 0, 1, 1, 'novice_camp', 1, 0, 0, 0)"));
  bool kept = false;
  std::thread maker([&] { kept = Deliver(MakePacket({name, 0})); });
  // The make waits for the other transaction's name (a lock wait), then commit.
  bool waiting = false;
  for (int i = 0; i < 3000 && !waiting; ++i) {
    waiting = testdb::QueryText(
                  "character",
                  "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND "
                  "query LIKE '%usp_MakeCharInfo_Tribe%'") == "1";
    if (!waiting) platform::SleepMs(10);
  }
  EXPECT_TRUE(waiting) << "the second make never waited for the first";
  ASSERT_TRUE(other.Commit());
  maker.join();

  EXPECT_TRUE(kept);
  EXPECT_EQ(session_.sent, std::vector<Bytes>{Refusal(0)});
  EXPECT_EQ(testdb::QueryText("character",
                              "SELECT count(*) || '|' || min(aid) FROM charinfo WHERE lower(name) = "
                              "lower('" + name + "')"),
            "1|" + std::to_string(kOtherAid));
  EXPECT_TRUE(Stored(kAid).empty());
  Clean(kOtherAid);
}

TEST_F(CUserMakeCommandTest, AFailingDatabaseRefusesWith0AndChangesNothing) {
  TearDown();
  // The game pool has one connection; once the account is admitted (its list
  // loaded), that session loses sight of the game functions, so the make call
  // fails in the database.
  OpenDatabase({{"character", {"character", 1}}, {"game", {"character", 1}}});
  constexpr uint32_t kAid = 2200009;
  ASSERT_TRUE(testdb::Run("game", "DELETE FROM charinfo WHERE aid = 2200009"));
  Enter(kAid);
  const size_t listed = user_.GetCharacterCount();
  ASSERT_TRUE(testdb::Run("character", "SET search_path = pg_catalog"));
  EXPECT_TRUE(Deliver(MakePacket({"Mx2200009", 0})));
  EXPECT_EQ(session_.sent, std::vector<Bytes>{Refusal(0)});
  EXPECT_EQ(user_.GetCharacterCount(), listed);
  EXPECT_EQ(testdb::QueryText("game", "SELECT count(*) FROM charinfo WHERE aid = 2200009"), "0");
  // The failed statement is in the log.
  const std::vector<std::string> lines = LogTexts();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("usp_MakeCharInfo_Tribe") != std::string::npos;
  }));
}

}  // namespace
