#include "process/CAccountRegistry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/CSecondPasswdMgr.h"
#include "process/AccountId.h"
#include "process/CAccountLink.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/CUserVerify.h"
#include "support/RecordingAccountLink.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Reason = CAccountRegistry::LeaveReason;

class CAccountRegistryTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kAid = 3000001;    // 0x002DC6C1
  static constexpr uint32_t kOther = 3000002;  // an account that stays throughout
  static constexpr int32_t kKey = 7;

  void SetUp() override {
    ASSERT_TRUE(CUserAuthenticate::CreateInstance());
    ASSERT_TRUE(CUserList::CreateInstance());
    ASSERT_TRUE(CUserVerify::CreateInstance());
    ASSERT_TRUE(CSecondPasswdMgr::CreateInstance());
    SetAccountLink(&link_);
    user_.Attach(kKey, 0x0100007F);
  }
  void TearDown() override {
    SetAccountLink(nullptr);
    for (uint32_t aid : {kAid, kOther}) GetAccountRegistry().ForgetVerifiedForTest(aid);
    CSecondPasswdMgr::DestroyInstance();
    CUserVerify::DestroyInstance();
    CUserList::DestroyInstance();
    CUserAuthenticate::DestroyInstance();
  }

  // Everything an account can hold: a pending login and a record naming
  // `client`, a keep time, two verified slots and, when asked, the passed mark.
  static void Hold(uint32_t aid, const ClientRef& client, bool passed) {
    InstanceCUserAuthenticate()->Register(
        aid, PendingLogin{client.process(), client.connection_key(), 77, 0x0100007F});
    UserRecord record;
    record.process = client.process();
    record.connection_key = client.connection_key();
    record.aid = aid;
    record.account_name[0] = 'a';
    InstanceCUserList()->Put(aid, record);
    InstanceCUserVerify()->Set(aid, kUserKeepMs);
    GetAccountRegistry().Verify(aid, 1);
    GetAccountRegistry().Verify(aid, 2);
    if (passed) InstanceCSecondPasswdMgr()->AddPassed(aid);
  }

  RecordingAccountLink link_;
  CUserProcess user_;
};

TEST_F(CAccountRegistryTest, LeaveChangesEveryTableAsItsReasonSays) {
  // HA_LOGOUT: id 0x290C, four zero bytes, the account id, the reason.
  const Bytes kLogoutConnectionEnded = {0x0C, 0x29, 0, 0, 0, 0, 0xC1, 0xC6, 0x2D, 0x00, 4};
  const Bytes kLogoutLeftZone = {0x0C, 0x29, 0, 0, 0, 0, 0xC1, 0xC6, 0x2D, 0x00, 0};
  const struct {
    const char* what;
    Reason reason;
    bool asked_by_client;
    bool pending_stays;
    bool verified_stays;
    bool passed_after;
    std::vector<Bytes> sent;
  } cases[] = {
      {"connection ended", Reason::kConnectionEnded, true, true, false, false, {kLogoutConnectionEnded}},
      {"unreadable list", Reason::kUnreadableList, true, true, false, false, {kLogoutConnectionEnded}},
      {"disconnect order", Reason::kDisconnectOrder, false, false, false, false, {}},
      {"zone logout", Reason::kZoneLogout, false, true, false, false, {kLogoutLeftZone}},
      {"zone leave", Reason::kZoneLeft, false, true, false, false, {}},
      {"back to select", Reason::kBackToSelect, false, true, true, true, {}},
      {"keep time ran out", Reason::kKeepTimeRanOut, false, true, false, false, {}},
  };
  for (const auto& c : cases) {
    for (const bool passed_before : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (passed_before ? ", passed before" : ""));
      const ClientRef client = ClientRef::Of(user_);
      Hold(kAid, client, passed_before);
      Hold(kOther, ClientRef(), true);
      link_.sent.clear();

      const CAccountRegistry::Departure left =
          GetAccountRegistry().Leave(kAid, c.reason, c.asked_by_client ? client : ClientRef());

      EXPECT_TRUE(left.left);
      ASSERT_TRUE(left.record.has_value());
      EXPECT_EQ(left.record->aid, kAid);
      EXPECT_EQ(left.pending.has_value(), !c.pending_stays);
      EXPECT_EQ(left.client(), client);
      EXPECT_FALSE(InstanceCUserList()->Get(kAid).has_value());
      EXPECT_FALSE(InstanceCUserVerify()->Get(kAid).has_value());
      EXPECT_EQ(InstanceCUserAuthenticate()->Contains(kAid), c.pending_stays);
      EXPECT_EQ(GetAccountRegistry().IsVerified(kAid, 1), c.verified_stays);
      EXPECT_EQ(GetAccountRegistry().IsVerified(kAid, 2), c.verified_stays);
      EXPECT_EQ(InstanceCSecondPasswdMgr()->TakePassed(kAid), c.passed_after);
      EXPECT_EQ(link_.sent, c.sent);
      // Another account keeps all it holds.
      EXPECT_TRUE(InstanceCUserList()->Get(kOther).has_value());
      EXPECT_TRUE(InstanceCUserVerify()->Get(kOther).has_value());
      EXPECT_TRUE(InstanceCUserAuthenticate()->Contains(kOther));
      EXPECT_TRUE(GetAccountRegistry().IsVerified(kOther, 1));
      EXPECT_TRUE(InstanceCSecondPasswdMgr()->TakePassed(kOther));


      InstanceCUserAuthenticate()->Take(kAid);
      InstanceCUserAuthenticate()->Take(kOther);
      InstanceCUserList()->Remove(kOther);
      InstanceCUserVerify()->Remove(kOther);
      GetAccountRegistry().ForgetVerifiedForTest(kAid);
      GetAccountRegistry().ForgetVerifiedForTest(kOther);
      InstanceCSecondPasswdMgr()->TakePassed(kAid);
    }
  }
}

// Regression: the end of a connection whose account had been admitted again
// on a newer connection removed the newer connection's record and told the
// account server the account had left.
TEST_F(CAccountRegistryTest, AClientLeavesOnlyTheAccountItsOwnConnectionHolds) {
  CUserProcess newer;
  newer.Attach(kKey + 1, 0x0100007F);
  for (const Reason reason : {Reason::kConnectionEnded, Reason::kUnreadableList}) {
    SCOPED_TRACE(static_cast<int>(reason));
    Hold(kAid, ClientRef::Of(newer), true);
    link_.sent.clear();
    const CAccountRegistry::Departure left =
        GetAccountRegistry().Leave(kAid, reason, ClientRef::Of(user_));
    EXPECT_FALSE(left.left);
    ASSERT_TRUE(InstanceCUserList()->Get(kAid).has_value());
    EXPECT_EQ(InstanceCUserList()->Get(kAid)->client(), ClientRef::Of(newer));
    EXPECT_TRUE(InstanceCUserVerify()->Get(kAid).has_value());
    EXPECT_TRUE(GetAccountRegistry().IsVerified(kAid, 1));
    EXPECT_TRUE(InstanceCSecondPasswdMgr()->TakePassed(kAid));
    EXPECT_TRUE(link_.sent.empty());
  }
}

TEST_F(CAccountRegistryTest, AdmitUsesUpThePassedMarkAndAnswersTheRecordItReplaced) {
  CUserProcess newer;
  newer.Attach(kKey + 1, 0x0100007F);
  for (const bool passed_before : {false, true}) {
    SCOPED_TRACE(passed_before ? "passed on a zone server before" : "not passed");
    Hold(kAid, ClientRef::Of(user_), passed_before);
    UserRecord admitted;
    admitted.aid = kAid;
    admitted.process = &newer;
    admitted.connection_key = kKey + 1;
    admitted.zone_server_id = -1;
    InstanceCUserVerify()->Remove(kAid);

    const std::optional<UserRecord> replaced = GetAccountRegistry().Admit(admitted);

    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->client(), ClientRef::Of(user_));
    const std::optional<UserRecord> record = InstanceCUserList()->Get(kAid);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->client(), ClientRef::Of(newer));
    EXPECT_EQ(record->second_password_passed, passed_before ? 1 : 0);
    EXPECT_FALSE(InstanceCSecondPasswdMgr()->TakePassed(kAid)) << "the mark is used up";
    EXPECT_TRUE(InstanceCUserVerify()->Get(kAid).has_value());
    EXPECT_TRUE(GetAccountRegistry().IsVerified(kAid, 1)) << "the same account's passwords stay";
    EXPECT_TRUE(link_.sent.empty());
    InstanceCUserList()->Remove(kAid);
  }
  UserRecord first;
  first.aid = kOther;
  EXPECT_FALSE(GetAccountRegistry().Admit(first).has_value()) << "nothing replaced";
}

TEST_F(CAccountRegistryTest, AReferenceResolvesOnlyWhileItsConnectionIsServed) {
  const ClientRef first = ClientRef::Of(user_);
  EXPECT_EQ(first.Resolve(), &user_);
  EXPECT_EQ(ClientRef().Resolve(), nullptr);
  user_.Attach(0, 0);  // the session is reset when the connection ends
  EXPECT_EQ(first.Resolve(), nullptr);
  user_.Attach(kKey + 1, 0x0100007F);  // the pooled handler serves the next connection
  EXPECT_EQ(first.Resolve(), nullptr);
  const ClientRef second = ClientRef::Of(user_);
  EXPECT_NE(second, first);
  EXPECT_EQ(second.Resolve(), &user_);
}

TEST_F(CAccountRegistryTest, DetachClearsOnlyARecordNamingThatConnection) {
  CUserProcess other;
  other.Attach(kKey + 1, 0x0100007F);
  const struct {
    const char* what;
    ClientRef named;
    ClientRef detached;
    ClientRef after;
  } cases[] = {
      {"its own record", ClientRef::Of(user_), ClientRef::Of(user_), ClientRef()},
      {"a newer connection's record", ClientRef::Of(other), ClientRef::Of(user_), ClientRef::Of(other)},
      {"an earlier connection of the same handler", ClientRef(&user_, kKey - 1), ClientRef::Of(user_),
       ClientRef(&user_, kKey - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Hold(kAid, c.named, false);
    GetAccountRegistry().Detach(kAid, c.detached);
    const std::optional<UserRecord> record = InstanceCUserList()->Get(kAid);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->client(), c.after);
    EXPECT_TRUE(InstanceCUserVerify()->Get(kAid).has_value()) << "the account stays";
    EXPECT_TRUE(GetAccountRegistry().IsVerified(kAid, 1));
  }
  EXPECT_TRUE(link_.sent.empty());
}

}  // namespace
