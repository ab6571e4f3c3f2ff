/*
 * Keeps the process-wide database metrics and writes them out for a scrape. A timer living as long
 * as one call derives a label from the statement text, then updates the duration histogram in its
 * destructor, and the error counter too if Failed() was called. Other code updates the pool
 * counters and the gauge through GetNODBCMetrics(). WriteNODBCMetrics() walks the same families,
 * announcing each one before its samples.
 */
#include "framework/odbc/NODBCMetrics.h"

#include <cctype>
#include <string>

#include "framework/platform/Clock.h"

NODBCMetrics& GetNODBCMetrics() {
  static NODBCMetrics metrics;
  return metrics;
}

// The result is a view into `sql` and must not outlive that text. In "{ ? = call f(?) }" the
// search finds "call " at 6, so `at` becomes 11 and the name ends before '(', giving "f". Text
// with no name character at that place gives "unknown".
std::string_view NODBCProcedureName(std::string_view sql) {
  const auto is_name = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
  };
  size_t at = sql.find("call ");
  if (at == std::string_view::npos) {
    at = 0;
  } else {
    at += 5;
  }
  while (at < sql.size() && (sql[at] == ' ' || sql[at] == '{')) ++at;
  size_t end = at;
  while (end < sql.size() && is_name(sql[end])) ++end;
  if (end == at) return "unknown";
  return sql.substr(at, end - at);
}

// procedure_ points into `sql`, so that text must outlive the timer. A null `sql` is timed as
// "unknown".
NODBCCallTimer::NODBCCallTimer(const char* sql)
    : procedure_(NODBCProcedureName(sql != nullptr ? sql : "")),
      start_us_(platform::MonotonicMicroseconds()) {}

NODBCCallTimer::~NODBCCallTimer() {
  NODBCMetrics& metrics = GetNODBCMetrics();
  // Statement keywords are written in either case; one label per keyword.
  std::string lowered;
  std::string_view label = procedure_;
  // The four keywords have six letters, so longer labels skip the lowering. "SELECT" and "Select"
  // both end up as "select", while a procedure name keeps its case.
  if (label.size() <= 8) {
    for (char c : label) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowered == "select" || lowered == "insert" || lowered == "update" || lowered == "delete") {
      label = lowered;
    }
  }
  // `label` may view `lowered`, which is declared outside the block above so that it is still
  // alive here.
  metrics.call_seconds.Get(label).ObserveMicroseconds(platform::MonotonicMicroseconds() - start_us_);
  if (failed_) metrics.call_errors.Get(label).Add();
}

namespace {

void WritePoolCounters(metrics::ExpositionWriter& out, const char* name, const char* help,
                       const metrics::CounterFamily& family) {
  out.Family(name, metrics::ExpositionWriter::Type::kCounter, help);
  for (const auto& [pool, counter] : family.Entries()) out.Sample(name, counter->Value(), {{"pool", pool}});
}

}  // namespace

void WriteNODBCMetrics(metrics::ExpositionWriter& out) {
  NODBCMetrics& metrics = GetNODBCMetrics();
  constexpr const char* kCall = "hsvr_db_call_duration_seconds";
  out.Family(kCall, metrics::ExpositionWriter::Type::kHistogram,
             "Time of one database call, by the procedure it calls.");
  for (const auto& [procedure, histogram] : metrics.call_seconds.Entries()) {
    out.HistogramSamples(kCall, histogram->Read(), "procedure", procedure);
  }
  constexpr const char* kErrors = "hsvr_db_call_errors_total";
  out.Family(kErrors, metrics::ExpositionWriter::Type::kCounter,
             "Database calls that failed with an error (not 'no data'), by procedure.");
  for (const auto& [procedure, counter] : metrics.call_errors.Entries()) {
    out.Sample(kErrors, counter->Value(), {{"procedure", procedure}});
  }
  WritePoolCounters(out, "hsvr_db_pool_waits_total",
                    "Calls that found no free connection in the pool (the call fails at once).",
                    metrics.pool_waits);
  WritePoolCounters(out, "hsvr_db_pool_errors_total",
                    "Connections dropped after a failed statement, to be reopened.",
                    metrics.pool_errors);
  out.Family("hsvr_db_pool_unreachable", metrics::ExpositionWriter::Type::kGauge,
             "1 after a call of the pool found its database unreachable, until a call "
             "succeeds or a connection is reopened.");
  for (const auto& [pool, gauge] : metrics.pool_unreachable.Entries()) {
    out.Sample("hsvr_db_pool_unreachable", static_cast<double>(gauge->Value()), {{"pool", pool}});
  }
  WritePoolCounters(out, "hsvr_db_pool_reconnects_total",
                    "Connections of the pool opened again after they were dropped or lost.",
                    metrics.pool_reconnects);
}
