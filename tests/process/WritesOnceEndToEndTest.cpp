// Writes applied exactly once, end to end: the real CharacterServer reaches
// its databases through a relay of the test's own that catches one write and
// cuts its connection, either before the database sees the write or after the
// database ran and committed it, before its answer is back. The write must
// exist once, with its log row, and the client's answer must be what the
// database holds.
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "db/DbLayerFixture.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/ClientDeletePackets.h"
#include "protocol/ClientSecondPasswordPackets.h"
#include "sql/DbCall.h"
#include "support/DatabaseProxy.h"
#include "support/ServerUnderTest.h"
#include "support/TestIds.h"
#include "tools/peersim/GameClientSimulator.h"

namespace {

using Client = GameClientSimulator;
using Loss = DatabaseProxy::Loss;
constexpr uint32_t kTimeoutMs = 10000;
constexpr const char* kCode = "2468";     // the second password of the accounts
constexpr const char* kBirth = "900101";  // the deletion code

class WritesOnceEndToEndTest : public testdb::DbLayerFixture {
 protected:
  void SetUp() override {
    DbLayerFixture::SetUp();
    std::string error;
    ASSERT_TRUE(server_.Prepare(&error)) << error;
    AccountServerSimulator::Account admit;
    admit.birth_date = kBirth;
    server_.account().SetAccountRange(ids_.aid(0), ids_.aid(testdb::TestIds::kBlockSize - 1),
                                      admit);
    // The server reaches the three databases it writes to through the relay.
    const std::string work = server_.work();
    ASSERT_TRUE(proxy_.StartForDataSource(work + "/character.dsn", work + "/character.dsn"));
    for (const char* dsn : {"/characterlog.dsn", "/global.dsn"}) {
      ASSERT_TRUE(proxy_.RelayDataSource(work + dsn, work + dsn)) << dsn;
    }
    ASSERT_TRUE(server_.Start(&error)) << error;
  }

  static std::string Count(const std::string& database, const std::string& rows) {
    return testdb::QueryText(database, "SELECT count(*) FROM " + rows);
  }
  static std::string Text(int32_t value) { return std::to_string(value); }
  // A character of `aid` in `slot`, made directly; its gid.
  int32_t AddCharacter(int32_t aid, int slot, const std::string& name) {
    return std::stoi(testdb::QueryText(
        "character", "SELECT admin_add_character(" + Text(aid) + ", " + std::to_string(slot) +
                         ", '" + name + "', 0, 'town01', 1, 1)"));
  }
  // Logs `aid` in and gets past the second password (kCode, made when the
  // account has none). Empty when it worked.
  std::string LogIn(Client& client, int32_t aid) {
    const Client::Login login = client.LoginAndList(
        server_.rows().address(), server_.rows().client_port(), static_cast<uint32_t>(aid),
        kTimeoutMs);
    if (!login.admitted) return "login: " + Client::Describe(static_cast<uint32_t>(aid), login);
    if (!client.PassSecondPassword(login, kCode, kTimeoutMs)) {
      return "second password not passed, state " + std::to_string(login.second_password_state);
    }
    return "";
  }
  // Account `i` of the test, with the second password kCode.
  int32_t Account(int i) {
    const int32_t aid = ids_.aid(i);
    EXPECT_TRUE(testdb::Run("global", "SELECT admin_add_account(" + Text(aid) + ", '" + kCode + "')"));
    return aid;
  }

  // Public, so that the test's table can name them.
 public:
  // Each write below: the account's rows, a login, the trap for the write's
  // procedure, the write, and what the answer and the rows must be. Each
  // returns what was wrong (empty when nothing was).
  std::string Make(int i, Loss loss) {
    const int32_t aid = Account(i);
    Client client;
    if (std::string failed = LogIn(client, aid); !failed.empty()) return failed;
    const std::string name = ids_.Name(i, "m");
    proxy_.CutAt("usp_MakeCharInfo_Tribe", loss);
    const Client::Make make = client.MakeCharacter(2, name, 0, kTimeoutMs);
    std::string wrong;
    if (make.answer != Client::Make::Answer::kAccepted) {
      wrong += "answer: " + Client::DescribeMake(static_cast<uint32_t>(aid), make);
    }
    const std::string made = Count("character", "charinfo WHERE aid = " + Text(aid));
    if (made != "1") wrong += " characters of the account: " + made;
    return wrong;
  }

  // Deletes a character whose reserved time has passed. `marker`: the
  // deletion itself, or the deletion's log row.
  std::string Delete(int i, Loss loss, const char* marker) {
    const int32_t aid = Account(i);
    const int32_t gid = AddCharacter(aid, 0, ids_.Name(i, "d"));
    testdb::Run("character",
                "UPDATE charinfo SET delete_reserve_time = (now() AT TIME ZONE 'UTC') - "
                "interval '2 days' WHERE gid = " + Text(gid));
    Client client;
    if (std::string failed = LogIn(client, aid); !failed.empty()) return failed;
    proxy_.CutAt(marker, loss);
    const Client::Deletion deletion = client.DeleteWithCode(static_cast<uint32_t>(gid), kBirth);
    std::string wrong;
    if (deletion.answer_id != protocol::HEADER_HC_DELETE_CHAR3::kId ||
        deletion.result != protocol::HEADER_HC_DELETE_CHAR3::kDeleted) {
      wrong += "answer: " +
               Client::DescribeDeletion(static_cast<uint32_t>(aid), static_cast<uint32_t>(gid), deletion);
    }
    const std::string left = Count("character", "charinfo WHERE gid = " + Text(gid));
    const std::string copies = Count("character", "charinfo_deleted WHERE gid = " + Text(gid));
    const std::string logged = Count("characterlog", "char_delete_log WHERE gid = " + Text(gid));
    if (left != "0") wrong += " character left: " + left;
    if (copies != "1") wrong += " copies kept: " + copies;
    // The log row is written right after the deletion, before the answer.
    if (logged != "1") wrong += " deletion-log rows: " + logged;
    return wrong;
  }

  std::string SlotChange(int i, Loss loss) {
    const int32_t aid = Account(i);
    const int32_t gid = AddCharacter(aid, 0, ids_.Name(i, "s"));
    Client client;
    if (std::string failed = LogIn(client, aid); !failed.empty()) return failed;
    proxy_.CutAt("usp_change_char_slot", loss);
    const std::optional<int32_t> answer = client.ChangeSlot(0, 2, 9, kTimeoutMs);
    std::string wrong;
    if (answer != std::optional<int32_t>(protocol::HEADER_HC_CHANGE_CHARACTER_SLOT::kDone)) {
      wrong += "answer: " + (answer ? std::to_string(*answer) : std::string("none"));
    }
    const std::string slot = testdb::QueryText("character", "SELECT slot FROM charinfo WHERE gid = " + Text(gid));
    if (slot != "2") wrong += " slot: " + slot;
    return wrong;
  }

  std::string Rename(int i, Loss loss) {
    const int32_t aid = Account(i);
    const int32_t gid = AddCharacter(aid, 0, ids_.Name(i, "r"));
    Client client;
    if (std::string failed = LogIn(client, aid); !failed.empty()) return failed;
    const std::string name = ids_.Name(i, "n");
    proxy_.CutAt("usp_chr_update_charname", loss);
    const std::optional<int32_t> answer = client.Rename(static_cast<uint32_t>(gid), name, nullptr, kTimeoutMs);
    std::string wrong;
    if (answer != std::optional<int32_t>(protocol::HEADER_HC_CHANGE_CHARNAME::kDone)) {
      wrong += "answer: " + (answer ? std::to_string(*answer) : std::string("none"));
    }
    const std::string row = testdb::QueryText(
        "character", "SELECT name || ' ' || renames_left FROM charinfo WHERE gid = " + Text(gid));
    // One rename used of the one a new character has.
    if (row != name + " 0") wrong += " name and renames left: " + row;
    return wrong;
  }

  // Selecting a character without a password sets one first.
  std::string SetCharacterPassword(int i, Loss loss) {
    const int32_t aid = Account(i);
    const int32_t gid = AddCharacter(aid, 0, ids_.Name(i, "p"));
    Client client;
    if (std::string failed = LogIn(client, aid); !failed.empty()) return failed;
    proxy_.CutAt("UpdateCharacterPassword", loss);
    const Client::Selection selection = client.Select(0, kTimeoutMs);
    std::string wrong;
    if (!selection.password_asked ||
        (selection.answer != Client::Selection::Answer::kZoneAddress &&
         selection.answer != Client::Selection::Answer::kAccessibleMaps)) {
      wrong += "answer: " + Client::DescribeSelection(static_cast<uint32_t>(aid), 0, selection);
    }
    const std::string set = testdb::QueryText(
        "character", "SELECT (\"CharPassword\" IS NOT NULL)::int FROM charinfo WHERE gid = " + Text(gid));
    if (set != "1") wrong += " password set: " + set;
    return wrong;
  }

  // An account without a code makes one.
  std::string MakeSecondPassword(int i, Loss loss) {
    const int32_t aid = ids_.aid(i);
    Client client;
    const Client::Login login = client.LoginAndList(
        server_.rows().address(), server_.rows().client_port(), static_cast<uint32_t>(aid),
        kTimeoutMs);
    if (!login.admitted) return "login: " + Client::Describe(static_cast<uint32_t>(aid), login);
    proxy_.CutAt("usp_make_secondpw", loss);
    const Client::SecondPassword made = client.MakeSecondPassword(kCode, kTimeoutMs);
    std::string wrong;
    if (made.value != protocol::HEADER_HC_MAKE_SECOND_PASSWD::kDone) {
      wrong += "answer: " + Client::DescribeSecondPassword(static_cast<uint32_t>(aid), "make", made);
    }
    const std::string row = testdb::QueryText(
        "global", "SELECT status || ' ' || (code_hash = crypt('" + std::string(kCode) +
                      "', code_hash))::int FROM secondpw WHERE aid = " + Text(aid));
    if (row != "1 1") wrong += " status and code: " + row;
    return wrong;
  }

  // What the writes share.
 protected:
  ServerUnderTest server_{HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT, HSVR_SOURCE_DIR, HSVR_DB_DIR};
  DatabaseProxy proxy_;
  testdb::TestIds ids_;
};

TEST_F(WritesOnceEndToEndTest, AWriteWhoseConnectionIsCutIsAppliedOnceAndAnsweredTruly) {
  int i = 0;
  for (const Loss loss : {Loss::kReply, Loss::kRequest}) {
    const char* lost = loss == Loss::kReply ? "answer lost" : "request lost";
    const struct {
      const char* what;
      std::string (WritesOnceEndToEndTest::*run)(int, Loss);
    } writes[] = {
        {"make", &WritesOnceEndToEndTest::Make},
        {"slot change", &WritesOnceEndToEndTest::SlotChange},
        {"rename", &WritesOnceEndToEndTest::Rename},
        {"character password set", &WritesOnceEndToEndTest::SetCharacterPassword},
        {"second-password make", &WritesOnceEndToEndTest::MakeSecondPassword},
    };
    for (const auto& write : writes) {
      SCOPED_TRACE(std::string(write.what) + ", " + lost);
      const int cuts = proxy_.cuts();
      EXPECT_EQ((this->*write.run)(i++, loss), "");
      EXPECT_EQ(proxy_.cuts(), cuts + 1) << "the relay caught nothing";
    }
    for (const char* marker : {"DeleteCharInfo", "deleteCharLog"}) {
      SCOPED_TRACE(std::string("delete, ") + marker + " " + lost);
      const int cuts = proxy_.cuts();
      EXPECT_EQ(Delete(i++, loss, marker), "");
      EXPECT_EQ(proxy_.cuts(), cuts + 1) << "the relay caught nothing";
    }
  }
}

}  // namespace
