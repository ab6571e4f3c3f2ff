#include "shell/CProcessMgr.h"

#include <atomic>

#include <gtest/gtest.h>

#include "db/CAsyncDBLogMgr.h"
#include "framework/core/CAsyncWorkMgr.h"
#include "framework/core/NMessageMgr.h"
#include "framework/network/NNetworkMgr.h"
#include "framework/platform/Clock.h"
#include "process/CUserList.h"
#include "process/CUserVerify.h"
#include "shell/log/NOutputTextMgr.h"

namespace {

class CProcessMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(NMessageMgr::CreateInstance());
    ASSERT_TRUE(NOutputTextMgr::CreateInstance());
    // Every pass ends the keep times that ran out, with their users.
    ASSERT_TRUE(users_.Make());
    ASSERT_TRUE(keep_times_.Make());
    ASSERT_TRUE(NNetworkMgr::CreateInstance());
    ASSERT_TRUE(CAsyncWorkMgr::CreateInstance());
    ASSERT_TRUE(CProcessMgr::CreateInstance());
  }
  void TearDown() override {
    CProcessMgr::StopServer();
    CAsyncWorkMgr::DestroyInstance();
    CProcessMgr::DestroyInstance();
    NNetworkMgr::DestroyInstance();
    keep_times_.Reset();
    users_.Reset();
    NOutputTextMgr::DestroyInstance();
    NMessageMgr::DestroyInstance();
  }

  static int RunningWorkers() {
    int running = 0;
    for (const auto& worker : InstanceNNetworkMgr()->GetWorkers()) {
      running += worker->GetState() == NThread::State::Running ? 1 : 0;
    }
    return running;
  }
  static bool NoticesContain(const std::string& text) {
    NOutputTextMgr* notices = InstanceNOutputTextMgr();
    // Notices are numbered from 1 up to the count, so the newest is looked at first. Numbers whose
    // text is no longer kept give an empty line, which cannot match a text that is not empty.
    for (int32_t n = notices->GetCount(); n > 0; --n) {
      if (notices->GetLine(n).find(text) != std::string::npos) return true;
    }
    return false;
  }

  NSingletonSlot<CUserList> users_;
  NSingletonSlot<CUserVerify> keep_times_;
};

// The process-manager thread stops first: while its last passes run, every
// network worker is still there.
TEST_F(CProcessMgrTest, StopServerEndsTheProcessManagerBeforeTheNetworkWorkers) {
  std::atomic<int> passes{0};
  // No count of workers can be -1, so a hook that never ran cannot pass for a result.
  std::atomic<int> workers_in_last_pass{-1};
  InstanceCProcessMgr()->SetPassHookForTest([&] {
    // Stored before the pass is counted: once the test sees a pass, that pass's worker count is
    // already there. Later passes overwrite it, so after the stop it holds the value from the last
    // one.
    workers_in_last_pass.store(RunningWorkers());
    passes.fetch_add(1);
  });
  ASSERT_TRUE(CProcessMgr::StartServer());
  EXPECT_EQ(InstanceCProcessMgr()->GetName(), "ProcessMgr");
  while (passes.load() < 5) platform::SleepMs(1);
  EXPECT_TRUE(NoticesContain("ProcessMgr Start..."));

  CProcessMgr::StopServer();
  EXPECT_EQ(InstanceCProcessMgr()->GetState(), NThread::State::Idle);
  // Had the workers been stopped first, a later pass could have stored a smaller number here.
  EXPECT_EQ(workers_in_last_pass.load(), NNetworkMgr::kWorkerCount);
  EXPECT_EQ(RunningWorkers(), 0);
  EXPECT_TRUE(NoticesContain("ProcessMgr End..."));
  const int after_stop = passes.load();
  // Leaves a thread that survived the stop enough time to make another pass and change the count.
  platform::SleepMs(30);
  EXPECT_EQ(passes.load(), after_stop) << "a pass ran after the stop";
}

// A pass that takes a message does no other work, and messages other than
// the quit message are dropped without ending the loop.
TEST_F(CProcessMgrTest, OtherMessagesAreDroppedAndTheQuitMessageEndsTheLoop) {
  std::atomic<int> passes{0};
  InstanceCProcessMgr()->SetPassHookForTest([&] { passes.fetch_add(1); });
  ASSERT_TRUE(InstanceCProcessMgr()->Start());
  while (passes.load() < 2) platform::SleepMs(1);
  for (int i = 0; i < 5; ++i) {
    InstanceNMessageMgr()->Send(InstanceCProcessMgr()->GetObjectID(), 0x00640001, 0, 0);
  }
  // Read after the sends, so earlier progress does not count: with 7 passes here, the wait ends at
  // 10.
  const int before = passes.load();
  while (passes.load() < before + 3) platform::SleepMs(1);
  EXPECT_EQ(InstanceCProcessMgr()->GetState(), NThread::State::Running);

  InstanceNMessageMgr()->Send(InstanceCProcessMgr()->GetObjectID(), MSG_PROCESS_MGR_QUIT, 0, 0);
  while (InstanceCProcessMgr()->GetState() == NThread::State::Running) platform::SleepMs(1);
  // A loop that ends by the quit message leaves the thread Finished; after StopServer it is Idle,
  // as the test above checks.
  EXPECT_EQ(InstanceCProcessMgr()->GetState(), NThread::State::Finished);
}

// The database-log manager exists exactly while the loop runs, and the loop
// hands its finished works back to their pool. Without database pools the
// work's statement fails at once, which still finishes the work.
TEST_F(CProcessMgrTest, DatabaseLogManagerLivesWithTheLoopWhichReturnsFinishedWorks) {
  std::atomic<int> passes{0};
  std::atomic<bool> manager_in_pass{false};
  InstanceCProcessMgr()->SetPassHookForTest([&] {
    manager_in_pass.store(InstanceCAsyncDBLogMgr() != nullptr);
    passes.fetch_add(1);
  });
  EXPECT_EQ(InstanceCAsyncDBLogMgr(), nullptr);
  ASSERT_TRUE(InstanceCProcessMgr()->Start());
  while (passes.load() < 2) platform::SleepMs(1);
  ASSERT_TRUE(manager_in_pass.load());
  // This reference, and the pool taken from it below, are valid only until StopServer, which
  // removes the manager.
  CAsyncDBLogMgr& logs = *InstanceCAsyncDBLogMgr();
  EXPECT_EQ(logs.GetThreadCount(), CAsyncDBLogMgr::kThreadCount);

  ASSERT_TRUE(logs.LogCharacterCreate(2000001, 1, "Somebody", 0x0100007F));
  auto& pool = logs.GetPoolMgr().GetCharacterCreatePool();
  while (pool.GetFreeCount() == 0) platform::SleepMs(1);
  EXPECT_EQ(pool.GetCreatedCount(), 1u);

  CProcessMgr::StopServer();
  EXPECT_EQ(InstanceCAsyncDBLogMgr(), nullptr);
}

}  // namespace
