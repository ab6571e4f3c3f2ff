/*
 * Checks that a work handle is the single owner of a pooled object. Moving passes the object on
 * and empties the source; destroying, resetting or assigning over the handle returns the object to
 * its pool, which the free count shows.
 */
#include "framework/core/NAsyncWorkPtr.h"

#include <gtest/gtest.h>

#include <utility>

#include "AsyncTestWork.h"

namespace {

TEST(NAsyncWorkPtrTest, AllocatesFromTheNamedPoolAndFreesIntoItOnce) {
  TestWorkPools pools;
  {
    NAsyncWorkPtr work(&pools, "TestWork");
    ASSERT_TRUE(work);
    EXPECT_EQ(work->GetName(), "TestWork");
    EXPECT_EQ(pools.pool().GetFreeCount(), 0u);

    NAsyncWorkPtr moved(std::move(work));
    EXPECT_FALSE(work);
    EXPECT_TRUE(moved);
    NAsyncWorkPtr assigned;
    assigned = std::move(moved);
    EXPECT_FALSE(moved);
    EXPECT_EQ(pools.pool().GetFreeCount(), 0u);
  }
  // Three handles have gone out of scope, but only the last one still held the object, so it came
  // back once.
  EXPECT_EQ(pools.pool().GetFreeCount(), 1u);
  EXPECT_EQ(pools.pool().GetCreatedCount(), 1u);
}

TEST(NAsyncWorkPtrTest, UnknownPoolOrNoManagerLeavesItEmpty) {
  TestWorkPools pools;
  EXPECT_FALSE(NAsyncWorkPtr(&pools, "NoSuchPool"));
  EXPECT_FALSE(NAsyncWorkPtr(nullptr, "TestWork"));
  EXPECT_EQ(pools.pool().GetCreatedCount(), 0u);
}

TEST(NAsyncWorkPtrTest, AssigningOverAWorkFreesTheOldOne) {
  TestWorkPools pools;
  NAsyncWorkPtr first(&pools, "TestWork");
  NAsyncWorkPtr second(&pools, "TestWork");
  first = std::move(second);
  EXPECT_EQ(pools.pool().GetFreeCount(), 1u);
  first.reset();
  EXPECT_EQ(pools.pool().GetFreeCount(), 2u);
}

}  // namespace
