#include "framework/core/NRecycleObjectPoolMgr.h"

#include <memory>

#include <gtest/gtest.h>

#include "framework/core/NRecycleObjectPool.h"

namespace {

class LogWork : public NRecycleObject {
 public:
  LogWork() : NRecycleObject("LogWork") {}
  void Reset() override {}
};

// A manager that registers its pools in its constructor, as the server's do.
class TestPoolMgr : public NRecycleObjectPoolMgr {
 public:
  TestPoolMgr() {
    SetOk(RegisterPool("LogWork", std::make_unique<NRecycleObjectPool<LogWork>>(1)) &&
          !RegisterPool("LogWork", std::make_unique<NRecycleObjectPool<LogWork>>(1)));
  }
};

TEST(NRecycleObjectPoolMgrTest, AllocatesAndFreesByName) {
  TestPoolMgr mgr;
  ASSERT_TRUE(mgr.IsOk());  // a second pool under a taken name was refused
  NRecycleObject* work = mgr.Allocate("LogWork");
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(work->GetName(), "LogWork");
  mgr.Free("LogWork", work);
  EXPECT_EQ(mgr.Allocate("LogWork"), work);  // threshold 1: reused at once

  EXPECT_EQ(mgr.Allocate("NoSuchPool"), nullptr);
  mgr.Free("NoSuchPool", work);  // ignored
  EXPECT_NE(mgr.Allocate("LogWork"), work);
}

}  // namespace
