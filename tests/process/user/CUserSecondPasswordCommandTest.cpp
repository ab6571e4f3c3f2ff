// The second password end to end: the real CharacterServer with a
// SecondpwConfig.lua of the test's own, the private database, the
// account-server simulator, game-client simulators typing on the keypad of
// the seeds they are offered, and a zone-server simulator for the accounts
// that come back from a zone server.
#include "process/user/CUserSecondPasswordCommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/DbLayerFixture.h"
#include "framework/platform/Clock.h"
#include "protocol/ClientDeletePackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/ClientSecondPasswordPackets.h"
#include "protocol/SecondPasswordKeypad.h"
#include "protocol/ToZonePackets.h"
#include "sql/DbCall.h"
#include "support/ServerUnderTest.h"
#include "tools/peersim/GameClientSimulator.h"
#include "tools/peersim/ZoneServerSimulator.h"

namespace {

using State = protocol::HEADER_HC_SECOND_PASSWD_STATE;
using MakeAnswer = protocol::HEADER_HC_MAKE_SECOND_PASSWD;
using Client = GameClientSimulator;
// Each test runs a real server and judges it from outside, by client answers, database rows and
// the log. The usual path is Start with a script, GiveCode for the account's row, LogIn to learn
// the state and seed, then a code typed with that seed. MakesACharacter probes whether the gate is
// open; when it is shut the connection closes, so a test must log in again before going on. The
// tests reuse the same few accounts, which is why the rows are wiped both before and after each
// one.
constexpr uint32_t kTimeoutMs = 10000;
// Both ends belong to the range, which gives 40 accounts. The tests start from the first one, and
// those with a table of cases take the next account for each case.
constexpr uint32_t kFirstAid = 2200701;
constexpr uint32_t kLastAid = 2200740;
constexpr const char* kBirth = "900101";  // also the deletion code
// The check on, the not-used option on, "1111" restricted.
constexpr const char* kChecking = R"(
  SetEnableSecondPW(1)
  SetUsedSecondPWNotAvail(1)
  SetRestrictSecondPW("1111")
  function main() return true, "good" end
)";

class CUserSecondPasswordCommandTest : public testdb::DbLayerFixture {
 protected:
  // Rows left by an interrupted run are removed first, since a leftover code or character would
  // change the state a login reports. Every account in the range is then registered with the
  // simulator, so that it is admitted with the same birth date.
  void SetUp() override {
    OpenPools({{"global", {"global", 1}}, {"character", {"character", 1}}});
    ASSERT_TRUE(Clean());
    std::string error;
    ASSERT_TRUE(server_.Prepare(&error)) << error;
    AccountServerSimulator::Account admit;
    admit.birth_date = kBirth;
    for (uint32_t aid = kFirstAid; aid <= kLastAid; ++aid) server_.account().SetAccount(aid, admit);
  }
  void TearDown() override {
    // The server stops before the rows are deleted, so it cannot write any new ones after the
    // cleanup.
    server_.Stop();
    Clean();
    DbLayerFixture::TearDown();
  }
  // Codes are in the global database and characters in the character database. If the first delete
  // fails, the second is not tried and the result is false.
  static bool Clean() {
    const std::string range = " BETWEEN " + std::to_string(kFirstAid) + " AND " + std::to_string(kLastAid);
    return testdb::Run("global", "DELETE FROM secondpw WHERE aid" + range) &&
           testdb::Run("character", "DELETE FROM charinfo WHERE aid" + range);
  }
  // Starts the server with `script` as its SecondpwConfig.lua.
  void Start(const char* script, const std::map<std::string, std::string>& keys = {}) {
    // The temporary stream is closed at the end of this statement, so the whole script is on disk
    // before the server starts.
    std::ofstream(server_.work() + "/SecondpwConfig.lua", std::ios::trunc) << script;
    server_.Configure(keys);
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
  }
  // The account gets `code` with status `status` (no code: status 0).
  static void GiveCode(uint32_t aid, const std::string& code, int status = 1) {
    // An empty code goes in as SQL NULL, which gives a row without a code. That is a different
    // case from an account with no row at all.
    ASSERT_TRUE(testdb::Run("global", "SELECT admin_add_account(" + std::to_string(aid) + ", " +
                                          (code.empty() ? "NULL" : "'" + code + "'") + ")"));
    // The status is written directly, so a test can begin from any of them without going through
    // the requests that lead there.
    ASSERT_TRUE(testdb::Run("global", "UPDATE secondpw SET status = " + std::to_string(status) +
                                          " WHERE aid = " + std::to_string(aid)));
  }
  // Calling it again with the same client starts a new login, with a new state and, where a code
  // is due, a new seed. It returns a value, so a failed admission is recorded with EXPECT and the
  // test carries on.
  Client::Login LogIn(Client& client, uint32_t aid) {
    const Client::Login login =
        client.LoginAndList(server_.rows().address(), server_.rows().client_port(), aid, kTimeoutMs);
    EXPECT_TRUE(login.admitted) << server_.Output();
    return login;
  }
  // Asks for a character in slot 0; true when the second-password gate let
  // the request through (made, or refused for a reason of its own). A
  // refusal at the gate closes the connection.
  static bool MakesACharacter(Client& client, uint32_t aid) {
    const Client::Make make = client.MakeCharacter(0, "sp" + std::to_string(aid), 0);
    // A refusal counts as passing because the request got beyond the gate, for example when the
    // name or slot is already in use.
    return make.answer == Client::Make::Answer::kAccepted ||
           make.answer == Client::Make::Answer::kRefused;
  }

  ServerUnderTest server_{HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT, HSVR_SOURCE_DIR, HSVR_DB_DIR};
};

TEST_F(CUserSecondPasswordCommandTest, EachStatusAtLoginGivesItsState) {
  Start(kChecking);
  struct Case {
    const char* what;
    const char* code;  // nullptr: no row
    int status;
    uint16_t state;
    bool passed;  // making a character goes through at once
  };
  // A missing row and a row with status 0 give the same state. Only status 3 lets the account
  // through without a code.
  const Case cases[] = {
      {"no row", nullptr, 0, State::kStatus0, false},
      {"status 0", "", 0, State::kStatus0, false},
      {"status 1", "2468", 1, State::kStatus1, false},
      {"status 2", "2468", 2, State::kStatus2, false},
      {"status 3", "2468", 3, State::kNotUsed, true},
  };
  uint32_t aid = kFirstAid;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Raised before use, so the first case runs on kFirstAid + 1 and no case inherits the row of
    // another.
    ++aid;
    if (c.code != nullptr) GiveCode(aid, c.code, c.status);
    Client client;
    const Client::Login login = LogIn(client, aid);
    EXPECT_EQ(login.second_password_state, c.state);
    // A seed is offered only where a code is to be typed.
    EXPECT_EQ(login.second_password_seed != 0, !c.passed);
    EXPECT_TRUE(login.ping_answered) << "the state was left unread before the ping's echo";
    // Comes last in the case, because a refusal at the gate closes the connection.
    EXPECT_EQ(MakesACharacter(client, aid), c.passed);
  }
}

// Sets a code, makes a character, and on the next login enters the code and
// sees the character in its list.
TEST_F(CUserSecondPasswordCommandTest, ACodeMadeThenEnteredOpensMaking) {
  Start(kChecking);
  const uint32_t aid = kFirstAid;
  Client client;
  Client::Login login = LogIn(client, aid);
  ASSERT_EQ(login.second_password_state, State::kStatus0);
  EXPECT_FALSE(MakesACharacter(client, aid)) << "made before passing";

  // The refused character closed the connection, so the code is made on a new login.
  login = LogIn(client, aid);
  const Client::SecondPassword made = client.MakeSecondPassword("2468");
  EXPECT_EQ(made.answer_id, MakeAnswer::kId);
  EXPECT_EQ(made.value, MakeAnswer::kDone);
  // The answer itself brings no seed; the next one comes with the state that follows it.
  EXPECT_EQ(made.seed, 0u);
  EXPECT_EQ(made.state_after, State::kStatus1);
  EXPECT_NE(client.offered_seed(), 0u) << "the state after a made code offers a seed";
  // Making the code also counts as passing for this login, so it need not be entered as well.
  ASSERT_TRUE(MakesACharacter(client, aid));

  login = LogIn(client, aid);
  EXPECT_EQ(login.second_password_state, State::kStatus1) << "passing lasts one login";
  ASSERT_EQ(login.characters.size(), 1u);
  EXPECT_EQ(login.characters[0].name, "sp" + std::to_string(aid));
  const Client::SecondPassword entered = client.EnterSecondPassword("2468");
  EXPECT_EQ(entered.answer_id, State::kId);
  EXPECT_EQ(entered.value, State::kPassed);
  EXPECT_EQ(entered.seed, 0u);
  // Slot 0 and the plain name are taken by the first character, hence slot 1 and the added letter.
  const Client::Make second = client.MakeCharacter(1, "sp" + std::to_string(aid) + "b", 0);
  EXPECT_EQ(second.answer, Client::Make::Answer::kAccepted);
}

TEST_F(CUserSecondPasswordCommandTest, APassedAccountReservesAndDeletesAfterTheDelay) {
  Start(kChecking, {{"CHARACTER_DELETE_DELAY_SECOND", "1"}});
  const uint32_t aid = kFirstAid;
  GiveCode(aid, "2468");
  Client client;
  ASSERT_TRUE(client.PassSecondPassword(LogIn(client, aid), "2468"));
  ASSERT_TRUE(MakesACharacter(client, aid));
  // The new login lists the character just made, which gives its gid. It also ends the earlier
  // pass, so the code is entered again.
  Client::Login login = LogIn(client, aid);
  ASSERT_TRUE(client.PassSecondPassword(login, "2468"));
  ASSERT_EQ(login.characters.size(), 1u);
  const uint32_t gid = login.characters[0].gid;

  const Client::Deletion reserved = client.ReserveDeletion(gid);
  ASSERT_EQ(reserved.answer_id, protocol::HEADER_HC_DELETE_CHAR3_RESERVED::kId);
  // Asks again until the delay has passed; the loop only bounds the wait.
  Client::Deletion deleted;
  for (int attempt = 0; attempt < 100; ++attempt) {
    deleted = client.DeleteWithCode(gid, kBirth);
    // Goes round again only while the deletion is answered without the character pages. 100 tries
    // with 100 ms between them allow about 10 seconds for a delay of 1 second.
    if (deleted.answer_id != protocol::HEADER_HC_DELETE_CHAR3::kId || deleted.pages_resent) break;
    platform::SleepMs(100);
  }
  EXPECT_TRUE(deleted.pages_resent) << Client::DescribeDeletion(aid, gid, deleted);
  // A fresh list shows that the character is gone from the server too, not just from this
  // connection.
  login = LogIn(client, aid);
  EXPECT_TRUE(login.characters.empty());
}

TEST_F(CUserSecondPasswordCommandTest, WrongCodesCountTowardTheLimitAndARightOneDoesNotReset) {
  Start(kChecking);
  struct Case {
    // Codes entered in order ("login": log in again, which offers a seed);
    // the last one closes the connection.
    std::vector<const char*> codes;
  };
  // The third wrong code closes the connection. In the second case 1357 and 1358 make two, 2468
  // passes, and after a new login 1359 is the third. Had the right code or the login reset the
  // count, 1359 would be the first and the connection would stay open.
  const Case cases[] = {{{"1357", "1358", "1359"}},
                        {{"1357", "1358", "2468", "login", "1359"}}};
  uint32_t aid = kFirstAid;
  for (const Case& c : cases) {
    ++aid;
    GiveCode(aid, "2468");
    Client client;
    ASSERT_EQ(LogIn(client, aid).second_password_state, State::kStatus1);
    for (const char* code : c.codes) {
      SCOPED_TRACE(testing::Message() << "account " << aid << ", code " << code);
      if (std::string(code) == "login") {
        // A right code is answered with seed 0, so another code can be typed only after a new
        // login.
        ASSERT_EQ(LogIn(client, aid).second_password_state, State::kStatus1);
        continue;
      }
      const Client::SecondPassword answer = client.EnterSecondPassword(code);
      // Holds for the last code as well: the closing wrong code is still answered, with a seed,
      // before the connection ends.
      ASSERT_EQ(answer.answer_id, State::kId);
      const bool right = std::string(code) == "2468";
      EXPECT_EQ(answer.value, right ? State::kPassed : State::kWrongCode);
      EXPECT_EQ(answer.seed != 0, !right) << "a wrong code is offered a fresh seed";
    }
    EXPECT_TRUE(client.WaitForClose(kTimeoutMs)) << "the last wrong code kept the connection";
  }
}

// Once a connection reached the three-strike limit it is closing: nothing it
// sends is served, not even the right code. The account's budget counts
// wrong codes across connections; the one that spends it is logged, and
// from then on even the right code is refused with state 8 and a close.
TEST_F(CUserSecondPasswordCommandTest, TheLimitServesNothingMoreAndTheBudgetOutlivesConnections) {
  Start(kChecking, {{"SECOND_PASSWORD_FAILURE_LIMIT", "5"}});
  const uint32_t aid = kFirstAid;
  GiveCode(aid, "2468");
  constexpr uint32_t kNoAnswerMs = 300;
  Client client;
  ASSERT_EQ(LogIn(client, aid).second_password_state, State::kStatus1);
  for (const char* code : {"1357", "1358", "1359"}) {
    ASSERT_EQ(client.EnterSecondPassword(code).value, State::kWrongCode) << code;
  }
  for (const char* code : {"1360", "1361", "2468"}) {
    const Client::SecondPassword answer = client.EnterSecondPassword(code, kNoAnswerMs);
    EXPECT_EQ(answer.answer_id, 0) << code << " was answered after the limit: "
                                   << Client::DescribeSecondPassword(aid, code, answer);
  }
  EXPECT_TRUE(client.WaitForClose(kTimeoutMs));

  ASSERT_EQ(LogIn(client, aid).second_password_state, State::kStatus1);
  EXPECT_EQ(client.EnterSecondPassword("1362").value, State::kWrongCode);
  EXPECT_EQ(server_.MainLog().find("SecondPW locked"), std::string::npos) << "locked early";
  const Client::SecondPassword fifth = client.EnterSecondPassword("1363");
  EXPECT_EQ(fifth.value, State::kWrongCode);
  EXPECT_TRUE(client.WaitForClose(kTimeoutMs)) << "the code that spent the budget kept the connection";
  EXPECT_NE(server_.MainLog().find("SecondPW locked - AID[" + std::to_string(aid) + "]"),
            std::string::npos)
      << server_.MainLog();

  ASSERT_EQ(LogIn(client, aid).second_password_state, State::kStatus1);
  const Client::SecondPassword right = client.EnterSecondPassword("2468");
  EXPECT_EQ(right.answer_id, State::kId);
  EXPECT_EQ(right.value, State::kWrongCode) << "the right code passed a locked account";
  EXPECT_EQ(right.seed, 0u);
  EXPECT_TRUE(client.WaitForClose(kTimeoutMs));
  ASSERT_EQ(LogIn(client, aid).second_password_state, State::kStatus1);
  const Client::SecondPassword deleted = client.DeleteSecondPassword("2468");
  EXPECT_EQ(deleted.value, protocol::HEADER_HC_DELETE_SECOND_PASSWD::kFailed);
  EXPECT_EQ(testdb::QueryText("global", "SELECT count(*) FROM secondpw WHERE aid = " +
                                            std::to_string(aid)),
            "1")
      << "a locked account deleted its code";
}

// A confirmation the database cannot make (here: a stored hash it cannot
// compare with) is answered as before, state 8 with a fresh seed, but spends
// nothing of the account's budget: once the database is sound again the
// right code passes.
TEST_F(CUserSecondPasswordCommandTest, ADatabaseFailureSpendsNoBudget) {
  Start(kChecking, {{"SECOND_PASSWORD_FAILURE_LIMIT", "2"}});
  const uint32_t aid = kFirstAid;
  GiveCode(aid, "2468");
  const std::string where = " WHERE aid = " + std::to_string(aid);
  ASSERT_TRUE(testdb::Run("global", "UPDATE secondpw SET code_hash = 'x'" + where));
  Client client;
  ASSERT_EQ(LogIn(client, aid).second_password_state, State::kStatus1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Client::SecondPassword answer = client.EnterSecondPassword("2468");
    ASSERT_EQ(answer.answer_id, State::kId);
    EXPECT_EQ(answer.value, State::kWrongCode);
    EXPECT_NE(answer.seed, 0u);
  }
  EXPECT_EQ(server_.MainLog().find("SecondPW locked"), std::string::npos)
      << "database failures spent the budget";

  ASSERT_TRUE(testdb::Run("global", "UPDATE secondpw SET code_hash = crypt('2468', gen_salt('bf'))" + where));
  ASSERT_EQ(LogIn(client, aid).second_password_state, State::kStatus1);
  EXPECT_EQ(client.EnterSecondPassword("2468").value, State::kPassed)
      << "the right code was refused after database failures";
}

TEST_F(CUserSecondPasswordCommandTest, RestrictedCodesAndCodesInTheBirthDataAreRefused) {
  Start(kChecking);
  struct Case {
    const char* what;
    const char* account_code;  // empty: the account has none and makes `code`
    const char* code;
    uint16_t answer_id;
    int32_t value;
  };
  // In the first two cases the code is the account's own, so being correct does not save it. With
  // the birth date 900101, 0101 is its last four digits and 9001 its first four.
  const Case cases[] = {
      {"the right code, restricted", "1111", "1111", State::kId, State::kRestrictedCode},
      {"the right code, in the birth data", "0101", "0101", State::kId, State::kCodeInBirthData},
      {"making a restricted code", "", "1111", MakeAnswer::kId, MakeAnswer::kRestrictedCode},
      {"making a code in the birth data", "", "9001", MakeAnswer::kId, MakeAnswer::kCodeInBirthData},
  };
  uint32_t aid = kFirstAid;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++aid;
    if (*c.account_code != '\0') GiveCode(aid, c.account_code);
    Client client;
    LogIn(client, aid);
    const Client::SecondPassword answer = *c.account_code != '\0'
                                              ? client.EnterSecondPassword(c.code)
                                              : client.MakeSecondPassword(c.code);
    EXPECT_EQ(answer.answer_id, c.answer_id);
    EXPECT_EQ(answer.value, c.value);
    // A refusal offers another seed, so the client may try again, but the gate stays shut.
    EXPECT_NE(answer.seed, 0u);
    EXPECT_FALSE(MakesACharacter(client, aid));
  }
  EXPECT_EQ(server_.MainLog().find("1111"), std::string::npos) << "a code reached the log";
}

TEST_F(CUserSecondPasswordCommandTest, EachSeedServesOneRequest) {
  Start(kChecking);
  const uint32_t aid = kFirstAid;
  GiveCode(aid, "2468");
  Client client;
  const Client::Login login = LogIn(client, aid);
  ASSERT_EQ(login.second_password_state, State::kStatus1);
  std::set<uint32_t> seeds{login.second_password_seed};
  // Taken now, while the login's seed is current; after the next request the client works with
  // another keypad.
  const protocol::KeyPositions first_keys = client.KeysFor("2468");

  // Refused code changes spend a seed each and offer the next one.
  for (int i = 0; i < 8; ++i) {
    // The old code is right and the new one restricted, so each request is refused for the new
    // code and does not count as a wrong one.
    const Client::SecondPassword answer = client.ChangeSecondPassword("2468", "1111");
    ASSERT_EQ(answer.value, protocol::HEADER_HC_EDIT_SECOND_PASSWD::kRestrictedCode);
    // insert reports false for a seed already in the set. The login's seed and the eight answers
    // must give nine different ones.
    EXPECT_TRUE(seeds.insert(answer.seed).second) << "seed " << answer.seed << " offered twice";
  }
  EXPECT_EQ(seeds.count(0), 0u);
  // The right code typed on the first keypad is no longer the right code.
  const auto replayed =
      protocol::SecondPasswordKeypad::Decode(client.offered_seed(), first_keys);
  ASSERT_TRUE(replayed.has_value());
  // Two keypads can happen to put these digits under the same keys. The old key presses would then
  // be right, so the check is left out in that case.
  if (std::string(replayed->data()) != "2468") {
    EXPECT_EQ(client.EnterSecondPasswordKeys(first_keys).value, State::kWrongCode);
  }
  // The code typed on the current keypad still passes, so the earlier refusal was due to the old
  // key positions.
  EXPECT_EQ(client.EnterSecondPassword("2468").value, State::kPassed);
}

// A zone server's logout passes the second password only for an account
// that was handed to it (tested in process with the zone protocol): here the
// account never left character select, and once let any zone server unlock
// any account.
TEST_F(CUserSecondPasswordCommandTest, ALogoutFromAZoneServerThatNeverHadTheAccountPassesNothing) {
  Start(kChecking);
  const uint32_t aid = kFirstAid;
  GiveCode(aid, "2468");
  ZoneServerSimulator zone;
  ZoneServerSimulator::Options options;
  options.server_address = server_.rows().address();
  options.server_port = server_.rows().zone_port();
  options.zsid = server_.rows().zone_sid();
  options.own_address = server_.rows().address();
  options.listen_port_announced = server_.rows().zone_row_port();
  ASSERT_TRUE(zone.Start(options));
  ASSERT_TRUE(zone.WaitFor(protocol::HZ_AUTH_OK::kId, kTimeoutMs)) << server_.MainLog();
  ASSERT_TRUE(zone.Logout(aid));
  ASSERT_TRUE(zone.WaitFor(protocol::HZ_LOGOUT_ACK::kId, kTimeoutMs));

  Client client;
  const Client::Login login = LogIn(client, aid);
  EXPECT_EQ(login.second_password_state, State::kStatus1);
  EXPECT_NE(login.second_password_seed, 0u);
  EXPECT_FALSE(MakesACharacter(client, aid));
}

// Each step uses the seed offered after a fresh list, as a player would on
// the keypad screen.
TEST_F(CUserSecondPasswordCommandTest, TheCodeIsChangedSwitchedOffAndOnAndDeleted) {
  Start(kChecking);
  const uint32_t aid = kFirstAid;
  GiveCode(aid, "2468");
  Client client;
  // Logs in with the same client each time, which ends any earlier pass and shows the state now
  // stored for the account.
  const auto relogin = [&] { return LogIn(client, aid).second_password_state; };

  ASSERT_EQ(relogin(), State::kStatus1);
  const Client::SecondPassword changed = client.ChangeSecondPassword("2468", "3579");
  EXPECT_EQ(changed.answer_id, protocol::HEADER_HC_EDIT_SECOND_PASSWD::kId);
  EXPECT_EQ(changed.value, 0);
  EXPECT_EQ(changed.state_after, State::kStatus1);
  ASSERT_EQ(relogin(), State::kStatus1);
  // The wrong code is answered with a fresh seed, so the new code can follow on the same
  // connection.
  EXPECT_EQ(client.EnterSecondPassword("2468").value, State::kWrongCode) << "the old code";
  EXPECT_EQ(client.EnterSecondPassword("3579").value, State::kPassed);

  ASSERT_EQ(relogin(), State::kStatus1);
  const Client::SecondPassword off = client.SwitchOffSecondPassword("3579");
  EXPECT_EQ(off.answer_id, protocol::HEADER_HC_NOT_AVAILABLE_SECOND_PASSWD::kId);
  EXPECT_EQ(off.value, 0);
  EXPECT_EQ(relogin(), State::kNotUsed);
  EXPECT_TRUE(MakesACharacter(client, aid)) << "an account that uses no code passes";

  ASSERT_EQ(relogin(), State::kNotUsed);
  // Takes no code, since an account in this state is offered no seed to type one with.
  const Client::SecondPassword on = client.SwitchOnSecondPassword();
  EXPECT_EQ(on.answer_id, protocol::HEADER_HC_AVAILABLE_SECOND_PASSWD::kId);
  EXPECT_EQ(on.value, 0);
  ASSERT_EQ(relogin(), State::kStatus1);
  // Asking to use the code (in use already) proves nothing.
  EXPECT_EQ(client.SwitchOnSecondPassword().value, 0);
  EXPECT_FALSE(MakesACharacter(client, aid)) << "passed without entering the code";

  ASSERT_EQ(relogin(), State::kStatus1);
  // 2468 was replaced by 3579 above, so it no longer deletes anything. The refusal brings a seed,
  // which the next request uses.
  const Client::SecondPassword wrong = client.DeleteSecondPassword("2468");
  EXPECT_EQ(wrong.value, protocol::HEADER_HC_DELETE_SECOND_PASSWD::kFailed);
  EXPECT_NE(wrong.seed, 0u);
  const Client::SecondPassword deleted = client.DeleteSecondPassword("3579");
  EXPECT_EQ(deleted.answer_id, protocol::HEADER_HC_DELETE_SECOND_PASSWD::kId);
  EXPECT_EQ(deleted.value, 0);
  // With its code deleted the account is back in the state of one that never had a code.
  EXPECT_EQ(relogin(), State::kStatus0);
}

// Clients from a no-check address skip the check; with the not-used option
// off, asking not to use a code closes the connection at once.
TEST_F(CUserSecondPasswordCommandTest, ANoCheckAddressSkipsAndTheNotUsedOptionCanBeOff) {
  Start(R"(
    SetEnableSecondPW(1)
    SetSecondPWNoCheckIP("127.0.0.1")
    function main() return true, "good" end
  )");
  const uint32_t aid = kFirstAid;
  GiveCode(aid, "2468");
  Client client;
  const Client::Login login = LogIn(client, aid);
  EXPECT_EQ(login.second_password_state, State::kPassed);
  EXPECT_EQ(login.second_password_seed, 0u);
  EXPECT_TRUE(MakesACharacter(client, aid));

  // The code given is the right one, so the refusal comes from the option being off and not from
  // the code.
  const Client::SecondPassword off = client.SwitchOffSecondPassword("2468");
  EXPECT_EQ(off.answer_id, protocol::HEADER_HC_REFUSE_ENTER::kId);
  EXPECT_EQ(off.value, 0);
  EXPECT_TRUE(client.WaitForClose(kTimeoutMs));
  // The stored status is still 1, so the refused request changed nothing.
  EXPECT_EQ(testdb::QueryText("global", "SELECT status FROM secondpw WHERE aid = " +
                                            std::to_string(aid)),
            "1");
}

TEST_F(CUserSecondPasswordCommandTest, WithTheCheckOffEveryAccountPasses) {
  // The script never calls SetEnableSecondPW, which leaves the check off.
  Start("function main() return true, 'good' end\n");
  const uint32_t aid = kFirstAid;
  // With the check on, this row would ask for a code at login, so passing here is due to the
  // setting and not to a missing code.
  GiveCode(aid, "2468");
  Client client;
  const Client::Login login = LogIn(client, aid);
  EXPECT_EQ(login.second_password_state, State::kPassed);
  EXPECT_EQ(login.second_password_seed, 0u);
  EXPECT_TRUE(MakesACharacter(client, aid));
}

}  // namespace
