/*
 * Checks the sequence of ids the scheduler identity hands out and its singleton lifecycle. The
 * fixture gives each test a new instance, so counting starts at 3 whatever ran before.
 */
#include "framework/core/CHsvrSchedulerIdentity.h"

#include <gtest/gtest.h>

namespace {

class CHsvrSchedulerIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CHsvrSchedulerIdentity::CreateInstance()); }
  void TearDown() override { CHsvrSchedulerIdentity::DestroyInstance(); }
};

TEST_F(CHsvrSchedulerIdentityTest, CountsFromThreeAndWrapsBackToThree) {
  CHsvrSchedulerIdentity* identity = InstanceCHsvrSchedulerIdentity();
  EXPECT_EQ(identity->Next(), 3u);
  EXPECT_EQ(identity->Next(), 4u);
  EXPECT_EQ(identity->Next(), 5u);
  // Next returns the value set here and then advances. After 0xFFFFFFFF it continues at 3, so 0, 1
  // and 2 are not handed out after a wrap either.
  identity->SetNextForTest(0xFFFFFFFEu);
  EXPECT_EQ(identity->Next(), 0xFFFFFFFEu);
  EXPECT_EQ(identity->Next(), 0xFFFFFFFFu);
  EXPECT_EQ(identity->Next(), 3u);
  EXPECT_EQ(identity->Next(), 4u);
}

TEST_F(CHsvrSchedulerIdentityTest, SingletonLifecycle) {
  EXPECT_FALSE(CHsvrSchedulerIdentity::CreateInstance());
  CHsvrSchedulerIdentity::DestroyInstance();
  EXPECT_EQ(CHsvrSchedulerIdentity::GetInstance(), nullptr);
  CHsvrSchedulerIdentity::DestroyInstance();  // absent: nothing happens
  // Leaves an instance for TearDown to destroy.
  ASSERT_TRUE(CHsvrSchedulerIdentity::CreateInstance());
  EXPECT_EQ(InstanceCHsvrSchedulerIdentity()->Next(), 3u);  // a new instance starts over
}

}  // namespace
