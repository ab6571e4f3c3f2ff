// The character password in process, on the selecting fixture: with the
// switch on, selecting asks for the password, the enciphered answer sets it
// or enters it, a right one hands the character off and is remembered, and
// the third wrong one closes.
#include "process/user/CUserCharacterPasswordCommand.h"

#include <gtest/gtest.h>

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
    CUserCharacterPasswordCommand::Forget(kAid);
    gid_ = AddCharacter(kAid, 1, "selup");
  }
  void TearDown() override {
    CUserCharacterPasswordCommand::SetInUse(false);
    CUserCharacterPasswordCommand::Forget(kAid);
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
  EXPECT_TRUE(CUserCharacterPasswordCommand::IsVerified(kAid, 1));

  // Verified: the next selection goes straight to the zone server.
  Admit(kAid);
  ASSERT_TRUE(Select(1));
  EXPECT_TRUE(Only<protocol::HEADER_HC_ZONE_ADDRESS>().has_value());

  // A connection that ends without a hand-off forgets the account's verified slots.
  Admit(kAid);
  EXPECT_TRUE(CUserCharacterPasswordCommand::IsVerified(kAid, 1));
  Admit(kAid);
  EXPECT_FALSE(CUserCharacterPasswordCommand::IsVerified(kAid, 1));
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
  EXPECT_FALSE(CUserCharacterPasswordCommand::IsVerified(kAid, 1));

  ASSERT_TRUE(Answer(protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter + 7, 0, 0, prompt->seed));
  EXPECT_TRUE(session_.sent.empty()) << "an unknown request type is not answered";
}

}  // namespace
