#include "Server/ZoneServer/CZoneServer.h"

#include <gtest/gtest.h>

#include "Server/ServerTestHarness.h"
#include "Server/ZoneServer/CZoneSessionObject.h"

namespace {

using State = CSessionObject::lcProcessStep::State;

class CZoneServerTest : public ServerTestHarness {
 protected:
  CZoneServer& server() { return *InstanceCZoneServer(); }
};

TEST_F(CZoneServerTest, SilentZoneServerStaysAndBroadcastReachesEverySession) {
  platform::SocketHandle first = Connect(server().GetListenPort());
  platform::SocketHandle second = Connect(server().GetListenPort());
  ASSERT_TRUE(PassUntil([&] { return server().GetLiveSessionsForTest().size() == 2; }));
  clock_.clock().Advance(60000);
  InstanceCServerMgr()->ProcessAll();
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(server().GetSessionCount(), 2);

  const uint8_t ok[2] = {0x3E, 0x2A};
  server().Broadcast(ok, sizeof ok);
  for (platform::SocketHandle zone : {first, second}) {
    uint8_t got[2] = {};
    ASSERT_EQ(platform::Socket::Receive(zone, got, 2, 5000), 2);
    EXPECT_EQ(got[0], 0x3E);
    EXPECT_EQ(got[1], 0x2A);
  }
}

// A zone session takes 10 s to release after its socket closed.
TEST_F(CZoneServerTest, ClosedZoneSessionReturnsToThePoolTenSecondsLater) {
  platform::Socket::Close(Connect(server().GetListenPort()));
  clients_.clear();
  ASSERT_TRUE(PassUntil([&] {
    const auto& live = server().GetLiveSessionsForTest();
    return live.size() == 1 && live.begin()->second->GetState() == State::Releasing;
  }));
  clock_.clock().Advance(9999);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(server().GetLiveSessionsForTest().size(), 1u);
  clock_.clock().Advance(1);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_TRUE(server().GetLiveSessionsForTest().empty());
}

}  // namespace
