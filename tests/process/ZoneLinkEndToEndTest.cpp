// The zone link end to end: the real CharacterServer on server rows of the
// test's own (two zone server rows), the account-server simulator, game
// clients and zone-server simulators that connect from the zone rows'
// address, as real zone servers must.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/Socket.h"
#include "protocol/AccountPackets.h"
#include "protocol/FromZonePackets.h"
#include "protocol/Packet.h"
#include "protocol/ToZonePackets.h"
#include "support/ServerUnderTest.h"
#include "tools/peersim/GameClientSimulator.h"
#include "tools/peersim/ZoneServerSimulator.h"

namespace {

constexpr uint32_t kTimeoutMs = 10000;

class ZoneLinkEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Prepare(&error)) << error;
    AccountServerSimulator::Account admit;
    admit.name = "zonetester";
    for (uint32_t aid = 2000004; aid <= 2000009; ++aid) server_.account().SetAccount(aid, admit);
  }
  void Start(const std::map<std::string, std::string>& keys = {}) {
    server_.Configure(keys);
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
  }
  const TestServerRows& rows() const { return server_.rows(); }

  // Options of a zone server that is what row `zsid` says it is.
  ZoneServerSimulator::Options ZoneOptions(int32_t zsid, uint16_t row_port) const {
    ZoneServerSimulator::Options options;
    options.server_address = rows().address();
    options.server_port = rows().zone_port();
    options.zsid = zsid;
    options.own_address = rows().address();
    options.listen_port_announced = row_port;
    return options;
  }
  // Starts `zone` as the first (or second) zone row and waits for its HZ_AUTH_OK.
  void Authenticate(ZoneServerSimulator& zone, bool second = false) {
    const auto options = second ? ZoneOptions(rows().second_zone_sid(), rows().second_zone_row_port())
                                : ZoneOptions(rows().zone_sid(), rows().zone_row_port());
    ASSERT_TRUE(zone.Start(options));
    ASSERT_TRUE(zone.WaitFor(protocol::HZ_AUTH_OK::kId, kTimeoutMs))
        << server_.Output() << "\n--- main log:\n" << server_.MainLog();
  }
  // The account simulator's received packets of type P.
  template <class P>
  std::vector<P> ToAccount() {
    std::vector<P> found;
    for (const auto& received : server_.account().GetReceived()) {
      P decoded;
      if (protocol::DecodePacket(received.bytes.data(), received.bytes.size(), decoded)) {
        found.push_back(decoded);
      }
    }
    return found;
  }
  // A client logged in and kept connected.
  void LogIn(GameClientSimulator& client, uint32_t aid) {
    ASSERT_TRUE(client.LoginAndList(rows().address(), rows().client_port(), aid, kTimeoutMs).admitted);
  }
  bool StateIs(ZoneServerSimulator& zone, int32_t zsid, uint8_t connected, uint8_t full) {
    return ServerUnderTest::WaitFor([&] {
      const auto state = zone.GetZoneState(zsid);
      return state && state->connected == connected && state->full == full;
    });
  }

  ServerUnderTest server_{HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT, HSVR_SOURCE_DIR, HSVR_DB_DIR};
};

TEST_F(ZoneLinkEndToEndTest, ZoneServersAuthenticateAndSeeEachOthersState) {
  Start();
  const int32_t a_id = rows().zone_sid();
  const int32_t b_id = rows().second_zone_sid();
  ZoneServerSimulator a;
  Authenticate(a);
  EXPECT_TRUE(StateIs(a, a_id, 1, 0));
  EXPECT_NE(server_.MainLog().find("Zone Auth Completed. (ZSID:" + std::to_string(a_id)),
            std::string::npos);

  ZoneServerSimulator b;
  Authenticate(b, true);
  EXPECT_TRUE(StateIs(b, a_id, 1, 0)) << "B was not told of A";
  EXPECT_TRUE(StateIs(a, b_id, 1, 0)) << "A was not told of B";

  // Two known zone servers: the margin is 20. A fills up and empties again.
  ASSERT_TRUE(a.ReportCountAndLimit(981, 1000));
  EXPECT_TRUE(StateIs(b, a_id, 1, 1));
  ASSERT_TRUE(a.ReportCount(980));
  EXPECT_TRUE(StateIs(b, a_id, 1, 0));

  a.DropLink();
  EXPECT_TRUE(StateIs(b, a_id, 0, 0)) << "B was not told that A left";
}

TEST_F(ZoneLinkEndToEndTest, ARestartedZoneServerTakesOverAndTheOldLinksCloseChangesNothing) {
  Start();
  const int32_t a_id = rows().zone_sid();
  ZoneServerSimulator old_link, b;
  Authenticate(old_link);
  Authenticate(b, true);
  ASSERT_TRUE(StateIs(b, a_id, 1, 0));
  const size_t before = b.GetReceived().size();

  ZoneServerSimulator restarted;
  Authenticate(restarted);
  EXPECT_TRUE(ServerUnderTest::WaitFor([&] { return !old_link.IsLinkConnected(); }))
      << "the superseded link was not closed";
  // Reported after the old link closed, so B hears it after anything that close sent.
  ASSERT_TRUE(restarted.ReportCountAndLimit(981, 1000));
  ASSERT_TRUE(StateIs(b, a_id, 1, 1));
  for (const auto& received : b.GetReceived(before)) {
    protocol::HZ_ZONE_STATE state;
    if (!protocol::DecodePacket(received.bytes.data(), received.bytes.size(), state)) continue;
    EXPECT_FALSE(state.zsid == a_id && state.connected == 0) << "the old link's close marked the zone down";
  }

  restarted.DropLink();
  EXPECT_TRUE(StateIs(b, a_id, 0, 0)) << "the holder's close was not reported";
}

TEST_F(ZoneLinkEndToEndTest, ImpostorsAreRefusedAndClosed) {
  Start();
  // Announces zone 1's port but claims zone 2's id.
  ZoneServerSimulator wrong_id;
  auto options = ZoneOptions(rows().second_zone_sid(), rows().zone_row_port());
  ASSERT_TRUE(wrong_id.Start(options));
  EXPECT_TRUE(ServerUnderTest::WaitFor([&] { return !wrong_id.IsLinkConnected(); }));
  EXPECT_FALSE(wrong_id.IsAuthenticated());
  EXPECT_NE(server_.MainLog().find("Zone Auth Failed. (ZSID:" + std::to_string(rows().zone_sid()) +
                                   ", ZoneListenPort:" + std::to_string(rows().zone_row_port())),
            std::string::npos);

  // The right address, port and id in the packet, from an address that is no zone server.
  int error = 0;
  const platform::SocketHandle impostor = platform::Socket::ConnectFrom(
      platform::Socket::AddressFromText("127.0.0.1"), rows().address(), rows().zone_port(), &error);
  ASSERT_NE(impostor, platform::kInvalidSocket) << error;
  protocol::ZH_AUTH auth;
  auth.address = rows().address();
  auth.listen_port = static_cast<int16_t>(rows().zone_row_port());
  auth.zsid = rows().zone_sid();
  const auto bytes = protocol::EncodeFixed(auth);
  platform::Socket::SendAll(impostor, bytes.data(), bytes.size());
  uint8_t answer[16];
  EXPECT_LE(platform::Socket::Receive(impostor, answer, sizeof answer, kTimeoutMs), 0)
      << "the impostor got an answer or was not closed";
  platform::Socket::Close(impostor);
  EXPECT_NE(server_.MainLog().find("not zone server connected 127.0.0.1"), std::string::npos);

  // The real zone server still authenticates.
  ZoneServerSimulator real;
  Authenticate(real);
}

// Reports of a zone server about players that were never handed to it (here:
// logged in, at character select) change nothing: the account server hears
// of no logout (it did of the kind-0 leave), and the logout is still answered.
TEST_F(ZoneLinkEndToEndTest, LeaveAndLogoutOfPlayersNotHandedToTheZoneAreIgnored) {
  Start();
  ZoneServerSimulator zone;
  Authenticate(zone);
  GameClientSimulator silent, logged_out, zone_logout;
  LogIn(silent, 2000006);
  LogIn(logged_out, 2000007);
  LogIn(zone_logout, 2000008);

  ASSERT_TRUE(zone.Leave(2000006, 2, 3));
  ASSERT_TRUE(zone.Leave(2000007, protocol::LeaveKind::kLogout));
  ASSERT_TRUE(zone.Logout(2000008, 5));
  ASSERT_TRUE(zone.WaitFor(protocol::HZ_LOGOUT_ACK::kId, kTimeoutMs));
  EXPECT_TRUE(ToAccount<protocol::HA_LOGOUT>().empty()) << "a leave the zone may not report was relayed";
  EXPECT_NE(server_.MainLog().find("for AID(2000006), an account it does not host, ignored"),
            std::string::npos)
      << server_.MainLog();
}

TEST_F(ZoneLinkEndToEndTest, WorldUserCountIsTheSumOfTheZoneReports) {
  Start({{"MAX_CONNECT_WORLD_USER", "10"}});
  ZoneServerSimulator a, b;
  Authenticate(a);
  Authenticate(b, true);
  ASSERT_TRUE(a.ReportCountAndLimit(4, 1000));
  ASSERT_TRUE(b.ReportCountAndLimit(5, 1000));
  GameClientSimulator admitted;
  ASSERT_TRUE(ServerUnderTest::WaitFor([&] {
    GameClientSimulator probe;
    return probe.LoginAndList(rows().address(), rows().client_port(), 2000005, kTimeoutMs).admitted &&
           !ToAccount<protocol::HA_LOGIN>().empty() &&
           ToAccount<protocol::HA_LOGIN>().back().world_users == 9;
  })) << "HA_LOGIN did not carry the world count 4 + 5";

  ASSERT_TRUE(b.ReportCount(6));
  ASSERT_TRUE(ServerUnderTest::WaitFor([&] {
    GameClientSimulator refused;
    return refused.LoginAndList(rows().address(), rows().client_port(), 2000009, kTimeoutMs)
               .refusal_code == 111;
  })) << "a world of 10 users did not refuse with code 111";
}

TEST_F(ZoneLinkEndToEndTest, UnknownPacketClosesTheZoneSessionAndAnUnlistedArrivalIsRefused) {
  Start();
  ZoneServerSimulator zone;
  Authenticate(zone);
  GameClientSimulator client;
  LogIn(client, 2000004);
  // Listed, but no character was handed to this zone server.
  const auto check = zone.CheckPlayer(2000004, 150001, 0x39, kTimeoutMs);
  ASSERT_TRUE(check.has_value());
  EXPECT_FALSE(check->accepted);
  EXPECT_FALSE(check->info_first);

  // A packet of the game protocol that no zone server sends.
  ASSERT_TRUE(zone.Send(protocol::HZ_LOGOUT_ACK{}));
  EXPECT_TRUE(ServerUnderTest::WaitFor([&] { return !zone.IsLinkConnected(); }));
  EXPECT_NE(server_.MainLog().find("Header not found, sent from Zone Server " +
                                   std::to_string(protocol::HZ_LOGOUT_ACK::kId)),
            std::string::npos);
}

}  // namespace
