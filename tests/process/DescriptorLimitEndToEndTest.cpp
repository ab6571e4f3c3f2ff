// The server at its descriptor limit, end to end: the real CharacterServer
// started with a small limit and filled up to it with players, then more
// clients: what it logs, what the clients see, and the first login once they
// have gone.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/Clock.h"
#include "framework/platform/ProcessInfo.h"
#include "framework/platform/Socket.h"
#include "support/ServerUnderTest.h"
#include "tools/peersim/GameClientSimulator.h"

namespace {

constexpr uint32_t kTimeoutMs = 10000;
// Enough for the server's own descriptors (database connections, listeners,
// logs, the account link) and a few dozen clients.
constexpr uint64_t kDescriptorLimit = 256;
// Clients that come once the server is at its limit.
constexpr size_t kBeyond = 100;
// The test's accounts: kAid for the login after the episode, the ones
// after it for the clients that fill the server.
constexpr uint32_t kAid = 3102000;

class DescriptorLimitEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Prepare(&error)) << error;
    AccountServerSimulator::Account admit;
    admit.name = "limit";
    server_.account().SetAccountRange(kAid, kAid + kDescriptorLimit, admit);
    server_.SetDescriptorLimit(kDescriptorLimit);
  }
  const TestServerRows& rows() const { return server_.rows(); }

  ServerUnderTest server_{HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT, HSVR_SOURCE_DIR, HSVR_DB_DIR};
};

// Clients that fill the server up to its limit: the clients past it are
// closed at once rather than left hanging, the main log says so although the
// server has no descriptor to spare (each line used to open the file), and
// once the clients have gone the first login gets through (the accept thread
// used to close the first client to come after the episode: it waited for it
// with its spare descriptor given up, and refused a client that came while it
// waited although a descriptor was free by then).
TEST_F(DescriptorLimitEndToEndTest, PastTheLimitClientsAreClosedTheLogSaysSoAndLoginsComeBack) {
  std::string error;
  ASSERT_TRUE(server_.Start(&error)) << error;
  const uint64_t baseline = platform::ProcessInfo::OpenDescriptors(server_.pid());
  ASSERT_GT(baseline, 0u);
  ASSERT_LT(baseline + 20, kDescriptorLimit) << "the server's own descriptors leave no room";

  // Logged-in clients until one is turned away: the server is at its limit.
  std::vector<std::unique_ptr<GameClientSimulator>> players;
  bool turned_away = false;
  while (!turned_away && players.size() < kDescriptorLimit) {
    players.push_back(std::make_unique<GameClientSimulator>());
    turned_away =
        !players.back()
             ->LoginAndList(rows().address(), rows().client_port(),
                            kAid + 1 + static_cast<uint32_t>(players.size()), kTimeoutMs)
             .admitted;
  }
  ASSERT_TRUE(turned_away) << players.size() << " logins all got through";
  ASSERT_GT(players.size(), 10u);

  // More clients, each of them closed by the server (none left waiting in
  // the backlog); the wait is bounded, not timed.
  std::vector<platform::SocketHandle> clients;
  for (size_t i = 0; i < kBeyond; ++i) {
    int connect_error = 0;
    const platform::SocketHandle client =
        platform::Socket::StartConnect(0, rows().address(), rows().client_port(), &connect_error);
    ASSERT_NE(client, platform::kInvalidSocket) << platform::Socket::ErrorText(connect_error);
    clients.push_back(client);
  }
  std::vector<bool> closed(kBeyond, false);
  size_t closed_count = 0;
  ServerUnderTest::WaitFor([&] {
    std::vector<platform::Socket::PollEntry> entries(kBeyond);
    for (size_t i = 0; i < kBeyond; ++i) {
      entries[i].socket = clients[i];
      entries[i].want_read = !closed[i];
    }
    platform::Socket::Poll(entries.data(), entries.size(), 0);
    for (size_t i = 0; i < kBeyond; ++i) {
      uint8_t byte = 0;
      if (closed[i] || !(entries[i].readable || entries[i].failed)) continue;
      const long got = platform::Socket::ReceiveNow(clients[i], &byte, 1);
      if (got == 0 || got == -1) {
        closed[i] = true;
        ++closed_count;
      }
    }
    return closed_count == kBeyond;
  });
  EXPECT_EQ(closed_count, kBeyond) << "clients left waiting";
  const std::string during = server_.MainLog();
  EXPECT_NE(during.find("UserServerAcceptThread accept failed: Too many open files; out of descriptors"),
            std::string::npos)
      << during;

  for (platform::SocketHandle client : clients) platform::Socket::Close(client);
  players.clear();
  // The sessions of the clients that left end as their close is read.
  EXPECT_TRUE(ServerUnderTest::WaitFor([&] {
    return platform::ProcessInfo::OpenDescriptors(server_.pid()) <= baseline + 2;
  })) << platform::ProcessInfo::OpenDescriptors(server_.pid()) << " open, " << baseline
      << " before";
  GameClientSimulator after;
  const auto login = after.LoginAndList(rows().address(), rows().client_port(), kAid, kTimeoutMs);
  EXPECT_TRUE(login.admitted) << GameClientSimulator::Describe(kAid, login) << "\n"
                              << server_.MainLog();
  EXPECT_TRUE(ServerUnderTest::WaitFor([&] {
    return server_.MainLog().find("UserServerAcceptThread accept works again") != std::string::npos;
  })) << server_.MainLog();
}

}  // namespace
