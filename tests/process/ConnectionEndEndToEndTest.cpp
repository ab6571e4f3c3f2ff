// How logins end, end to end: the real CharacterServer, the account-server
// simulator and game clients; clients that close right behind a packet, and
// a character database that goes away (through a relay of the test's own,
// so the shared cluster stays up) and comes back.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/ChildProcess.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Socket.h"
#include "protocol/AccountPackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/Packet.h"
#include "support/DatabaseProxy.h"
#include "support/ServerUnderTest.h"
#include "tools/peersim/GameClientSimulator.h"

namespace {

constexpr uint32_t kTimeoutMs = 10000;

class ConnectionEndEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Prepare(&error)) << error;
  }
  const TestServerRows& rows() const { return server_.rows(); }

  // The accounts from `first` to `last` the account simulator was told the
  // logins of ended (the readiness probe's account is not among them).
  std::multiset<uint32_t> LoggedOut(uint32_t first, uint32_t last) {
    std::multiset<uint32_t> aids;
    for (const auto& received : server_.account().GetReceived()) {
      protocol::HA_LOGOUT logout;
      if (protocol::DecodePacket(received.bytes.data(), received.bytes.size(), logout) &&
          logout.aid >= first && logout.aid <= last) {
        aids.insert(logout.aid);
      }
    }
    return aids;
  }

  ServerUnderTest server_{HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT, HSVR_SOURCE_DIR, HSVR_DB_DIR};
};

// A packet and the client's close arriving together used to bring one
// readiness report: the read of the packet used it up, the close was never
// read, and the session (with its login) stayed for ever.
TEST_F(ConnectionEndEndToEndTest, ClientsThatCloseRightBehindAPacketAreAllLoggedOut) {
  constexpr uint32_t kFirst = 3100000;
  constexpr uint32_t kClients = 200;
  AccountServerSimulator::Account admit;
  admit.name = "closer";
  server_.account().SetAccountRange(kFirst, kFirst + kClients - 1, admit);
  std::string error;
  ASSERT_TRUE(server_.Start(&error)) << error;

  std::vector<std::unique_ptr<GameClientSimulator>> clients;
  for (uint32_t aid = kFirst; aid < kFirst + kClients; ++aid) {
    clients.push_back(std::make_unique<GameClientSimulator>());
    ASSERT_TRUE(
        clients.back()->LoginAndList(rows().address(), rows().client_port(), aid, kTimeoutMs).admitted)
        << aid;
  }
  const auto flag = protocol::EncodeFixed(protocol::HEADER_CH_SessionFlag_0AEC{});
  for (auto& client : clients) {
    ASSERT_TRUE(client->SendAndClose(std::vector<uint8_t>(flag.begin(), flag.end())));
  }

  std::multiset<uint32_t> expected;
  for (uint32_t aid = kFirst; aid < kFirst + kClients; ++aid) expected.insert(aid);
  const uint32_t last = kFirst + kClients - 1;
  ServerUnderTest::WaitFor([&] { return LoggedOut(kFirst, last) == expected; });
  EXPECT_EQ(LoggedOut(kFirst, last), expected)
      << "logouts heard: " << LoggedOut(kFirst, last).size() << " of " << kClients;
}

// A character list that could not be loaded used to admit the client with an
// empty list. Now the entry is refused as a server problem, the account
// server hears the login ended, and the first login after the database is
// back gets its list: the pool's connections are reopened in the background
// as soon as the database answers, well within the second this login waits.
TEST_F(ConnectionEndEndToEndTest, DatabaseOutageRefusesEntryAndTheFirstLoginAfterItGetsItsList) {
  constexpr uint32_t kAid = 3100500;
  platform::ChildProcess add;
  ASSERT_TRUE(add.Start("/bin/bash",
                        {HSVR_SOURCE_DIR "/scripts/db/admin.sh", "add-character",
                         std::to_string(kAid), "0", "Outagetest", "0", "town01", "100", "120"},
                        "", {}, server_.work() + "/../add-character.txt"));
  ASSERT_TRUE(add.Wait(30000));  // fails harmlessly when an earlier run added it

  // The server reaches its character database through the relay.
  const std::string dsn = server_.work() + "/character.dsn";
  DatabaseProxy proxy;
  ASSERT_TRUE(proxy.StartForDataSource(dsn, dsn));

  AccountServerSimulator::Account admit;
  admit.name = "outage";
  server_.account().SetAccount(kAid, admit);
  std::string error;
  ASSERT_TRUE(server_.Start(&error)) << error;
  {
    GameClientSimulator before;
    const auto login = before.LoginAndList(rows().address(), rows().client_port(), kAid, kTimeoutMs);
    ASSERT_TRUE(login.admitted) << GameClientSimulator::Describe(kAid, login);
    ASSERT_FALSE(login.characters.empty()) << "the test's character is missing";
  }
  ASSERT_TRUE(ServerUnderTest::WaitFor([&] { return LoggedOut(kAid, kAid).count(kAid) == 1; }));

  proxy.Cut();
  {
    GameClientSimulator during;
    const auto login = during.LoginAndList(rows().address(), rows().client_port(), kAid, kTimeoutMs);
    EXPECT_FALSE(login.admitted) << GameClientSimulator::Describe(kAid, login);
    EXPECT_EQ(login.refusal_code, protocol::HEADER_HC_REFUSE_ENTER::kServerProblem);
  }
  EXPECT_TRUE(ServerUnderTest::WaitFor([&] { return LoggedOut(kAid, kAid).count(kAid) == 2; }))
      << "the account server was not told the refused login ended";
  // The failure names the pool, the call and the account, on one line.
  const std::string log = server_.MainLog();
  const size_t line_at = log.find("[character] {call usp_hsvr_chr_get3( ? ) } AID(3100500): ");
  ASSERT_NE(line_at, std::string::npos) << log;
  const std::string line = log.substr(line_at, log.find('\n', line_at) - line_at);
  EXPECT_EQ(line.find("odbc statement handler null"), std::string::npos) << line;
  const size_t next = log.find('\n', line_at);
  ASSERT_NE(next, std::string::npos);
  EXPECT_NE(log.find("character list of AID[3100500] could not be loaded", next), std::string::npos)
      << "the driver's text ran onto further lines:\n" << log.substr(line_at, 600);

  proxy.Resume();
  platform::SleepMs(1000);
  GameClientSimulator after;
  const auto login = after.LoginAndList(rows().address(), rows().client_port(), kAid, kTimeoutMs);
  EXPECT_TRUE(login.admitted) << GameClientSimulator::Describe(kAid, login) << "\n"
                              << server_.MainLog();
  EXPECT_FALSE(login.characters.empty());
}

// A restart right after a crash used to be refused for about a minute: the
// killed server's connections sat in TIME-WAIT on the client port.
TEST_F(ConnectionEndEndToEndTest, ARestartRightAfterACrashListensAgain) {
  std::string error;
  ASSERT_TRUE(server_.Start(&error)) << error;
  {
    GameClientSimulator client;  // a connection the server accepted and holds
    ASSERT_TRUE(client.LoginAndList(rows().address(), rows().client_port(),
                                    ServerUnderTest::kProbeAid, kTimeoutMs)
                    .admitted);
    server_.Kill();
  }  // the client closes after the server's side did: TIME-WAIT there
  ASSERT_TRUE(ServerUnderTest::WaitFor([&] { return !server_.account().IsLinkConnected(); }));
  EXPECT_TRUE(server_.Start(&error)) << error << "\n" << server_.MainLog();
}

}  // namespace
