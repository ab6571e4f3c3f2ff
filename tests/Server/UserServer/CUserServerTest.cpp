#include "Server/UserServer/CUserServer.h"

#include <poll.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/ServerTestHarness.h"
#include "Server/UserServer/CUserSessionObject.h"
#include "framework/network/NStreamObject.h"
#include "process/CAccountLink.h"
#include "shell/filter/CPermissionIpList.h"
#include "support/DescriptorFill.h"
#include "support/RecordingLog.h"

namespace {

using State = CSessionObject::lcProcessStep::State;

class CUserServerTest : public ServerTestHarness {
 protected:
  CUserServer& server() { return *InstanceCUserServer(); }
  CUserSessionObject* OnlySession() {
    const auto& live = server().GetLiveSessionsForTest();
    return live.size() == 1 ? static_cast<CUserSessionObject*>(live.begin()->second) : nullptr;
  }
  // A connected client with its live session.
  CUserSessionObject* ConnectOne() {
    Connect(server().GetListenPort());
    EXPECT_TRUE(PassUntil([&] { return OnlySession() != nullptr; }));
    return OnlySession();
  }
  static std::vector<uint8_t> Ping() { return {0x87, 0x01, 1, 0, 0, 0}; }
};

// Active for 10 s, then close requested, socket closed, drained, and 3 s
// later released: out of the live map about 13 s after the connection.
TEST_F(CUserServerTest, SilentClientIsClosedByTheLoginDeadline) {
  const uint32_t connected = platform::timeGetTime();
  CUserSessionObject* session = ConnectOne();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->GetDeadlineKind(), CUserSessionLink::kLoginDeadline);
  EXPECT_EQ(session->GetDeadline(), connected + CUserSessionObject::kLoginDeadlineMs);

  clock_.clock().Advance(10000);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(session->GetState(), State::Active) << "closed at the deadline itself";
  clock_.clock().Advance(1);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(session->GetDisconnectReqCnt(), 1);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(session->GetState(), State::CloseRequested);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(session->GetState(), State::Draining);
  ASSERT_TRUE(PassUntil([&] { return session->GetState() == State::Releasing; }));

  clock_.clock().Advance(2999);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(OnlySession(), session);
  clock_.clock().Advance(1);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(OnlySession(), nullptr);
  EXPECT_EQ(platform::timeGetTime() - connected, 13001u);
  EXPECT_EQ(session->GetState(), State::Idle);
  // Released, the handler serves no connection: a late account answer for
  // this one no longer finds it (regression: it kept the old serial).
  EXPECT_EQ(session->packet_handler().process().GetConnectionKey(), 0);

  uint8_t byte = 0;
  EXPECT_LE(platform::Socket::Receive(clients_.front(), &byte, 1, 5000), 0) << "still open";
}

TEST_F(CUserServerTest, RefusedClientReadsItsAccountIdAndTheRefusalThenIsClosed) {
  CUserSessionObject* session = ConnectOne();
  ASSERT_NE(session, nullptr);
  session->RefuseEnter(0x01020304, 3);

  uint8_t bytes[16] = {};
  size_t got = 0;
  while (got < 7) {
    const long n = platform::Socket::Receive(clients_.front(), bytes + got, sizeof bytes - got, 5000);
    ASSERT_GT(n, 0);
    got += static_cast<size_t>(n);
  }
  EXPECT_EQ(got, 7u);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 7),
            (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 0x6C, 0x00, 0x03}));
  EXPECT_EQ(session->GetDeadlineKind(), CUserSessionLink::kDelayedClose);

  clock_.clock().Advance(5000);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(session->GetDisconnectReqCnt(), 0);
  clock_.clock().Advance(1);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(session->GetDisconnectReqCnt(), 1);
  InstanceCServerMgr()->ProcessAll();
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(session->GetState(), State::Draining);
  EXPECT_LE(platform::Socket::Receive(clients_.front(), bytes, sizeof bytes, 5000), 0);
  EXPECT_FALSE(session->Send("x", 1)) << "sent while not active";
}

// One client packet per step; a disconnect request raised meanwhile stops
// the packets behind it. (0x0AEC packets: the session takes them itself.)
TEST_F(CUserServerTest, QueuedPacketsAreHandledOnePerStepUntilADisconnectRequest) {
  CUserSessionObject* session = ConnectOne();
  ASSERT_NE(session, nullptr);
  const std::vector<uint8_t> three = {0xEC, 0x0A, 0xEC, 0x0A, 0xEC, 0x0A};
  ASSERT_TRUE(platform::Socket::SendAll(clients_.front(), three.data(), three.size()));
  NLinearPacketQueue& queue = session->GetStream()->GetRecvQueue();
  ASSERT_TRUE(PassUntil([&] { return queue.Used() == 4; }));  // the first went in that pass
  EXPECT_TRUE(session->GetFlag0AEC());
  EXPECT_EQ(session->GetState(), State::Active);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(queue.Used(), 2);
  session->AddDisconnectReqCnt("test", 1);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(queue.Used(), 2) << "a packet was handled after the disconnect request";
  EXPECT_EQ(session->GetState(), State::CloseRequested);
}

TEST_F(CUserServerTest, APacketBeforeEnteringClosesTheConnection) {
  CUserSessionObject* session = ConnectOne();
  ASSERT_NE(session, nullptr);
  const std::vector<uint8_t> ping = Ping();
  ASSERT_TRUE(platform::Socket::SendAll(clients_.front(), ping.data(), ping.size()));
  ASSERT_TRUE(PassUntil([&] { return session->GetDisconnectReqCnt() == 1; }));
}

TEST_F(CUserServerTest, TakesOnAtMostTenNewClientsPerPass) {
  for (int i = 0; i < 11; ++i) Connect(server().GetListenPort());
  // Give the accept thread time to queue all eleven notifications.
  platform::SleepMs(1000);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(server().GetSessionCount(), 10);
  InstanceCServerMgr()->ProcessAll();
  EXPECT_EQ(server().GetSessionCount(), 11);
}

TEST_F(CUserServerTest, EachConnectionGetsANewSerialAndThreeConnects) {
  CUserSessionObject* session = ConnectOne();
  ASSERT_NE(session, nullptr);
  EXPECT_NE(session->GetConnectionSerial(), 0);
  EXPECT_EQ(session->packet_handler().process().GetConnectCountForTest(), 3);
  EXPECT_EQ(session->packet_handler().process().GetConnectionKey(),
            session->GetConnectionSerial());
  EXPECT_EQ(session->packet_handler().process().GetPeerAddress(), kLoopback);
}

TEST(CServerMgrTest, ListenPortInUseFailsCreation) {
  ASSERT_TRUE(NMessageMgr::CreateInstance());
  int error = 0;
  platform::SocketHandle taken = platform::Socket::Listen(0x0100007F, 0, 1, &error);
  const uint16_t port = platform::Socket::LocalPort(taken);
  EXPECT_FALSE(CServerMgr::CreateInstance({0x0100007F, port, 0x0100007F, 0}));
  EXPECT_EQ(InstanceCServerMgr(), nullptr);
  EXPECT_EQ(InstanceCUserServer(), nullptr) << "a half-built server was left behind";
  EXPECT_EQ(InstanceCZoneServer(), nullptr);
  platform::Socket::Close(taken);
  NMessageMgr::DestroyInstance();
}

// The client listener's accept queue is CLIENT_LISTEN_BACKLOG long: with
// nothing accepting, the kernel completes that many connections and one
// more, and holds back the requests after them (a client retries a second
// later). The zone listener keeps its own queue.
TEST(CServerMgrTest, TheClientListenerQueuesWhatItsBacklogAllows) {
  struct Case {
    int backlog;
    int connects;
    int completed;
  };
  const Case cases[] = {{2, 8, 3}, {ServerSettings::kDefaultClientListenBacklog, 8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backlog);
    ASSERT_TRUE(NMessageMgr::CreateInstance());
    CServerMgr::ListenAddresses listen{0x0100007F, 0, 0x0100007F, 0};
    listen.user_backlog = c.backlog;
    ASSERT_TRUE(CServerMgr::CreateInstance(listen));  // listening; nothing accepts yet
    std::vector<pollfd> waits;
    for (int i = 0; i < c.connects; ++i) {
      int error = 0;
      const platform::SocketHandle socket = platform::Socket::StartConnect(
          0, 0x0100007F, InstanceCUserServer()->GetListenPort(), &error);
      ASSERT_NE(socket, platform::kInvalidSocket) << error;
      waits.push_back(pollfd{socket, POLLOUT, 0});
    }
    const auto completed = [&] {
      poll(waits.data(), waits.size(), 0);
      return std::count_if(waits.begin(), waits.end(), [](const pollfd& p) {
        return (p.revents & POLLOUT) != 0 && (p.revents & (POLLERR | POLLHUP)) == 0;
      });
    };
    // Loopback handshakes take microseconds; a dropped request is retried
    // only after a second, so waiting a little past the expected count
    // shows one too many.
    for (int waited = 0; waited < 500 && completed() < c.completed; waited += 10) {
      platform::SleepMs(10);
    }
    platform::SleepMs(100);
    EXPECT_EQ(completed(), c.completed);
    for (const pollfd& p : waits) platform::Socket::Close(p.fd);
    CServerMgr::DestroyInstance();
    NMessageMgr::DestroyInstance();
  }
}

// Sessions that finish in the same pass leave the live map together, the
// others stay in object-id order, and reused session objects go back in order.
TEST_F(CUserServerTest, SessionsFinishingTogetherLeaveTheOthersInOrder) {
  for (int i = 0; i < 5; ++i) Connect(server().GetListenPort());
  ASSERT_TRUE(PassUntil([&] { return server().GetLiveSessionsForTest().size() == 5; }));
  const auto ids = [&] {
    std::vector<int64_t> result;
    for (const auto& [id, session] : server().GetLiveSessionsForTest()) result.push_back(id);
    return result;
  };
  const std::vector<int64_t> before = ids();
  ASSERT_TRUE(std::is_sorted(before.begin(), before.end()));
  for (size_t at : {1u, 3u}) {
    server().GetLiveSessionsForTest()[at].second->AddDisconnectReqCnt("test", 1);
  }
  ASSERT_TRUE(PassUntil([&] {
    clock_.clock().Advance(1000);  // through the release delay
    return server().GetLiveSessionsForTest().size() == 3;
  }));
  EXPECT_EQ(ids(), (std::vector<int64_t>{before[0], before[2], before[4]}));

  for (int i = 0; i < 2; ++i) Connect(server().GetListenPort());
  ASSERT_TRUE(PassUntil([&] { return server().GetLiveSessionsForTest().size() == 5; }));
  std::vector<int64_t> after = ids();
  EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
  EXPECT_EQ(std::adjacent_find(after.begin(), after.end()), after.end()) << "an id twice";
}

// The permission-address check runs once per connection, on the address the
// client connects from. It used to run at each of the handler's three
// connect calls: the first, before the address is known, wrote a listed
// client to the log as "insied IP 0.0.0.0", and a refused client's line came
// twice.
TEST_F(CUserServerTest, ThePermissionCheckRunsOncePerConnectionOnItsAddress) {
  CPermissionIpList& permission = InstanceCPermissionIpList();
  SetAccountProtocolUp(true);
  permission.SetCheckOn(true);
  const struct {
    const char* list;
    std::vector<std::string> lines;  // the check's lines
    std::vector<uint8_t> sent;       // what the client reads
  } cases[] = {
      {"127.0.0.1\n", {}, {}},
      {"10.0.0.7\n", {"insied IP 127.0.0.1  "}, {0, 0, 0, 0, 0x81, 0x00, 7}},
  };
  size_t connections = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    permission.LoadFromText(c.list);
    ScopedCriticalLog log;
    const platform::SocketHandle client = Connect(server().GetListenPort());
    ++connections;
    ASSERT_TRUE(PassUntil([&] { return server().GetLiveSessionsForTest().size() == connections; }));
    std::vector<std::string> lines;
    for (const std::string& line : log.log().Lines()) {
      if (line.find("insied IP") != std::string::npos) lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines);
    std::vector<uint8_t> sent(16);
    const long got = platform::Socket::Receive(client, sent.data(), sent.size(), c.sent.empty() ? 200 : 5000);
    sent.resize(got > 0 ? static_cast<size_t>(got) : 0);
    EXPECT_EQ(sent, c.sent);
  }
  permission.SetCheckOn(false);
  permission.LoadFromText("");
  SetAccountProtocolUp(false);
}

// Out of descriptors the server used to go silent: clients hung in the
// listen backlog and nothing was logged. Now the spare descriptor lets the
// accept thread take such a client and close it at once, and it says why.
// (Client and server share this process's descriptors.)
TEST_F(CUserServerTest, OutOfDescriptorsAClientIsClosedAtOnceAndTheConditionLogged) {
  ScopedCriticalLog log;
  const uint16_t port = server().GetListenPort();
  DescriptorFill fill;
  ASSERT_GT(fill.count(), 0u);
  // The waiting accept already holds its descriptor: the first client is
  // taken as usual, and the accept after it finds none.
  fill.ReleaseOne();
  int error = 0;
  const platform::SocketHandle first =
      platform::Socket::Connect(kLoopback, port, &error);
  const auto logged = [&] {
    const auto lines = log.log().Lines();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("out of descriptors") != std::string::npos;
    });
  };
  bool seen = false;
  for (int i = 0; i < 1000 && !seen; ++i) {
    seen = logged();
    if (!seen) platform::SleepMs(10);
  }
  // Room for one more client socket of the test, none for the server.
  if (first != platform::kInvalidSocket) platform::Socket::Close(first);
  const platform::SocketHandle second =
      platform::Socket::Connect(kLoopback, port, &error);
  uint8_t byte = 0;
  const long got = second == platform::kInvalidSocket
                       ? 0
                       : platform::Socket::Receive(second, &byte, 1, 10000);
  fill.Release();
  ASSERT_NE(first, platform::kInvalidSocket) << error;
  ASSERT_NE(second, platform::kInvalidSocket) << error;
  platform::Socket::Close(second);
  EXPECT_TRUE(seen) << "the condition was not logged";
  EXPECT_NE(got, platform::Socket::kReceiveTimedOut) << "the client hung in the backlog";
  EXPECT_LE(got, 0);
}

// Out of descriptors with no client coming: the condition is logged when it
// begins, again once 10 s have passed and not before, and once when an
// accept works again; a client that comes after the episode is served.
TEST_F(CUserServerTest, OutOfDescriptorsIsLoggedEveryTenSecondsAndItsEndOnce) {
  ScopedCriticalLog log;
  const uint16_t port = server().GetListenPort();
  const auto lines = [&](const char* mark) {
    const auto all = log.log().Lines();
    return std::count_if(all.begin(), all.end(), [&](const std::string& line) {
      return line.find(mark) != std::string::npos;
    });
  };
  constexpr const char* kOut = "out of descriptors";
  constexpr const char* kEnd = "accept works again";
  DescriptorFill fill;
  ASSERT_GT(fill.count(), 0u);
  // The waiting accept holds its descriptor: this client is taken, the next
  // accept finds none.
  fill.ReleaseOne();
  int error = 0;
  const platform::SocketHandle first = platform::Socket::Connect(kLoopback, port, &error);
  const bool began = PassUntil([&] { return lines(kOut) == 1; });
  clock_.clock().Advance(9999);
  platform::SleepMs(300);  // several refusal waits of the accept thread
  const long before_interval = lines(kOut);
  clock_.clock().Advance(1);
  const bool repeated = PassUntil([&] { return lines(kOut) == 2; });
  const long ended_early = lines(kEnd);
  fill.Release();
  if (first != platform::kInvalidSocket) platform::Socket::Close(first);
  ASSERT_NE(first, platform::kInvalidSocket) << error;
  EXPECT_TRUE(began) << lines(kOut) << " lines";
  EXPECT_EQ(before_interval, 1);
  EXPECT_TRUE(repeated) << lines(kOut) << " lines";
  EXPECT_EQ(ended_early, 0);

  const platform::SocketHandle after = Connect(port);
  EXPECT_TRUE(PassUntil([&] { return lines(kEnd) == 1; })) << "no accept after the episode";
  uint8_t byte = 0;
  EXPECT_EQ(platform::Socket::Receive(after, &byte, 1, 500), platform::Socket::kReceiveTimedOut)
      << "the client after the episode was closed";
  EXPECT_EQ(lines(kEnd), 1);
  EXPECT_EQ(lines(kOut), 2);
}

}  // namespace
