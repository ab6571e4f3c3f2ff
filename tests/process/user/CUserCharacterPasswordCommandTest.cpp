// The character password in process, on the selecting fixture: with the
// switch on, selecting asks for the password, the enciphered answer sets it
// or enters it, a right one hands the character off and is remembered, and
// the third wrong one closes.
#include "process/user/CUserCharacterPasswordCommand.h"

#include <gtest/gtest.h>

#include <set>

#include "framework/core/CAsyncWorkMgr.h"
#include "framework/odbc/NODBCSessionMgr.h"
#include "framework/platform/Clock.h"
#include "process/CAccountRegistry.h"
#include "process/CPasswordCheck.h"
#include "process/CPasswordGuessBudget.h"
#include "process/user/SelectFixture.h"
#include "protocol/CharacterPasswordCipher.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/ClientSelectPackets.h"

namespace {

using namespace select_fixture;
using State = protocol::HEADER_HC_CHARACTER_PASSWORD;

class CUserCharacterPasswordCommandTest : public SelectInProcessTest {
 protected:
  static constexpr uint32_t kAid = kFirstAid + 7;
  static constexpr uint32_t kPassword = 512345678;

  void SetUp() override {
    SelectInProcessTest::SetUp();
    CUserCharacterPasswordCommand::SetInUse(true);
    GetAccountRegistry().ForgetVerifiedForTest(kAid);
    CUserCharacterPasswordCommand::GuessBudget().Clear();
    gid_ = AddCharacter(kAid, 1, "selup");
  }
  void TearDown() override {
    CUserCharacterPasswordCommand::GuessBudget().Clear();
    CUserCharacterPasswordCommand::SetInUse(false);
    GetAccountRegistry().ForgetVerifiedForTest(kAid);
    SelectInProcessTest::TearDown();
  }
  // The prompt a selection of slot 1 answers with.
  std::optional<State> SelectAndPrompt() {
    EXPECT_TRUE(Select(1));
    return Only<State>();
  }
  // The client's answer, enciphered with the shared key and `seed` as a client does.
  bool Answer(uint16_t type, uint32_t first, uint32_t second, uint32_t seed) {
    const protocol::Crypton cipher(protocol::kDefaultCharacterPasswordKey.data(),
                                   protocol::kDefaultCharacterPasswordKey.size());
    protocol::HEADER_CH_CHARACTER_PASSWORD request;
    request.request_type = type;
    // The first value carries the seed only when it is a password (above 1).
    request.first = protocol::EncipherPasswordValue(cipher, first, first > 1 ? seed : 0);
    request.second = protocol::EncipherPasswordValue(cipher, second, seed);
    return Deliver(protocol::EncodePacket(request));
  }

  // The character gets kPassword.
  void GivePassword() {
    SetCharacter(gid_, "\"CharPassword\" = crypt('" + std::to_string(kPassword) + "', gen_salt('bf'))");
  }
  // A wrong value for the awaited character: entered, or as the old value of a set request.
  bool Wrong(bool set, uint32_t seed) {
    return set ? Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kSet, kPassword + 1, kPassword + 2, seed)
               : Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter, kPassword + 1, 0, seed);
  }

  int32_t gid_ = 0;
};

TEST_F(CUserCharacterPasswordCommandTest, SetThenEnterHandsOffAndIsRemembered) {
  Admit(kAid);
  std::optional<State> prompt = SelectAndPrompt();
  ASSERT_TRUE(prompt.has_value());
  EXPECT_EQ(prompt->state, State::kSetPassword);
  const uint32_t seed = prompt->seed;

  // Out of range, then a real one.
  ASSERT_TRUE(Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kSet, 0, 900000000, seed));
  EXPECT_EQ(Only<State>()->state, State::kSetFailed);
  ASSERT_TRUE(Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kSet, 0, kPassword, seed));
  const std::optional<State> set = Only<State>();
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->state, State::kPasswordSet);
  EXPECT_EQ(set->seed, seed) << "every answer carries the connection's seed";

  // A new connection: the character now has a password to enter.
  Admit(kAid);
  prompt = SelectAndPrompt();
  ASSERT_TRUE(prompt.has_value());
  EXPECT_EQ(prompt->state, State::kEnterPassword);
  ASSERT_TRUE(Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter, kPassword + 1, 0, prompt->seed));
  EXPECT_EQ(Only<State>()->state, State::kWrongPassword);
  ASSERT_TRUE(Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter, kPassword, 0, prompt->seed));
  EXPECT_TRUE(Only<protocol::HEADER_HC_ZONE_ADDRESS>().has_value()) << "a right password hands off";
  EXPECT_EQ(session_.deadline, kTick + 5000);
  EXPECT_EQ(InstanceCUserList()->Get(kAid)->gid, static_cast<uint32_t>(gid_));
  EXPECT_TRUE(GetAccountRegistry().IsVerified(kAid, 1));

  // Verified: the next selection goes straight to the zone server.
  Admit(kAid);
  ASSERT_TRUE(Select(1));
  EXPECT_TRUE(Only<protocol::HEADER_HC_ZONE_ADDRESS>().has_value());

  // A connection that ends without a hand-off forgets the account's verified slots.
  Admit(kAid);
  EXPECT_TRUE(GetAccountRegistry().IsVerified(kAid, 1));
  Admit(kAid);
  EXPECT_FALSE(GetAccountRegistry().IsVerified(kAid, 1));
}

TEST_F(CUserCharacterPasswordCommandTest, ThirdWrongPasswordClosesAndRangeIsEnforced) {
  SetCharacter(gid_, "\"CharPassword\" = crypt('399999999', gen_salt('bf'))");
  Admit(kAid);
  const std::optional<State> prompt = SelectAndPrompt();
  ASSERT_TRUE(prompt.has_value());
  EXPECT_EQ(prompt->state, State::kEnterPassword);
  // The stored value itself, but below the valid range: refused all the same.
  ASSERT_TRUE(Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter, 399999999, 0, prompt->seed));
  EXPECT_EQ(Only<State>()->state, State::kWrongPassword);
  ASSERT_TRUE(Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter, kPassword, 0, prompt->seed));
  EXPECT_EQ(Only<State>()->state, State::kWrongPassword);
  EXPECT_EQ(session_.deadline, 0u);
  ASSERT_TRUE(Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter, kPassword, 0, prompt->seed));
  EXPECT_EQ(Only<State>()->state, State::kWrongThirdTime);
  EXPECT_EQ(session_.deadline, kTick + 2000);
  EXPECT_FALSE(GetAccountRegistry().IsVerified(kAid, 1));

  ASSERT_TRUE(Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter + 7, 0, 0, prompt->seed));
  EXPECT_TRUE(session_.sent.empty()) << "an unknown request type is not answered";
}

// Selecting again used to start the count at 0, so one connection could
// guess for ever; a set request with a wrong old value was not counted at
// all, an oracle for the right one. Both now count, over the connection's
// selections: the third closes and nothing after it is served.
TEST_F(CUserCharacterPasswordCommandTest, WrongValuesCountAcrossSelectionsAndSetRequests) {
  GivePassword();
  struct Case {
    const char* what;
    bool set;  // the wrong values come as set requests
    uint16_t wrong_state;
    uint16_t third_state;
  };
  const Case cases[] = {
      {"entered", false, State::kWrongPassword, State::kWrongThirdTime},
      {"old values of set requests", true, State::kSetFailed, State::kSetFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CUserCharacterPasswordCommand::GuessBudget().Clear();
    Admit(kAid);
    for (int attempt = 1; attempt <= 3; ++attempt) {
      const std::optional<State> prompt = SelectAndPrompt();
      ASSERT_TRUE(prompt.has_value());
      ASSERT_EQ(prompt->state, State::kEnterPassword);
      ASSERT_TRUE(Wrong(c.set, prompt->seed));
      const std::optional<State> answer = Only<State>();
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(answer->state, attempt < 3 ? c.wrong_state : c.third_state) << "attempt " << attempt;
      EXPECT_EQ(session_.deadline, attempt < 3 ? 0u : kTick + 2000) << "attempt " << attempt;
    }
    ASSERT_TRUE(Select(1));
    ASSERT_TRUE(Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter, kPassword, 0, 0));
    EXPECT_TRUE(session_.sent.empty()) << "a closing connection was served";
    EXPECT_FALSE(GetAccountRegistry().IsVerified(kAid, 1));
  }
}

// The budget of a character outlives connections: once spent (logged), even
// the right password is refused until the lock passes.
TEST_F(CUserCharacterPasswordCommandTest, TheBudgetLocksTheCharacterAcrossConnections) {
  GivePassword();
  ChangeSettings([](ServerSettings& s) { s.character_password_budget = {4, 3600, 600}; });
  const auto wrong_on_new_connection = [&](int count) {
    Admit(kAid);
    for (int i = 0; i < count; ++i) {
      const std::optional<State> prompt = SelectAndPrompt();
      ASSERT_TRUE(prompt.has_value());
      ASSERT_TRUE(Wrong(false, prompt->seed));
      session_.sent.clear();
    }
  };
  wrong_on_new_connection(2);
  wrong_on_new_connection(1);
  EXPECT_FALSE(Logged("CharacterPassword locked"));
  wrong_on_new_connection(1);
  EXPECT_TRUE(Logged("CharacterPassword locked - AID[" + std::to_string(kAid) + "] GID[" +
                     std::to_string(gid_) + "]"));
  EXPECT_EQ(session_.deadline, kTick + 2000) << "the value that spent the budget kept the connection";

  Admit(kAid);
  std::optional<State> prompt = SelectAndPrompt();
  ASSERT_TRUE(prompt.has_value());
  ASSERT_TRUE(Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter, kPassword, 0, prompt->seed));
  EXPECT_EQ(Only<State>()->state, State::kWrongThirdTime) << "a locked character was handed off";
  EXPECT_EQ(session_.deadline, kTick + 2000);

  clock_.clock().Advance(600 * 1000);
  Admit(kAid);
  prompt = SelectAndPrompt();
  ASSERT_TRUE(prompt.has_value());
  ASSERT_TRUE(Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter, kPassword, 0, prompt->seed));
  EXPECT_TRUE(Only<protocol::HEADER_HC_ZONE_ADDRESS>().has_value()) << "still locked after the lockout";
}

// A check the database cannot make (here: a stored value it cannot compare
// with) is answered as before, a wrong password or a failed setting, but
// spends nothing of the budget: once the database is sound again the right
// password hands the character off.
TEST_F(CUserCharacterPasswordCommandTest, ADatabaseFailureSpendsNoBudget) {
  SetCharacter(gid_, "\"CharPassword\" = 'x'");
  ChangeSettings([](ServerSettings& s) { s.character_password_budget = {2, 3600, 600}; });
  struct Case {
    bool set;
    uint16_t state;
  };
  const Case cases[] = {{false, State::kWrongPassword}, {true, State::kSetFailed}};
  // Each failed call sends its connection to be reopened by the pools'
  // thread; the loop only bounds the wait for them.
  const auto pool_back = [] {
    const auto all_idle = [] {
      const NODBCSessionMgr::PoolCounts counts =
          InstanceNODBCSessionMgr()->GetPoolCountsForTest("character");
      return counts.all != 0 && counts.idle == counts.all;
    };
    for (int i = 0; i < 1000 && !all_idle(); ++i) platform::SleepMs(10);
    return all_idle();
  };
  Admit(kAid);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set ? "set" : "entered");
    ASSERT_TRUE(pool_back());
    const std::optional<State> prompt = SelectAndPrompt();
    ASSERT_TRUE(prompt.has_value());
    ASSERT_EQ(prompt->state, State::kEnterPassword);
    ASSERT_TRUE(c.set ? Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kSet, kPassword, kPassword + 1,
                               prompt->seed)
                      : Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter, kPassword, 0, prompt->seed));
    const std::optional<State> answer = Only<State>();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->state, c.state);
  }
  EXPECT_FALSE(Logged("CharacterPassword locked")) << "database failures spent the budget";

  ASSERT_TRUE(pool_back());
  GivePassword();
  Admit(kAid);
  const std::optional<State> prompt = SelectAndPrompt();
  ASSERT_TRUE(prompt.has_value());
  ASSERT_TRUE(Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter, kPassword, 0, prompt->seed));
  EXPECT_TRUE(Only<protocol::HEADER_HC_ZONE_ADDRESS>().has_value())
      << "the right password was refused after database failures";
}

// Seeds used to be rand() values, the same after every start and only
// 32768 of them: they now cover the modulus's whole range, and each prompt
// of an account has a seed of its own.
TEST_F(CUserCharacterPasswordCommandTest, SeedsCoverTheRangeAndNeverRepeatTheLast) {
  uint32_t highest = 0;
  std::set<uint32_t> seen;
  for (int i = 0; i < 200; ++i) {
    const std::optional<uint32_t> seed = CUserCharacterPasswordCommand::DrawSeed(12345);
    ASSERT_TRUE(seed.has_value());
    EXPECT_LT(*seed, 100000000u);
    highest = std::max(highest, *seed);
    seen.insert(*seed);
  }
  // 200 draws all below 50,000,000 happen once in 2^200 runs.
  EXPECT_GT(highest, 50000000u);
  EXPECT_GT(seen.size(), 190u);

  GivePassword();
  Admit(kAid);
  uint32_t last = 0;
  for (int i = 0; i < 20; ++i) {
    const std::optional<State> prompt = SelectAndPrompt();
    ASSERT_TRUE(prompt.has_value());
    if (i > 0) {
      EXPECT_NE(prompt->seed, last);
    }
    last = prompt->seed;
    Admit(kAid);
  }
}

// Checks run on the async work threads: the answer waits for the check, and
// a client that leaves before it comes has its wrong value counted all the
// same (closing at once must not be a way round the budget), while nothing
// is sent to the connection that follows.
TEST_F(CUserCharacterPasswordCommandTest, ChecksRunOffThisThreadAndCountEvenWhenTheClientLeft) {
  GivePassword();
  ChangeSettings([](ServerSettings& s) { s.character_password_budget = {2, 3600, 600}; });
  ASSERT_TRUE(CAsyncWorkMgr::CreateInstance());
  ASSERT_TRUE(InstanceCAsyncWorkMgr()->StartThreads());
  const auto drain = [] {
    for (int i = 0; i < 2000 && CPasswordCheck::IsBusy(kAid); ++i) {
      InstanceCAsyncWorkMgr()->ProcessResponses(50);
      if (CPasswordCheck::IsBusy(kAid)) platform::SleepMs(2);
    }
    return !CPasswordCheck::IsBusy(kAid);
  };

  Admit(kAid);
  std::optional<State> prompt = SelectAndPrompt();
  ASSERT_TRUE(prompt.has_value());
  ASSERT_TRUE(Wrong(false, prompt->seed));
  EXPECT_TRUE(session_.sent.empty()) << "answered before the check ran";
  EXPECT_TRUE(user_.IsHolding());
  ASSERT_TRUE(drain());
  EXPECT_FALSE(user_.IsHolding());
  std::optional<State> answer = Only<State>();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->state, State::kWrongPassword);

  prompt = SelectAndPrompt();
  ASSERT_TRUE(prompt.has_value());
  ASSERT_TRUE(Wrong(false, prompt->seed));
  Admit(kAid);  // the client left at once; the next connection of the account enters
  ASSERT_TRUE(drain());
  EXPECT_TRUE(session_.sent.empty()) << "the answer for the connection that left reached the next";
  EXPECT_TRUE(Logged("CharacterPassword locked")) << "the wrong value of a client that left was not counted";

  prompt = SelectAndPrompt();
  ASSERT_TRUE(prompt.has_value());
  ASSERT_TRUE(Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter, kPassword, 0, prompt->seed));
  ASSERT_TRUE(drain());
  answer = Only<State>();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->state, State::kWrongThirdTime) << "a locked character was handed off";
  InstanceCAsyncWorkMgr()->StopThreads();
  CAsyncWorkMgr::DestroyInstance();
}

}  // namespace
