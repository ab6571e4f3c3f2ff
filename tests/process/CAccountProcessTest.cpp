#include "process/CAccountProcess.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/PacketLengths.h"
#include "framework/platform/LocalTime.h"
#include "framework/platform/ManualClock.h"
#include "process/CAccountLink.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/CUserVerify.h"
#include "process/ZoneBroadcast.h"
#include "shell/config/ServerSettings.h"
#include "support/RecordingAccountLink.h"
#include "tools/peersim/AccountServerSimulator.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A client connection's handler that records what the account protocol asks of it.
class RecordingUserProcess : public CUserProcess {
 public:
  struct Answer {
    int32_t key;
    uint16_t header;
    int32_t length;
  };
  // The answer as handed over: its id and the length it encodes to.
  void OnAccountAnswer(int32_t key, const protocol::AH_LOGON& logon) override {
    answers.push_back({key, logon.id, static_cast<int32_t>(protocol::EncodePacket(logon).size())});
  }
  void OnAccountAnswer(int32_t key, const protocol::AH_LOGON_ERROR& error) override {
    answers.push_back({key, error.kId, static_cast<int32_t>(protocol::EncodePacket(error).size())});
  }
  void SendRefuseNotice(uint8_t code, const uint32_t* prefix) override {
    notices.push_back({code, prefix != nullptr ? *prefix : 0});
  }
  void SetEntered(bool entered) override {
    CUserProcess::SetEntered(entered);
    entered_calls.push_back(entered);
  }
  bool RefuseEnter(uint32_t aid, uint8_t reason) override {
    refusals.push_back({aid, reason});
    return true;
  }
  bool Disconnect(int32_t key, uint32_t delay_ms) override {
    disconnects.push_back({key, delay_ms});
    return true;
  }

  std::vector<Answer> answers;
  std::vector<std::pair<uint8_t, uint32_t>> notices;  // (code, prefixed account id or 0)
  std::vector<bool> entered_calls;
  std::vector<std::pair<uint32_t, uint8_t>> refusals;
  std::vector<std::pair<int32_t, uint32_t>> disconnects;
};

class CAccountProcessTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kAid = 2000001;

  void SetUp() override {
    ASSERT_TRUE(CUserAuthenticate::CreateInstance());
    ASSERT_TRUE(CUserList::CreateInstance());
    ASSERT_TRUE(CUserVerify::CreateInstance());
    // The bytes are copied because the pointer belongs to the sender and need not outlive the
    // call.
    SetZoneBroadcaster([this](const void* bytes, int32_t length) {
      zone_.emplace_back(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    });
    process_.SetLink(&link_);
    SetAdultCheck(false);
  }
  void TearDown() override {
    // The broadcaster holds a pointer to this fixture, so it must be taken out before the fixture
    // is destroyed.
    SetZoneBroadcaster(nullptr);
    CUserVerify::DestroyInstance();
    CUserList::DestroyInstance();
    CUserAuthenticate::DestroyInstance();
    SetAdultCheck(false);
  }
  static void SetAdultCheck(bool on) {
    // The settings are shared by the whole process. Changing a copy of the current ones leaves the
    // other values alone, and SetUp and TearDown both switch the check off so that it does not
    // leak into other tests.
    ServerSettings settings = GetServerSettings();
    settings.adult_check = on ? 1 : 0;
    SetServerSettings(settings);
  }
  // The client's handler serves connection `key` and registers its login.
  void Pend(RecordingUserProcess* client, int32_t key) {
    client->Attach(key, 0x0100007F);
    // The pending login remembers both the handler and the key it served at that moment. Comparing
    // that key with the handler's present one tells whether the client is still there.
    InstanceCUserAuthenticate()->Register(kAid, PendingLogin{client, key, 77, 0x0100007F});
  }
  bool Receive(const Bytes& packet) {
    // The id is little-endian: 0x0D, 0x29 reads as 0x290D. The packet must hold at least these two
    // bytes.
    const uint16_t header = static_cast<uint16_t>(packet[0] | (packet[1] << 8));
    return process_.ProcessPacket(0, packet.data(), header, static_cast<int32_t>(packet.size()));
  }
  static Bytes Logon(uint16_t header, const std::string& birth = "900101") {
    AccountServerSimulator::Account account;
    account.name = "alice";
    account.birth_date = birth;
    return AccountServerSimulator::BuildLogon(header, kAid, account);
  }

  platform::ScopedManualClock clock_{100000};
  CAccountProcess process_;
  RecordingAccountLink link_;
  std::vector<Bytes> zone_;
};

TEST_F(CAccountProcessTest, AgeCountsTheBirthYearAcrossTheCentury) {
  struct Case {
    const char* text;
    int32_t age;
  };
  // The two-digit year is placed in the century that keeps it from lying in the future. For 2024,
  // "06" is 2006 and gives 18, while "99" is 1999 and gives 25. Text that is too short or empty
  // gives 0.
  const Case cases[] = {{"060101", 18}, {"070101", 17}, {"990101", 25}, {"240101", 0}, {"0601", 0}, {"", 0}};
  for (const Case& c : cases) {
    uint8_t text[24] = {};
    std::memcpy(text, c.text, std::strlen(c.text));
    EXPECT_EQ(CAccountProcess::AgeFromBirthDate(text, 24, 2024), c.age) << c.text;
  }
}

TEST_F(CAccountProcessTest, AdmittedLogonMakesTheRecordAndAnswersTheRegisteringConnection) {
  RecordingUserProcess client;
  Pend(&client, 42);
  EXPECT_TRUE(Receive(Logon(0x2AE0)));

  ASSERT_EQ(client.answers.size(), 1u);
  EXPECT_EQ(client.answers[0].key, 42);
  EXPECT_EQ(client.answers[0].header, 0x2AE0);
  // The answer used up the pending login, which is what makes the second answer below find
  // nothing.
  EXPECT_FALSE(InstanceCUserAuthenticate()->Take(kAid).has_value());
  const auto record = InstanceCUserList()->Get(kAid);
  ASSERT_TRUE(record.has_value());
  EXPECT_STREQ(record->account_name, "alice");
  // The key and the code 77 come from the pending login, not from the packet. The zone server is
  // -1 as long as the account has not been placed on one.
  EXPECT_EQ(record->connection_key, 42);
  EXPECT_EQ(record->auth_code, 77u);
  EXPECT_EQ(record->zone_server_id, -1);
  EXPECT_TRUE(InstanceCUserVerify()->Get(kAid).has_value());
  ASSERT_EQ(zone_.size(), 1u);
  // The id 0x2974 is followed by the account id in little-endian order, 0x001E8481 or 2000001, and
  // the reason 0.
  EXPECT_EQ(zone_[0], (Bytes{0x74, 0x29, 0x81, 0x84, 0x1E, 0x00, 0x00}));  // HZ_DISCONNECT_EX

  // A second answer finds no pending login and changes nothing.
  EXPECT_TRUE(Receive(Logon(0x2AE0)));
  EXPECT_EQ(client.answers.size(), 1u);
}

TEST_F(CAccountProcessTest, AdultWorldRefusesTheYoungWithCodeFiveAndALogout) {
  SetAdultCheck(true);
  // The age depends on the current year, so the birth dates are derived from it. In 2024 the first
  // becomes "070101", age 17, and the second "060101", age 18, the youngest that is admitted.
  const int32_t year = platform::LocalTime::Now().year;
  char young[8];
  std::snprintf(young, sizeof young, "%02d0101", (year - 17) % 100);
  RecordingUserProcess client;
  Pend(&client, 5);
  EXPECT_TRUE(Receive(Logon(0x2906, young)));
  EXPECT_EQ(client.notices, (std::vector<std::pair<uint8_t, uint32_t>>{{5, kAid}}));
  EXPECT_EQ(client.disconnects, (std::vector<std::pair<int32_t, uint32_t>>{{5, 5000}}));
  ASSERT_EQ(link_.sent.size(), 1u);
  // The refused login is also ended at the account server: id 0x290C, four zero bytes, the account
  // id and a last byte of 0.
  EXPECT_EQ(link_.sent[0], (Bytes{0x0C, 0x29, 0, 0, 0, 0, 0x81, 0x84, 0x1E, 0x00, 0x00}));
  EXPECT_FALSE(InstanceCUserList()->Get(kAid).has_value());
  EXPECT_TRUE(client.answers.empty());

  char adult[8];
  std::snprintf(adult, sizeof adult, "%02d0101", (year - 18) % 100);
  RecordingUserProcess second;
  Pend(&second, 6);
  EXPECT_TRUE(Receive(Logon(0x2906, adult)));
  EXPECT_EQ(second.answers.size(), 1u);
}

TEST_F(CAccountProcessTest, DuplicateLoginTellsTheOldConnectionAndReplacesItsRecord) {
  RecordingUserProcess first;
  Pend(&first, 1);
  Receive(Logon(0x2906));
  RecordingUserProcess second;
  Pend(&second, 2);
  Receive(Logon(0x2906));
  // The first handler is told once that it is no longer entered. Being admitted made no such call,
  // so entering is not announced through SetEntered here.
  EXPECT_EQ(first.entered_calls, std::vector<bool>{false});
  EXPECT_EQ(first.notices, (std::vector<std::pair<uint8_t, uint32_t>>{{2, 0}}));
  EXPECT_EQ(first.disconnects, (std::vector<std::pair<int32_t, uint32_t>>{{1, 5000}}));
  EXPECT_EQ(InstanceCUserList()->Get(kAid)->connection_key, 2);
  EXPECT_EQ(second.answers.size(), 1u);
}

TEST_F(CAccountProcessTest, DisconnectOrderWithAnUnlistedReasonStillNotifiesTheClient) {
  RecordingUserProcess client;
  Pend(&client, 9);
  // Set by hand, since a login that is still pending has no entry here yet; the order must remove
  // it.
  InstanceCUserVerify()->Set(kAid, 1500000);
  EXPECT_TRUE(Receive(Bytes{0x0D, 0x29, 0x81, 0x84, 0x1E, 0x00, 7}));
  EXPECT_EQ(client.notices, (std::vector<std::pair<uint8_t, uint32_t>>{{7, 0}}));
  EXPECT_EQ(client.disconnects, (std::vector<std::pair<int32_t, uint32_t>>{{9, 5000}}));
  EXPECT_FALSE(InstanceCUserVerify()->Get(kAid).has_value());
  ASSERT_EQ(zone_.size(), 1u);
  // The zone servers get the same account and reason under the next id, 0x290E instead of 0x290D.
  EXPECT_EQ(zone_[0], (Bytes{0x0E, 0x29, 0x81, 0x84, 0x1E, 0x00, 7}));  // HZ_DISCONNECT

  // Neither pending nor listed: only the zone servers hear of it.
  EXPECT_TRUE(Receive(Bytes{0x73, 0x29, 0x81, 0x84, 0x1E, 0x00, 6}));
  EXPECT_EQ(client.notices.size(), 1u);
  EXPECT_EQ(zone_.back()[0], 0x74);
}

TEST_F(CAccountProcessTest, RefusalsReachTheRegisteringConnection) {
  RecordingUserProcess client;
  Pend(&client, 3);
  process_.OnLogonRefuse(Bytes{0x08, 0x2F, 0x81, 0x84, 0x1E, 0x00}.data(), 6);
  EXPECT_EQ(client.refusals, (std::vector<std::pair<uint32_t, uint8_t>>{{kAid, 0}}));

  // The refusal consumed the first pending login, so the next answer needs a new one.
  Pend(&client, 4);
  // This id is handed to the client like an admission, but it leaves no record in the user list.
  Receive(Logon(0x2907));
  ASSERT_EQ(client.answers.size(), 1u);
  EXPECT_EQ(client.answers[0].header, 0x2907);
  EXPECT_FALSE(InstanceCUserList()->Get(kAid).has_value());

  // The short 82-byte variant is read no further than its end.
  Pend(&client, 5);
  EXPECT_TRUE(Receive(Logon(0x2F1F)));
  EXPECT_EQ(client.answers.back().length, 82);
}

TEST_F(CAccountProcessTest, ActionsOnALoginWhoseClientLeftReachNoLaterConnection) {
  SetAdultCheck(true);
  const int32_t year = platform::LocalTime::Now().year;
  char young[8];
  std::snprintf(young, sizeof young, "%02d0101", (year - 17) % 100);
  struct Case {
    const char* what;
    Bytes packet;
  };
  const Case cases[] = {
      {"too young", Logon(0x2906, young)},
      {"logon refused", Bytes{0x08, 0x2F, 0x81, 0x84, 0x1E, 0x00}},
      {"disconnect order", Bytes{0x0D, 0x29, 0x81, 0x84, 0x1E, 0x00, 7}},
  };
  for (const Case& c : cases) {
    RecordingUserProcess client;
    Pend(&client, 3);
    // The pending login still names key 3 while the handler now serves key 4. Going by the handler
    // alone would refuse or disconnect the client that came after.
    client.Attach(4, 0x0100007F);  // the client left; the handler serves the next one
    // The refusal has its own entry point and does not go through ProcessPacket, hence the choice
    // by the high byte of the id.
    if (c.packet[1] == 0x2F) {
      process_.OnLogonRefuse(c.packet.data(), static_cast<int32_t>(c.packet.size()));
    } else {
      EXPECT_TRUE(Receive(c.packet)) << c.what;
    }
    EXPECT_TRUE(client.notices.empty()) << c.what;
    EXPECT_TRUE(client.refusals.empty()) << c.what;
    EXPECT_TRUE(client.disconnects.empty()) << c.what;
  }
  // The account server still hears that the young account's login ended.
  ASSERT_FALSE(link_.sent.empty());
  EXPECT_EQ(link_.sent[0][0], 0x0C);

  // The old connection of a duplicate login has gone too: only the record changes.
  SetAdultCheck(false);
  RecordingUserProcess first;
  Pend(&first, 1);
  Receive(Logon(0x2906));
  first.Attach(7, 0x0100007F);
  RecordingUserProcess second;
  Pend(&second, 2);
  Receive(Logon(0x2906));
  EXPECT_TRUE(first.notices.empty());
  EXPECT_TRUE(first.entered_calls.empty());
  EXPECT_EQ(InstanceCUserList()->Get(kAid)->connection_key, 2);
}

// Regression: an admission that came after its client left made a user record
// for the dead connection, and the account server never heard the login end.
TEST_F(CAccountProcessTest, AdmissionNobodyWaitsForMakesNoRecordAndEndsTheLogin) {
  // The same logout as for an account that is too young, but with 4 as its last byte instead of 0.
  const Bytes logout{0x0C, 0x29, 0, 0, 0, 0, 0x81, 0x84, 0x1E, 0x00, 4};
  enum class Before { kServesNext, kDetached, kForgotten, kListed };
  struct Case {
    const char* what;
    Before before;
    uint16_t header;
    bool logged_out;
  };
  const Case cases[] = {
      {"handler serves the next connection", Before::kServesNext, 0x2AE0, true},
      {"handler detached at release", Before::kDetached, 0x2906, true},
      {"pending login forgotten at release", Before::kForgotten, 0x2906, true},
      {"refusing variant after the client left", Before::kDetached, 0x29B6, false},
      {"second answer for a listed account", Before::kListed, 0x2906, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingUserProcess client;
    Pend(&client, 3);
    // Four ways to arrive at an answer nobody waits for: the handler serves key 4, it is detached
    // with key 0, the pending login has been taken out, or an earlier answer was already used for
    // a listed account.
    switch (c.before) {
      case Before::kServesNext: client.Attach(4, 0x0100007F); break;
      case Before::kDetached: client.Attach(0, 0); break;
      case Before::kForgotten: InstanceCUserAuthenticate()->Take(kAid); break;
      case Before::kListed:
        Receive(Logon(0x2906));
        client.answers.clear();
        break;
    }
    // The answer must leave the list as it was: the accounts that were absent stay absent, and the
    // listed one keeps its record and gets no logout. The refusing variant sends none either, as
    // it admitted nobody.
    const bool listed_before = InstanceCUserList()->Get(kAid).has_value();
    link_.sent.clear();
    EXPECT_TRUE(Receive(Logon(c.header)));
    EXPECT_TRUE(client.answers.empty());
    EXPECT_EQ(InstanceCUserList()->Get(kAid).has_value(), listed_before);
    EXPECT_EQ(link_.sent, c.logged_out ? std::vector<Bytes>{logout} : std::vector<Bytes>{});
    // Without this a record left by one case would turn the next answer into a duplicate login.
    InstanceCUserList()->Remove(kAid);
  }
}

// Bytes that are not their packet's struct (a length the framing of another
// id would give, one byte short or long) drop the link and reach no handler.
TEST_F(CAccountProcessTest, APacketThatIsNotItsStructDropsTheLinkBeforeAnyHandler) {
  RecordingUserProcess client;
  Pend(&client, 8);
  Bytes admit_as_other_id = Logon(0x2906);
  admit_as_other_id.resize(100);  // 0x29D0's length
  Bytes order{0x0D, 0x29, 0x81, 0x84, 0x1E, 0x00, 7};
  order.pop_back();
  Bytes relay(19, 0x11);
  relay[0] = 0x80; relay[1] = 0x29;
  for (const Bytes& packet : {admit_as_other_id, order, relay}) {
    EXPECT_FALSE(Receive(packet)) << std::hex << (packet[0] | (packet[1] << 8));
  }
  EXPECT_TRUE(client.answers.empty());
  EXPECT_TRUE(client.notices.empty());
  EXPECT_TRUE(InstanceCUserAuthenticate()->Take(kAid).has_value());
  EXPECT_FALSE(InstanceCUserList()->Get(kAid).has_value());
  EXPECT_TRUE(zone_.empty());
}

TEST_F(CAccountProcessTest, NoticesGoToTheZoneServersAndUnknownIdsDropTheLink) {
  EXPECT_TRUE(Receive(Bytes{0xB9, 0x29, 0x81, 0x84, 0x1E, 0x00, 1, 2, 3, 4}));
  ASSERT_EQ(zone_.size(), 1u);
  Bytes limit(54, 0);
  limit[0] = 0xB5; limit[1] = 0x29;
  limit[2] = 0x81; limit[3] = 0x84; limit[4] = 0x1E;
  limit[10] = 1;
  for (int at : {34, 38, 42}) { limit[at + 2] = 0x80; limit[at + 3] = 0x3F; }  // 1.0f
  limit[46] = 3;
  EXPECT_EQ(zone_[0], limit);

  Bytes relay(18, 0x11);
  relay[0] = 0x80; relay[1] = 0x29;
  EXPECT_TRUE(Receive(relay));
  relay[0] = 0x81;
  EXPECT_EQ(zone_.back(), relay);

  for (uint16_t ignored : {0x297D, 0x2A01, 0x2A9D, 0x29EC}) {
    Bytes packet(static_cast<size_t>(protocol::kPacketLengths.Lookup(ignored).minimum), 0);
    packet[0] = static_cast<uint8_t>(ignored); packet[1] = static_cast<uint8_t>(ignored >> 8);
    EXPECT_TRUE(Receive(packet)) << std::hex << ignored;
  }
  Bytes login(23, 0);
  login[0] = 0x05; login[1] = 0x29;  // a packet the account server never sends
  EXPECT_FALSE(Receive(login));
}

}  // namespace
