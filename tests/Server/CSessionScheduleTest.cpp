// A listening server's pass steps only the sessions that have work or a due
// time: idle connections cost nothing, a packet wakes its own session, and a
// deadline set from outside the session still fires in the pass it falls due.
#include "Server/CSessionSchedule.h"

#include <vector>

#include <gtest/gtest.h>

#include "Server/ServerTestHarness.h"
#include "Server/UserServer/CUserSessionObject.h"

namespace {

using State = CSessionObject::lcProcessStep::State;

class CSessionScheduleTest : public ServerTestHarness {
 protected:
  CUserServer& server() { return *InstanceCUserServer(); }
  size_t Stepped() const { return InstanceCUserServer()->GetSteppedCountForTest(); }
  std::vector<CUserSessionObject*> ConnectSessions(size_t count) {
    for (size_t i = 0; i < count; ++i) Connect(server().GetListenPort());
    EXPECT_TRUE(PassUntil([&] { return server().GetLiveSessionsForTest().size() == count; }));
    std::vector<CUserSessionObject*> sessions;
    for (const auto& [id, session] : server().GetLiveSessionsForTest()) {
      sessions.push_back(static_cast<CUserSessionObject*>(session));
    }
    return sessions;
  }
};

TEST_F(CSessionScheduleTest, IdleSessionsAreNotSteppedAndAPacketStepsOnlyItsSession) {
  const std::vector<CUserSessionObject*> sessions = ConnectSessions(5);
  ASSERT_EQ(sessions.size(), 5u);
  InstanceCServerMgr()->ProcessAll();  // the pass after the last start
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(Stepped(), 0u) << "idle sessions were stepped";

  // The session of the fourth client (sessions and clients are both in
  // connection order) takes a 0x0AEC packet in the pass after it arrives.
  const std::vector<uint8_t> flag = {0xEC, 0x0A};
  ASSERT_TRUE(platform::Socket::SendAll(clients_[3], flag.data(), flag.size()));
  ASSERT_TRUE(PassUntil([&] { return Stepped() != 0; }));
  EXPECT_EQ(Stepped(), 1u);
  EXPECT_TRUE(sessions[3]->GetFlag0AEC());
  for (size_t i : {0u, 1u, 2u, 4u}) EXPECT_FALSE(sessions[i]->GetFlag0AEC()) << i;
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(Stepped(), 0u);
}

// A component on the process thread (the account answer, a close-after
// request) sets a session's deadline between passes: it fires exactly one
// tick after its value, as it did when every session was stepped every pass.
TEST_F(CSessionScheduleTest, ADeadlineSetFromOutsideFiresInThePassItFallsDue) {
  const std::vector<CUserSessionObject*> sessions = ConnectSessions(3);
  ASSERT_EQ(sessions.size(), 3u);
  InstanceCServerMgr()->ProcessAll();
  CUserSessionObject& target = *sessions[1];
  target.SetDeadline(platform::timeGetTime() + 500, CUserSessionLink::kLoginDeadline);
  InstanceCServerMgr()->ProcessAll();  // woken: learns its new step time
  EXPECT_EQ(Stepped(), 1u);
  // Moved later before it fell due (an enter request's answer deadline
  // replaces the login deadline): the earlier time no longer counts.
  target.SetDeadline(platform::timeGetTime() + 800, CUserSessionLink::kAnswerDeadline);
  InstanceCServerMgr()->ProcessAll();
  clock_.clock().Advance(501);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(Stepped(), 0u) << "stepped for a deadline that had moved";
  clock_.clock().Advance(299);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(target.GetDisconnectReqCnt(), 0) << "closed at the deadline itself";
  clock_.clock().Advance(1);
  InstanceCServerMgr()->ProcessAll();
  // A passed answer deadline refuses the login; the close follows the
  // refusal's delay, itself a deadline of the schedule.
  EXPECT_EQ(Stepped(), 1u);
  EXPECT_EQ(target.GetDeadlineKind(), CUserSessionLink::kDelayedClose);
  EXPECT_EQ(target.GetDisconnectReqCnt(), 0);
  clock_.clock().Advance(CUserSessionObject::kRefusalDelayMs + 1);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(target.GetDisconnectReqCnt(), 1);
  EXPECT_EQ(Stepped(), 1u);
  for (size_t i : {0u, 2u}) EXPECT_EQ(sessions[i]->GetState(), State::Active) << i;
}

}  // namespace
