// Connections that come back by themselves, end to end: the real
// CharacterServer on a database cluster of the test's own, whose every
// backend of the server's role is ended, or which is stopped for 10 s. Once
// the database answers again a player logs in, enters the second password,
// makes a character and selects it: tried until it works or a generous
// deadline passed, and how long it took is printed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "framework/platform/Clock.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/ClientSecondPasswordPackets.h"
#include "support/PrivateCluster.h"
#include "support/ServerUnderTest.h"
#include "tools/peersim/GameClientSimulator.h"

namespace {

using Client = GameClientSimulator;
using State = protocol::HEADER_HC_SECOND_PASSWD_STATE;
constexpr uint32_t kTimeoutMs = 10000;
// Seeded: two characters (slots 0 and 1) of three slots, and the second
// password 1357.
constexpr uint32_t kAid = 2000002;
constexpr uint8_t kFreeSlot = 2;
constexpr const char* kCode = "1357";
// How long after the database answers again the player may take to get in
// (the pools reopen in the background; a loaded machine is slow), and the
// pause between two tries.
constexpr uint32_t kComebackDeadlineMs = 15000;
constexpr uint32_t kRetryPauseMs = 200;

class DatabaseComebackEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(cluster_.Start(&error)) << error;
    server_ = std::make_unique<ServerUnderTest>(HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT,
                                                HSVR_SOURCE_DIR, cluster_.state_dir());
    ASSERT_TRUE(server_->Prepare(&error)) << error;
    AccountServerSimulator::Account admit;
    admit.name = "comeback";
    server_->account().SetAccount(kAid, admit);
    ASSERT_TRUE(server_->Start(&error)) << error;
  }
  void TearDown() override { server_.reset(); }

  // A player's way in: login and list, the second password, a new character
  // named `name` in the free slot (none when empty), and selecting the
  // seeded character of slot 0 (new characters start on a map the seed does
  // not list). Empty when every step worked, otherwise the step that failed
  // and its answer. *made (when given) is set once the make was accepted or
  // the character is listed.
  std::string PlayerPath(const std::string& name, bool* made = nullptr) {
    Client client;
    const Client::Login login = client.LoginAndList(server_->rows().address(),
                                                    server_->rows().client_port(), kAid, kTimeoutMs);
    if (!login.admitted) return "login: " + Client::Describe(kAid, login);
    if (login.second_password_state != State::kStatus1) {
      return "second-password state " + std::to_string(login.second_password_state);
    }
    const Client::SecondPassword entered = client.EnterSecondPassword(kCode, kTimeoutMs);
    if (entered.value != State::kPassed) {
      return Client::DescribeSecondPassword(kAid, "code", entered);
    }
    // An earlier try's make may have been applied with its answer lost:
    // the character is listed then, and is not made twice.
    const bool listed = std::any_of(login.characters.begin(), login.characters.end(),
                                    [&](const Client::Character& c) { return c.name == name; });
    if (!name.empty() && listed && made != nullptr) *made = true;
    if (!name.empty() && !listed) {
      const Client::Make make = client.MakeCharacter(kFreeSlot, name, 0, kTimeoutMs);
      if (make.answer != Client::Make::Answer::kAccepted) return Client::DescribeMake(kAid, make);
      if (made != nullptr) *made = true;
    }
    const Client::Selection selection = client.Select(0, kTimeoutMs);
    if (selection.answer != Client::Selection::Answer::kZoneAddress &&
        selection.answer != Client::Selection::Answer::kAccessibleMaps) {
      return Client::DescribeSelection(kAid, 0, selection);
    }
    return "";
  }

  // PlayerPath tried from the moment the database answers again until it
  // works or kComebackDeadlineMs passed. The character is made once: after
  // its make was accepted, later tries only log in and select. Empty when a
  // try worked, otherwise the last try's failure.
  std::string PlayerPathAfterComeback(const std::string& name) {
    const uint32_t start = platform::timeGetTime();
    bool made = false;
    std::string failure;
    for (int tries = 1;; ++tries) {
      failure = PlayerPath(made ? "" : name, &made);
      const uint32_t waited = platform::timeGetTime() - start;
      if (failure.empty()) {
        std::printf("the player got in %u ms after the comeback (try %d)\n",
                    waited, tries);
        return "";
      }
      if (waited >= kComebackDeadlineMs) {
        return "still failing " + std::to_string(waited) + " ms after the comeback, try " +
               std::to_string(tries) + ": " + failure;
      }
      platform::SleepMs(kRetryPauseMs);
    }
  }

  PrivateCluster cluster_{HSVR_SOURCE_DIR,
                          std::string(HSVR_TEST_STATE_DIR) + "/" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  std::unique_ptr<ServerUnderTest> server_;
};

// Every connection of the server's role (the four pools and the
// second-password manager's own) ends at once; the database stays up.
TEST_F(DatabaseComebackEndToEndTest, EveryBackendOfTheServersRoleEnds) {
  ASSERT_EQ(PlayerPath(""), "") << server_->MainLog();
  ASSERT_TRUE(cluster_.Psql("global",
                            "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                            "WHERE usename = 'hsvr' AND pid <> pg_backend_pid()"))
      << cluster_.Output();
  EXPECT_EQ(PlayerPathAfterComeback("Afterend"), "") << server_->MainLog();
}

TEST_F(DatabaseComebackEndToEndTest, TheClusterStopsForTenSeconds) {
  ASSERT_EQ(PlayerPath(""), "") << server_->MainLog();
  ASSERT_TRUE(cluster_.Stop()) << cluster_.Output();
  platform::SleepMs(2000);
  {
    // While the database is away a login is refused at once, not held.
    Client during;
    const Client::Login login = during.LoginAndList(
        server_->rows().address(), server_->rows().client_port(), kAid, kTimeoutMs);
    EXPECT_FALSE(login.admitted) << Client::Describe(kAid, login);
    EXPECT_EQ(login.refusal_code, protocol::HEADER_HC_REFUSE_ENTER::kServerProblem);
  }
  platform::SleepMs(8000);
  std::string error;
  ASSERT_TRUE(cluster_.Start(&error)) << error;
  EXPECT_EQ(PlayerPathAfterComeback("Afterstop"), "") << server_->MainLog();
}

}  // namespace
