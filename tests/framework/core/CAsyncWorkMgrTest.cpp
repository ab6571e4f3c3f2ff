#include "framework/core/CAsyncWorkMgr.h"

#include <gtest/gtest.h>

namespace {

TEST(CAsyncWorkMgrTest, IsASingletonWithThirtyTwoThreads) {
  ASSERT_TRUE(CAsyncWorkMgr::CreateInstance());
  EXPECT_FALSE(CAsyncWorkMgr::CreateInstance());
  CAsyncWorkMgr* manager = InstanceCAsyncWorkMgr();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetThreadCount(), 32);
  ASSERT_TRUE(manager->StartThreads());
  // It has no work class yet, so its pools hand out nothing.
  EXPECT_FALSE(NAsyncWorkPtr(&manager->GetPoolMgr(), "AnyWork"));
  manager->StopThreads();
  CAsyncWorkMgr::DestroyInstance();
  EXPECT_EQ(InstanceCAsyncWorkMgr(), nullptr);
}

}  // namespace
