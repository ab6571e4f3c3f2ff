// Deleting characters. In process: one client handler bound to a recording
// session, admitted through the account protocol, on the private database,
// with the commands' clock set by the test. End to end: the real
// CharacterServer on server rows of the test's own, run under a time zone
// east and one west of UTC with the database session in the other.
#include "process/user/CUserDeleteCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/CCharacterDB.h"
#include "db/CCharacterLogDB.h"
#include "db/DbLayerFixture.h"
#include "framework/platform/ChildProcess.h"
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
#include "protocol/ClientDeletePackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/Packet.h"
#include "shell/config/ServerSettings.h"
#include "sql/DbCall.h"
#include "support/ClientHandlerFixture.h"
#include "support/RecordingAccountLink.h"
#include "support/SanitizerReport.h"
#include "support/TempDir.h"
#include "support/TestServerRows.h"
#include "tools/peersim/AccountServerSimulator.h"
#include "tools/peersim/GameClientSimulator.h"
#include "support/RecordingUserSession.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using protocol::HEADER_HC_DELETE_CHAR3;
using protocol::HEADER_HC_DELETE_CHAR3_CANCEL;
using protocol::HEADER_HC_DELETE_CHAR3_RESERVED;

// The first deletion test searches the log lines for this code and for the text below, so a new
// value must not occur by chance in an aid, GID or name that may be logged.
constexpr const char* kBirth = "900101";      // the deletion code
constexpr const char* kText = "Open Sesame";  // the deletion text

// The "YYYY-MM-DD hh:mm:ss" UTC text of seconds since 1970, as the database
// shows a deletion time.
std::string UtcText(int64_t seconds) {
  const time_t when = static_cast<time_t>(seconds);
  tm parts{};
  // Uses UTC and not local time because these tests change TZ; the same seconds must give the same
  // text in every zone. 1760000000 gives "2025-10-09 08:53:20", 19 characters, which fits the
  // buffer with its end mark.
  gmtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// Sets (or with null clears) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the variable changes, since the pointer from getenv may not
    // survive setenv.
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
    // Makes the C library read TZ again; without it local time conversions could go on using the
    // old zone.
    tzset();
  }
  ~ScopedEnv() {
    if (previous_) {
      setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
    tzset();
  }

 private:
  std::string name_;
  // Empty when the variable was not set at all, which differs from set to an empty string: the
  // destructor then removes the variable and does not set it.
  std::optional<std::string> previous_;
};

// ---------------------------------------------------------------------------
// In process.

using RecordingSession = RecordingUserSession;

// The time zones of the server process and of the database session.
struct Zones {
  // This value goes into TZ and the next into PGTZ, which the PostgreSQL client library turns into
  // the session's time zone when it connects.
  const char* server;
  const char* database;
};

class DeleteInProcessTest : public ClientHandlerFixture {
 protected:
  static constexpr uint32_t kClientAddress = 0x0100007F;  // 127.0.0.1
  static constexpr uint32_t kTick = 100000;
  static constexpr int64_t kNow = 1760000000;  // 2025-10-09 08:53:20 UTC

  DeleteInProcessTest() : ClientHandlerFixture(kTick) {}

  // `zones`: run the handler and the database session in these time zones.
  void Open(std::optional<Zones> zones = std::nullopt) {
    if (zones) {
      server_zone_.emplace("TZ", zones->server);
      database_zone_.emplace("PGTZ", zones->database);
    }
    ASSERT_NO_FATAL_FAILURE(OpenClientHandler(
        {{"character", {"character", 2}}, {"characterlog", {"characterlog", 1}}},
        [](ServerSettings& settings) {
          settings.producible_slots = 2;
          settings.delete_enabled = true;
        }));
    ASSERT_TRUE(character_log_db_.Make());
    user_.Attach(1, kClientAddress);
    SetNow(kNow);
  }
  // The wall clock the commands read.
  void SetNow(int64_t seconds) { clock_.clock().SetUnixSeconds(seconds); }
  void SetUp() override { Open(); }
  void TearDown() override {
    character_log_db_.Reset();
    ClientHandlerFixture::TearDown();
  }

  // Works on the current settings, not on saved_, so the slot limits that Open chose stay in
  // force.
  static void SetDeleteEnabled(bool enabled) {
    ServerSettings settings = GetServerSettings();
    settings.delete_enabled = enabled;
    SetServerSettings(settings);
  }
  // A failed assertion in here leaves only this helper; the calling test runs on, although it is
  // marked as failed.
  static void Sql(const std::string& sql) { ASSERT_TRUE(testdb::Run("character", sql)) << sql; }
  static std::string Query(const std::string& sql) { return testdb::QueryText("character", sql); }
  static void Clean(uint32_t aid) {
    Sql("DELETE FROM charinfo WHERE aid = " + std::to_string(aid));
  }
  // Makes a character in `slot` and returns its GID.
  static int32_t Make(uint32_t aid, int32_t slot) {
    // The name is built from aid and slot, as in "d2100101s1", and the first test looks for
    // exactly that in the deletion log. An answer that is no number becomes 0, which is why tests
    // check that a GID is above 0.
    const std::string name = "d" + std::to_string(aid) + "s" + std::to_string(slot);
    return std::atoi(Query("SELECT admin_add_character(" + std::to_string(aid) + ", " +
                           std::to_string(slot) + ", '" + name + "', 0, 'town01', 1, 1)")
                         .c_str());
  }
  static std::string StoredTime(int32_t gid) {
    return Query("SELECT delete_reserve_time FROM charinfo WHERE gid = " + std::to_string(gid));
  }

  // A new connection of the handler enters as `aid`; the account server
  // admits it with the deletion code and text, and the second password counts
  // as passed unless `passed` is false.
  void Enter(uint32_t aid, bool passed = true, const std::string& text = kText) {
    // Each entry is a new connection with the next key, so nothing the handler held for the old
    // connection carries over. Deliver asks for the current key and so follows along.
    user_.OnDisconnect("", 0);
    user_.Attach(user_.GetConnectionKey() + 1, kClientAddress);
    protocol::HEADER_CH_ENTER enter;
    enter.aid = aid;
    ASSERT_TRUE(Deliver(protocol::EncodePacket(enter)));
    AccountServerSimulator::Account account;
    account.birth_date = kBirth;
    account.account_text = text;
    const Bytes logon = AccountServerSimulator::BuildLogon(0x2906, aid, account);
    account_.ProcessPacket(0, logon.data(), 0x2906, static_cast<int32_t>(logon.size()));
    ASSERT_TRUE(user_.IsEntered());
    // Get hands out a copy, so the changed flag counts only once Put has stored the record again.
    // The record is there only after the admission above.
    std::optional<UserRecord> record = InstanceCUserList()->Get(aid);
    ASSERT_TRUE(record.has_value());
    record->second_password_passed = passed ? 1 : 0;
    InstanceCUserList()->Put(aid, *record);
    // Drops the packets and any deadline that entering left behind, so that a test counts only the
    // replies to its own requests.
    session_ = RecordingSession();
  }
  bool Deliver(const Bytes& packet) {
    // The packet id is the first two bytes, low byte first. A false result is how the handler
    // reports a violation that ends the connection; a refusal with an answer still returns true.
    return user_.ProcessPacket(user_.GetConnectionKey(), packet.data(),
                               static_cast<uint16_t>(packet[0] | (packet[1] << 8)),
                               static_cast<int32_t>(packet.size()));
  }
  static Bytes Reserve(int32_t gid) {
    protocol::HEADER_CH_DELETE_CHAR3_RESERVED request;
    request.gid = gid;
    return protocol::EncodePacket(request);
  }
  static Bytes Cancel(int32_t gid) {
    protocol::HEADER_CH_DELETE_CHAR3_CANCEL request;
    request.gid = gid;
    return protocol::EncodePacket(request);
  }
  static Bytes DeleteByCode(int32_t gid, const std::string& code = kBirth) {
    protocol::HEADER_CH_DELETE_CHAR3 request;
    request.gid = gid;
    // Copies characters as bytes, not as a number, and stops at the shorter of field and string.
    // Zero bytes inside the string are copied too, which the zero code test relies on.
    for (size_t i = 0; i < request.code.size() && i < code.size(); ++i) {
      request.code[i] = static_cast<uint8_t>(code[i]);
    }
    return protocol::EncodePacket(request);
  }
  static Bytes DeleteByText(int32_t gid, const std::string& text = kText) {
    protocol::HEADER_CH_DELETE_CHAR3_EXT request;
    request.gid = gid;
    request.text = text;
    return protocol::EncodePacket(request);
  }
  // The only packet sent since the last call, decoded as P; the result
  // field, or -1 when something else (or nothing, or more) was sent.
  template <class P>
  int32_t Answer(P* out = nullptr) {
    P answer;
    // The size is checked first, so sent[0] is read only when there is exactly one packet.
    const bool one = session_.sent.size() == 1 &&
                     protocol::DecodePacket(session_.sent[0].data(), session_.sent[0].size(), answer);
    // Cleared on a mismatch as well, so a wrong reply cannot be counted again by the next call.
    // This also ends the life of any reference into session_.sent.
    session_.sent.clear();
    if (!one) return -1;
    if (out != nullptr) *out = answer;
    return answer.result;
  }

  std::optional<ScopedEnv> server_zone_;
  std::optional<ScopedEnv> database_zone_;
  NSingletonSlot<CCharacterLogDB> character_log_db_;
};

// Reserve answers the full delay; deleting a second before it ends answers 4
// and at its end deletes: the row goes, the deletion log gets its row, the
// slots are renumbered past the producible limit and the page count comes again.
TEST_F(DeleteInProcessTest, DeletionGoesAheadOnlyOnceTheDelayHasPassed) {
  constexpr uint32_t kAid = 2100101;
  Clean(kAid);
  const int32_t first = Make(kAid, 0);
  const int32_t doomed = Make(kAid, 1);
  const int32_t last = Make(kAid, 2);
  ASSERT_GT(first, 0);
  ASSERT_GT(last, 0);
  Enter(kAid);

  ASSERT_TRUE(Deliver(Reserve(doomed)));
  HEADER_HC_DELETE_CHAR3_RESERVED reserved;
  EXPECT_EQ(Answer(&reserved), HEADER_HC_DELETE_CHAR3_RESERVED::kReserved);
  EXPECT_EQ(reserved.gid, doomed);
  EXPECT_EQ(reserved.seconds_until_deletion, 60);
  EXPECT_EQ(StoredTime(doomed), UtcText(kNow));

  SetNow(kNow + 59);
  for (const Bytes& request : {DeleteByCode(doomed), DeleteByText(doomed)}) {
    ASSERT_TRUE(Deliver(request));
    EXPECT_EQ(Answer<HEADER_HC_DELETE_CHAR3>(), HEADER_HC_DELETE_CHAR3::kDelayNotPassed);
  }
  EXPECT_EQ(Query("SELECT count(*) FROM charinfo WHERE gid = " + std::to_string(doomed)), "1");

  SetNow(kNow + 60);
  ASSERT_TRUE(Deliver(DeleteByCode(doomed)));
  ASSERT_EQ(session_.sent.size(), 2u);
  EXPECT_EQ(session_.sent[0], (Bytes{0xA0, 0x09, 3, 0, 0, 0}));  // the page count again
  HEADER_HC_DELETE_CHAR3 deleted;
  ASSERT_TRUE(protocol::DecodePacket(session_.sent[1].data(), session_.sent[1].size(), deleted));
  EXPECT_EQ(deleted.gid, doomed);
  EXPECT_EQ(deleted.result, HEADER_HC_DELETE_CHAR3::kDeleted);
  EXPECT_EQ(Query("SELECT count(*) FROM charinfo WHERE gid = " + std::to_string(doomed)), "0");
  EXPECT_EQ(Query("SELECT string_agg(gid || ':' || slot, ' ' ORDER BY slot) FROM charinfo WHERE aid = " +
                  std::to_string(kAid)),
            std::to_string(first) + ":0 " + std::to_string(last) + ":1");
  EXPECT_EQ(testdb::QueryText("characterlog",
                              "SELECT aid || ' ' || name || ' ' || client_ip FROM char_delete_log "
                              "WHERE gid = " + std::to_string(doomed)),
            std::to_string(kAid) + " d" + std::to_string(kAid) + "s1 127.0.0.1");
  EXPECT_EQ(user_.GetCharacterCount(), 2u);
  // The code and the text never reach the log.
  for (const auto& line : log_.Lines()) {
    EXPECT_EQ(line.text.find(kBirth), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(kText), std::string::npos) << line.text;
  }
}

// Every answer that keeps the connection, by request and account state.
TEST_F(DeleteInProcessTest, RefusalsAnswerTheirResults) {
  constexpr uint32_t kAid = 2100102;
  // Each setup is applied after Enter, so the handler was admitted while the character was still
  // an ordinary one and the change is met only in the database.
  enum class Setup { kDue, kLocked, kGrouped, kOtherAccount, kGoneFromDatabase };
  struct Case {
    const char* name;
    Setup setup;
    bool enabled;
    // A plain function pointer, which lambdas without captures convert to. The small wrappers
    // below are needed because DeleteByCode and DeleteByText take a second argument, and a
    // function's default arguments are not part of its type.
    Bytes (*request)(int32_t gid);
    const char* account_text;
    uint16_t answer_id;
    int32_t result;
  };
  const auto reserve = [](int32_t gid) { return Reserve(gid); };
  const auto cancel = [](int32_t gid) { return Cancel(gid); };
  const auto code = [](int32_t gid) { return DeleteByCode(gid); };
  const auto wrong_code = [](int32_t gid) { return DeleteByCode(gid, "900102"); };
  const auto text = [](int32_t gid) { return DeleteByText(gid); };
  const auto wrong_case = [](int32_t gid) { return DeleteByText(gid, "open sesame"); };
  // Twelve bytes against the account's eleven: the extra zero byte must count as a difference and
  // not be taken for the end of the text.
  const auto longer = [](int32_t gid) { return DeleteByText(gid, std::string(kText) + '\0'); };
  const auto empty_text = [](int32_t gid) { return DeleteByText(gid, ""); };
  const uint16_t kReserveId = HEADER_HC_DELETE_CHAR3_RESERVED::kId;
  const uint16_t kDeleteId = HEADER_HC_DELETE_CHAR3::kId;
  const uint16_t kCancelId = HEADER_HC_DELETE_CHAR3_CANCEL::kId;
  // A result number has a meaning only together with its answer id: 2 is the switch for reserving
  // and deleting, but for cancelling it is a cancel that the database did not carry out.
  const Case cases[] = {
      // The switch answers 2 before the proof is looked at.
      {"reserve, switch off", Setup::kDue, false, reserve, kText, kReserveId, 2},
      {"delete, switch off, wrong code", Setup::kDue, false, wrong_code, kText, kDeleteId, 2},
      {"delete by text, switch off", Setup::kDue, false, wrong_case, kText, kDeleteId, 2},
      {"wrong code", Setup::kDue, true, wrong_code, kText, kDeleteId, 5},
      {"text in the wrong case", Setup::kDue, true, wrong_case, kText, kDeleteId, 7},
      {"text with a byte more", Setup::kDue, true, longer, kText, kDeleteId, 7},
      // An account without a text has nothing that proves a deletion.
      {"empty text, no account text", Setup::kDue, true, empty_text, "", kDeleteId, 7},
      // The procedure's refusals 1, 2 and 3.
      {"reserve, not this account's", Setup::kOtherAccount, true, reserve, kText, kReserveId, 4},
      {"reserve, locked", Setup::kLocked, true, reserve, kText, kReserveId, 5},
      {"reserve, in a group", Setup::kGrouped, true, reserve, kText, kReserveId, 6},
      // Regression: the database did not cancel, yet the client was told it had.
      {"cancel, gone from the database", Setup::kGoneFromDatabase, true, cancel, kText, kCancelId, 2},
      {"delete by code, due", Setup::kDue, true, code, kText, kDeleteId, 1},
      {"delete by text, due", Setup::kDue, true, text, kText, kDeleteId, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clean(kAid);
    // The other-account case moves its row to the next aid, where Clean(kAid) does not reach it.
    Sql("DELETE FROM charinfo WHERE aid = " + std::to_string(kAid + 1));
    const int32_t gid = Make(kAid, 0);
    ASSERT_GT(gid, 0);
    const std::string where = " WHERE gid = " + std::to_string(gid);
    // Reserved an hour ago, so the delay of 60 seconds is long over and cannot be the cause of a
    // refusal in any of the cases.
    Sql("UPDATE charinfo SET delete_reserve_time = '" + UtcText(kNow - 3600) + "'" + where);
    Enter(kAid, true, c.account_text);
    switch (c.setup) {
      case Setup::kDue: break;
      case Setup::kLocked: Sql("UPDATE charinfo SET delete_lock = 1" + where); break;
      case Setup::kGrouped: Sql("UPDATE charinfo SET group_id = 9" + where); break;
      case Setup::kOtherAccount: Sql("UPDATE charinfo SET aid = aid + 1" + where); break;
      case Setup::kGoneFromDatabase: Sql("DELETE FROM charinfo" + where); break;
    }
    // Read after the setup, so the comparison below covers only what the request did. For the row
    // that is gone, both readings are of a missing row.
    const std::string before = StoredTime(gid);
    // The switch is set just for the one delivery and turned on again before any check can end the
    // test, so making the character and entering are the same in each case.
    SetDeleteEnabled(c.enabled);
    ASSERT_TRUE(Deliver(c.request(gid)));
    SetDeleteEnabled(true);
    // After a deletion the page count comes first.
    if (c.result == 1 && c.answer_id == kDeleteId) {
      // The page count packet is removed so that the answer stands alone, as Answer requires.
      ASSERT_EQ(session_.sent.size(), 2u);
      session_.sent.erase(session_.sent.begin());
    }
    ASSERT_EQ(session_.sent.size(), 1u);
    const Bytes& answer = session_.sent[0];
    // The id must be checked before Answer is called: `answer` refers into session_.sent, which
    // Answer clears, and must not be read after that.
    EXPECT_EQ(answer[0] | (answer[1] << 8), c.answer_id);
    int32_t result = -1;
    if (c.answer_id == kReserveId) result = Answer<HEADER_HC_DELETE_CHAR3_RESERVED>();
    if (c.answer_id == kDeleteId) result = Answer<HEADER_HC_DELETE_CHAR3>();
    if (c.answer_id == kCancelId) result = Answer<HEADER_HC_DELETE_CHAR3_CANCEL>();
    EXPECT_EQ(result, c.result);
    // In this table result 1 stands only for the two completed deletions, which remove the row and
    // so have no stored time left to compare.
    if (c.result != 1) {
      EXPECT_EQ(StoredTime(gid), before) << "a refusal changed the database";
    }
    EXPECT_EQ(session_.deadline, 0u) << "a refusal with an answer closes nothing";
  }
  Clean(kAid);
}

// A zero code does not match an account without birth data.
TEST_F(DeleteInProcessTest, ZeroCodeDoesNotMatchMissingBirthData) {
  constexpr uint32_t kAid = 2100103;
  Clean(kAid);
  const int32_t gid = Make(kAid, 0);
  // The character is made due, so the code is the only thing left that can stop the deletion.
  Sql("UPDATE charinfo SET delete_reserve_time = '" + UtcText(kNow - 3600) + "' WHERE gid = " +
      std::to_string(gid));
  Enter(kAid);
  std::optional<UserRecord> record = InstanceCUserList()->Get(kAid);
  // With the birth data all zero, a plain comparison with a zero code would find them equal; the
  // test asks for a refusal all the same. The change is made to a copy and counts only after Put.
  std::fill(std::begin(record->birth_block), std::end(record->birth_block), 0);
  InstanceCUserList()->Put(kAid, *record);
  // The length is given explicitly, so the string really holds six zero bytes; built from a
  // literal it would be empty.
  ASSERT_TRUE(Deliver(DeleteByCode(gid, std::string(6, '\0'))));
  EXPECT_EQ(Answer<HEADER_HC_DELETE_CHAR3>(), HEADER_HC_DELETE_CHAR3::kWrongCode);
  EXPECT_EQ(Query("SELECT count(*) FROM charinfo WHERE aid = " + std::to_string(kAid)), "1");
  Clean(kAid);
}

// Protocol violations close the connection at once and change nothing.
TEST_F(DeleteInProcessTest, ViolationsClose) {
  constexpr uint32_t kAid = 2100104;
  // Here the lock and the group are in the database before Enter, unlike in the refusal test
  // above, and the same states now end the connection instead of getting an answer.
  enum class State { kNotReserved, kDueLocked, kDueGrouped, kDueGone };
  struct Case {
    const char* name;
    State state;
    bool unknown_gid;
    Bytes (*request)(int32_t gid);
  };
  const auto reserve = [](int32_t gid) { return Reserve(gid); };
  const auto cancel = [](int32_t gid) { return Cancel(gid); };
  const auto code = [](int32_t gid) { return DeleteByCode(gid); };
  const auto text = [](int32_t gid) { return DeleteByText(gid); };
  const Case cases[] = {
      {"reserve, unknown GID", State::kNotReserved, true, reserve},
      {"cancel, unknown GID", State::kNotReserved, true, cancel},
      {"delete, unknown GID", State::kNotReserved, true, code},
      {"delete by text, unknown GID", State::kNotReserved, true, text},
      {"delete, nothing reserved", State::kNotReserved, false, code},
      {"delete by text, nothing reserved", State::kNotReserved, false, text},
      {"delete, locked", State::kDueLocked, false, code},
      {"delete by text, in a group", State::kDueGrouped, false, text},
      {"delete, group check finds nothing", State::kDueGone, false, code},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clean(kAid);
    const int32_t gid = Make(kAid, 0);
    ASSERT_GT(gid, 0);
    const std::string where = " WHERE gid = " + std::to_string(gid);
    // Other than the not-reserved cases, each row is an hour past its reservation, so the delay
    // cannot be what refuses the deletion.
    if (c.state != State::kNotReserved) {
      Sql("UPDATE charinfo SET delete_reserve_time = '" + UtcText(kNow - 3600) + "'" + where);
    }
    if (c.state == State::kDueLocked) Sql("UPDATE charinfo SET delete_lock = 1" + where);
    if (c.state == State::kDueGrouped) Sql("UPDATE charinfo SET group_id = 4" + where);
    Enter(kAid);
    // Removed only after Enter: the handler was admitted with the character, but the database no
    // longer has it when the deletion is checked.
    if (c.state == State::kDueGone) Sql("DELETE FROM charinfo" + where);
    // Adding 1000000 gives a GID that is not among the account's characters, whose only GID is the
    // one just made.
    EXPECT_FALSE(Deliver(c.request(c.unknown_gid ? gid + 1000000 : gid)));
    EXPECT_TRUE(session_.sent.empty());
    // The row of the gone case was deleted by the test itself, so there is none to count.
    if (c.state != State::kDueGone) {
      EXPECT_EQ(Query("SELECT count(*) FROM charinfo" + where), "1");
    }
  }
  Clean(kAid);
}

// Without the second password: HEADER_HC_REFUSE_ENTER 0; reserving keeps the
// connection, the others close it 5 s later; the database is untouched.
TEST_F(DeleteInProcessTest, SecondPasswordNotPassedIsRefused) {
  constexpr uint32_t kAid = 2100105;
  struct Case {
    const char* name;
    Bytes (*request)(int32_t gid);
    bool closes;
  };
  const Case cases[] = {
      {"reserve", [](int32_t gid) { return Reserve(gid); }, false},
      {"cancel", [](int32_t gid) { return Cancel(gid); }, true},
      {"delete", [](int32_t gid) { return DeleteByCode(gid); }, true},
      {"delete by text", [](int32_t gid) { return DeleteByText(gid); }, true},
  };
  // The character is made once for all four cases, because no request may change it; the check of
  // the stored time after each request proves that.
  Clean(kAid);
  const int32_t gid = Make(kAid, 0);
  const std::string due = UtcText(kNow - 3600);
  Sql("UPDATE charinfo SET delete_reserve_time = '" + due + "' WHERE gid = " + std::to_string(gid));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Enter(kAid, false);
    // True even for the requests that close: the refusal is sent first and the closing is left to
    // a deadline, where a violation would return false at once.
    EXPECT_TRUE(Deliver(c.request(gid)));
    // The id 0x006C with its low byte first, followed by the result byte 0.
    EXPECT_EQ(session_.sent, (std::vector<Bytes>{{0x6C, 0x00, 0x00}}));
    // clock_ stands still at 100000, so a closing connection has the deadline 105000 exactly, and
    // 0 means that none was set.
    EXPECT_EQ(session_.deadline, c.closes ? kTick + 5000 : 0u);
    EXPECT_EQ(StoredTime(gid), due);
  }
  Clean(kAid);
}

// The deletion time means the same to the server and to the database in any
// pair of time zones: reserve stores the moment, cancel really cancels, and a
// new character reads as not reserved.
class DeleteTimeZoneTest : public DeleteInProcessTest,
                           public ::testing::WithParamInterface<Zones> {
 protected:
  // Replaces the base's SetUp and does not call it, so Open runs once and the pools connect with
  // the parameter's zones already in place.
  void SetUp() override { Open(GetParam()); }
};

TEST_P(DeleteTimeZoneTest, ReserveCancelAndTheDelayAgree) {
  constexpr uint32_t kAid = 2100106;
  ASSERT_EQ(testdb::QueryText("character", "SHOW TimeZone"), GetParam().database);
  Clean(kAid);
  const int32_t gid = Make(kAid, 0);
  ASSERT_GT(gid, 0);
  Enter(kAid);
  ASSERT_EQ(user_.GetCharacterCount(), 1u);

  // A new character, never reserved: deleting it closes the connection.
  EXPECT_FALSE(Deliver(DeleteByCode(gid)));
  Enter(kAid);

  ASSERT_TRUE(Deliver(Reserve(gid)));
  EXPECT_EQ(Answer<HEADER_HC_DELETE_CHAR3_RESERVED>(), HEADER_HC_DELETE_CHAR3_RESERVED::kReserved);
  EXPECT_EQ(StoredTime(gid), UtcText(kNow));

  // Regression: east of UTC the cancel was stored as a reservation.
  ASSERT_TRUE(Deliver(Cancel(gid)));
  EXPECT_EQ(Answer<HEADER_HC_DELETE_CHAR3_CANCEL>(), HEADER_HC_DELETE_CHAR3_CANCEL::kCancelled);
  EXPECT_EQ(StoredTime(gid), "1970-01-01 00:00:00");
  SetNow(kNow + 3600);
  Enter(kAid);
  EXPECT_FALSE(Deliver(DeleteByCode(gid))) << "a cancelled reservation allowed a deletion";

  // A reservation read back after a new login keeps its moment.
  SetNow(kNow);
  Enter(kAid);
  ASSERT_TRUE(Deliver(Reserve(gid)));
  EXPECT_EQ(Answer<HEADER_HC_DELETE_CHAR3_RESERVED>(), HEADER_HC_DELETE_CHAR3_RESERVED::kReserved);
  SetNow(kNow + 59);
  Enter(kAid);
  ASSERT_TRUE(Deliver(DeleteByText(gid)));
  EXPECT_EQ(Answer<HEADER_HC_DELETE_CHAR3>(), HEADER_HC_DELETE_CHAR3::kDelayNotPassed);
  SetNow(kNow + 60);
  ASSERT_TRUE(Deliver(DeleteByText(gid)));
  ASSERT_EQ(session_.sent.size(), 2u);
  session_.sent.erase(session_.sent.begin());
  EXPECT_EQ(Answer<HEADER_HC_DELETE_CHAR3>(), HEADER_HC_DELETE_CHAR3::kDeleted);
}

// Each zone takes each role once, since an offset that one order turns into a time long past
// becomes a time in the future in the other. On the test's date the two zones lie 9 hours ahead of
// UTC and 7 hours behind it.
INSTANTIATE_TEST_SUITE_P(EastAndWest, DeleteTimeZoneTest,
                         ::testing::Values(Zones{"Asia/Seoul", "America/Los_Angeles"},
                                           Zones{"America/Los_Angeles", "Asia/Seoul"}));

// ---------------------------------------------------------------------------
// End to end.

class CUserDeleteCommandTest : public testdb::DbLayerFixture {
 protected:
  static constexpr uint32_t kAid = 2100201;
  // A separate account for the trial logins of StartServer, so that kAid has not logged in before
  // the checks begin.
  static constexpr uint32_t kProbeAid = 2000005;

  void SetUp() override {
    OpenPools({{"character", {"character", 1}}});
    AccountServerSimulator::Account account;
    account.birth_date = kBirth;
    account.account_text = kText;
    simulator_.SetAccount(kAid, account);
    simulator_.SetAccount(kProbeAid, account);
    std::string error;
    ASSERT_TRUE(server_rows_.Create(&error)) << error;
    ASSERT_TRUE(simulator_.Start(server_rows_.address(), server_rows_.account_port()));
    work_ = dir_.File("work");
    platform::ChildProcess install;
    ASSERT_TRUE(install.Start("/bin/bash",
                              {HSVR_SOURCE_DIR "/run-template/install.sh", work_, HSVR_DBPWCRYPT,
                               HSVR_DB_DIR "/password"},
                              "", {}, dir_.File("install.txt")));
    ASSERT_TRUE(install.Wait(30000));
    for (const char* dsn : {"global.dsn", "ipinfo.dsn", "characterlog.dsn", "character.dsn"}) {
      fs::copy_file(std::string(HSVR_DB_DIR "/") + dsn, work_ + "/" + dsn);
    }
    server_rows_.WriteMyIp(work_);
    fs::create_directories(dir_.File("locks"));
  }
  // Starts the server in the zones and waits until a login gets through.
  void StartServer(const Zones& zones) {
    server_ = std::make_unique<platform::ChildProcess>();
    ASSERT_TRUE(server_->Start(HSVR_CHARACTER_SERVER, {}, work_,
                               {{"HSVR_TEST_LOCK_DIR", dir_.File("locks")},
                                {"TZ", zones.server},
                                {"PGTZ", zones.database}},
                               dir_.File("server.txt")));
    ASSERT_TRUE(WaitFor([&] { return simulator_.IsLinkConnected(); }))
        << ReadFile(dir_.File("server.txt"));
    bool admitted = false;
    for (int attempt = 0; attempt < 40 && !admitted; ++attempt) {
      GameClientSimulator probe;
      admitted = probe.LoginAndList(server_rows_.address(), server_rows_.client_port(), kProbeAid, 500)
                     .admitted;
    }
    ASSERT_TRUE(admitted) << "no login got through";
  }
  void StopServer() {
    if (!server_) return;
    server_->Signal(15);
    server_->Wait(20000);
    server_.reset();
    ExpectNoSanitizerReport(ReadFile(dir_.File("server.txt")));
    WaitFor([&] { return !simulator_.IsLinkConnected(); });
  }
  void TearDown() override {
    StopServer();
    simulator_.Stop();
    DbLayerFixture::TearDown();
  }
  template <class Done>
  static bool WaitFor(Done done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      platform::SleepMs(10);
    }
    return false;
  }

  // The checks of one server run (below).
  void CheckListAndGate();

  // Must stay above server_rows_, whose initialiser calls dir_.File; members are built in the
  // order of their declaration.
  TempDir dir_;
  TestServerRows server_rows_{HSVR_SOURCE_DIR, HSVR_DB_DIR, dir_.File("server_rows.txt")};
  std::string work_;
  AccountServerSimulator simulator_;
  std::unique_ptr<platform::ChildProcess> server_;
};

// The real server under the zone: a character never reserved shows no
// deletion (west of UTC the epoch read as a reservation due long ago), one
// reserved an hour ahead shows about an hour left (an hour and a delay minus
// the seconds this test took; a zone's offset would move it by hours). The
// second-password gate refuses: reserving keeps the connection, deleting is
// refused and the database keeps the reservation.
TEST_F(CUserDeleteCommandTest, ListAndGateAgreeWithTheDatabaseEastAndWestOfUtc) {
  for (const Zones& zones : {Zones{"Asia/Seoul", "America/Los_Angeles"},
                             Zones{"America/Los_Angeles", "Asia/Seoul"}}) {
    SCOPED_TRACE(testing::Message() << "server " << zones.server << ", database " << zones.database);
    StartServer(zones);
    // A fatal failure in there returns only from CheckListAndGate, so the server is still stopped
    // and the second pair of zones still runs.
    CheckListAndGate();
    StopServer();
  }
}

void CUserDeleteCommandTest::CheckListAndGate() {
  ASSERT_TRUE(testdb::Run("character", "DELETE FROM charinfo WHERE aid = " + std::to_string(kAid)));
  // The first GID stays without a reservation and the second gets one an hour ahead; the checks
  // below depend on this order.
  std::vector<int32_t> gids;
  for (int slot = 0; slot < 2; ++slot) {
    gids.push_back(std::atoi(testdb::QueryText(
        "character", "SELECT admin_add_character(" + std::to_string(kAid) + ", " +
                         std::to_string(slot) + ", 'e" + std::to_string(kAid) + "s" +
                         std::to_string(slot) + "', 0, 'town01', 1, 1)").c_str()));
  }
  // Converted to UTC explicitly, because the column holds UTC without a zone and the bare now()
  // would be written in the session's local time.
  const std::string ahead = "(now() AT TIME ZONE 'UTC') + interval '1 hour'";
  // Cut to whole seconds, so that the text read back has no fraction and has the form the server
  // itself works with.
  ASSERT_TRUE(testdb::Run("character",
                          "UPDATE charinfo SET delete_reserve_time = date_trunc('second', " + ahead +
                              ") WHERE gid = " + std::to_string(gids[1])));
  const std::string stored = testdb::QueryText(
      "character", "SELECT delete_reserve_time FROM charinfo WHERE gid = " + std::to_string(gids[1]));

  GameClientSimulator client;
  const GameClientSimulator::Login login =
      client.LoginAndList(server_rows_.address(), server_rows_.client_port(), kAid);
  ASSERT_TRUE(login.admitted) << ReadFile(dir_.File("server.txt"));
  ASSERT_EQ(login.characters.size(), 2u) << GameClientSimulator::Describe(kAid, login);
  EXPECT_EQ(login.characters[0].seconds_left, 0);
  EXPECT_GT(login.characters[1].seconds_left, 1800);
  // At most 3600 seconds ahead plus the delay of 60. The lower bound leaves half an hour for a
  // slow run, yet an offset of even 7 hours, 25200 seconds, falls far outside both.
  EXPECT_LE(login.characters[1].seconds_left, 3660);

  // Asked twice on one connection: the second answer can arrive only if the first refusal left the
  // connection open.
  for (int i = 0; i < 2; ++i) {
    const GameClientSimulator::Deletion refused =
        client.ReserveDeletion(static_cast<uint32_t>(gids[0]));
    EXPECT_EQ(refused.answer_id, protocol::HEADER_HC_REFUSE_ENTER::kId) << "request " << i;
    EXPECT_EQ(refused.result, 0);
  }
  const GameClientSimulator::Deletion refused =
      client.DeleteWithCode(static_cast<uint32_t>(gids[1]), kBirth);
  EXPECT_EQ(refused.answer_id, protocol::HEADER_HC_REFUSE_ENTER::kId);
  // Compared with the text read before the login, so neither the refused deletion nor the login
  // itself may have touched the reservation.
  EXPECT_EQ(testdb::QueryText("character", "SELECT delete_reserve_time FROM charinfo WHERE gid = " +
                                               std::to_string(gids[1])),
            stored);
  // Two reservation requests named this character, and it must still read as never reserved.
  EXPECT_EQ(testdb::QueryText("character", "SELECT delete_reserve_time FROM charinfo WHERE gid = " +
                                               std::to_string(gids[0])),
            "1970-01-01 00:00:00");
  client.Close();
  ASSERT_TRUE(testdb::Run("character", "DELETE FROM charinfo WHERE aid = " + std::to_string(kAid)));
}

}  // namespace
