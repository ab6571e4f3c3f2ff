// Tests of the owner-thread role and its check (the test thread and one helper thread).
#include "framework/core/OwnerThread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

bool HeldByAnotherThreadSeenFromAHelper(const OwnerThread& owner) {
  bool held = false;
  std::thread helper([&] { held = owner.IsHeldByAnotherThread(); });
  helper.join();
  return held;
}

void EntryOnlyTheOwnerCalls(const OwnerThread& owner) { HSVR_CHECK_OWNER(owner); }

}  // namespace

TEST(OwnerThreadTest, OnlyAThreadOtherThanAHolderIsRefused) {
  OwnerThread owner("test-owner");
  // Nobody holds it: every thread passes.
  EXPECT_FALSE(owner.IsHeldByAnotherThread());
  EXPECT_FALSE(HeldByAnotherThreadSeenFromAHelper(owner));
  {
    OwnerThread::Scope held(owner);
    EXPECT_FALSE(owner.IsHeldByAnotherThread());
    EXPECT_TRUE(HeldByAnotherThreadSeenFromAHelper(owner));
    owner.Check("the owner's own call");  // returns
  }
  // Given back when the scope ends.
  EXPECT_FALSE(HeldByAnotherThreadSeenFromAHelper(owner));
}

TEST(OwnerThreadTest, AnInnerScopeHandsTheRoleBackToTheOuterHolder) {
  OwnerThread owner("test-owner");
  OwnerThread::Scope outer(owner);
  std::thread helper([&] {
    OwnerThread::Scope inner(owner);
    EXPECT_FALSE(owner.IsHeldByAnotherThread());
  });
  helper.join();
  // The helper's scope restored the test thread, not "nobody".
  EXPECT_FALSE(owner.IsHeldByAnotherThread());
  EXPECT_TRUE(HeldByAnotherThreadSeenFromAHelper(owner));
}

TEST(OwnerThreadDeathTest, ACallFromAnotherThreadStopsTheProcessNamingTheFunction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  OwnerThread owner("test-owner");
  EXPECT_DEATH(
      {
        OwnerThread::Scope held(owner);
        std::thread intruder([&] { owner.Check("CTable::Put(unsigned int)"); });
        intruder.join();
      },
      "CTable::Put\\(unsigned int\\) was called on a thread that is not the test-owner thread");
}

TEST(OwnerThreadDeathTest, TheEntryCheckNamesItsFunctionInCheckedBuilds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  OwnerThread owner("test-owner");
  auto call_from_another_thread = [&] {
    OwnerThread::Scope held(owner);
    std::thread intruder([&] { EntryOnlyTheOwnerCalls(owner); });
    intruder.join();
  };
  if (HSVR_OWNER_THREAD_CHECKS) {
    EXPECT_DEATH(call_from_another_thread(),
                 "EntryOnlyTheOwnerCalls.* was called on a thread that is not the test-owner thread");
  } else {
    // Release builds compile the entry checks out: the same call returns.
    EXPECT_EXIT(
        {
          call_from_another_thread();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}
