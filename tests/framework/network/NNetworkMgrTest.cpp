/*
 * Checks the life of the network manager's 32 worker threads, from Idle through Running and
 * Finished back to Idle. Workers block in a shared completion port while their quit messages
 * travel through the message manager, so ending one takes both a message and a packet that wakes
 * it. Tests judge progress by counting workers in a given state.
 */
#include "framework/network/NNetworkMgr.h"

#include <gtest/gtest.h>

#include "framework/core/MessageCodes.h"
#include "framework/core/NMessageMgr.h"
#include "framework/network/NStreamObjectMgr.h"
#include "framework/platform/Clock.h"

namespace {

class NNetworkMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(NMessageMgr::CreateInstance());
    ASSERT_TRUE(NNetworkMgr::CreateInstance());
  }
  void TearDown() override {
    // Reverse order of creation: the message manager outlives the workers that receive messages
    // through it.
    NNetworkMgr::DestroyInstance();
    NMessageMgr::DestroyInstance();
  }

  static int CountInState(NThread::State state) {
    int count = 0;
    for (const auto& worker : InstanceNNetworkMgr()->GetWorkers()) {
      count += worker->GetState() == state ? 1 : 0;
    }
    return count;
  }
};

TEST_F(NNetworkMgrTest, CreationBuildsThirtyTwoIdleWorkersAndTheStreamRegistry) {
  EXPECT_FALSE(NNetworkMgr::CreateInstance());
  EXPECT_EQ(InstanceNNetworkMgr()->GetWorkers().size(), 32u);
  EXPECT_EQ(CountInState(NThread::State::Idle), 32);
  EXPECT_NE(InstanceNStreamObjectMgr(), nullptr);
  // TearDown will call this again, which must do nothing once the instance is gone.
  NNetworkMgr::DestroyInstance();
  EXPECT_EQ(InstanceNStreamObjectMgr(), nullptr);
}

// Quit messages alone do not reach workers blocked in the port; one wake-up
// packet per worker ends them all.
TEST_F(NNetworkMgrTest, WorkersEndOnQuitMessagesOnlyOnceWokenUp) {
  NNetworkMgr* network = InstanceNNetworkMgr();
  ASSERT_TRUE(network->StartWorkers());
  // Let every worker reach its blocking wait.
  platform::SleepMs(200);
  for (const auto& worker : network->GetWorkers()) {
    InstanceNMessageMgr()->Send(worker->GetObjectID(), MSG_NETWORK_WORKER_QUIT, 0, 0);
  }
  // Gives the workers time to react, so that all 32 still Running means the messages alone had no
  // effect.
  platform::SleepMs(50);
  EXPECT_EQ(CountInState(NThread::State::Running), 32);

  for (int i = 0; i < 32; ++i) network->GetCompletionPort().Post(0, 0, nullptr);
  // The poll is bounded, so a worker that misses its wake-up fails the test instead of hanging it.
  for (int waited = 0; waited < 5000 && CountInState(NThread::State::Finished) < 32; ++waited) {
    platform::SleepMs(1);
  }
  EXPECT_EQ(CountInState(NThread::State::Finished), 32);
  // Finished workers do not become Idle by themselves; stopping them completes the cycle.
  network->StopWorkers();
  EXPECT_EQ(CountInState(NThread::State::Idle), 32);
}

TEST_F(NNetworkMgrTest, StopWorkersEndsEveryRunningWorker) {
  ASSERT_TRUE(InstanceNNetworkMgr()->StartWorkers());
  InstanceNNetworkMgr()->StopWorkers();
  EXPECT_EQ(CountInState(NThread::State::Idle), 32);
}

}  // namespace
