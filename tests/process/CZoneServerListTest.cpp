#include "process/CZoneServerList.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "framework/network/NIPAddr.h"

namespace {

uint32_t Ip(const char* text) { return NIPAddr(text).GetAddress(); }

class CZoneServerListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CZoneServerList::CreateInstance());
    list().SetChangeObserver([this] { ++notified_; });
  }
  void TearDown() override { CZoneServerList::DestroyInstance(); }

  // Zone servers 1..count on 10.0.0.<zsid>:5000, without second address.
  void AddZones(int32_t count) {
    for (int32_t zsid = 1; zsid <= count; ++zsid) {
      list().Add(zsid, (static_cast<uint32_t>(zsid) << 24) | 0x0A, 5000, 0, 0);
    }
  }

  CZoneServerList& list() { return *InstanceCZoneServerList(); }

  int notified_ = 0;
};

TEST_F(CZoneServerListTest, FindZSIDMatchesFirstAndSecondAddresses) {
  list().Add(1, Ip("10.0.0.1"), 5000, Ip("192.168.0.1"), 6000);
  list().Add(2, Ip("10.0.0.2"), 5000, 0, 7000);  // no second address
  list().Add(3, Ip("10.0.0.3"), 5001, Ip("10.0.0.1"), 5000);  // second address equals zone 1's first
  const struct {
    const char* address;
    int32_t port;
    int32_t zsid;
  } cases[] = {
      {"10.0.0.1", 5000, 3},     // the last matching entry wins
      {"192.168.0.1", 6000, 1},  // second address and second port
      {"192.168.0.1", 5000, 0},  // second address with the first port
      {"10.0.0.1", 6000, 0},     // first address with the second port
      {"0.0.0.0", 7000, 0},      // a zero second address is no address
      {"10.0.0.2", 5000, 2},
      {"10.0.0.3", 5001, 3},
      {"10.0.0.9", 5000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.address << ":" << c.port);
    EXPECT_EQ(list().FindZSID(Ip(c.address), c.port), c.zsid);
    EXPECT_EQ(list().IsRegisteredAddress(Ip(c.address), c.port), c.zsid != 0);
  }
  // An address is registered for the zone of every entry it matches, and
  // for no other.
  EXPECT_TRUE(list().IsRegisteredFor(1, Ip("10.0.0.1"), 5000));
  EXPECT_TRUE(list().IsRegisteredFor(3, Ip("10.0.0.1"), 5000));
  EXPECT_FALSE(list().IsRegisteredFor(2, Ip("10.0.0.1"), 5000));
  EXPECT_TRUE(list().IsRegisteredFor(1, Ip("192.168.0.1"), 6000));
  EXPECT_FALSE(list().IsRegisteredFor(3, Ip("192.168.0.1"), 6000));
  EXPECT_FALSE(list().IsRegisteredFor(0, Ip("10.0.0.9"), 5000));
}

TEST_F(CZoneServerListTest, OnlyTheHolderReleasesAZone) {
  AddZones(2);
  // Stand-ins for two sessions: the list only compares them.
  auto* first = reinterpret_cast<CZoneSessionLink*>(0x1000);
  auto* second = reinterpret_cast<CZoneSessionLink*>(0x2000);

  const CZoneServerList::HoldResult held = list().Hold(1, first);
  EXPECT_NE(held.change_number, 0u);
  EXPECT_EQ(held.previous, nullptr);
  EXPECT_TRUE(list().IsAvailable(1));
  EXPECT_EQ(list().Hold(1, first).previous, nullptr) << "holding again is no take-over";

  const CZoneServerList::HoldResult taken = list().Hold(1, second);
  EXPECT_EQ(taken.previous, first);
  EXPECT_GT(taken.change_number, held.change_number);

  EXPECT_EQ(list().Release(1, first), 0u);
  EXPECT_TRUE(list().IsAvailable(1));
  EXPECT_EQ(list().Release(2, second), 0u) << "it does not hold zone 2";
  EXPECT_EQ(list().Release(1, nullptr), 0u);
  EXPECT_NE(list().Release(1, second), 0u);
  EXPECT_EQ(list().GetState(1), CZoneServerList::kStateDisconnected);
  EXPECT_EQ(list().GetEntry(1)->holder, nullptr);
  EXPECT_EQ(list().Release(1, second), 0u) << "released once";
  EXPECT_EQ(list().Hold(99, first).change_number, 0u);
}

TEST_F(CZoneServerListTest, GetStateCodesFollowConnectionAndFullness) {
  AddZones(5);
  EXPECT_EQ(list().GetState(99), CZoneServerList::kStateUnknown);
  EXPECT_EQ(list().GetState(1), CZoneServerList::kStateDisconnected);
  EXPECT_FALSE(list().IsAvailable(1));

  const uint32_t first = list().SetState(1, 1);
  EXPECT_EQ(list().GetState(1), CZoneServerList::kStateAvailable);
  EXPECT_TRUE(list().IsAvailable(1));

  list().SetUserLimit(1, 1000);
  EXPECT_TRUE(list().UpdateUserCount(1, 990).full);
  EXPECT_EQ(list().GetState(1), CZoneServerList::kStateFull);
  EXPECT_FALSE(list().IsAvailable(1));

  // A disconnect clears the fullness and the limit; the count stays.
  const uint32_t second = list().SetState(1, 0);
  EXPECT_GT(second, first);
  EXPECT_EQ(list().GetState(1), CZoneServerList::kStateDisconnected);
  const ZoneServerEntry entry = *list().GetEntry(1);
  EXPECT_EQ(entry.full, 0);
  EXPECT_EQ(entry.user_limit, 0u);
  EXPECT_EQ(entry.user_count, 990u);
  EXPECT_EQ(entry.change_number, second);
  EXPECT_EQ(notified_, 3);

  // Unknown zone servers change nothing.
  EXPECT_EQ(list().SetState(99, 1), 0u);
  const CZoneServerList::CountResult unknown = list().UpdateUserCount(99, 5);
  EXPECT_FALSE(unknown.changed);
  EXPECT_FALSE(unknown.full);
  EXPECT_EQ(notified_, 3);
}

// The margin below the limit is the number of entries, but at least 20.
TEST_F(CZoneServerListTest, FullnessMarginFollowsTheNumberOfZoneServers) {
  const struct {
    int32_t zones;
    uint32_t last_open;  // the highest count still open with limit 1000
  } cases[] = {{5, 980}, {30, 970}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zones);
    CZoneServerList::DestroyInstance();
    ASSERT_TRUE(CZoneServerList::CreateInstance());
    notified_ = 0;
    list().SetChangeObserver([this] { ++notified_; });
    AddZones(c.zones);
    const uint32_t connected = list().SetState(2, 1);
    list().SetUserLimit(2, 1000);

    CZoneServerList::CountResult result = list().UpdateUserCount(2, c.last_open);
    EXPECT_FALSE(result.changed);
    EXPECT_FALSE(result.full);
    result = list().UpdateUserCount(2, c.last_open + 1);
    EXPECT_TRUE(result.changed);
    EXPECT_TRUE(result.full);
    const uint32_t became_full = list().GetEntry(2)->change_number;
    EXPECT_GT(became_full, connected);
    result = list().UpdateUserCount(2, c.last_open + 5);  // still full: no change to tell
    EXPECT_FALSE(result.changed);
    EXPECT_TRUE(result.full);
    EXPECT_EQ(list().GetEntry(2)->change_number, became_full);
    result = list().UpdateUserCount(2, c.last_open);
    EXPECT_TRUE(result.changed);
    EXPECT_FALSE(result.full);
    EXPECT_EQ(notified_, 3);  // connect, full, open again
  }
}

TEST_F(CZoneServerListTest, LimitBelowTheMarginOrNoLimitNeverMakesFull) {
  AddZones(5);
  list().SetState(1, 1);
  list().SetState(2, 1);
  list().SetUserLimit(1, 10);  // zone 2 has reported no limit since it connected
  // Up to the largest count that the unsigned limit - margin still covers.
  const struct {
    int32_t zsid;
    uint32_t count;
  } cases[] = {{1, 0},    {1, 10},   {1, 11}, {1, 1000}, {1, 4294967286u},
               {2, 0},    {2, 1},    {2, 1000}, {2, 4294967276u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zsid << ": " << c.count);
    const CZoneServerList::CountResult result = list().UpdateUserCount(c.zsid, c.count);
    EXPECT_FALSE(result.full);
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(list().GetState(c.zsid), CZoneServerList::kStateAvailable);
  }
}

TEST_F(CZoneServerListTest, RepeatedZSIDActsOnTheFirstEntry) {
  list().Add(7, Ip("10.0.0.7"), 5000, 0, 0);
  list().Add(7, Ip("10.0.0.8"), 5000, 0, 0);
  list().Add(8, Ip("10.0.0.9"), 5000, 0, 0);
  const uint32_t connected = list().SetState(7, 1);
  list().UpdateUserCount(7, 12);
  list().UpdateUserCount(8, 30);
  EXPECT_EQ(list().GetEntry(7)->address, Ip("10.0.0.7"));
  EXPECT_EQ(list().TotalUsers(), 42u);

  // The second entry of ZSID 7 and zone 8 have not changed since the start.
  const std::vector<ZoneServerEntry> older = list().ChangedBefore(connected);
  ASSERT_EQ(older.size(), 2u);
  EXPECT_EQ(older[0].address, Ip("10.0.0.8"));
  EXPECT_EQ(older[0].connected, 0);
  EXPECT_EQ(older[1].zsid, 8);
  EXPECT_EQ(list().ChangedBefore(connected + 1).size(), 3u);
}

}  // namespace
