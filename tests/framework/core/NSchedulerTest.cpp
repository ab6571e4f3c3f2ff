#include "framework/core/NScheduler.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/CHsvrSchedulerIdentity.h"
#include "framework/platform/ManualClock.h"

namespace {

struct Owner {
  std::vector<std::string> ran;
};

// Records its name in the owner; runs `repeats` extra times, each time moving
// its due time by `step` (0: does not move it).
class RecordingTask : public NSchedulerTask<Owner> {
 public:
  RecordingTask(std::string name, uint32_t delay, int repeats = 0, uint32_t step = 0)
      : NSchedulerTask<Owner>(delay), name_(std::move(name)), repeats_(repeats), step_(step) {}
  bool Run(Owner& owner) override {
    owner.ran.push_back(name_);
    if (repeats_-- <= 0) return true;
    DelayDueTime(step_);
    return false;
  }

 private:
  std::string name_;
  int repeats_;
  uint32_t step_;
};

class NSchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CHsvrSchedulerIdentity::CreateInstance()); }
  void TearDown() override { CHsvrSchedulerIdentity::DestroyInstance(); }

  platform::ScopedManualClock clock_{10000};
  NScheduler<Owner> scheduler_;
  Owner owner_;
};

TEST_F(NSchedulerTest, TasksTakeIdsFromTheIdentity) {
  RecordingTask first("a", 0);
  RecordingTask second("b", 0);
  EXPECT_EQ(first.GetTaskID(), 3u);
  EXPECT_EQ(second.GetTaskID(), 4u);
  EXPECT_EQ(first.GetDueTime(), 10000u);
}

TEST_F(NSchedulerTest, RunsOneDueTaskPerCallEarliestFirstEqualTimesInOrderAdded) {
  scheduler_.AddTask(std::make_shared<RecordingTask>("late", 50));
  scheduler_.AddTask(std::make_shared<RecordingTask>("first", 20));
  scheduler_.AddTask(std::make_shared<RecordingTask>("second", 20));
  scheduler_.AddTask(nullptr);
  EXPECT_EQ(scheduler_.GetTaskCount(), 3u);

  EXPECT_FALSE(scheduler_.RunDueTask(owner_));
  clock_.clock().Advance(20);  // due time equals now: runs in this call
  EXPECT_TRUE(scheduler_.RunDueTask(owner_));
  EXPECT_TRUE(scheduler_.RunDueTask(owner_));
  EXPECT_FALSE(scheduler_.RunDueTask(owner_));
  clock_.clock().Advance(100);
  EXPECT_TRUE(scheduler_.RunDueTask(owner_));
  EXPECT_FALSE(scheduler_.RunDueTask(owner_));
  EXPECT_EQ(owner_.ran, (std::vector<std::string>{"first", "second", "late"}));
}

TEST_F(NSchedulerTest, ATaskThatKeepsItsDueTimeRunsAgainAtTheNextCall) {
  scheduler_.AddTask(std::make_shared<RecordingTask>("stuck", 0, /*repeats=*/2, /*step=*/0));
  EXPECT_TRUE(scheduler_.RunDueTask(owner_));
  EXPECT_TRUE(scheduler_.RunDueTask(owner_));
  EXPECT_TRUE(scheduler_.RunDueTask(owner_));
  EXPECT_FALSE(scheduler_.RunDueTask(owner_));
  EXPECT_EQ(owner_.ran.size(), 3u);
}

TEST_F(NSchedulerTest, ARepeatingTaskComesBackAtItsNewDueTime) {
  // A keep-alive shape: runs every 3000 ms.
  scheduler_.AddTask(std::make_shared<RecordingTask>("ping", 3000, /*repeats=*/5, 3000));
  clock_.clock().Advance(2999);
  EXPECT_FALSE(scheduler_.RunDueTask(owner_));
  clock_.clock().Advance(1);
  EXPECT_TRUE(scheduler_.RunDueTask(owner_));
  EXPECT_FALSE(scheduler_.RunDueTask(owner_));
  clock_.clock().Advance(3000);
  EXPECT_TRUE(scheduler_.RunDueTask(owner_));
  EXPECT_EQ(owner_.ran.size(), 2u);
}

// Due times on both sides of the 32-bit wrap keep their order and are not
// run early (a plain unsigned compare would run "after-wrap" tasks at once
// and put them before the ones due just before the wrap).
TEST_F(NSchedulerTest, OrderAndDueTestHoldAcrossTheTickWrap) {
  clock_.clock().Set(0xFFFFFF00u);
  scheduler_.AddTask(std::make_shared<RecordingTask>("after-wrap", 0x200));    // due 0x100
  scheduler_.AddTask(std::make_shared<RecordingTask>("before-wrap", 0x80));    // due 0xFFFFFF80
  EXPECT_FALSE(scheduler_.RunDueTask(owner_));
  clock_.clock().Set(0xFFFFFFF0u);
  EXPECT_TRUE(scheduler_.RunDueTask(owner_));
  EXPECT_FALSE(scheduler_.RunDueTask(owner_));
  clock_.clock().Set(0x50u);
  EXPECT_FALSE(scheduler_.RunDueTask(owner_));
  clock_.clock().Set(0x100u);
  EXPECT_TRUE(scheduler_.RunDueTask(owner_));
  EXPECT_EQ(owner_.ran, (std::vector<std::string>{"before-wrap", "after-wrap"}));
}

TEST_F(NSchedulerTest, ClearReleasesEveryTask) {
  auto task = std::make_shared<RecordingTask>("a", 0);
  scheduler_.AddTask(task);
  EXPECT_EQ(task.use_count(), 2);
  scheduler_.Clear();
  EXPECT_EQ(task.use_count(), 1);
  EXPECT_FALSE(scheduler_.RunDueTask(owner_));
  EXPECT_TRUE(owner_.ran.empty());
}

}  // namespace
