#include "Client/CClientMgr.h"

#include <string>

#include <gtest/gtest.h>

#include "Client/Account/CAccountClient.h"
#include "Client/CClientConnectThread.h"
#include "Client/ClientMessageCodes.h"
#include "framework/core/CHsvrSchedulerIdentity.h"
#include "framework/core/NMessageMgr.h"
#include "framework/network/NDataTransferMgr.h"
#include "framework/network/NNetworkMgr.h"
#include "framework/platform/Clock.h"
#include "framework/platform/ManualClock.h"
#include "shell/log/NOutputTextMgr.h"
#include "tools/peersim/AccountServerSimulator.h"

namespace {

// The first octet is in the low byte: 0x7F is 127.
constexpr uint32_t kLoopback = 0x0100007F;

class CClientMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(NMessageMgr::CreateInstance());
    ASSERT_TRUE(NDataTransferMgr::CreateInstance());
    ASSERT_TRUE(NOutputTextMgr::CreateInstance());
    ASSERT_TRUE(CHsvrSchedulerIdentity::CreateInstance());
    ASSERT_TRUE(NNetworkMgr::CreateInstance());
    ASSERT_TRUE(InstanceNNetworkMgr()->StartWorkers());
    // Port 0 asks for a free port; the tests read the chosen one through port().
    ASSERT_TRUE(simulator_.Start(kLoopback, 0));
  }
  void TearDown() override {
    // The manager is stopped first, while the network and message singletons still exist; the rest
    // goes down in the reverse order of SetUp. The null test covers a test that ended before
    // creating a manager.
    if (InstanceCClientMgr() != nullptr) InstanceCClientMgr()->Stop();
    CClientMgr::DestroyInstance();
    simulator_.Stop();
    InstanceNNetworkMgr()->StopWorkers();
    NNetworkMgr::DestroyInstance();
    CHsvrSchedulerIdentity::DestroyInstance();
    NOutputTextMgr::DestroyInstance();
    NDataTransferMgr::DestroyInstance();
    NMessageMgr::DestroyInstance();
  }

  void CreateManager(uint16_t port) {
    ASSERT_TRUE(CClientMgr::CreateInstance(kLoopback, port));
    ASSERT_TRUE(InstanceCClientMgr()->Start());
  }
  CAccountClient& link() { return *InstanceCAccountClient(); }

  // Passes of the manager with real pauses (the connect thread, the workers
  // and the simulator work meanwhile) until `done`, within a real bound.
  template <class Done>
  bool PassUntil(Done done) {
    // At least one pass is made before `done` is asked. The bound is 3000 pauses of 1 ms in real
    // time; the manual clock stands still meanwhile.
    for (int i = 0; i < 3000; ++i) {
      InstanceCClientMgr()->Process();
      if (done()) return true;
      platform::SleepMs(1);
    }
    return false;
  }
  int NoticesContaining(const std::string& text) {
    int count = 0;
    NOutputTextMgr* notices = InstanceNOutputTextMgr();
    // Looks at no more than the newest 50 numbers, as many as the manager keeps: with 60 notices,
    // 60 down to 11.
    for (int32_t n = notices->GetCount(); n > 0 && n > notices->GetCount() - 50; --n) {
      count += notices->GetLine(n).find(text) != std::string::npos ? 1 : 0;
    }
    return count;
  }
  // Brings the link up: the first attempt is 3 s after the start.
  void ConnectLink() {
    CreateManager(simulator_.port());
    // This pass schedules the attempt, so the 3 s count from here.
    InstanceCClientMgr()->Process();
    EXPECT_EQ(NoticesContaining("scheduler connect"), 1);
    clock_.clock().Advance(2999);
    InstanceCClientMgr()->Process();
    // The real pause gives a connect made too early time to reach the simulator; without it the
    // zero count would prove little.
    platform::SleepMs(50);
    EXPECT_EQ(simulator_.GetAcceptCount(), 0) << "connected before 3 s";
    clock_.clock().Advance(1);
    ASSERT_TRUE(PassUntil([&] { return link().IsConnected(); }));
    EXPECT_EQ(link().GetState(), CAccountClient::Active);
    EXPECT_EQ(NoticesContaining("connect complete"), 1);
  }

  platform::ScopedManualClock clock_{200000};
  AccountServerSimulator simulator_;
};

TEST_F(CClientMgrTest, KeepAliveAnswersKeepTheLinkUp) {
  ConnectLink();
  // Ten rounds of 3 s go well past the 18 s silence limit, so the link can stay up only if the
  // answers count as received packets.
  for (int i = 0; i < 10; ++i) {  // 30 s with keep-alives answered
    clock_.clock().Advance(3000);
    InstanceCClientMgr()->Process();
    platform::SleepMs(20);  // let the answer arrive before the next check
    InstanceCClientMgr()->Process();
  }
  // Shows that keep-alives were really sent, so the link did not survive for some other reason.
  EXPECT_GT(simulator_.CountReceived(0x2ADC), 0u);
  EXPECT_EQ(link().GetDisconnectReqCnt(), 0);
  EXPECT_EQ(link().GetState(), CAccountClient::Active);
}

TEST_F(CClientMgrTest, ConnectsThreeSecondsAfterStartAndSendsExactBytes) {
  ConnectLink();
  // Low byte first, the first two bytes are 0x2932, the code counted below, and the last four are
  // 0x0001E240, which is 123456.
  const uint8_t keep[6] = {0x32, 0x29, 0x40, 0xE2, 0x01, 0x00};  // HA_USER_KEEP 123456
  EXPECT_TRUE(link().Send(keep, sizeof keep));
  ASSERT_TRUE(PassUntil([&] { return simulator_.CountReceived(0x2932) == 1; }));
  // Taking entry 0 also checks that no other packet reached the simulator earlier.
  EXPECT_EQ(simulator_.GetReceived()[0].bytes, std::vector<uint8_t>(keep, keep + 6));
}

TEST_F(CClientMgrTest, AccountServerDownIsRetriedEveryThreeSeconds) {
  // Read before the stop; afterwards nothing listens there and every attempt fails.
  const uint16_t closed_port = simulator_.port();
  simulator_.Stop();
  CreateManager(closed_port);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    InstanceCClientMgr()->Process();  // schedules
    clock_.clock().Advance(3000);
    // The notices add up over the rounds, so equality demands exactly one new failure per 3 s.
    ASSERT_TRUE(PassUntil([&] { return NoticesContaining("connect fail") == attempt; }));
  }
  EXPECT_FALSE(link().IsConnected());
}

// Keep-alives go out only after 3 s without any send; more than 18 s without
// a received packet drops the link, which is attempted again 10 + 3 s later.
TEST_F(CClientMgrTest, SilentAccountServerIsDroppedAndReconnected) {
  ConnectLink();
  simulator_.SetSilent(true);  // not even the answers to keep-alives
  for (int i = 0; i < 6; ++i) {  // 18 s of silence: pings, no drop yet
    clock_.clock().Advance(3000);
    InstanceCClientMgr()->Process();
  }
  // A check exactly 3000 ms after the last send does not ping ("more than"),
  // so with checks on the dot a ping goes every other check.
  ASSERT_TRUE(PassUntil([&] { return simulator_.CountReceived(0x2ADC) == 3; }));
  EXPECT_EQ(link().GetState(), CAccountClient::Active);
  clock_.clock().Advance(3000);
  InstanceCClientMgr()->Process();
  EXPECT_EQ(link().GetDisconnectReqCnt(), 1);
  ASSERT_TRUE(PassUntil([&] { return link().GetState() == CAccountClient::Releasing; }));
  clock_.clock().Advance(10000);
  InstanceCClientMgr()->Process();
  EXPECT_FALSE(link().IsConnected());
  EXPECT_EQ(NoticesContaining("[AccountClient] disconnected"), 1);
  EXPECT_EQ(NoticesContaining("account server[127.0.0.1] disconnected."), 1);
  InstanceCClientMgr()->Process();  // the reconnect is scheduled
  clock_.clock().Advance(3000);
  ASSERT_TRUE(PassUntil([&] { return link().IsConnected(); }));
  // The link counts as connected once the handshake is done, which may be
  // before the simulator's thread has accepted the connection.
  ASSERT_TRUE(PassUntil([&] { return simulator_.GetAcceptCount() >= 2; }));
  EXPECT_EQ(simulator_.GetAcceptCount(), 2);
}

TEST_F(CClientMgrTest, NoKeepAliveWhileTheServerKeepsSending) {
  ConnectLink();
  const uint8_t keep[6] = {0x32, 0x29, 1, 0, 0, 0};
  // Five sends 2.5 s apart cover 12.5 s in all, yet no gap between sends exceeds 3 s.
  for (int i = 0; i < 5; ++i) {
    clock_.clock().Advance(2500);
    link().Send(keep, sizeof keep);
    InstanceCClientMgr()->Process();
  }
  // Waiting for the fifth packet gives the zero below its meaning: a ping sent before it on the
  // same connection would have arrived first.
  ASSERT_TRUE(PassUntil([&] { return simulator_.CountReceived(0x2932) == 5; }));
  EXPECT_EQ(simulator_.CountReceived(0x2ADC), 0u);
}

TEST_F(CClientMgrTest, ConnectRequestWithoutExactlyTwoValuesConnectsNothing) {
  CreateManager(simulator_.port());
  const int32_t thread = InstanceCClientConnectThread()->GetObjectID();
  const int32_t id = link().GetObjectID();
  // One value and then a connect request: too few. The loop below gives three more before the
  // second request: too many, although the real port is among them.
  InstanceNMessageMgr()->Send(thread, MSG_CONNECT_THREAD_PARAM, id, kLoopback);
  InstanceNMessageMgr()->Send(thread, MSG_CONNECT_THREAD_CONNECT, id, 0);
  for (uint16_t value : {uint16_t{1}, uint16_t{2}, simulator_.port()}) {
    InstanceNMessageMgr()->Send(thread, MSG_CONNECT_THREAD_PARAM, id, value);
  }
  InstanceNMessageMgr()->Send(thread, MSG_CONNECT_THREAD_CONNECT, id, 0);
  // Real time for the connect thread to act on the requests, since a wrong connect would show up
  // only after a delay.
  platform::SleepMs(200);
  EXPECT_EQ(simulator_.GetAcceptCount(), 0);
}

}  // namespace
