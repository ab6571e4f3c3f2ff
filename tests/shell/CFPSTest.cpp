#include "shell/CFPS.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/ManualClock.h"
#include "support/RecordingLog.h"

namespace {

TEST(CFPSTest, MeasuresEverySecondCallAndReportsOncePerPeriod) {
  platform::ScopedManualClock clock(5000);
  ScopedCriticalLog critical;
  CFPS fps;
  // Pairs of calls: the first marks, the second measures the time since.
  auto pass = [&](uint32_t measured_ms, uint32_t gap_ms) {
    fps.Tick(100);
    clock.clock().Advance(measured_ms);
    fps.Tick(100);
    clock.clock().Advance(gap_ms);
  };
  pass(25, 10);
  pass(40, 10);  // a slow pass: the longest so far
  EXPECT_EQ(fps.GetCountForTest(), 2u);
  EXPECT_EQ(fps.GetAccumulatedForTest(), 65);
  EXPECT_EQ(fps.GetLongestForTest(), 40);
  EXPECT_TRUE(critical.log().Lines().empty());

  pass(35, 10);  // 100 ms measured: report and start over
  EXPECT_EQ(critical.log().Lines(), std::vector<std::string>{"[FPS] Ave: 33 Max: 40"});
  EXPECT_EQ(fps.GetCountForTest(), 0u);
  EXPECT_EQ(fps.GetAccumulatedForTest(), 0);
  EXPECT_EQ(fps.GetLongestForTest(), 0);
}

}  // namespace
