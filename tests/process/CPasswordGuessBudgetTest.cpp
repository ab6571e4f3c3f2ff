// The wrong-password budget on a manual clock: when wrong values lock a key,
// how long the lock lasts, what does not count, and that the table does not
// keep keys whose window and lock have passed.
#include "process/CPasswordGuessBudget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/platform/ManualClock.h"

namespace {

constexpr uint64_t kKey = 2200801;

// Steps of one case: "w" a wrong value (its result expected in `locks`),
// "+N" N seconds pass; `locked` is checked after every step.
struct Step {
  const char* action;
  bool locks;   // for "w": whether this wrong value is the one that locks
  bool locked;  // IsLocked afterwards
};

struct Case {
  const char* what;
  uint32_t start;  // the clock's first tick
  PasswordBudget budget;
  std::vector<Step> steps;
};

TEST(CPasswordGuessBudgetTest, WrongValuesWithinTheWindowLockForTheLockout) {
  const PasswordBudget three{3, 60, 120};
  const Case cases[] = {
      {"the third wrong value within the window locks until the lockout passed",
       1000, three,
       {{"w", false, false}, {"w", false, false}, {"+59", false, false}, {"w", true, true},
        {"+119", false, true}, {"+1", false, false}, {"w", false, false}}},
      {"wrong values while locked count nothing and do not lengthen the lock",
       1000, three,
       {{"w", false, false}, {"w", false, false}, {"w", true, true}, {"+100", false, true},
        {"w", false, true}, {"w", false, true}, {"+20", false, false}}},
      {"a window that passed starts over",
       1000, three,
       {{"w", false, false}, {"w", false, false}, {"+60", false, false}, {"w", false, false},
        {"w", false, false}, {"w", true, true}}},
      {"after the lock a fresh window needs the whole limit again",
       1000, three,
       {{"w", false, false}, {"w", false, false}, {"w", true, true}, {"+120", false, false},
        {"w", false, false}, {"w", false, false}, {"w", true, true}}},
      {"a limit of 0 never locks", 1000, {0, 60, 120},
       {{"w", false, false}, {"w", false, false}, {"w", false, false}, {"w", false, false}}},
      {"a limit of 1 locks at the first wrong value", 1000, {1, 60, 120},
       {{"w", true, true}, {"+119", false, true}, {"+1", false, false}}},
      {"the tick wraps during the window and the lock", 0xFFFFFFFFu - 30000u, three,
       {{"w", false, false}, {"+20", false, false}, {"w", false, false}, {"+20", false, false},
        {"w", true, true}, {"+119", false, true}, {"+1", false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ScopedManualClock clock(c.start);
    CPasswordGuessBudget budget;
    int index = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(testing::Message() << "step " << index++ << " (" << step.action << ")");
      const std::string action = step.action;
      if (action == "w") {
        EXPECT_EQ(budget.CountWrong(kKey, c.budget), step.locks);
      } else {
        clock.clock().Advance(static_cast<uint32_t>(std::stoul(action.substr(1))) * 1000u);
      }
      EXPECT_EQ(budget.IsLocked(kKey, c.budget), step.locked);
    }
  }
}

TEST(CPasswordGuessBudgetTest, KeysAreCountedApart) {
  platform::ScopedManualClock clock;
  CPasswordGuessBudget budget;
  const PasswordBudget two{2, 60, 60};
  EXPECT_FALSE(budget.CountWrong(1, two));
  EXPECT_FALSE(budget.CountWrong(2, two));
  EXPECT_TRUE(budget.CountWrong(1, two));
  EXPECT_TRUE(budget.IsLocked(1, two));
  EXPECT_FALSE(budget.IsLocked(2, two));
  EXPECT_FALSE(budget.IsLocked(3, two));
}

// Guessers that come and go must not grow the table for ever: keys whose
// window passed are dropped as new ones arrive, locked ones stay locked.
TEST(CPasswordGuessBudgetTest, KeysWhoseWindowAndLockPassedAreDropped) {
  platform::ScopedManualClock clock;
  CPasswordGuessBudget budget;
  const PasswordBudget three{3, 60, 600};
  for (int i = 0; i < 3; ++i) budget.CountWrong(kKey, three);  // locked for 600 s
  constexpr uint64_t kGuessers = 10000;
  for (int round = 0; round < 5; ++round) {
    for (uint64_t key = 1; key <= kGuessers; ++key) budget.CountWrong(round * kGuessers + key, three);
    clock.clock().Advance(61000);
  }
  // At most the last round's keys, the keys counted since, and the locked one.
  EXPECT_LE(budget.GetEntryCountForTest(), 2 * kGuessers + 1);
  EXPECT_TRUE(budget.IsLocked(kKey, three)) << "a sweep dropped a running lock";
  clock.clock().Advance(600000);
  EXPECT_FALSE(budget.IsLocked(kKey, three));
}

}  // namespace
