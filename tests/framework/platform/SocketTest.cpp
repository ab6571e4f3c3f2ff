#include "framework/platform/Socket.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/Clock.h"

namespace platform {
namespace {

constexpr uint32_t kLoopback = 0x0100007F;

TEST(SocketTest, CancellableConnectReachesAListenerAndGivesUpWhenCancelled) {
  int error = 0;
  // Backlog 0: one connection waits in the accept queue, and the handshake of
  // any later one is left unanswered, so its connect waits for the peer.
  const SocketHandle listener = Socket::Listen(kLoopback, 0, 0, &error);
  ASSERT_NE(listener, kInvalidSocket) << error;
  const uint16_t port = Socket::LocalPort(listener);

  std::atomic<bool> cancel{false};
  const SocketHandle first = Socket::Connect(kLoopback, port, &error, nullptr, &cancel);
  ASSERT_NE(first, kInvalidSocket) << error;
  EXPECT_EQ(fcntl(first, F_GETFL) & O_NONBLOCK, 0) << "the socket handed back must block";

  // Fill the queue until a connect is left waiting; the cancel ends it.
  std::thread canceller([&] {
    SleepMs(300);
    cancel.store(true);
  });
  std::vector<SocketHandle> queued;
  SocketHandle blocked = kInvalidSocket;
  for (int i = 0; i < 8; ++i) {
    blocked = Socket::Connect(kLoopback, port, &error, nullptr, &cancel);
    if (blocked == kInvalidSocket) break;
    queued.push_back(blocked);
  }
  canceller.join();
  EXPECT_EQ(blocked, kInvalidSocket);
  EXPECT_EQ(error, ECANCELED);

  for (SocketHandle socket : queued) Socket::Close(socket);
  Socket::Close(first);
  Socket::Close(listener);

  // Nobody listens any more: refused, with the cause.
  std::atomic<bool> fresh{false};
  EXPECT_EQ(Socket::Connect(kLoopback, port, &error, nullptr, &fresh), kInvalidSocket);
  EXPECT_EQ(error, ECONNREFUSED);
}

// A peer that checks where a connection comes from sees the chosen local
// address, not the kernel's pick (which would be 127.0.0.1 for a loopback
// listener); an address the host does not have fails the bind with its cause.
TEST(SocketTest, ConnectFromShowsThePeerTheChosenLocalAddress) {
  int error = 0;
  const SocketHandle listener = Socket::Listen(kLoopback, 0, 4, &error);
  ASSERT_NE(listener, kInvalidSocket) << error;
  const uint16_t port = Socket::LocalPort(listener);

  struct Case {
    const char* local;
    int expected_error;  // 0: connects
  };
  const Case cases[] = {
      {"127.0.0.2", 0},
      {"127.0.0.9", 0},
      {"192.0.2.1", EADDRNOTAVAIL},  // a documentation address no host has
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    const uint32_t local = Socket::AddressFromText(c.local);
    for (const bool cancellable : {false, true}) {
      std::atomic<bool> cancel{false};
      const SocketHandle client =
          Socket::ConnectFrom(local, kLoopback, port, &error, cancellable ? &cancel : nullptr);
      if (c.expected_error != 0) {
        EXPECT_EQ(client, kInvalidSocket);
        EXPECT_EQ(error, c.expected_error);
        continue;
      }
      ASSERT_NE(client, kInvalidSocket) << error;
      uint32_t peer = 0;
      const SocketHandle accepted = Socket::Accept(listener, &peer, nullptr, &error);
      ASSERT_NE(accepted, kInvalidSocket) << error;
      EXPECT_EQ(peer, local);
      Socket::Close(accepted);
      Socket::Close(client);
    }
  }
  Socket::Close(listener);
}

}  // namespace
}  // namespace platform
