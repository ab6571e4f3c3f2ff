/*
 * Records latencies in fixed buckets and renders metrics as Prometheus exposition text.
 * Observations touch only relaxed atomics, so recording threads never wait for a reader. Read()
 * copies those atomics into a plain Snapshot, which HistogramSamples then turns into text. The
 * writer appends everything to one growing string, so Family must be called before the samples
 * that belong to it.
 */
#include "framework/core/NMetrics.h"

#include <cmath>
#include <cstdio>

namespace metrics {

Histogram::Histogram(std::initializer_list<double> upper_bounds_seconds)
    : bounds_(upper_bounds_seconds),
      buckets_(std::make_unique<std::atomic<uint64_t>[]>(upper_bounds_seconds.size() + 1)) {
  // Rounded rather than truncated, because a product such as 0.00025 * 1e6 may fall just under 250
  // and would then lose a whole microsecond.
  for (double bound : bounds_) bound_us_.push_back(static_cast<uint64_t>(std::llround(bound * 1e6)));
  // The <= is intended: there is one more bucket than bounds, and the last one is +Inf.
  for (size_t i = 0; i <= bounds_.size(); ++i) buckets_[i].store(0, std::memory_order_relaxed);
}

Histogram::Histogram()
    : Histogram({0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                 0.5, 1, 2.5, 5, 10}) {}

// Bounds are inclusive. With the default bounds 250 us stops at index 1 (250 is not above 250),
// 251 us goes to index 2, and anything over 10 s runs off the list to index 16, the +Inf bucket.
void Histogram::ObserveMicroseconds(uint64_t microseconds) {
  // A short list: a linear walk beats a binary search at this size.
  size_t bucket = 0;
  while (bucket < bound_us_.size() && microseconds > bound_us_[bucket]) ++bucket;
  buckets_[bucket].fetch_add(1, std::memory_order_relaxed);
  sum_us_.fetch_add(microseconds, std::memory_order_relaxed);
}

Histogram::Snapshot Histogram::Read() const {
  Snapshot snapshot;
  snapshot.bounds = bounds_;
  uint64_t running = 0;
  for (size_t i = 0; i <= bounds_.size(); ++i) {
    // Buckets store separate counts and are summed here: 2, 0, 3 becomes 2, 2, 5.
    running += buckets_[i].load(std::memory_order_relaxed);
    snapshot.cumulative.push_back(running);
  }
  // The count is the buckets' own total, so _count and +Inf always agree.
  snapshot.count = running;
  // Loaded apart from the buckets, so during concurrent observations the sum may include a few
  // more or fewer of them than the count.
  snapshot.sum_seconds = static_cast<double>(sum_us_.load(std::memory_order_relaxed)) / 1e6;
  return snapshot;
}

void ExpositionWriter::Family(std::string_view name, Type type, std::string_view help) {
  text_ += "# HELP ";
  text_ += name;
  text_ += ' ';
  // HELP text escapes backslash and newline.
  for (char c : help) {
    if (c == '\\') {
      text_ += "\\\\";
    } else if (c == '\n') {
      text_ += "\\n";
    } else {
      text_ += c;
    }
  }
  text_ += "\n# TYPE ";
  text_ += name;
  text_ += type == Type::kCounter ? " counter\n" : type == Type::kGauge ? " gauge\n" : " histogram\n";
}

void ExpositionWriter::Labels(
    std::initializer_list<std::pair<std::string_view, std::string_view>> labels) {
  if (labels.size() == 0) return;
  text_ += '{';
  bool first = true;
  for (const auto& [name, value] : labels) {
    if (!first) text_ += ',';
    first = false;
    text_ += name;
    text_ += "=\"";
    text_ += EscapeLabelValue(value);
    text_ += '"';
  }
  text_ += '}';
}

void ExpositionWriter::Sample(
    std::string_view name, double value,
    std::initializer_list<std::pair<std::string_view, std::string_view>> labels) {
  Line(name, labels, FormatValue(value));
}

// Integers skip the double conversion, which would lose exact counts above 2^53.
void ExpositionWriter::Sample(
    std::string_view name, uint64_t value,
    std::initializer_list<std::pair<std::string_view, std::string_view>> labels) {
  Line(name, labels, std::to_string(value));
}

void ExpositionWriter::Line(
    std::string_view name, std::initializer_list<std::pair<std::string_view, std::string_view>> labels,
    const std::string& value) {
  text_ += name;
  Labels(labels);
  text_ += ' ';
  text_ += value;
  text_ += '\n';
}

void ExpositionWriter::HistogramSamples(std::string_view name, const Histogram::Snapshot& snapshot,
                                        std::string_view label_name,
                                        std::string_view label_value) {
  const std::string bucket = std::string(name) + "_bucket";
  for (size_t i = 0; i < snapshot.cumulative.size(); ++i) {
    // The last cumulative entry has no bound of its own and gets the +Inf label.
    const std::string le = i < snapshot.bounds.size() ? FormatValue(snapshot.bounds[i]) : "+Inf";
    if (label_name.empty()) {
      Sample(bucket, snapshot.cumulative[i], {{"le", le}});
    } else {
      Sample(bucket, snapshot.cumulative[i], {{label_name, label_value}, {"le", le}});
    }
  }
  const std::string sum = std::string(name) + "_sum";
  const std::string count = std::string(name) + "_count";
  if (label_name.empty()) {
    Sample(sum, snapshot.sum_seconds);
    Sample(count, snapshot.count);
  } else {
    Sample(sum, snapshot.sum_seconds, {{label_name, label_value}});
    Sample(count, snapshot.count, {{label_name, label_value}});
  }
}

void ExpositionWriter::Counter(std::string_view name, std::string_view help, uint64_t value) {
  Family(name, Type::kCounter, help);
  Sample(name, value);
}

void ExpositionWriter::Gauge(std::string_view name, std::string_view help, double value) {
  Family(name, Type::kGauge, help);
  Sample(name, value);
}

// An unescaped quote or newline would end the value or the sample line early.
std::string ExpositionWriter::EscapeLabelValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string ExpositionWriter::FormatValue(double value) {
  if (std::isnan(value)) return "NaN";
  // Must precede the whole-number test: infinity equals its own floor.
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // The 1e15 limit keeps the cast within int64_t. So 5.0 gives "5", 0.0025 gives "0.0025", and
  // 1e15 itself falls through to "1e+15".
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<int64_t>(value));
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace metrics
