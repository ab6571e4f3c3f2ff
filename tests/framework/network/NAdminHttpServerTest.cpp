// The admin listener against well-behaved and hostile clients on loopback:
// answers to good and bad requests, and the bounds on size, time and count
// that keep a hostile client from holding it.
#include "framework/network/NAdminHttpServer.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/Clock.h"
#include "framework/platform/ProcessInfo.h"
#include "framework/platform/Socket.h"

namespace {

constexpr uint32_t kLoopback = 0x0100007F;

class NAdminHttpServerTest : public ::testing::Test {
 protected:
  void StartServer(uint32_t deadline_ms = NAdminHttpServer::kDefaultDeadlineMs) {
    server_ = std::make_unique<NAdminHttpServer>(
        [this](const std::string& path) {
          handled_.fetch_add(1);
          if (path == "/hello") return NAdminHttpResponse{200, "text/plain", "hello\n"};
          return NAdminHttpResponse{404, "text/plain", "no " + path + "\n"};
        },
        deadline_ms);
    std::string error;
    ASSERT_TRUE(server_->Start(kLoopback, 0, &error)) << error;
  }

  // A connect that the loaded machine refuses for a moment (no local port
  // free while other suites hold thousands, a queue briefly full) is tried
  // again: these tests are about what the server does with a connection.
  platform::SocketHandle Connect() {
    int error = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
      const platform::SocketHandle socket = platform::Socket::Connect(kLoopback, server_->port(), &error);
      if (socket != platform::kInvalidSocket) return socket;
      platform::SleepMs(100);
    }
    ADD_FAILURE() << "connect to the admin listener failed: " << platform::Socket::ErrorText(error);
    return platform::kInvalidSocket;
  }

  // Sends `request` on a new connection and reads until the server closes
  // (at most 5 s): the whole response, or what came before a reset.
  std::string Exchange(const std::string& request) {
    const platform::SocketHandle socket = Connect();
    if (socket == platform::kInvalidSocket) return "connect failed";
    platform::Socket::SendAll(socket, request.data(), request.size());
    std::string response = ReadToEnd(socket, 5000);
    platform::Socket::Close(socket);
    return response;
  }

  static std::string ReadToEnd(platform::SocketHandle socket, uint32_t timeout_ms) {
    return platform::Socket::ReceiveUntilClosed(socket, timeout_ms);
  }

  std::unique_ptr<NAdminHttpServer> server_;
  std::atomic<int> handled_{0};
};

TEST_F(NAdminHttpServerTest, AnswersGetsAndRejectsWhatIsNotAGet) {
  StartServer();
  const struct {
    const char* request;
    const char* status_line;
    const char* body;
    bool reaches_handler;
  } cases[] = {
      {"GET /hello HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK\r\n", "hello\n", true},
      {"GET /hello?x=1 HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK\r\n", "hello\n", true},
      {"GET /other HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n", "no /other\n", true},
      {"HEAD /hello HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK\r\n", "", true},
      {"POST /hello HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed\r\n",
       "only GET\n", false},
      {"\x16\x03\x01\x02\x7f\x01\xfe\x01\xfc\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n",
       "bad request\n", false},
      {"GET hello HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n", "bad request\n", false},
      {"GET /hello HTTP/2\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n", "bad request\n", false},
      {"GET /hello\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n", "bad request\n", false},
  };
  for (const auto& c : cases) {
    const int before = handled_.load();
    const std::string response = Exchange(c.request);
    EXPECT_EQ(response.rfind(c.status_line, 0), 0u) << c.request << " -> " << response;
    const size_t body = response.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << response;
    EXPECT_EQ(response.substr(body + 4), c.body) << c.request;
    EXPECT_NE(response.find("Content-Length: " + std::to_string(std::string(c.body).size()) +
                            "\r\n"),
              std::string::npos)
        << response;
    EXPECT_EQ(handled_.load() - before, c.reaches_handler ? 1 : 0) << c.request;
  }
}

TEST_F(NAdminHttpServerTest, AHeadPastTheLimitIsRefusedWithoutReadingTheRest) {
  StartServer();
  // 1 MB that never ends its head: the answer comes after the first 8 KiB;
  // the client may see the refusal or, still sending, a reset.
  const platform::SocketHandle socket = Connect();
  ASSERT_NE(socket, platform::kInvalidSocket);
  std::string big = "GET /" + std::string(1 << 20, 'a');
  platform::Socket::SendAll(socket, big.data(), big.size());
  const std::string response = ReadToEnd(socket, 5000);
  platform::Socket::Close(socket);
  if (!response.empty()) {
    EXPECT_EQ(response.rfind("HTTP/1.1 431 ", 0), 0u) << response.substr(0, 100);
  }
  EXPECT_EQ(server_->counts().rejected.Value(), 1u);
  // A head just under the limit is still read and answered.
  const std::string padding(NAdminHttpServer::kMaxRequestBytes - 200, 'x');
  EXPECT_EQ(Exchange("GET /hello HTTP/1.1\r\nX-Pad: " + padding + "\r\n\r\n").rfind("HTTP/1.1 200", 0),
            0u);
  EXPECT_EQ(handled_.load(), 1);
}

TEST_F(NAdminHttpServerTest, ASlowClientIsClosedAtItsDeadlineWhileOthersAreServed) {
  StartServer(/*deadline_ms=*/600);
  const platform::SocketHandle slow = Connect();
  ASSERT_NE(slow, platform::kInvalidSocket);
  const char request[] = "GET /hello HTTP/1.1\r\n";
  bool closed = false;
  // One byte every 100 ms would take 2 s for the request line alone.
  for (size_t i = 0; i < sizeof request - 1 && !closed; ++i) {
    if (!platform::Socket::SendAll(slow, request + i, 1)) closed = true;
    EXPECT_EQ(Exchange("GET /hello HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);
    char byte;
    const long got = platform::Socket::Receive(slow, &byte, 1, 100);
    if (got != platform::Socket::kReceiveTimedOut) closed = true;
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(server_->counts().timed_out.Value(), 1u);
  platform::Socket::Close(slow);
}

TEST_F(NAdminHttpServerTest, IdleConnectionsBeyondTheLimitAreClosedAndTheRestTimeOut) {
  StartServer(/*deadline_ms=*/1000);
  // Both ends of 1000 connections live in this process.
  ASSERT_GE(platform::ProcessInfo::RaiseOpenFileLimit(), 2100u);
  std::vector<platform::SocketHandle> idle;
  for (int i = 0; i < 1000; ++i) {
    const platform::SocketHandle socket = Connect();
    if (socket != platform::kInvalidSocket) idle.push_back(socket);
  }
  ASSERT_EQ(idle.size(), 1000u);
  // Every connection past the limit ends at once; the limit's worth stays
  // until its deadline.
  ASSERT_TRUE([&] {
    for (int waited = 0; waited < 15000; waited += 50) {
      if (server_->counts().over_limit.Value() >= 1000 - NAdminHttpServer::kMaxConnections) return true;
      platform::SleepMs(50);
    }
    return false;
  }());
  // At least: a connect the client gave up on may still have reached the
  // listener, which then closed it as one more over the limit.
  EXPECT_GE(server_->counts().over_limit.Value(), 1000 - NAdminHttpServer::kMaxConnections);
  size_t ended = 0;
  for (platform::SocketHandle socket : idle) {
    char byte;
    if (platform::Socket::Receive(socket, &byte, 1, 3000) != platform::Socket::kReceiveTimedOut) {
      ++ended;
    }
  }
  EXPECT_EQ(ended, idle.size());
  EXPECT_EQ(server_->counts().timed_out.Value(), NAdminHttpServer::kMaxConnections);
  EXPECT_EQ(Exchange("GET /hello HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);
  for (platform::SocketHandle socket : idle) platform::Socket::Close(socket);
}

TEST_F(NAdminHttpServerTest, StartOnAPortInUseFailsWithTheReason) {
  StartServer();
  NAdminHttpServer second([](const std::string&) { return NAdminHttpResponse{}; });
  std::string error;
  EXPECT_FALSE(second.Start(kLoopback, server_->port(), &error));
  EXPECT_EQ(error, platform::Socket::ErrorText(EADDRINUSE));
}

}  // namespace
