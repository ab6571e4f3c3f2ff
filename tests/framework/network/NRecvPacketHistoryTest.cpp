/*
 * Checks that a bounded history of ID and size pairs formats them oldest first.
 */
#include "framework/network/NRecvPacketHistory.h"

#include <gtest/gtest.h>

namespace {

TEST(NRecvPacketHistoryTest, KeepsTheLastPairsOldestFirst) {
  NRecvPacketHistory history(5);
  EXPECT_EQ(history.Format(), "");
  history.Add(100, 6);
  history.Add(101, 8);
  EXPECT_EQ(history.Format(), "(100:6)(101:8)");
  // Makes seven pairs in all, so 100 and 101 drop out.
  for (int i = 2; i < 7; ++i) history.Add(100 + i, i);
  EXPECT_EQ(history.Format(), "(102:2)(103:3)(104:4)(105:5)(106:6)");
}

}  // namespace
