// Figures the login benchmarks print (login_bench, storm_bench): latency
// percentiles and the server's CPU time per login by thread name. Plain
// functions of their arguments, used from the benchmark's main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace login_figures {

template <class Duration>
double Ms(Duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The value at `fraction` (0.5: the median) of sorted values; 0 when empty.
double Percentile(const std::vector<double>& sorted, double fraction);
// "p50 x  p99 y  max z <unit>" of milliseconds, shown in `unit` ("ms" or "s").
std::string Describe(std::vector<double> ms, const char* unit = "ms");
// The server's CPU time per login between two reads of
// ProcessInfo::CpuMicrosecondsByThreadName: in all and by thread name,
// largest first ("0.235 ms (ProcessMgr 0.134, ...)").
std::string CpuPerLogin(const std::map<std::string, uint64_t>& before,
                        const std::map<std::string, uint64_t>& after, int logins);
// The same total alone, in milliseconds per login.
double CpuMsPerLogin(const std::map<std::string, uint64_t>& before,
                     const std::map<std::string, uint64_t>& after, int logins);

}  // namespace login_figures
