#include "framework/network/NStreamObject.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/MessageCodes.h"
#include "framework/core/NMessageMgr.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"
#include "framework/network/CUserServerPacketLengthMgr.h"
#include "framework/network/NDataTransferMgr.h"
#include "framework/network/NNetworkMgr.h"
#include "framework/network/NPacketHandler.h"
#include "framework/network/NSendBatch.h"
#include "framework/network/NServerStreamOperationPacketLength.h"
#include "framework/network/NStreamObjectMgr.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Socket.h"
#include "protocol/PacketLengths.h"

namespace {

using platform::Socket;
using platform::SocketHandle;

// On a little-endian host this value lies in memory as 7F 00 00 01, which is the byte order the
// socket calls expect.
constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network byte order

// Stands in for a session: owns the handler the stream reports to and
// receives MSG_STREAM_CLOSED.
class TestSession : public NObject, public NInter {
 public:
  // The two overrides stay empty because the tests inspect the receive queue and the close message
  // directly. GetOwnerID is the part that matters: it returns the ID under which the session is
  // registered with the message manager, so a close message finds its way to PushMessage.
  class Handler : public NPacketHandler {
   public:
    explicit Handler(TestSession& session) : session_(session) {}
    int32_t GetOwnerID() override { return session_.GetObjectID(); }

   protected:
    void Dispatch(int32_t, int32_t, const uint8_t*) override {}
    void RequestDisconnect(const char*, int32_t) override {}

   private:
    TestSession& session_;
  };

  // The handler takes just a reference here, so passing *this before construction ends does no
  // harm. Both constructor and destructor go through the message manager, which therefore has to
  // outlive the session.
  TestSession() : handler(*this) { InstanceNMessageMgr()->Register(GetObjectID(), this); }
  ~TestSession() override { InstanceNMessageMgr()->Unregister(GetObjectID(), this); }

  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override {
    queue_.Push(message, param1, param2);
  }
  // The next message, or code 0 when none comes within `timeout_ms`.
  NMessage WaitMessage(uint32_t timeout_ms) {
    // Waiting on the semaphore before Pop pairs one signal with one message. On a timeout nothing
    // is popped and the default-constructed message is returned.
    NMessage message;
    if (queue_.semaphore().Wait(timeout_ms) == platform::Semaphore::WaitResult::kSignaled) {
      queue_.Pop(&message);
    }
    return message;
  }

  Handler handler;

 private:
  NMessageQueue queue_;
};

// Polls about once per millisecond. The limit counts sleeps and not elapsed time, so on a busy
// machine the real wait can exceed `timeout_ms`. The check after the loop gives the condition a
// last chance after the final sleep.
template <class Predicate>
bool WaitFor(Predicate done, int timeout_ms = 5000) {
  for (int waited = 0; waited < timeout_ms; ++waited) {
    if (done()) return true;
    platform::SleepMs(1);
  }
  return done();
}

class NStreamObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(NMessageMgr::CreateInstance());
    ASSERT_TRUE(NDataTransferMgr::CreateInstance());
    ASSERT_TRUE(CUserServerPacketLengthMgr::CreateInstance(protocol::kPacketLengths));
    ASSERT_TRUE(NNetworkMgr::CreateInstance());
    ASSERT_TRUE(InstanceNNetworkMgr()->StartWorkers());
    int error = 0;
    listener_ = Socket::Listen(kLoopback, 0, 16, &error);
    ASSERT_NE(listener_, platform::kInvalidSocket) << error;
    session_ = std::make_unique<TestSession>();
    stream_ = Connect(20480, 102400);
    ASSERT_NE(stream_, nullptr);
  }

  void TearDown() override {
    for (SocketHandle client : clients_) Socket::Close(client);
    Socket::Close(listener_);
    if (NNetworkMgr::GetInstance() != nullptr) InstanceNNetworkMgr()->StopWorkers();
    NNetworkMgr::DestroyInstance();
    session_.reset();
    CUserServerPacketLengthMgr::DestroyInstance();
    NDataTransferMgr::DestroyInstance();
    NMessageMgr::DestroyInstance();
  }

  // A stream attached to the accepted side of a new loopback connection.
  NStreamObject* Connect(int32_t recv_capacity, int32_t send_capacity) {
    int error = 0;
    // Connecting and accepting on the same thread does not deadlock: the kernel completes the
    // handshake for a listening socket before Accept is called.
    SocketHandle client = Socket::Connect(kLoopback, Socket::LocalPort(listener_), &error);
    if (client == platform::kInvalidSocket) return nullptr;
    // Recorded at once, so TearDown closes the client even when a later step fails. The peer of
    // the newest stream is therefore clients_.back().
    clients_.push_back(client);
    SocketHandle accepted = Socket::Accept(listener_, nullptr, nullptr, &error);
    NStreamObject* stream = InstanceNStreamObjectMgr()->Allocate(recv_capacity, send_capacity);
    // Open comes before Attach because a receive is already pending once Attach returns, and a
    // packet may arrive at any moment from then on. The handler and the length rules must be in
    // place by that time.
    stream->Open(&session_->handler, &user_lengths_);
    if (!stream->Attach(accepted)) {
      Socket::Close(accepted);
      return nullptr;
    }
    return stream;
  }

  // The peer of the stream made in SetUp, even after a test has pointed stream_ at another one.
  // Such tests use clients_.back() to reach the new peer.
  SocketHandle client() const { return clients_.front(); }
  void ClientSend(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(Socket::SendAll(client(), bytes.data(), bytes.size()));
  }
  // Peek leaves the bytes in the queue, so looking does not change Used(). A null result becomes
  // an empty string, which makes the comparison fail cleanly, and the explicit count keeps zero
  // bytes such as the second one of Enter().
  std::string QueueText(int32_t count) {
    const uint8_t* bytes = stream_->GetRecvQueue().Peek(count);
    return bytes == nullptr ? "" : std::string(reinterpret_cast<const char*>(bytes), count);
  }
  // Expects exactly one MSG_STREAM_CLOSED with `reason` and the given source text.
  void ExpectClosedOnce(int32_t reason, const std::string& source) {
    // The source text does not travel in the message itself: param1 is the ID under which the data
    // transfer manager keeps it, and param2 is the reason.
    const NMessage closed = session_->WaitMessage(5000);
    EXPECT_EQ(closed.message, MSG_STREAM_CLOSED);
    EXPECT_EQ(closed.param2, reason);
    EXPECT_EQ(GetTransferredData(static_cast<int32_t>(closed.param1)), source);
    // The close message may arrive while a receive or send is still being wound up, so both
    // counters are polled down to 0 first. Only then does a quiet 100 ms show that the last
    // completion did not report the close again.
    EXPECT_TRUE(WaitFor([&] { return stream_->GetPendingRecv() == 0; }));
    EXPECT_TRUE(WaitFor([&] { return stream_->GetPendingSend() == 0; }));
    EXPECT_EQ(session_->WaitMessage(100).message, 0) << "a second close message";
    EXPECT_FALSE(stream_->IsConnected());
  }

  // A packet of fixed length 17 with ID 0x0065, stored low byte first. The other 15 bytes are
  // filler.
  static std::vector<uint8_t> Enter() {
    std::vector<uint8_t> bytes(17, 'e');
    bytes[0] = 0x65;
    bytes[1] = 0x00;
    return bytes;
  }
  // ID 0x0187, low byte first, with a four-byte body: 6 bytes in total.
  static std::vector<uint8_t> Ping() { return {0x87, 0x01, 'p', 'i', 'n', 'g'}; }

  SocketHandle listener_ = platform::kInvalidSocket;
  std::vector<SocketHandle> clients_;
  std::unique_ptr<TestSession> session_;
  // Streams get the address of this object, so it is a fixture member and lives on until TearDown
  // has stopped the workers.
  NServerStreamOperationPacketLength<CUserServerPacketLengthMgr> user_lengths_;
  NStreamObject* stream_ = nullptr;
};

// Sends 10 bytes of a 17-byte packet, then the other 7 together with a 6-byte packet. The queue
// has to go from 0 straight to 17 + 6 = 23, since it takes whole packets.
TEST_F(NStreamObjectTest, SplitAndCoalescedPacketsReachTheQueueWhole) {
  EXPECT_EQ(stream_->GetPendingRecv(), 1);
  const std::vector<uint8_t> enter = Enter();
  ClientSend(std::vector<uint8_t>(enter.begin(), enter.begin() + 10));
  // That nothing happens cannot be polled for, so the worker gets a fixed time in which it could
  // have queued the half packet wrongly.
  platform::SleepMs(50);
  EXPECT_EQ(stream_->GetRecvQueue().Used(), 0) << "half a packet was queued";

  std::vector<uint8_t> rest(enter.begin() + 10, enter.end());
  for (uint8_t b : Ping()) rest.push_back(b);
  ClientSend(rest);
  ASSERT_TRUE(WaitFor([&] { return stream_->GetRecvQueue().Used() == 23; }));
  EXPECT_EQ(QueueText(17), std::string(enter.begin(), enter.end()));
  ASSERT_TRUE(stream_->GetRecvQueue().Consume(17));
  // The hex escape \x01 ends at 'p', which is no hex digit, so the literal is the six bytes of
  // Ping().
  EXPECT_EQ(QueueText(6), "\x87\x01ping");
  EXPECT_TRUE(stream_->IsConnected());
}

// Shutting down just the sending half makes the stream read an orderly end of data while the
// client socket itself stays open.
TEST_F(NStreamObjectTest, PeerCloseSendsOneClosedMessage) {
  Socket::ShutdownSend(client());
  ExpectClosedOnce(kCloseRecvClosed, NStreamObject::kSourceText);
}

// Attach left a receive pending, and the close ends that too. Its completion must not add a second
// message with another reason, so 999 and the caller's own source text are what arrives.
TEST_F(NStreamObjectTest, SessionCloseWithAReceivePendingSendsOneClosedMessage) {
  stream_->CloseLocked("TestSession", 999);
  ExpectClosedOnce(999, "TestSession");
  stream_->CloseLocked("TestSession", 998);  // closed already: nothing more
  EXPECT_EQ(session_->WaitMessage(50).message, 0);
}

// The bytes start with ID 0x0186, which the length table does not know. The close reason is the
// same as for an overflowing receive queue; GetLastError tells the two apart.
TEST_F(NStreamObjectTest, UnframeableBytesCloseWithTheFramingReason) {
  ClientSend({0x86, 0x01, 0, 0});
  ExpectClosedOnce(kCloseRecvFailed, NStreamObject::kSourceText);
  EXPECT_EQ(stream_->GetLastError(), NStreamObject::kErrorFraming);
}

TEST_F(NStreamObjectTest, SendsDeliverEveryByteInOrder) {
  // An empty send is refused, but unlike a send that overflows the queue it leaves the stream
  // open.
  EXPECT_FALSE(stream_->Send("x", 0));
  EXPECT_TRUE(stream_->IsConnected());

  // More than two send buffers' worth, so completions continue the send.
  std::vector<uint8_t> big(90000);
  // i * 7 alone repeats every 256 bytes; adding i / 256 changes each following block. Byte 0 is 0
  // and byte 256 is 1, so neighbouring blocks that were swapped or dropped show up.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + i / 256);
  ASSERT_TRUE(stream_->Send(Ping().data(), 6));
  ASSERT_TRUE(stream_->Send(big.data(), static_cast<int32_t>(big.size())));

  std::vector<uint8_t> received;
  uint8_t buffer[65536];
  // One Receive may return any part of the 90006 bytes, so the loop collects until the total is
  // reached. A timeout or a closed connection yields no positive count and ends the test.
  while (received.size() < big.size() + 6) {
    const long got = Socket::Receive(client(), buffer, sizeof buffer, 5000);
    ASSERT_GT(got, 0);
    received.insert(received.end(), buffer, buffer + got);
  }
  EXPECT_EQ(std::string(received.begin(), received.begin() + 6), "\x87\x01ping");
  EXPECT_TRUE(std::equal(big.begin(), big.end(), received.begin() + 6));
  EXPECT_TRUE(WaitFor([&] { return stream_->GetSendQueue().Used() == 0; }));
  EXPECT_EQ(stream_->GetPendingSend(), 0);
}

// More than the kernel takes while the peer does not read: the send has to
// wait for a write edge, which the socket asks for only then.
TEST_F(NStreamObjectTest, ASendThatFillsTheSocketFinishesOnceThePeerReads) {
  // 256 chunks of 65536 bytes. The send queue is created with the same size, so bytes the kernel
  // does not take can wait there without closing the stream.
  constexpr int32_t kTotal = 16 * 1024 * 1024;
  NStreamObject* large = Connect(20480, kTotal);
  ASSERT_NE(large, nullptr);
  stream_ = large;
  std::vector<uint8_t> chunk(65536);
  for (int32_t sent = 0; sent < kTotal; sent += static_cast<int32_t>(chunk.size())) {
    // Every 4096-byte stretch carries its own index modulo 256, computed from the absolute offset:
    // bytes 0 to 4095 are 0, byte 4096 is 1. The reader can recompute the expected value however
    // the data is cut up.
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>((sent + i) / 4096);
    ASSERT_TRUE(stream_->Send(chunk.data(), static_cast<int32_t>(chunk.size())));
  }
  EXPECT_EQ(stream_->GetPendingSend(), 1) << "the kernel took everything: nothing waited";
  size_t received = 0;
  bool in_order = true;
  uint8_t buffer[65536];
  while (received < static_cast<size_t>(kTotal)) {
    const long got = Socket::Receive(clients_.back(), buffer, sizeof buffer, 5000);
    ASSERT_GT(got, 0) << "stalled after " << received << " bytes";
    for (long i = 0; i < got; ++i) {
      // The comparison is folded into one flag and asserted after the loop, which avoids an
      // assertion for each of 16 million bytes.
      in_order = in_order && buffer[i] == static_cast<uint8_t>((received + i) / 4096);
    }
    received += static_cast<size_t>(got);
  }
  EXPECT_TRUE(in_order);
  EXPECT_TRUE(WaitFor([&] { return stream_->GetPendingSend() == 0; }));
}

// Packets that arrive together and overflow the receive queue: the ones
// that fit are queued whole, then the stream closes.
TEST_F(NStreamObjectTest, FullReceiveQueueKeepsTheWholePacketsThatFitAndCloses) {
  NStreamObject* small = Connect(64, 102400);
  ASSERT_NE(small, nullptr);
  // ExpectClosedOnce checks the counters of stream_, so it must name the small stream. The first
  // one stays open and sends no message of its own.
  stream_ = small;
  std::vector<uint8_t> pings;
  for (int i = 0; i < 20; ++i) {
    for (uint8_t b : Ping()) pings.push_back(b);
  }
  ASSERT_TRUE(Socket::SendAll(clients_.back(), pings.data(), pings.size()));
  ExpectClosedOnce(kCloseRecvFailed, NStreamObject::kSourceText);
  EXPECT_EQ(stream_->GetLastError(), NStreamObject::kErrorRecvQueueFull);
  EXPECT_EQ(stream_->GetRecvQueue().Used(), 60);  // ten pings; the eleventh needs 66 of 63
}

// 100 bytes can never fit a 64-byte queue, and no batch is holding bytes that could be sent to
// make room. Send returns false and the session is told with a reason of its own.
TEST_F(NStreamObjectTest, FullSendQueueClosesTheStream) {
  NStreamObject* small = Connect(20480, 64);
  ASSERT_NE(small, nullptr);
  stream_ = small;
  const std::vector<uint8_t> chunk(100, 1);
  EXPECT_FALSE(stream_->Send(chunk.data(), 100));
  EXPECT_EQ(stream_->GetLastError(), NStreamObject::kErrorSendQueueFull);
  ExpectClosedOnce(kCloseSendQueueFull, NStreamObject::kSourceText);
}

// Reads exactly `count` bytes from `socket`; fewer when the connection ends
// or nothing comes for a second.
std::string ReadBytes(SocketHandle socket, size_t count) {
  std::string received;
  char buffer[4096];
  while (received.size() < count) {
    // Asking for no more than is still missing leaves later bytes in the socket for the next call:
    // with 50 of 80 bytes read, it asks for 30.
    const long got = Socket::Receive(socket, buffer, std::min(sizeof buffer, count - received.size()), 1000);
    if (got <= 0) break;
    received.append(buffer, static_cast<size_t>(got));
  }
  return received;
}

// A packet written straight into the send queue leaves as written: only the
// bytes its writer reports, right before the next packet; a writer that
// reports nothing queues nothing and the connection stays.
TEST_F(NStreamObjectTest, APacketWrittenInPlaceLeavesAsWritten) {
  struct Writer {
    int32_t reserve;
    int32_t written;  // of "\x87\x01ping"
  };
  const auto write = [](const void* object, uint8_t* span, int32_t capacity) {
    const auto* writer = static_cast<const Writer*>(object);
    EXPECT_EQ(capacity, writer->reserve);
    std::memcpy(span, "\x87\x01ping", static_cast<size_t>(std::min(writer->written, 6)));
    return writer->written;
  };
  const Writer longer{10, 6};
  ASSERT_TRUE(stream_->Send(NPacketEncoder(longer.reserve, &longer, write)));
  const Writer failed{6, 0};
  EXPECT_FALSE(stream_->Send(NPacketEncoder(failed.reserve, &failed, write)));
  const Writer too_long{6, 7};
  EXPECT_FALSE(stream_->Send(NPacketEncoder(too_long.reserve, &too_long, write)));
  const Writer none{0, 0};
  EXPECT_FALSE(stream_->Send(NPacketEncoder(none.reserve, &none, write)));
  EXPECT_TRUE(stream_->IsConnected());
  ASSERT_TRUE(stream_->Send(Ping().data(), 6));
  EXPECT_EQ(ReadBytes(client(), 12), "\x87\x01ping\x87\x01ping");
  char byte;
  EXPECT_EQ(Socket::Receive(client(), &byte, 1, 100), platform::Socket::kReceiveTimedOut);
  EXPECT_EQ(stream_->GetSendQueue().Used(), 0);
}

TEST_F(NStreamObjectTest, ABatchHoldsSendsUntilItCloses) {
  {
    // Send takes no batch argument; the batch acts on sends made during its lifetime, so the
    // enclosing braces decide when the bytes leave.
    NSendBatch batch;
    {
      NSendBatch inner;  // inert: the outer batch decides
      ASSERT_TRUE(stream_->Send(Ping().data(), 6));
    }
    ASSERT_TRUE(stream_->Send(Enter().data(), 17));
    ASSERT_TRUE(stream_->Send(Ping().data(), 6));
    char byte;
    // By now the inner batch has ended, so this also proves that its end released nothing. The 6 +
    // 17 + 6 = 29 bytes are still in the send queue.
    EXPECT_EQ(Socket::Receive(client(), &byte, 1, 100), platform::Socket::kReceiveTimedOut)
        << "a packet left before the batch closed";
    EXPECT_EQ(stream_->GetSendQueue().Used(), 29);
  }
  const std::vector<uint8_t> enter = Enter();
  EXPECT_EQ(ReadBytes(client(), 29),
            "\x87\x01ping" + std::string(enter.begin(), enter.end()) + "\x87\x01ping");
  // Without a batch a send leaves at once again.
  ASSERT_TRUE(stream_->Send(Ping().data(), 6));
  EXPECT_EQ(ReadBytes(client(), 6), "\x87\x01ping");
}

// What a batch holds is not lost to a close in the same batch, and a queue
// that the held bytes fill makes room by sending them, not by closing.
TEST_F(NStreamObjectTest, HeldSendsSurviveACloseAndAFullQueue) {
  // stream_ stays on the first connection here, so a single batch covers two streams, one with a
  // tiny send queue and one that gets closed.
  NStreamObject* small = Connect(20480, 64);
  ASSERT_NE(small, nullptr);
  const std::vector<uint8_t> chunk(40, 'c');
  {
    NSendBatch batch;
    ASSERT_TRUE(small->Send(chunk.data(), 40));
    // 40 + 40 bytes exceed the 64-byte queue. The first 40 have to go out early for the second 40
    // to fit, and the peer later reads all 80.
    ASSERT_TRUE(small->Send(chunk.data(), 40)) << "the held bytes filled the queue";
    ASSERT_TRUE(stream_->Send(Ping().data(), 6));
    // The close comes while the ping is still held; the peer must receive those 6 bytes all the
    // same.
    stream_->CloseLocked("TestSession", 999);
  }
  EXPECT_EQ(ReadBytes(clients_.back(), 80), std::string(80, 'c'));
  EXPECT_TRUE(small->IsConnected());
  EXPECT_EQ(ReadBytes(client(), 6), "\x87\x01ping");
}

TEST_F(NStreamObjectTest, CompletionUnderAStaleKeyIsIgnored) {
  const uint32_t key = stream_->GetCompletionKey();
  // The record is the stream's real receive record, so the key alone marks this completion as
  // foreign. Were it accepted, the pending count would drop or bytes that never arrived would be
  // framed.
  InstanceNNetworkMgr()->GetCompletionPort().Post(17, key + 1000,
                                                  stream_->GetRecvRecordForTest());
  platform::SleepMs(50);
  EXPECT_EQ(stream_->GetPendingRecv(), 1);
  EXPECT_EQ(stream_->GetRecvQueue().Used(), 0);
  EXPECT_TRUE(stream_->IsConnected());
  // A real packet still gets through, which shows that the pending receive was left intact.
  ClientSend(Ping());
  EXPECT_TRUE(WaitFor([&] { return stream_->GetRecvQueue().Used() == 6; }));
}

// Both streams are attached at the same time. Distinct keys are what lets a completion be matched
// to the right attachment.
TEST_F(NStreamObjectTest, NewAttachTakesANewKey) {
  NStreamObject* second = Connect(20480, 102400);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetCompletionKey(), stream_->GetCompletionKey());
}

TEST_F(NStreamObjectTest, ReusedStreamKeepsItsFirstCapacities) {
  NStreamObjectMgr* streams = InstanceNStreamObjectMgr();
  NStreamObject* account = streams->Allocate(512000, 512000);
  streams->Free(account);
  // After a double Free the next Allocate returns this object, and the one after that must return
  // a different one.
  streams->Free(account);  // ignored: would hand it out twice
  NStreamObject* reused = streams->Allocate(20480, 102400);
  EXPECT_EQ(reused, account);
  // The request asked for 20480, but a reused object keeps the queues it was first built with.
  EXPECT_EQ(reused->GetRecvQueue().GetCapacity(), 512000);
  EXPECT_NE(streams->Allocate(20480, 102400), account);
}

// Client-sized objects waiting (those made at start among them) are never
// handed to the account link, whose 512000-byte queues a burst may need.
TEST_F(NStreamObjectTest, AReusedObjectIsNeverSmallerThanAsked) {
  NStreamObjectMgr* streams = InstanceNStreamObjectMgr();
  // Three small objects are now waiting, so the large request below is made while unsuitable ones
  // are at hand.
  ASSERT_EQ(streams->Reserve(3, 20480, 102400), 3u);
  NStreamObject* account = streams->Allocate(512000, 512000);
  EXPECT_EQ(account->GetRecvQueue().GetCapacity(), 512000);
  EXPECT_EQ(account->GetSendQueue().GetCapacity(), 512000);
  NStreamObject* client = streams->Allocate(20480, 102400);
  // The account object was not freed, so this request is served at client size.
  EXPECT_EQ(client->GetRecvQueue().GetCapacity(), 20480);
}

}  // namespace
