// Password checks on the general async work manager: at most a few run at
// once and the rest wait, an account is busy until its answer ran,
// and answers complete on the thread that drains the manager.
#include "process/CPasswordCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/core/CAsyncWorkMgr.h"
#include "framework/platform/Clock.h"

namespace {

class CPasswordCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CAsyncWorkMgr::CreateInstance());
    ASSERT_TRUE(InstanceCAsyncWorkMgr()->StartThreads());
  }
  void TearDown() override {
    release_ = true;
    Drain([] { return CPasswordCheck::GetRunningCountForTest() == 0 &&
                      CPasswordCheck::GetWaitingCountForTest() == 0; });
    InstanceCAsyncWorkMgr()->StopThreads();
    CAsyncWorkMgr::DestroyInstance();
  }
  // Completes finished checks, as the process-manager loop does, until
  // `done` (bounded: a check that never ends fails the test).
  template <class Done>
  static bool Drain(Done done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      InstanceCAsyncWorkMgr()->ProcessResponses(50);
      if (!done()) platform::SleepMs(2);
    }
    return done();
  }

  std::atomic<bool> release_{false};
  std::atomic<int> started_{0};
};

TEST_F(CPasswordCheckTest, AFewRunAtOnceTheRestWaitAndAccountsStayBusyUntilAnswered) {
  constexpr int kChecks = 10;
  const std::thread::id owner = std::this_thread::get_id();
  std::vector<uint32_t> answered;
  bool all_on_owner = true;
  for (int i = 0; i < kChecks; ++i) {
    const uint32_t aid = 2200901 + static_cast<uint32_t>(i);
    CPasswordCheck::Start(
        aid,
        [this] {
          ++started_;
          while (!release_) platform::SleepMs(1);
        },
        [&answered, &all_on_owner, owner, aid] {
          all_on_owner = all_on_owner && std::this_thread::get_id() == owner;
          EXPECT_FALSE(CPasswordCheck::IsBusy(aid)) << "busy while its answer runs";
          answered.push_back(aid);
        });
    EXPECT_TRUE(CPasswordCheck::IsBusy(aid));
  }
  for (int i = 0; i < 500 && started_ < CPasswordCheck::kMaxRunning; ++i) platform::SleepMs(2);
  platform::SleepMs(50);  // a fourth would have started by now
  EXPECT_EQ(started_.load(), CPasswordCheck::kMaxRunning);
  EXPECT_EQ(CPasswordCheck::GetRunningCountForTest(), CPasswordCheck::kMaxRunning);
  EXPECT_EQ(CPasswordCheck::GetWaitingCountForTest(),
            static_cast<size_t>(kChecks - CPasswordCheck::kMaxRunning));
  EXPECT_TRUE(answered.empty()) << "answered before the manager's responses were drained";

  release_ = true;
  ASSERT_TRUE(Drain([&] { return answered.size() == kChecks; }));
  EXPECT_TRUE(all_on_owner);
  EXPECT_EQ(started_.load(), kChecks);
  for (int i = 0; i < kChecks; ++i) EXPECT_FALSE(CPasswordCheck::IsBusy(2200901 + i));
}

}  // namespace
