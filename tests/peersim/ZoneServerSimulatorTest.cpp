/*
 * Plays the character server's zone port on real loopback sockets, so that the zone server
 * simulator can be checked from the far end of its link. In the tests with a link, the fixture
 * first starts the simulator, accepts its connection and reads its login packet; the test thread
 * then sends packets and reads back what the simulator sends. Simulator calls that wait for an
 * answer run in std::async, because the test thread has to supply that answer meanwhile. The last
 * test opens no link and checks only the text made from packet bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "protocol/PacketLengths.h"
#include "framework/network/NStreamOperationPacketLength.h"
#include "framework/platform/Socket.h"
#include "protocol/FromZonePackets.h"
#include "protocol/Packet.h"
#include "protocol/ToZonePackets.h"
#include "tools/peersim/ZoneServerSimulator.h"

namespace {

const uint32_t kServerAddress = platform::Socket::AddressFromText("127.0.0.1");
// Not the kernel's choice for a loopback peer: seeing it proves the bind.
const uint32_t kZoneAddress = platform::Socket::AddressFromText("127.0.0.2");
constexpr int32_t kZsid = 7;
constexpr uint16_t kAnnouncedPort = 7105;
// A limit for one wait, not for a whole read: ReadPacket applies it afresh to each receive, so a
// packet that comes in pieces may take longer.
constexpr uint32_t kDeadlineMs = 5000;

// The character server's zone port, played by the test thread: accepts the
// simulator, reads framed packets and sends any bytes.
class FakeZonePort {
 public:
  FakeZonePort() {
    int error = 0;
    // Port 0 lets the kernel pick a free port, which port() reads back. A constructor cannot hold
    // a fatal assertion, so a failed listen shows through ok(), which Connect asserts.
    listener_ = platform::Socket::Listen(kServerAddress, 0, 4, &error);
  }
  ~FakeZonePort() {
    platform::Socket::Close(link_);
    platform::Socket::Close(listener_);
  }
  // A copy would close the same two sockets a second time.
  FakeZonePort(const FakeZonePort&) = delete;
  FakeZonePort& operator=(const FakeZonePort&) = delete;

  uint16_t port() const { return platform::Socket::LocalPort(listener_); }
  bool ok() const { return listener_ != platform::kInvalidSocket; }
  // The simulator connects synchronously in Start, so the connection waits
  // in the backlog by the time this runs.
  uint32_t AcceptLink() {
    int error = 0;
    uint32_t peer = 0;
    link_ = platform::Socket::Accept(listener_, &peer, nullptr, &error);
    return peer;
  }
  template <class P>
  bool Send(const P& packet) {
    return SendBytes(protocol::EncodePacket(packet));
  }
  bool SendBytes(const std::vector<uint8_t>& bytes) {
    return platform::Socket::SendAll(link_, bytes.data(), bytes.size());
  }
  // The next framed packet, or empty when the link ended or nothing came in time.
  std::vector<uint8_t> ReadPacket() {
    for (;;) {
      // Framing comes before receiving, because one receive may bring several packets: those
      // behind the first stay in buffer_ and later calls return them without touching the socket.
      const auto framing = NStreamOperationPacketLength::Frame(
          buffer_.data(), static_cast<int32_t>(buffer_.size()), &protocol::LookupPacketLength);
      if (framing.verdict == NStreamOperationPacketLength::Verdict::kComplete) {
        std::vector<uint8_t> packet(buffer_.begin(), buffer_.begin() + framing.length);
        buffer_.erase(buffer_.begin(), buffer_.begin() + framing.length);
        return packet;
      }
      if (framing.verdict != NStreamOperationPacketLength::Verdict::kNeedMore) return {};
      uint8_t chunk[256];
      const long got = platform::Socket::Receive(link_, chunk, sizeof chunk, kDeadlineMs);
      if (got <= 0) return {};
      buffer_.insert(buffer_.end(), chunk, chunk + got);
    }
  }
  // The next packet other than a keep-alive, decoded as P.
  template <class P>
  std::optional<P> Read() {
    // The simulator sends keep-alives on its own timer, so one may precede the packet a test
    // expects. Any other packet of the wrong type is consumed and gives nullopt.
    for (;;) {
      const std::vector<uint8_t> bytes = ReadPacket();
      protocol::ZH_LivePing_2A91 ping;
      if (protocol::DecodePacket(bytes.data(), bytes.size(), ping)) continue;
      P packet;
      if (!protocol::DecodePacket(bytes.data(), bytes.size(), packet)) return std::nullopt;
      return packet;
    }
  }
  // Whether the link ended (end of stream or reset) before kDeadlineMs.
  bool LinkEnds() {
    uint8_t chunk[256];
    for (;;) {
      const long got = platform::Socket::Receive(link_, chunk, sizeof chunk, kDeadlineMs);
      // Tested ahead of the general check below, so that mere silence is told apart from an ended
      // link. Bytes that still arrive are thrown away and the wait starts again.
      if (got == platform::Socket::kReceiveTimedOut) return false;
      if (got <= 0) return true;
    }
  }

 private:
  platform::SocketHandle listener_ = platform::kInvalidSocket;
  platform::SocketHandle link_ = platform::kInvalidSocket;
  // Received bytes not yet handed out. It starts at a packet boundary, because ReadPacket erases
  // exactly one packet's length.
  std::vector<uint8_t> buffer_;
};

// Each test gets a fresh port and simulator. A fatal assertion inside Connect returns from Connect
// alone, so tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop there too.
class ZoneServerSimulatorTest : public ::testing::Test {
 protected:
  // Starts the simulator against the fake port and reads its ZH_AUTH.
  void Connect(uint32_t keep_alive_ms = 60000, uint32_t arrival_check_ms = kDeadlineMs) {
    ASSERT_TRUE(port_.ok());
    ZoneServerSimulator::Options options;
    options.server_address = kServerAddress;
    options.server_port = port_.port();
    options.zsid = kZsid;
    options.own_address = kZoneAddress;
    options.listen_port_announced = kAnnouncedPort;
    options.keep_alive_ms = keep_alive_ms;
    options.arrival_check_ms = arrival_check_ms;
    int error = 0;
    ASSERT_TRUE(simulator_.Start(options, &error)) << error;
    EXPECT_EQ(port_.AcceptLink(), kZoneAddress) << "the link must come from the announced address";
    const std::optional<protocol::ZH_AUTH> auth = port_.Read<protocol::ZH_AUTH>();
    ASSERT_TRUE(auth.has_value()) << "the first packet must be ZH_AUTH";
    EXPECT_EQ(auth->address, kZoneAddress);
    // The packet's port field is compared as a signed 16-bit number. 7105 keeps its value in the
    // cast, but a port above 32767 turns negative: 40000 becomes -25536.
    EXPECT_EQ(auth->listen_port, static_cast<int16_t>(kAnnouncedPort));
    EXPECT_EQ(auth->zsid, kZsid);
  }

  FakeZonePort port_;
  // Declared after port_ and therefore destroyed before it, while the fake port's sockets are
  // still open.
  ZoneServerSimulator simulator_;
};

// The states and HZ_AUTH_OK arrive in one write cut at an odd offset, so a
// simulator that handles each read as whole packets loses them.
TEST_F(ZoneServerSimulatorTest, AuthenticatesAndKeepsTheLastStateOfEachZone) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_FALSE(simulator_.IsAuthenticated());

  std::vector<uint8_t> bytes;
  for (const protocol::HZ_ZONE_STATE& state :
       {protocol::HZ_ZONE_STATE{kZsid, 1, 0}, protocol::HZ_ZONE_STATE{9, 1, 1}}) {
    const auto encoded = protocol::EncodeFixed(state);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
  const auto ok = protocol::EncodeFixed(protocol::HZ_AUTH_OK{});
  bytes.insert(bytes.end(), ok.begin(), ok.end());
  // The second write holds the rest of the first state, the whole second state and HZ_AUTH_OK, so
  // the simulator has to join bytes across reads as well as split them.
  ASSERT_TRUE(port_.SendBytes({bytes.begin(), bytes.begin() + 5}));
  ASSERT_TRUE(port_.SendBytes({bytes.begin() + 5, bytes.end()}));

  // HZ_AUTH_OK was sent last and the stream keeps its order, so both states have arrived once it
  // is counted.
  ASSERT_TRUE(simulator_.WaitFor(protocol::HZ_AUTH_OK::kId, kDeadlineMs));
  EXPECT_TRUE(simulator_.IsAuthenticated());
  EXPECT_EQ(simulator_.CountReceived(protocol::HZ_ZONE_STATE::kId), 2u);
  EXPECT_EQ(simulator_.GetZoneState(kZsid), (protocol::HZ_ZONE_STATE{kZsid, 1, 0}));
  EXPECT_EQ(simulator_.GetZoneState(9), (protocol::HZ_ZONE_STATE{9, 1, 1}));

  ASSERT_TRUE(port_.Send(protocol::HZ_ZONE_STATE{9, 0, 0}));
  // The 3 counts from the start of the link: two states came earlier, so this waits for the one
  // just sent. A smaller count would already be met, and the next check could still see {9, 1, 1}.
  ASSERT_TRUE(simulator_.WaitFor(protocol::HZ_ZONE_STATE::kId, kDeadlineMs, 3));
  EXPECT_EQ(simulator_.GetZoneState(9), (protocol::HZ_ZONE_STATE{9, 0, 0}));
  EXPECT_FALSE(simulator_.GetZoneState(8).has_value());
  const auto received = simulator_.GetReceived();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[2].header, protocol::HZ_AUTH_OK::kId);
}

TEST_F(ZoneServerSimulatorTest, SendsKeepAlivesOnItsOwn) {
  // The default of 60000 ms keeps keep-alives out of the other tests, some of which compare the
  // next packet byte for byte.
  ASSERT_NO_FATAL_FAILURE(Connect(/*keep_alive_ms=*/20));
  // Read would skip the very packet wanted here.
  const std::vector<uint8_t> bytes = port_.ReadPacket();
  protocol::ZH_LivePing_2A91 ping;
  EXPECT_TRUE(protocol::DecodePacket(bytes.data(), bytes.size(), ping));
}

// Each scripted report reaches the character server as its packet with the
// arguments in the right fields (the limit and the count of
// ZH_USER_COUNT_LIMIT come in the opposite order of the call's).
TEST_F(ZoneServerSimulatorTest, ScriptedReportsCarryTheirArguments) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  struct Case {
    const char* name;
    std::function<bool(ZoneServerSimulator&)> call;
    std::vector<uint8_t> expected;
  };
  // ZH_USER_KEEP can go out under different ids with the same field. Keep with true as its second
  // argument must use kIds[1], the plain call kId.
  protocol::ZH_USER_KEEP short_keep;
  short_keep.id = protocol::ZH_USER_KEEP::kIds[1].id;
  short_keep.aid = 2000002;
  // Passing a count selects a different packet, whatever its value: Leave(2000001, 2) gives
  // ZH_USER_LEAVE, while Leave(2000001, 1, -1) gives ZH_USER_LEAVE_COUNT with -1 in it.
  const Case cases[] = {
      {"count and limit", [](ZoneServerSimulator& s) { return s.ReportCountAndLimit(3, 1000); },
       protocol::EncodePacket(protocol::ZH_USER_COUNT_LIMIT{1000, 3})},
      {"count", [](ZoneServerSimulator& s) { return s.ReportCount(4); },
       protocol::EncodePacket(protocol::ZH_USER_COUNT{4})},
      {"leave", [](ZoneServerSimulator& s) { return s.Leave(2000001, 2); },
       protocol::EncodePacket(protocol::ZH_USER_LEAVE{2000001, 2})},
      {"leave with count", [](ZoneServerSimulator& s) { return s.Leave(2000001, 1, -1); },
       protocol::EncodePacket(protocol::ZH_USER_LEAVE_COUNT{2000001, 1, -1})},
      {"logout", [](ZoneServerSimulator& s) { return s.Logout(2000003); },
       protocol::EncodePacket(protocol::ZH_USER_LOGOUT{2000003})},
      {"logout with count", [](ZoneServerSimulator& s) { return s.Logout(2000003, 12); },
       protocol::EncodePacket(protocol::ZH_USER_LOGOUT_COUNT{2000003, 12})},
      {"user zone", [](ZoneServerSimulator& s) { return s.UserZone(2000001, 77, 9); },
       protocol::EncodePacket(protocol::ZH_USER_ZONE{2000001, 77, 9})},
      {"keep", [](ZoneServerSimulator& s) { return s.Keep(2000002); },
       protocol::EncodePacket(protocol::ZH_USER_KEEP{protocol::ZH_USER_KEEP::kId, 2000002})},
      {"short keep", [](ZoneServerSimulator& s) { return s.Keep(2000002, true); },
       protocol::EncodePacket(short_keep)},
      {"stay", [](ZoneServerSimulator& s) { return s.Stay(2000001, 150001, 0xDEADBEEF, 5); },
       protocol::EncodePacket(protocol::ZH_PLAYER_STAY{2000001, 150001, 0xDEADBEEF, 5})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ReadPacket returns an empty vector on a timeout or a dead link, so an empty expectation
    // would match a report that never arrived.
    ASSERT_FALSE(c.expected.empty());
    ASSERT_TRUE(c.call(simulator_));
    EXPECT_EQ(port_.ReadPacket(), c.expected);
  }
  // SendRaw passes any bytes on unframed: a packet in two halves arrives whole.
  const std::vector<uint8_t> count = protocol::EncodePacket(protocol::ZH_USER_COUNT{1});
  ASSERT_TRUE(simulator_.SendRaw({count.begin(), count.begin() + 3}));
  ASSERT_TRUE(simulator_.SendRaw({count.begin() + 3, count.end()}));
  EXPECT_EQ(port_.ReadPacket(), count);
}

// What an arriving client's private message turns into on the link, and how
// the character server's answer comes back to it.
TEST_F(ZoneServerSimulatorTest, ArrivalAsksTheServerAndRelaysItsAnswer) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  struct Case {
    const char* name;
    bool stray_answer_first;  // a refusal about another account comes first
    bool send_info;
    bool accept;
  };
  const Case cases[] = {
      {"accepted after HZ_PLAYER_INFO", false, true, true},
      {"refused", false, false, false},
      {"another account's answer is not taken", true, true, true},
  };
  // Raised before use, so the cases run with 2000002, 2000003 and 2000004. Each has its own
  // account, gid and code, for example 2000002 with gid 150002, and a late answer from one case
  // cannot pass for the next one's.
  uint32_t aid = 2000001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++aid;
    const int32_t gid = 150000 + static_cast<int32_t>(aid % 100);
    const uint32_t code = 0x1234 + aid;
    // Arrive waits for the verdict that this thread has yet to send. Capturing locals by reference
    // holds even when an assertion leaves the loop early: the future of std::async waits in its
    // destructor, and it is destroyed before the variables declared above it.
    auto arrival = std::async(std::launch::async, [&] {
      return ZoneServerSimulator::Arrive(kZoneAddress, simulator_.game_port(), aid, gid, code,
                                         kDeadlineMs);
    });
    const std::optional<protocol::ZH_PLAYER_CHECK> check = port_.Read<protocol::ZH_PLAYER_CHECK>();
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(*check, (protocol::ZH_PLAYER_CHECK{aid, gid, code}));

    if (c.stray_answer_first) {
      protocol::HZ_PLAYER_CHECK stray;
      stray.aid = aid + 1000;
      // The stray answer carries the opposite verdict, so taking it would flip the result: in the
      // third case 2001004 is refused while 2000004 is accepted.
      stray.accepted = c.accept ? 0 : 1;
      ASSERT_TRUE(port_.Send(stray));
    }
    if (c.send_info) {
      protocol::HZ_PLAYER_INFO info;
      info.aid = aid;
      ASSERT_TRUE(port_.Send(info));
    }
    protocol::HZ_PLAYER_CHECK answer;
    answer.aid = aid;
    answer.accepted = c.accept ? 1 : 0;
    answer.gid = c.accept ? gid : 0;
    ASSERT_TRUE(port_.Send(answer));
    // A refusal is an optional holding false, which differs from an empty one, the result of an
    // arrival without a verdict.
    EXPECT_EQ(arrival.get(), std::optional<bool>(c.accept));
  }
}

TEST_F(ZoneServerSimulatorTest, CheckPlayerReportsTheWholeAnswer) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  auto check = std::async(std::launch::async,
                          [&] { return simulator_.CheckPlayer(2000001, 150001, 99, kDeadlineMs); });
  ASSERT_TRUE(port_.Read<protocol::ZH_PLAYER_CHECK>().has_value());
  protocol::HZ_PLAYER_INFO info;
  info.aid = 2000001;
  info.service_value = 300;
  protocol::HZ_PLAYER_CHECK answer;
  answer.accepted = 1;
  std::snprintf(answer.account_name, sizeof answer.account_name, "%s", "user2000001");
  answer.aid = 2000001;
  answer.gid = 150001;
  answer.slot = 2;
  // The fields checked below get values other than zero, so one that is not carried over shows up.
  answer.zone_not_reported = 1;
  // The info has to go out before the answer, because info_first is expected to be true.
  ASSERT_TRUE(port_.Send(info));
  ASSERT_TRUE(port_.Send(answer));

  const std::optional<ZoneServerSimulator::PlayerCheck> result = check.get();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->accepted);
  EXPECT_EQ(result->account_name, "user2000001");
  EXPECT_EQ(result->gid, 150001);
  EXPECT_EQ(result->slot, 2);
  EXPECT_TRUE(result->zone_not_reported);
  EXPECT_TRUE(result->info_first);
  ASSERT_TRUE(result->info.has_value());
  EXPECT_EQ(result->info->service_value, 300u);
}

// An unanswered arrival ends without a verdict (not as a refusal), and a
// dropped link reaches the character server as the end of the connection.
TEST_F(ZoneServerSimulatorTest, UnansweredArrivalGetsNoVerdictAndDropLinkEndsTheLink) {
  // 100 ms is far below the client's own limit of 5000 ms, so the simulator's wait runs out first
  // and ends the arrival.
  ASSERT_NO_FATAL_FAILURE(Connect(60000, /*arrival_check_ms=*/100));
  auto arrival = std::async(std::launch::async, [&] {
    return ZoneServerSimulator::Arrive(kZoneAddress, simulator_.game_port(), 2000001, 150001, 1,
                                       kDeadlineMs);
  });
  ASSERT_TRUE(port_.Read<protocol::ZH_PLAYER_CHECK>().has_value());
  // Collected before DropLink, so the missing verdict comes from the unanswered check and not from
  // the lost link.
  EXPECT_EQ(arrival.get(), std::nullopt);

  simulator_.DropLink();
  EXPECT_FALSE(simulator_.IsLinkConnected());
  EXPECT_TRUE(port_.LinkEnds());
  EXPECT_FALSE(simulator_.ReportCount(1));
  EXPECT_EQ(simulator_.CheckPlayer(2000001, 150001, 1, kDeadlineMs), std::nullopt);
}

TEST(ZoneServerSimulatorDescribeTest, NamesThePacketAndItsFields) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string expected;
  };
  // The fields left unset must still be printed, as zeros and an empty quoted account name.
  protocol::HZ_PLAYER_CHECK refused;
  refused.aid = 2000001;
  const Case cases[] = {
      {protocol::EncodePacket(protocol::HZ_ZONE_STATE{7, 1, 0}),
       "HZ_ZONE_STATE zsid=7 connected=1 full=0"},
      {protocol::EncodePacket(protocol::HZ_AUTH_OK{}), "HZ_AUTH_OK"},
      {protocol::EncodePacket(protocol::HZ_DISCONNECT_EX{2000001, 0}),
       "HZ_DISCONNECT_EX aid=2000001 reason=0"},
      {protocol::EncodePacket(refused),
       "HZ_PLAYER_CHECK accepted=0 account=\"\" aid=2000001 gid=0 zero=0 slot=0 "
       "zone_not_reported=0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZoneServerSimulator::Describe(c.bytes.data(), c.bytes.size()), c.expected);
  }
  // A known id with the wrong length is not shown as that packet.
  const std::vector<uint8_t> state = protocol::EncodePacket(protocol::HZ_ZONE_STATE{7, 1, 0});
  // Three bytes hold the whole packet id but not the whole body, so the id alone must not decide
  // the name.
  const std::string cut = ZoneServerSimulator::Describe(state.data(), 3);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the text open.
  EXPECT_EQ(cut.rfind("unknown ", 0), 0u) << cut;
}

}  // namespace
