#include "bench/LoginFigures.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace login_figures {
namespace {

// Microseconds each thread name used between the two reads, largest first.
std::vector<std::pair<uint64_t, std::string>> UsedByName(
    const std::map<std::string, uint64_t>& before, const std::map<std::string, uint64_t>& after) {
  std::vector<std::pair<uint64_t, std::string>> used;
  for (const auto& [name, us] : after) {
    const auto it = before.find(name);
    const uint64_t earlier = it != before.end() ? it->second : 0;
    if (us > earlier) used.emplace_back(us - earlier, name);
  }
  std::sort(used.rbegin(), used.rend());
  return used;
}

}  // namespace

double Percentile(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0;
  const size_t at = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(at, sorted.size() - 1)];
}

std::string Describe(std::vector<double> ms, const char* unit) {
  std::sort(ms.begin(), ms.end());
  const double scale = std::string(unit) == "s" ? 0.001 : 1.0;
  char text[112];
  std::snprintf(text, sizeof text, "p50 %.*f  p99 %.*f  max %.*f %s", scale < 1 ? 2 : 1,
                Percentile(ms, 0.5) * scale, scale < 1 ? 2 : 1, Percentile(ms, 0.99) * scale,
                scale < 1 ? 2 : 1, (ms.empty() ? 0.0 : ms.back()) * scale, unit);
  return text;
}

double CpuMsPerLogin(const std::map<std::string, uint64_t>& before,
                     const std::map<std::string, uint64_t>& after, int logins) {
  uint64_t total = 0;
  for (const auto& [us, name] : UsedByName(before, after)) total += us;
  return logins > 0 ? static_cast<double>(total) * 0.001 / logins : 0.0;
}

std::string CpuPerLogin(const std::map<std::string, uint64_t>& before,
                        const std::map<std::string, uint64_t>& after, int logins) {
  const double per = logins > 0 ? 0.001 / logins : 0.0;  // microseconds to ms per login
  std::string by_name;
  char text[96];
  for (const auto& [us, name] : UsedByName(before, after)) {
    const double ms = static_cast<double>(us) * per;
    if (ms < 0.0005) break;  // would print as 0.000
    std::snprintf(text, sizeof text, "%s%s %.3f", by_name.empty() ? "" : ", ", name.c_str(), ms);
    by_name += text;
  }
  std::snprintf(text, sizeof text, "%.3f ms", CpuMsPerLogin(before, after, logins));
  return by_name.empty() ? text : std::string(text) + " (" + by_name + ")";
}

}  // namespace login_figures
