// The metric primitives and their text: counts that many threads add to at
// once, histogram buckets at their bounds, label families found again by
// value, and the exposition's escapes.
#include "framework/core/NMetrics.h"

#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Eight threads share one counter, one histogram and one family, so an update that was not atomic
// would show up as a total below the exact one.
TEST(NMetricsTest, CountersAndHistogramsLoseNoUpdateFromManyThreads) {
  metrics::Counter counter;
  metrics::Histogram histogram({0.001});
  metrics::HistogramFamily family;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10000; ++i) {
        counter.Add();
        // Half of the 80000 observations are 500 us, within the 0.001 s bound, and half are 5000
        // us, above it.
        histogram.ObserveMicroseconds(i % 2 == 0 ? 500 : 5000);
        // Threads also race to create the two labels. Four threads use each label, 10000 times
        // apiece, which gives the 40000 expected per entry below.
        family.Get(t % 2 == 0 ? "even" : "odd").ObserveMicroseconds(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter.Value(), 80000u);
  const metrics::Histogram::Snapshot snapshot = histogram.Read();
  // One bound yields two buckets, the second unbounded. Buckets are cumulative, so the last one
  // equals the count: 40000 + 40000 = 80000.
  ASSERT_EQ(snapshot.cumulative.size(), 2u);
  EXPECT_EQ(snapshot.cumulative[0], 40000u);
  EXPECT_EQ(snapshot.cumulative[1], 80000u);
  EXPECT_EQ(snapshot.count, 80000u);
  // 20 s from the short observations plus 200 s from the long ones, 220 s in all.
  EXPECT_DOUBLE_EQ(snapshot.sum_seconds, 40000 * 0.0005 + 40000 * 0.005);
  const auto entries = family.Entries();
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& [label, entry] : entries) EXPECT_EQ(entry->Read().count, 40000u) << label;
}

TEST(NMetricsTest, AnObservationOnABoundCountsInThatBucket) {
  metrics::Histogram histogram({0.001, 0.01});
  const struct {
    uint64_t microseconds;
    std::vector<uint64_t> cumulative;
  } cases[] = {
      {0, {1, 1, 1}},
      {1000, {1, 1, 1}},
      {1001, {0, 1, 1}},
      {10000, {0, 1, 1}},
      {10001, {0, 0, 1}},
  };
  // A new histogram for each case keeps earlier observations out of the expected counts. Bounds
  // are inclusive: 1000 us still falls under 0.001 s, while 1001 us first appears in the 0.01 s
  // bucket.
  for (const auto& c : cases) {
    metrics::Histogram one({0.001, 0.01});
    one.ObserveMicroseconds(c.microseconds);
    EXPECT_EQ(one.Read().cumulative, c.cumulative) << c.microseconds;
  }
}

TEST(NMetricsTest, FamiliesFindAValueAgainAndShareOtherPastTheirCapacity) {
  metrics::CounterFamily family;
  family.Get("a").Add(2);
  family.Get("a").Add(3);
  // Starts at 1 because "a" already holds a place; the loop fills the remaining kCapacity - 1, so
  // the next new value is the first past the capacity.
  for (size_t i = 1; i < metrics::CounterFamily::kCapacity; ++i) family.Get("v" + std::to_string(i)).Add();
  family.Get("beyond1").Add(7);
  family.Get("beyond2").Add(1);
  const auto entries = family.Entries();
  // The one entry above the capacity is "other", listed last. It gathers both late values: 7 + 1 =
  // 8.
  ASSERT_EQ(entries.size(), metrics::CounterFamily::kCapacity + 1);
  EXPECT_EQ(entries.front().first, "a");
  EXPECT_EQ(entries.front().second->Value(), 5u);
  EXPECT_EQ(entries.back().first, "other");
  EXPECT_EQ(entries.back().second->Value(), 8u);
  // Before any value went past the capacity, "other" is not listed.
  metrics::GaugeFamily gauges;
  gauges.Get("x").Set(-4);
  ASSERT_EQ(gauges.Entries().size(), 1u);
  EXPECT_EQ(gauges.Entries().front().second->Value(), -4);
}

TEST(NMetricsTest, CounterSetCountsAnIndexPastItsListInTheLastValue) {
  metrics::CounterSet<3> set;
  set.Add(0);
  set.Add(2);
  // Index 99 is outside the three values, so its 4 joins the 1 already at index 2, making 5.
  set.Add(99, 4);
  EXPECT_EQ(set.Value(0), 1u);
  EXPECT_EQ(set.Value(1), 0u);
  EXPECT_EQ(set.Value(2), 5u);
}

TEST(NMetricsTest, ExpositionWritesFamiliesSamplesAndEscapes) {
  metrics::ExpositionWriter out;
  // Help text has its backslash and newline escaped. Label values, as in the first sample of
  // hsvr_b, have the double quote escaped as well.
  out.Counter("hsvr_a_total", "A \\ count\nover lines", 3);
  out.Family("hsvr_b", metrics::ExpositionWriter::Type::kGauge, "B");
  out.Sample("hsvr_b", 1.5, {{"name", "x\"y\\z\nw"}});
  out.Sample("hsvr_b", 2.0, {{"name", "p"}, {"kind", "q"}});
  metrics::Histogram histogram({0.5});
  // 0.25 s falls under the 0.5 bound and 2 s only under +Inf, so the buckets read 1 and 2 and the
  // sum is 2.25.
  histogram.ObserveMicroseconds(250000);
  histogram.ObserveMicroseconds(2000000);
  out.Family("hsvr_c_seconds", metrics::ExpositionWriter::Type::kHistogram, "C");
  // The label pair given here is written on every line of the histogram, ahead of le on the bucket
  // lines.
  out.HistogramSamples("hsvr_c_seconds", histogram.Read(), "call", "f");
  EXPECT_EQ(out.text(),
            "# HELP hsvr_a_total A \\\\ count\\nover lines\n"
            "# TYPE hsvr_a_total counter\n"
            "hsvr_a_total 3\n"
            "# HELP hsvr_b B\n"
            "# TYPE hsvr_b gauge\n"
            "hsvr_b{name=\"x\\\"y\\\\z\\nw\"} 1.5\n"
            "hsvr_b{name=\"p\",kind=\"q\"} 2\n"
            "# HELP hsvr_c_seconds C\n"
            "# TYPE hsvr_c_seconds histogram\n"
            "hsvr_c_seconds_bucket{call=\"f\",le=\"0.5\"} 1\n"
            "hsvr_c_seconds_bucket{call=\"f\",le=\"+Inf\"} 2\n"
            "hsvr_c_seconds_sum{call=\"f\"} 2.25\n"
            "hsvr_c_seconds_count{call=\"f\"} 2\n");
}

TEST(NMetricsTest, ValuesAreWrittenAsPrometheusReadsThem) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {{0, "0"},       {42, "42"},     {-3, "-3"},
               {0.25, "0.25"}, {kInf, "+Inf"}, {-kInf, "-Inf"},
               {std::numeric_limits<double>::quiet_NaN(), "NaN"},
               {1e20, "1e+20"}};
  for (const auto& c : cases) {
    // Comparing text rather than numbers lets NaN be checked, since NaN never equals itself.
    EXPECT_EQ(metrics::ExpositionWriter::FormatValue(c.value), c.text) << c.text;
  }
}

}  // namespace
