// The router on an owner of its own: what each kind of route hands its
// handler, and what a packet the route cannot decode gets.
#include "protocol/PacketRoutes.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/ClientEnterPackets.h"
#include "protocol/FromZonePackets.h"

namespace {

enum class Gate { kOpen, kClosed };

struct Owner {
  std::vector<uint32_t> pings;
  std::vector<uint16_t> keeps;  // the id each keep arrived with
  int counts = 0;

  bool OnCount(const protocol::ZH_USER_COUNT& count) {
    ++counts;
    return count.user_count != 0;  // 0 closes, for the test
  }
  void OnKeep(const protocol::ZH_USER_KEEP& keep) { keeps.push_back(keep.id); }
};

bool Ping(Owner& owner, const protocol::HEADER_CH_PING& ping) {
  owner.pings.push_back(ping.aid);
  return true;
}

using Routes = protocol::PacketRoutes<Owner, Gate>;

Routes Make() {
  Routes routes;
  routes.On<protocol::HEADER_CH_PING>(&Ping, Gate::kOpen);
  routes.On<&Owner::OnCount>(Gate::kClosed);
  routes.On<&Owner::OnKeep>(Gate::kOpen);
  return routes;
}

bool Serve(const Routes& routes, Owner& owner, const std::vector<uint8_t>& bytes) {
  return routes.Serve(owner, bytes.data(), static_cast<int32_t>(bytes.size()));
}

TEST(PacketRoutesTest, EachRouteHandsItsHandlerTheDecodedPacket) {
  const Routes routes = Make();
  Owner owner;
  EXPECT_TRUE(Serve(routes, owner, {0x87, 0x01, 0x81, 0x84, 0x1E, 0x00}));
  EXPECT_EQ(owner.pings, (std::vector<uint32_t>{2000001}));
  // A member's answer is the route's; a member returning nothing keeps the connection.
  EXPECT_TRUE(Serve(routes, owner, {0x33, 0x2A, 5, 0, 0, 0}));
  EXPECT_FALSE(Serve(routes, owner, {0x33, 0x2A, 0, 0, 0, 0}));
  EXPECT_EQ(owner.counts, 2);
  // A struct of several ids is routed under each of them.
  EXPECT_TRUE(Serve(routes, owner, {0x13, 0x29, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(Serve(routes, owner, {0xDA, 0x29, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(owner.keeps, (std::vector<uint16_t>{0x2913, 0x29DA}));
  EXPECT_EQ(routes.Find(0x2913)->gate(), Gate::kOpen);
  EXPECT_EQ(routes.Find(0x2A33)->gate(), Gate::kClosed);
  EXPECT_EQ(routes.Find(0x0065), nullptr);
  EXPECT_FALSE(Serve(routes, owner, {0x65, 0x00, 0x81, 0x84, 0x1E, 0x00}));  // no route
  EXPECT_EQ(owner.pings.size() + owner.keeps.size(), 3u);
}

TEST(PacketRoutesTest, BytesThatAreNotThePacketsStructReachNoHandler) {
  const Routes routes = Make();
  Owner owner;
  const std::vector<std::vector<uint8_t>> broken = {
      {0x87, 0x01, 0x81, 0x84, 0x1E},        // one byte short
      {0x87, 0x01, 0x81, 0x84, 0x1E, 0, 0},  // one byte long
      {0xDA, 0x29, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // the other id's length
  };
  for (const std::vector<uint8_t>& bytes : broken) {
    EXPECT_FALSE(Serve(routes, owner, bytes)) << bytes.size() << " bytes";
  }
  const Routes::Route* ping = routes.Find(0x0187);
  ASSERT_NE(ping, nullptr);
  const uint8_t bytes[] = {0x87, 0x01, 0x81, 0x84, 0x1E, 0x00};
  EXPECT_FALSE(ping->Serve(owner, bytes, -1));
  EXPECT_TRUE(owner.pings.empty());
  EXPECT_TRUE(owner.keeps.empty());
}

}  // namespace
