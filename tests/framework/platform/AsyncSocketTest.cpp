#include "framework/platform/AsyncSocket.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "framework/platform/CompletionPort.h"
#include "framework/platform/Socket.h"

namespace platform {
namespace {

constexpr uint32_t kLoopback = 0x0100007F;
constexpr uint32_t kWaitMs = 5000;

// A connected loopback TCP pair: `ours` is the accepted end, `peer` the client.
struct TcpPair {
  SocketHandle ours = kInvalidSocket;
  SocketHandle peer = kInvalidSocket;

  TcpPair() {
    int error = 0;
    const SocketHandle listener = Socket::Listen(kLoopback, 0, 1, &error);
    if (listener == kInvalidSocket) return;
    peer = Socket::Connect(kLoopback, Socket::LocalPort(listener), &error);
    uint32_t address = 0;
    uint16_t port = 0;
    if (peer != kInvalidSocket) ours = Socket::Accept(listener, &address, &port, &error);
    Socket::Close(listener);
  }
  ~TcpPair() {
    if (peer != kInvalidSocket) Socket::Close(peer);
  }
};

// A new socket's first receive, whatever its peer did before the socket was
// associated, and a later arrival after an empty first try: each ends in
// the completions a receive owes (data, then 0 bytes for the peer's close)
// or fails at once for a reset.
TEST(AsyncSocketTest, FirstReceiveFindsWhatCameBeforeTheAssociation) {
  enum class Before { kNothing, kData, kDataAndClose, kClose, kReset };
  struct Case {
    const char* name;
    Before before;
    AsyncSocket::IoStatus status;
    std::string first;   // bytes of the first completion
    bool then_closed;    // a second receive completes with 0 bytes
  };
  const Case cases[] = {
      {"nothing yet, data later", Before::kNothing, AsyncSocket::IoStatus::kPending, "late", false},
      {"data", Before::kData, AsyncSocket::IoStatus::kPending, "early", false},
      {"data and close", Before::kDataAndClose, AsyncSocket::IoStatus::kPending, "early", true},
      {"close only", Before::kClose, AsyncSocket::IoStatus::kPending, "", false},
      {"reset", Before::kReset, AsyncSocket::IoStatus::kFailed, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcpPair pair;
    ASSERT_NE(pair.ours, kInvalidSocket);
    switch (c.before) {
      case Before::kNothing: break;
      case Before::kData: ASSERT_EQ(send(pair.peer, "early", 5, 0), 5); break;
      case Before::kDataAndClose:
        ASSERT_EQ(send(pair.peer, "early", 5, 0), 5);
        shutdown(pair.peer, SHUT_WR);
        break;
      case Before::kClose: shutdown(pair.peer, SHUT_WR); break;
      case Before::kReset:
        Socket::CloseAbortive(pair.peer);
        pair.peer = kInvalidSocket;
        break;
    }
    if (c.before != Before::kNothing) usleep(20000);  // let it reach our end

    CompletionPort port(2);
    AsyncSocket socket;
    ASSERT_TRUE(socket.Associate(port, pair.ours, 7));
    int record = 0;
    char buffer[16];
    int error = 0;
    ASSERT_EQ(socket.Receive(&record, buffer, sizeof buffer, &error), c.status);
    if (c.status == AsyncSocket::IoStatus::kFailed) {
      EXPECT_EQ(error, ECONNRESET);
      socket.CloseAbortive();
      continue;
    }
    if (c.before == Before::kNothing) {
      ASSERT_EQ(send(pair.peer, "late", 4, 0), 4);
    }

    const Completion got = port.Dequeue(kWaitMs);
    ASSERT_EQ(got.record, &record);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.key, 7u);
    EXPECT_EQ(std::string(buffer, got.bytes), c.first);
    if (c.then_closed) {
      ASSERT_EQ(socket.Receive(&record, buffer, sizeof buffer, &error),
                AsyncSocket::IoStatus::kPending);
      const Completion end = port.Dequeue(kWaitMs);
      ASSERT_EQ(end.record, &record);
      EXPECT_TRUE(end.ok);
      EXPECT_EQ(end.bytes, 0u);
    }
    socket.CloseAbortive();
  }
}

}  // namespace
}  // namespace platform
