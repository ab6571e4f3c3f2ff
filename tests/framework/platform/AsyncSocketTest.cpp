#include "framework/platform/AsyncSocket.h"

#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// A connect started in the background and associated at once: a send and a
// receive issued before the handshake ends wait for it (here also for the
// kernel's retransmitted request while the listener's queue is full), and a
// connect that nobody takes fails both with the socket's error.
TEST(AsyncSocketTest, OperationsOfAStartedConnectWaitForTheHandshake) {
  enum class Listener { kListening, kQueueFull, kNone };
  struct Case {
    const char* name;
    Listener listener;
  };
  const Case cases[] = {
      {"listening", Listener::kListening},
      {"accept queue full until the first is taken", Listener::kQueueFull},
      {"bound, nobody listens", Listener::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int error = 0;
    SocketHandle server = kInvalidSocket;
    uint16_t server_port = 0;
    SocketHandle first = kInvalidSocket;
    if (c.listener == Listener::kNone) {
      server = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = kLoopback;
      ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
      server_port = Socket::LocalPort(server);
    } else {
      // Backlog 0: the queue holds one connection that nobody accepted.
      server = Socket::Listen(kLoopback, 0, 0, &error);
      ASSERT_NE(server, kInvalidSocket);
      server_port = Socket::LocalPort(server);
      if (c.listener == Listener::kQueueFull) {
        first = Socket::Connect(kLoopback, server_port, &error);
        ASSERT_NE(first, kInvalidSocket);
      }
    }
    const SocketHandle started = Socket::StartConnect(kLoopback, kLoopback, server_port, &error);
    ASSERT_NE(started, kInvalidSocket) << Socket::ErrorText(error);

    CompletionPort port(2);
    AsyncSocket client;
    ASSERT_TRUE(client.Associate(port, started, 3));
    int sent_record = 0;
    int received_record = 0;
    char buffer[16];
    uint32_t sent = 0;
    const auto send_status = client.Send(&sent_record, "hello", 5, &sent, &error);
    const auto receive_status = client.Receive(&received_record, buffer, sizeof buffer, &error);

    if (c.listener == Listener::kNone) {
      // The socket's error goes to the first operation that reads it, at once
      // or through the port; the other then finds the connection gone (a
      // failure, or a receive of 0 bytes). Neither succeeds with data.
      std::vector<int> errors;
      int outcomes = 0;
      for (const auto status : {send_status, receive_status}) {
        if (status != AsyncSocket::IoStatus::kFailed) continue;
        errors.push_back(error);
        ++outcomes;
      }
      for (; outcomes < 2; ++outcomes) {
        const Completion done = port.Dequeue(kWaitMs);
        ASSERT_NE(done.record, nullptr);
        EXPECT_EQ(done.bytes, 0u);
        if (!done.ok) errors.push_back(done.error);
      }
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(errors.front(), ECONNREFUSED);
      client.CloseAbortive();
      Socket::Close(server);
      continue;
    }

    ASSERT_NE(receive_status, AsyncSocket::IoStatus::kFailed);
    ASSERT_NE(send_status, AsyncSocket::IoStatus::kFailed);
    uint32_t address = 0;
    uint16_t peer_port = 0;
    if (first != kInvalidSocket) {
      // Makes room; the started connect's retried request then gets in.
      const SocketHandle taken = Socket::Accept(server, &address, &peer_port, &error);
      ASSERT_NE(taken, kInvalidSocket);
      Socket::Close(taken);
      Socket::Close(first);
    }
    const SocketHandle ours = Socket::Accept(server, &address, &peer_port, &error);
    ASSERT_NE(ours, kInvalidSocket);
    if (send_status == AsyncSocket::IoStatus::kPending) {
      const Completion done = port.Dequeue(kWaitMs);
      ASSERT_EQ(done.record, &sent_record);
      EXPECT_TRUE(done.ok);
      EXPECT_EQ(done.bytes, 5u);
    } else {
      EXPECT_EQ(sent, 5u);
    }
    char got[8] = {};
    ASSERT_EQ(Socket::Receive(ours, got, sizeof got, kWaitMs), 5);
    EXPECT_EQ(std::string(got, 5), "hello");
    ASSERT_TRUE(Socket::SendAll(ours, "back", 4));
    const Completion reply = port.Dequeue(kWaitMs);
    ASSERT_EQ(reply.record, &received_record);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(std::string(buffer, reply.bytes), "back");
    client.CloseAbortive();
    Socket::Close(ours);
    Socket::Close(server);
  }
}

}  // namespace
}  // namespace platform
