// The database layer's metrics: the time of every call by procedure, and per
// pool the calls that found no free connection, the connections dropped
// after an error and the connections reopened. Updated by whichever thread
// makes the call (relaxed atomics, no lock once a name was seen); read by a
// scrape.
#pragma once

#include <string_view>

#include "framework/core/NMetrics.h"

struct NODBCMetrics {
  metrics::HistogramFamily call_seconds;  // by procedure
  metrics::CounterFamily call_errors;     // by procedure
  metrics::CounterFamily pool_waits;      // by pool
  metrics::CounterFamily pool_errors;     // by pool
  metrics::CounterFamily pool_reconnects;  // by pool
  // By pool: 1 from a call whose lost connection could not be reopened
  // until a call succeeds or a connection of the pool is reopened.
  metrics::GaugeFamily pool_unreachable;
};
NODBCMetrics& GetNODBCMetrics();

// The procedure a statement text calls ("{call f( ? )}", "{ ? = call f(?) }"
// -> "f"); for other text its first word, lower-cased ("SELECT 1" -> "select").
std::string_view NODBCProcedureName(std::string_view sql);

// Times one call from construction to destruction into call_seconds under
// the statement's procedure; Failed() counts it in call_errors too.
class NODBCCallTimer {
 public:
  explicit NODBCCallTimer(const char* sql);
  ~NODBCCallTimer();
  NODBCCallTimer(const NODBCCallTimer&) = delete;
  NODBCCallTimer& operator=(const NODBCCallTimer&) = delete;
  void Failed() { failed_ = true; }

 private:
  std::string_view procedure_;
  uint64_t start_us_;
  bool failed_ = false;
};

// The families above in the text format.
void WriteNODBCMetrics(metrics::ExpositionWriter& out);
