/*
 * Drives a listening zone server over loopback sockets to check what authentication changes for a
 * session and when a closed one leaves the live map. Each test connects clients, runs passes until
 * the sessions appear, then marks a session authenticated directly instead of sending a login
 * packet. Time moves only through the manual clock, so waiting for sockets uses up none of a
 * deadline.
 */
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

// Regression: a connection that never authenticated heard every broadcast
// (account ids and reasons of disconnect orders).
TEST_F(CZoneServerTest, OnlyAuthenticatedZoneSessionsHearBroadcasts) {
  platform::SocketHandle first = Connect(server().GetListenPort());
  ASSERT_TRUE(PassUntil([&] { return server().GetLiveSessionsForTest().size() == 1; }));
  // Index 0 must be this client's session, because the wait ended with exactly one live.
  auto* first_session = static_cast<CZoneSessionObject*>(server().GetLiveSessionsForTest()[0].second);
  first_session->SetAuthenticated(3);
  platform::SocketHandle second = Connect(server().GetListenPort());
  ASSERT_TRUE(PassUntil([&] { return server().GetLiveSessionsForTest().size() == 2; }));
  CZoneSessionObject* second_session = nullptr;
  for (const auto& [id, session] : server().GetLiveSessionsForTest()) {
    // Found by exclusion, so the test does not depend on where the new session sits in the map.
    if (session != first_session) second_session = static_cast<CZoneSessionObject*>(session);
  }
  ASSERT_NE(second_session, nullptr);

  const uint8_t before[2] = {0x3E, 0x2A};
  server().Broadcast(before, sizeof before);
  second_session->SetAuthenticated(4);
  const uint8_t after[2] = {0x92, 0x2A};
  server().Broadcast(after, sizeof after);

  // The first client gets both two-byte broadcasts, so the second one starts at got[2]. The second
  // client's read overwrites got[0], which must then hold 0x92, not 0x3E.
  uint8_t got[4] = {};
  ASSERT_EQ(platform::Socket::Receive(first, got, 4, 5000), 4);
  EXPECT_EQ(got[0], 0x3E);
  EXPECT_EQ(got[2], 0x92);
  ASSERT_EQ(platform::Socket::Receive(second, got, 2, 5000), 2);
  EXPECT_EQ(got[0], 0x92) << "the session heard a broadcast before it authenticated";
}

// Regression: a connection that never authenticated was kept for ever.
TEST_F(CZoneServerTest, ZoneConnectionMustAuthenticateWithinTenSeconds) {
  Connect(server().GetListenPort());
  ASSERT_TRUE(PassUntil([&] { return server().GetLiveSessionsForTest().size() == 1; }));
  CSessionObject* silent = server().GetLiveSessionsForTest()[0].second;
  Connect(server().GetListenPort());
  ASSERT_TRUE(PassUntil([&] { return server().GetLiveSessionsForTest().size() == 2; }));
  CSessionObject* authenticated = nullptr;
  for (const auto& [id, session] : server().GetLiveSessionsForTest()) {
    if (session != silent) authenticated = session;
  }
  static_cast<CZoneSessionObject*>(authenticated)->SetAuthenticated(3);

  clock_.clock().Advance(CZoneSessionObject::kAuthDeadlineMs - 100);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(silent->GetDisconnectReqCnt(), 0);
  // The clock stood still while both clients connected, so this brings the silent session to
  // exactly kAuthDeadlineMs.
  clock_.clock().Advance(100);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(silent->GetDisconnectReqCnt(), 1);
  clock_.clock().Advance(60000);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(authenticated->GetDisconnectReqCnt(), 0);
  EXPECT_EQ(authenticated->GetState(), State::Active);
}

// A zone session takes 10 s to release after its socket closed.
TEST_F(CZoneServerTest, ClosedZoneSessionReturnsToThePoolTenSecondsLater) {
  platform::Socket::Close(Connect(server().GetListenPort()));
  // The handle is already closed; left in the list, TearDown would close it again.
  clients_.clear();
  ASSERT_TRUE(PassUntil([&] {
    const auto& live = server().GetLiveSessionsForTest();
    return live.size() == 1 && live.begin()->second->GetState() == State::Releasing;
  }));
  // Releasing began at the current clock value, so 9999 ms keeps the session live and one more
  // completes the 10000.
  clock_.clock().Advance(9999);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(server().GetLiveSessionsForTest().size(), 1u);
  clock_.clock().Advance(1);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_TRUE(server().GetLiveSessionsForTest().empty());
}

}  // namespace
