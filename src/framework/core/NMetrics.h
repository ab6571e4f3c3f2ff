// Counters, gauges and latency histograms of the admin endpoint's /metrics,
// and the Prometheus text they are written in. Updates are relaxed atomic
// operations from any thread and take no lock; a scrape (the admin thread)
// reads them while they move. Each component keeps its own metrics as
// objects of static lifetime and updates them in place.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace metrics {

class Counter {
 public:
  void Add(uint64_t amount = 1) { value_.fetch_add(amount, std::memory_order_relaxed); }
  uint64_t Value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> value_{0};
};

class Gauge {
 public:
  void Set(int64_t value) { value_.store(value, std::memory_order_relaxed); }
  int64_t Value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> value_{0};
};

// Counters over a fixed list of label values, chosen by index. An index past
// the list counts in the last value, so the list ends with a catch-all.
template <size_t N>
class CounterSet {
 public:
  void Add(size_t index, uint64_t amount = 1) { counters_[index < N ? index : N - 1].Add(amount); }
  uint64_t Value(size_t index) const { return counters_[index].Value(); }

 private:
  std::array<Counter, N> counters_;
};

// Observations in microseconds over fixed upper bounds given in seconds
// (ascending); the +Inf bucket is implied.
class Histogram {
 public:
  explicit Histogram(std::initializer_list<double> upper_bounds_seconds);
  // The default bounds: 100 us to 10 s, for latencies of a pass to a login.
  Histogram();

  void ObserveMicroseconds(uint64_t microseconds);

  struct Snapshot {
    std::vector<double> bounds;       // seconds
    std::vector<uint64_t> cumulative;  // one per bound, then +Inf
    uint64_t count = 0;                // equals the +Inf bucket
    double sum_seconds = 0;
  };
  // A reading whose buckets, +Inf and count agree with each other, also while
  // observations go on.
  Snapshot Read() const;

 private:
  std::vector<double> bounds_;
  std::vector<uint64_t> bound_us_;
  std::unique_ptr<std::atomic<uint64_t>[]> buckets_;  // per bound, then +Inf; not cumulative
  std::atomic<uint64_t> sum_us_{0};
};

// Metrics of one kind (Counter, Gauge, Histogram) by one label value that
// becomes known at run time (a database procedure's name, a pool's name). A
// value seen before is found without a lock; the first sight of a value
// takes the family's lock once. Past kCapacity values, the rest share the
// value "other".
template <class Metric>
class LabelFamily {
 public:
  static constexpr size_t kCapacity = 96;
  LabelFamily() = default;
  LabelFamily(const LabelFamily&) = delete;
  LabelFamily& operator=(const LabelFamily&) = delete;

  Metric& Get(std::string_view label_value) {
    const auto scan = [&](size_t count) -> Entry* {
      for (size_t i = 0; i < count; ++i) {
        Entry* entry = entries_[i].load(std::memory_order_acquire);
        if (entry != nullptr && entry->label == label_value) return entry;
      }
      return nullptr;
    };
    if (Entry* found = scan(size_.load(std::memory_order_acquire))) return found->metric;
    std::lock_guard<std::mutex> guard(add_lock_);
    const size_t count = size_.load(std::memory_order_relaxed);
    if (Entry* found = scan(count)) return found->metric;
    if (count == kCapacity) {
      other_used_.store(true, std::memory_order_relaxed);
      return other_.metric;
    }
    owned_.push_back(std::make_unique<Entry>());
    owned_.back()->label = std::string(label_value);
    entries_[count].store(owned_.back().get(), std::memory_order_release);
    size_.store(count + 1, std::memory_order_release);
    return owned_.back()->metric;
  }

  // The values seen so far with their metrics, in order of first sight;
  // "other" last once a value went there.
  std::vector<std::pair<std::string, const Metric*>> Entries() const {
    std::vector<std::pair<std::string, const Metric*>> out;
    const size_t count = size_.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i) {
      const Entry* entry = entries_[i].load(std::memory_order_acquire);
      out.emplace_back(entry->label, &entry->metric);
    }
    if (other_used_.load(std::memory_order_relaxed)) out.emplace_back(other_.label, &other_.metric);
    return out;
  }

 private:
  struct Entry {
    std::string label = "other";
    Metric metric;
  };
  std::array<std::atomic<Entry*>, kCapacity> entries_{};
  std::atomic<size_t> size_{0};
  std::mutex add_lock_;                        // serialises the first sight of a value
  std::vector<std::unique_ptr<Entry>> owned_;  // guarded by add_lock_
  Entry other_;
  std::atomic<bool> other_used_{false};
};
using CounterFamily = LabelFamily<Counter>;
using GaugeFamily = LabelFamily<Gauge>;
using HistogramFamily = LabelFamily<Histogram>;

// Builds the text exposition format: each family's HELP and TYPE once, then
// its samples. Names are written as given; label values are escaped.
class ExpositionWriter {
 public:
  enum class Type { kCounter, kGauge, kHistogram };

  // Starts a family. Samples until the next Family belong to it.
  void Family(std::string_view name, Type type, std::string_view help);
  // A sample of the current family; `labels` is empty or pairs of name and
  // value ({"reason", "world_full"}).
  void Sample(std::string_view name, double value,
              std::initializer_list<std::pair<std::string_view, std::string_view>> labels = {});
  void Sample(std::string_view name, uint64_t value,
              std::initializer_list<std::pair<std::string_view, std::string_view>> labels = {});
  // The _bucket, _sum and _count samples of one histogram of the current
  // family, with an optional extra label.
  void HistogramSamples(std::string_view name, const Histogram::Snapshot& snapshot,
                        std::string_view label_name = {}, std::string_view label_value = {});

  // Shorthands for a family of one unlabelled sample.
  void Counter(std::string_view name, std::string_view help, uint64_t value);
  void Gauge(std::string_view name, std::string_view help, double value);

  const std::string& text() const { return text_; }

  // A label value with backslash, double quote and newline escaped.
  static std::string EscapeLabelValue(std::string_view value);
  // A sample value: integers without a fraction, NaN and infinities by name.
  static std::string FormatValue(double value);

 private:
  void Labels(std::initializer_list<std::pair<std::string_view, std::string_view>> labels);
  void Line(std::string_view name,
            std::initializer_list<std::pair<std::string_view, std::string_view>> labels,
            const std::string& value);
  std::string text_;
};

}  // namespace metrics
