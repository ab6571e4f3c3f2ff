#include "framework/network/NDataTransferMgr.h"

#include <gtest/gtest.h>

#include "framework/platform/ManualClock.h"

namespace {

class NDataTransferMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(NDataTransferMgr::CreateInstance());
    SetNow(1000);
  }
  void TearDown() override { NDataTransferMgr::DestroyInstance(); }
  NDataTransferMgr* store() { return InstanceNDataTransferMgr(); }

  void SetNow(int64_t seconds) { manual_.clock().SetUnixSeconds(seconds); }

  platform::ScopedManualClock manual_;
};

TEST_F(NDataTransferMgrTest, KeysStartAtZeroAndGetLeavesTheEntry) {
  EXPECT_EQ(store()->Store("NStreamObject"), 0);
  // The explicit length keeps the zero byte, so data is stored by size and not cut at the first
  // null.
  EXPECT_EQ(store()->Store(std::string("a\0b", 3)), 1);
  EXPECT_EQ(store()->Get(0), "NStreamObject");
  EXPECT_EQ(store()->Get(0), "NStreamObject");
  EXPECT_EQ(store()->Get(1), std::string("a\0b", 3));
  EXPECT_EQ(store()->Get(7), "");
}

TEST_F(NDataTransferMgrTest, DropsOneEntryOlderThanThirtySecondsPerStore) {
  store()->Store("k0");  // t = 1000
  store()->Store("k1");  // t = 1000
  SetNow(1030);           // exactly 30 s: kept
  store()->Store("k2");
  EXPECT_EQ(store()->GetCountForTest(), 3u);
  SetNow(1031);
  store()->Store("k3");  // k0 goes
  EXPECT_EQ(store()->Get(0), "");
  EXPECT_EQ(store()->Get(1), "k1");  // only one per store
  store()->Store("k4");              // k1 goes
  EXPECT_EQ(store()->Get(1), "");
  EXPECT_EQ(store()->Get(2), "k2");
}

// Uses no fixture, so no manager instance exists when the read is made.
TEST(NDataTransferMgrAbsentTest, ReadingWithoutAStoreGivesEmptyText) {
  EXPECT_EQ(GetTransferredData(0), "");
}

}  // namespace
