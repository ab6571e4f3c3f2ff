#include "process/CUserVerify.h"

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "framework/platform/ManualClock.h"
#include "process/AccountId.h"
#include "process/CUserList.h"

namespace {

constexpr uint32_t kMinute = 60 * 1000;

class CUserVerifyTest : public ::testing::Test {
 protected:
  // The clock goes in first: the table starts its timeline at the current tick.
  void Start(uint32_t tick) {
    clock_ = std::make_unique<platform::ScopedManualClock>(tick);
    ASSERT_TRUE(CUserList::CreateInstance());
    ASSERT_TRUE(CUserVerify::CreateInstance());
  }
  void TearDown() override {
    CUserVerify::DestroyInstance();
    CUserList::DestroyInstance();
    clock_.reset();
  }

  // An admission: listed, and kept for 25 minutes.
  void Admit(uint32_t aid) {
    UserRecord record;
    record.aid = aid;
    InstanceCUserList()->Put(aid, record);
    verify().Set(aid, kUserKeepMs);
  }
  bool Listed(uint32_t aid) { return InstanceCUserList()->Get(aid).has_value(); }
  // Moves the clock and runs one process-manager pass of the table.
  void PassAt(uint32_t tick) {
    clock_->clock().Set(tick);
    verify().Process();
  }

  CUserVerify& verify() { return *InstanceCUserVerify(); }

  std::unique_ptr<platform::ScopedManualClock> clock_;
};

TEST_F(CUserVerifyTest, AccountNeverRenewedLeavesTheListWhenItsKeepTimeRunsOut) {
  Start(1000);
  Admit(10);
  clock_->clock().Set(1000 + 5 * kMinute);
  Admit(11);
  PassAt(1000 + 25 * kMinute - 1);
  EXPECT_TRUE(Listed(10));
  EXPECT_EQ(verify().Get(10), std::optional<uint32_t>(1000));
  PassAt(1000 + 25 * kMinute);  // an expiry equal to now has run out
  EXPECT_FALSE(Listed(10));
  EXPECT_TRUE(Listed(11));       // the pass stops at the first later expiry
  EXPECT_EQ(verify().GetPendingExpiryCountForTest(), 1u);
  // Regression: the keep entry stayed for ever once its last expiry fired.
  EXPECT_FALSE(verify().Get(10).has_value());
  EXPECT_EQ(verify().Get(11), std::optional<uint32_t>(1000 + 5 * kMinute));
  PassAt(1000 + 30 * kMinute);
  EXPECT_FALSE(Listed(11));
  EXPECT_FALSE(verify().Get(11).has_value());
  EXPECT_EQ(verify().GetPendingExpiryCountForTest(), 0u);
}

TEST_F(CUserVerifyTest, OnlyTheLatestRenewalRemovesTheAccount) {
  Start(1000);
  Admit(20);
  clock_->clock().Set(1000 + 10 * kMinute);
  verify().Set(20, kUserKeepMs);
  EXPECT_EQ(verify().Get(20), std::optional<uint32_t>(1000 + 10 * kMinute));
  // The renewal replaced the first keep time, which passes without effect.
  EXPECT_EQ(verify().GetPendingExpiryCountForTest(), 1u);
  PassAt(1000 + 25 * kMinute);
  EXPECT_TRUE(Listed(20));
  PassAt(1000 + 35 * kMinute - 1);
  EXPECT_TRUE(Listed(20));
  PassAt(1000 + 35 * kMinute);
  EXPECT_FALSE(Listed(20));
}

TEST_F(CUserVerifyTest, RemovedAccountIsNotTouchedWhenItsOldKeepTimeRunsOut) {
  Start(1000);
  Admit(30);
  verify().Remove(30);
  EXPECT_FALSE(verify().Get(30).has_value());
  // Nothing of it is kept: accounts that come and go leave no expiries behind.
  EXPECT_EQ(verify().GetPendingExpiryCountForTest(), 0u);
  PassAt(1000 + 26 * kMinute);
  EXPECT_TRUE(Listed(30));
  EXPECT_EQ(verify().GetPendingExpiryCountForTest(), 0u);
}

// Regression: with expiries kept as raw 32-bit ticks, a keep time set shortly
// before the tick wraps expired at the very next pass (its expiry wrapped to a
// small number), and one set before the wrap with an expiry just below 2^32
// was not expired until the tick came round again 49.7 days later.
TEST_F(CUserVerifyTest, KeepTimesSurviveTheTickWrap) {
  const uint32_t start = 0xFFFFFFFFu - 30 * kMinute;
  Start(start);
  Admit(40);  // expires 5 minutes before the wrap
  clock_->clock().Set(start + 20 * kMinute);
  Admit(41);  // expires 15 minutes after the wrap
  PassAt(start + 20 * kMinute);
  EXPECT_TRUE(Listed(40));
  EXPECT_TRUE(Listed(41));
  PassAt(static_cast<uint32_t>(start + 31 * kMinute));  // the first pass after the wrap
  EXPECT_FALSE(Listed(40));
  EXPECT_TRUE(Listed(41));
  PassAt(static_cast<uint32_t>(start + 45 * kMinute - 1));
  EXPECT_TRUE(Listed(41));
  EXPECT_EQ(verify().Get(41), std::optional<uint32_t>(start + 20 * kMinute));
  PassAt(static_cast<uint32_t>(start + 45 * kMinute));
  EXPECT_FALSE(Listed(41));
  EXPECT_FALSE(verify().Get(41).has_value());
}

}  // namespace
