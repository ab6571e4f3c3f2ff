// A login storm against a running CharacterServer: every client of the storm
// starts its connect within about one second, from several loopback
// addresses, as players do when a world opens after maintenance; each enters
// with its own account id, reads its list and stays connected, and none
// gives up (the kernel retries a connect the server's queue did not take).
// Prints how many got their list, how many were refused or reset and why,
// the drain rate, the latency from connect to page count, the server's
// resident memory per client at the peak and its CPU time per login.
//
//   storm_bench <server pid> <client port> <first account id> [clients=20000]
//               [seconds to start them in=1, 0: as fast as connects start]
//               [source addresses=16] [driver threads=4] [seconds to wait=90]
//
// The sources are 127.0.100.1 and up. A client still without its list when
// the wait ends counts as timed out.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/LoginFigures.h"
#include "framework/platform/Clock.h"
#include "framework/platform/ProcessInfo.h"
#include "framework/platform/Socket.h"
#include "tools/peersim/GameClientFleet.h"

namespace {

using platform::ProcessInfo;
using Clock = GameClientFleet::Clock;
using login_figures::Describe;
using login_figures::Ms;

constexpr uint32_t kServerAddress = 0x0100007F;  // 127.0.0.1
constexpr uint32_t kPollMs = 50;

// 127.0.100.n in network order.
uint32_t Source(int n) { return 0x0064007Fu | (static_cast<uint32_t>(n) << 24); }

unsigned long long Kib(uint64_t value) { return static_cast<unsigned long long>(value); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s <server pid> <client port> <first account id> [clients=20000] "
                 "[seconds=1] [source addresses=16] [driver threads=4] [seconds to wait=90]\n",
                 argv[0]);
    return 2;
  }
  const int pid = std::atoi(argv[1]);
  const uint16_t port = static_cast<uint16_t>(std::atoi(argv[2]));
  const uint32_t first_aid = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const int clients = argc > 4 ? std::atoi(argv[4]) : 20000;
  const double spread = argc > 5 ? std::atof(argv[5]) : 1.0;
  const int sources = std::clamp(argc > 6 ? std::atoi(argv[6]) : 16, 1, 250);
  const int threads = argc > 7 ? std::atoi(argv[7]) : 4;
  const int wait_seconds = argc > 8 ? std::atoi(argv[8]) : 90;
  const uint64_t descriptors = ProcessInfo::RaiseOpenFileLimit();
  if (descriptors < static_cast<uint64_t>(clients) + 64) {
    std::fprintf(stderr, "storm_bench: %llu descriptors are too few for %d clients\n",
                 Kib(descriptors), clients);
    return 1;
  }

  GameClientFleet::OpenOptions options;
  options.rate = spread > 0 ? clients / spread : 0;
  options.connect_in_background = true;
  for (int n = 1; n <= sources; ++n) options.local_addresses.push_back(Source(n));
  std::printf("storm: %d clients %s from %d loopback addresses, %d driver threads\n", clients,
              spread > 0 ? ("within " + std::to_string(spread).substr(0, 4) + " s").c_str()
                         : "as fast as connects start",
              sources, threads);
  const uint64_t rss_before = ProcessInfo::ResidentKiB(pid);
  const uint64_t fds_before = ProcessInfo::OpenDescriptors(pid);
  const auto threads_before = ProcessInfo::CpuMicrosecondsByThreadName(pid);
  const uint64_t cpu_before = ProcessInfo::CpuMilliseconds(pid);
  std::printf("server RSS before: %llu KiB, %llu descriptors\n", Kib(rss_before),
              Kib(fds_before));
  std::fflush(stdout);

  GameClientFleet fleet(threads);
  const Clock::time_point start = Clock::now();
  fleet.Open(kServerAddress, port, first_aid, clients, options);
  const double open_seconds = Ms(Clock::now() - start) / 1000;
  std::printf("  connects started in %.2f s\n", open_seconds);
  std::fflush(stdout);

  // The peak is read while the clients log in: all of them stay connected.
  uint64_t rss_peak = rss_before;
  const auto give_up = start + std::chrono::seconds(wait_seconds);
  int last_report = 0;
  while (fleet.Finished() < clients && Clock::now() < give_up) {
    platform::SleepMs(kPollMs);
    rss_peak = std::max(rss_peak, ProcessInfo::ResidentKiB(pid));
    const int seconds = static_cast<int>(Ms(Clock::now() - start) / 1000);
    if (seconds >= last_report + 5) {
      last_report = seconds;
      std::printf("  %3d s: %d finished\n", seconds, fleet.Finished());
      std::fflush(stdout);
    }
  }
  rss_peak = std::max(rss_peak, ProcessInfo::ResidentKiB(pid));
  const uint64_t fds_peak = ProcessInfo::OpenDescriptors(pid);
  const uint64_t cpu_used = ProcessInfo::CpuMilliseconds(pid) - cpu_before;
  const auto threads_after = ProcessInfo::CpuMicrosecondsByThreadName(pid);
  fleet.CloseAll();

  std::vector<double> to_page_count;
  std::vector<double> to_last_page;
  std::map<std::string, int> failures;
  int listed = 0;
  int timed_out = 0;
  int dropped = 0;
  Clock::time_point last = start;
  for (int i = 0; i < clients; ++i) {
    const GameClientFleet::Result& r = fleet.result(i);
    if (r.dropped) ++dropped;
    if (r.listed) {
      ++listed;
      last = std::max(last, r.last_page);
      to_page_count.push_back(Ms(r.page_count - r.connecting));
      to_last_page.push_back(Ms(r.last_page - r.connecting));
      continue;
    }
    if (r.failure == nullptr) {
      ++timed_out;
      continue;
    }
    std::string why = r.failure;
    if (r.error != 0) why += " (" + platform::Socket::ErrorText(r.error) + ")";
    if (r.refusal_code >= 0) why += " (code " + std::to_string(r.refusal_code) + ")";
    ++failures[why];
  }
  const double drain_seconds = Ms(last - start) / 1000;
  int failed = 0;
  for (const auto& [why, count] : failures) failed += count;

  std::printf("listed %d/%d, failed %d, timed out %d (no list within %d s)\n", listed, clients,
              failed, timed_out, wait_seconds);
  for (const auto& [why, count] : failures) std::printf("  %d clients: %s\n", count, why.c_str());
  if (dropped > 0) std::printf("  %d clients closed by the server after their list\n", dropped);
  std::printf("drain: %d lists in %.2f s from the first connect = %.0f logins/s\n", listed,
              drain_seconds, drain_seconds > 0 ? listed / drain_seconds : 0.0);
  std::printf("connect -> page count: %s\n", Describe(to_page_count, "s").c_str());
  std::printf("connect -> last page:  %s\n", Describe(to_last_page, "s").c_str());
  std::printf("server RSS: before %llu KiB, peak %llu KiB = %.1f KiB per client; "
              "descriptors %llu at the end of the storm\n",
              Kib(rss_before), Kib(rss_peak),
              clients > 0 ? static_cast<double>(rss_peak - rss_before) / clients : 0.0,
              Kib(fds_peak));
  std::printf("server CPU %.2f s; per login %s\n", cpu_used / 1000.0,
              login_figures::CpuPerLogin(threads_before, threads_after, listed).c_str());
  return listed == clients && dropped == 0 ? 0 : 1;
}
