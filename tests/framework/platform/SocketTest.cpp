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

}  // namespace
}  // namespace platform
