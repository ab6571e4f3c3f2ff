// The second password's manager: seeds, failure counts, the passed set, its
// script and the global database's calls on its own connection to the
// private cluster.
#include "db/CSecondPasswdMgr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "db/DbLayerFixture.h"
#include "framework/network/NIPAddr.h"
#include "shell/BoxRecorder.h"
#include "sql/DbCall.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"
#include "support/TestIds.h"

namespace {

// The number is also written out in the SQL of Clean() and in the log text the seed case expects.
// A static_assert guards the first of these; the log text has to be changed by hand.
constexpr uint32_t kAid = 2200601;

class CSecondPasswdMgrTest : public testdb::DbLayerFixture {
 protected:
  void SetUp() override {
    OpenPools({{"global", {"global", 1}}});
    ASSERT_TRUE(CSecondPasswdMgr::CreateInstance(dir_.path()));
    mgr_ = InstanceCSecondPasswdMgr();
    ASSERT_TRUE(mgr_->ConnectDatabase(testdb::DsnFile("global"), testdb::Password()).ok());
  }
  void TearDown() override {
    CSecondPasswdMgr::DestroyInstance();
    DbLayerFixture::TearDown();
  }
  // Runs `script` as SecondpwConfig.lua.
  bool RunScript(const std::string& script) {
    std::ofstream(dir_.File(CSecondPasswdMgr::kScriptName), std::ios::trunc) << script;
    return mgr_->Init();
  }
  std::string Log() { return captured_.All(); }

  // Every line, also those behind the main log's switch.
  testdb::CapturedLog captured_;
  TempDir dir_;
  CSecondPasswdMgr* mgr_ = nullptr;
};

// Seed 0 means "none", which is also the answer for account 0. The second argument of GetUserSeed
// decides whether the seed is only read (false) or also removed (true).
TEST_F(CSecondPasswdMgrTest, ASeedIsOfferedUntilARequestTakesIt) {
  EXPECT_EQ(mgr_->SetUserSeed(0), 0u);
  EXPECT_EQ(mgr_->GetUserSeed(0, true), 0u);
  EXPECT_EQ(mgr_->GetUserSeed(kAid, false), 0u);
  EXPECT_NE(Log().find("Nothing UserSeedList. AID[2200601]"), std::string::npos) << Log();

  std::set<uint32_t> seen;
  // Each round must take its seed, because SetUserSeed would otherwise hand out the stored one
  // again and the check for repeats would fail in round two.
  for (int i = 0; i < 50; ++i) {
    const uint32_t seed = mgr_->SetUserSeed(kAid);
    ASSERT_NE(seed, 0u);
    EXPECT_EQ(mgr_->SetUserSeed(kAid), seed) << "a stored seed is offered again";
    EXPECT_EQ(mgr_->GetUserSeed(kAid, false), seed);
    EXPECT_EQ(mgr_->GetUserSeed(kAid, true), seed);
    EXPECT_EQ(mgr_->GetUserSeed(kAid, true), 0u) << "a taken seed is gone";
    EXPECT_TRUE(seen.insert(seed).second) << "seed " << seed << " came twice";
  }
}

// The count starts over once the limit is reported: failures 3 and 6 answer true, and failure 7 is
// the first of a new round and answers false.
TEST_F(CSecondPasswdMgrTest, TheThirdFailureReachesTheLimitAndSuccessResetsNothing) {
  std::vector<bool> reached;
  for (int i = 0; i < 7; ++i) reached.push_back(mgr_->CountFailure(kAid));
  EXPECT_EQ(reached, (std::vector<bool>{false, false, true, false, false, true, false}));
  EXPECT_FALSE(mgr_->CountFailure(kAid + 1)) << "counts are per account";
}

// AddPassed answers whether the account was newly added, and TakePassed removes it and answers
// whether it was there. Adding twice still allows just one take.
TEST_F(CSecondPasswdMgrTest, ThePassedSetHoldsAnAccountUntilItIsTaken) {
  EXPECT_FALSE(mgr_->TakePassed(kAid));
  EXPECT_TRUE(mgr_->AddPassed(kAid));
  EXPECT_FALSE(mgr_->AddPassed(kAid));
  EXPECT_TRUE(mgr_->TakePassed(kAid));
  EXPECT_FALSE(mgr_->TakePassed(kAid));
}

TEST_F(CSecondPasswdMgrTest, TheScriptSetsTheSwitchesAndLists) {
  EXPECT_FALSE(mgr_->IsEnabled());
  EXPECT_FALSE(mgr_->IsNotUsedOptionOn());
  ASSERT_TRUE(RunScript(R"(
    SetEnableSecondPW(1)
    SetUsedSecondPWNotAvail(2)
    SetRestrictSecondPW("1111")
    SetSecondPWNoCheckIP("10.1.2.3")
    function main() return true, "good" end
  )"));
  EXPECT_TRUE(mgr_->IsEnabled());
  EXPECT_TRUE(mgr_->IsNotUsedOptionOn());
  EXPECT_TRUE(mgr_->IsRestricted("1111"));
  EXPECT_FALSE(mgr_->IsRestricted("2222"));
  EXPECT_TRUE(mgr_->IsNoCheckAddress(NIPAddr("10.1.2.3").GetAddress()));
  EXPECT_FALSE(mgr_->IsNoCheckAddress(NIPAddr("10.1.2.4").GetAddress()));
  // A second script on the same manager overrides the switch set by the first.
  ASSERT_TRUE(RunScript("SetEnableSecondPW(0)\nfunction main() return true, 'good' end\n"));
  EXPECT_FALSE(mgr_->IsEnabled());
}

TEST_F(CSecondPasswdMgrTest, EachFunctionAnswersItsArgumentErrors) {
  ASSERT_TRUE(RunScript(R"(
    SetRestrictSecondPW("1111")
    SetSecondPWNoCheckIP("10.1.2.3")
    function main() return true, "good" end
  )"));
  struct Case {
    const char* call;
    const char* answer;
  };
  const Case cases[] = {
      {"SetEnableSecondPW(1)", "true:good"},
      {"SetEnableSecondPW('x')", "false:argument 1th is must number"},
      {"SetUsedSecondPWNotAvail({})", "false:argument 1th is must number"},
      {"SetRestrictSecondPW('2222')", "true:good"},
      {"SetRestrictSecondPW('1111')", "false:insert failed"},
      {"SetRestrictSecondPW(nil)", "false:argument 1th is must string"},
      {"SetSecondPWNoCheckIP('10.1.2.4')", "true:good"},
      {"SetSecondPWNoCheckIP('10.1.2.3')", "false:insert failed"},
      {"SetSecondPWNoCheckIP('300.1.2.3')", "false:insert failed"},
      {"SetSecondPWNoCheckIP(false)", "false:argument 1th is must string"},
  };
  for (const Case& c : cases) {
    // main reports the call's answer as its failure, which the box shows.
    BoxRecorder boxes;
    // The call runs while the script is loaded, and main then reads its two results from the
    // locals. As main returns false even for a call that worked, RunScript fails in every case and
    // the answer is read from the box: a nil argument gives "error found :false:argument 1th is
    // must string". tostring is needed because Lua cannot concatenate a boolean.
    EXPECT_FALSE(RunScript(std::string("local ok, text = ") + c.call +
                           "\nfunction main() return false, tostring(ok) .. ':' .. text end\n"));
    ASSERT_EQ(boxes.boxes().size(), 1u) << c.call;
    EXPECT_EQ(boxes.boxes()[0].title, "CSecondPasswdMgr");
    EXPECT_EQ(boxes.boxes()[0].text, std::string("error found :") + c.answer) << c.call;
  }
}

TEST_F(CSecondPasswdMgrTest, TheSampleScriptSwitchesTheCheckOn) {
  // The directory is given at creation, so pointing the manager at the template's script takes a
  // new instance. It stays unconnected, which Init() does not mind; TearDown destroys this one.
  CSecondPasswdMgr::DestroyInstance();
  ASSERT_TRUE(CSecondPasswdMgr::CreateInstance(HSVR_RUN_TEMPLATE_DIR));
  mgr_ = InstanceCSecondPasswdMgr();
  ASSERT_TRUE(mgr_->Init());
  EXPECT_TRUE(mgr_->IsEnabled());
  EXPECT_TRUE(mgr_->IsRestricted("0000"));
}

TEST_F(CSecondPasswdMgrTest, StatusesComeFromTheDatabaseAndCodesAreComparedThere) {
  // The only case that writes rows: on an account of its own.
  const testdb::TestIds ids;
  const auto aid = static_cast<uint32_t>(ids.aid());
  const DBResult<int32_t> none = mgr_->GetUserStatusInfo(aid);
  EXPECT_TRUE(none.ok());
  EXPECT_EQ(none.value(), CSecondPasswdMgr::kStatusNoRow);

  using Call = std::function<DBResult<int32_t>()>;
  struct Step {
    const char* what;
    Call call;
    int32_t value;   // the call's return value
    int32_t status;  // the account's status afterwards
  };
  const Step steps[] = {
      {"make 2468", [&] { return mgr_->MakeCode(aid, "2468"); }, 1, 1},
      {"make again", [&] { return mgr_->MakeCode(aid, "1357"); }, 0, 1},
      {"confirm right", [&] { return mgr_->Confirm(aid, "2468"); }, 1, 1},
      {"confirm wrong", [&] { return mgr_->Confirm(aid, "2469"); }, 0, 1},
      {"edit to 9753", [&] { return mgr_->EditCode(aid, "9753"); }, 1, 1},
      {"confirm the old code", [&] { return mgr_->Confirm(aid, "2468"); }, 0, 1},
      {"not used, wrong code", [&] { return mgr_->NotAvailable(aid, "2468"); }, 0, 1},
      {"not used", [&] { return mgr_->NotAvailable(aid, "9753"); }, 1, 3},
      {"used again", [&] { return mgr_->Available(aid); }, 1, 1},
      {"delete, wrong code", [&] { return mgr_->DeleteCode(aid, "1111"); }, 0, 1},
      {"delete", [&] { return mgr_->DeleteCode(aid, "9753"); }, 1, 0},
      {"confirm the deleted code", [&] { return mgr_->Confirm(aid, "9753"); }, 0, 0},
  };
  for (const Step& s : steps) {
    const DBResult<int32_t> result = s.call();
    EXPECT_TRUE(result.ok()) << s.what;
    EXPECT_EQ(result.value(), s.value) << s.what;
    EXPECT_EQ(mgr_->GetUserStatusInfo(aid).value(), s.status) << s.what;
  }
}

TEST_F(CSecondPasswdMgrTest, ALostConnectionFailsEveryCallWithItsDiagnostics) {
  mgr_->CloseDatabaseForTest();
  const DBResult<int32_t> results[] = {
      mgr_->GetUserStatusInfo(kAid), mgr_->Confirm(kAid, "2468"), mgr_->MakeCode(kAid, "2468"),
      mgr_->EditCode(kAid, "2468"),  mgr_->DeleteCode(kAid, "2468"),
      mgr_->NotAvailable(kAid, "2468"), mgr_->Available(kAid)};
  for (const DBResult<int32_t>& r : results) {
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.value(), 0);
  }
  const std::string log = Log();
  EXPECT_NE(log.find("usp_get_user_status_info"), std::string::npos) << log;
  EXPECT_NE(log.find("usp_avail_secondpw"), std::string::npos) << log;
  EXPECT_EQ(log.find("2468"), std::string::npos) << "a code reached the log:\n" << log;
}

// Each refused call differs from the accepted one in a single input: the seed 0, or the index 11
// in place of 1. The accepted call must log nothing, hence exactly two lines. They show the seed
// and the number of keys, but NULL where the keys would stand.
TEST_F(CSecondPasswdMgrTest, UndecodableKeysAreLoggedWithoutThem) {
  EXPECT_FALSE(CSecondPasswdMgr::RandNumSeq(0, {7, 3, 5, 1}).has_value());
  EXPECT_FALSE(CSecondPasswdMgr::RandNumSeq(12345, {7, 3, 5, 11}).has_value());
  EXPECT_TRUE(CSecondPasswdMgr::RandNumSeq(12345, {7, 3, 5, 1}).has_value());
  const std::vector<std::string> lines = captured_.Lines();
  ASSERT_EQ(lines.size(), 2u) << Log();
  EXPECT_NE(lines[0].find("Invalid Parameters. Seed(0), KeyIdx(NULL), IdxSize(4)"),
            std::string::npos);
  EXPECT_NE(lines[1].find("Invalid Parameters. Seed(12345), KeyIdx(NULL), IdxSize(4)"),
            std::string::npos);
}

}  // namespace
