// Logins against a running CharacterServer: waves of simulated game clients,
// each entering with its own account id (admitted by the account-server
// simulator) and reading its whole character list. A wave's clients stay
// connected until the whole wave is listed, so the server's resident memory
// with all of them connected can be read; then they disconnect and the next
// wave, with fresh account ids, starts. Prints logins per second, the latency
// from the enter request to the page count and to the last page, the
// server's memory, the CPU time of the server and of this driver, and the
// server's CPU time per login by thread name.
//
//   login_bench <server pid> <client port> <first account id>
//               [clients per wave=1000] [waves=3] [new clients per second=900, 0: no pacing]
//               [driver threads=2]
//   login_bench --hold <server pid> <client port> <first account id> <clients>
//               logs in an idle crowd as fast as the server admits it, prints the
//               server's memory and descriptors per connected client, and keeps
//               the crowd connected until it is killed (a second process, so
//               that the measured waves keep their own descriptors).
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
#include "tools/peersim/GameClientFleet.h"

namespace {

using platform::ProcessInfo;
using Clock = GameClientFleet::Clock;
using login_figures::CpuPerLogin;
using login_figures::Describe;
using login_figures::Ms;

constexpr uint32_t kLoopback = 0x0100007F;
constexpr uint32_t kCrowdLoopback = 0x0200007F;  // 127.0.0.2
// Sessions are released a few seconds after their close; the memory read
// after a wave waits for that.
constexpr uint32_t kSettleMs = 5000;

struct Latencies {
  std::vector<double> to_page_count;
  std::vector<double> to_last_page;
};

unsigned long long Kib(uint64_t value) { return static_cast<unsigned long long>(value); }

// The idle crowd: logged in, listed and then silent, like players who sit in
// the character list.
int HoldCrowd(int pid, uint16_t port, uint32_t first_aid, int clients) {
  ProcessInfo::RaiseOpenFileLimit();
  const uint64_t rss_before = ProcessInfo::ResidentKiB(pid);
  const uint64_t descriptors_before = ProcessInfo::OpenDescriptors(pid);
  GameClientFleet fleet(2);
  // From a second loopback address: had the crowd's connections the same
  // address pair as the waves', every connect of a wave would first walk the
  // crowd's ports in the kernel looking for a free one (most of the
  // driver's CPU time with 18,500 held).
  GameClientFleet::OpenOptions options;
  options.local_addresses = {kCrowdLoopback};
  fleet.Open(kLoopback, port, first_aid, clients, options);
  for (int waited = 0; fleet.Finished() < clients && waited < 300000; waited += 100) {
    platform::SleepMs(100);
  }
  platform::SleepMs(1000);
  const uint64_t rss = ProcessInfo::ResidentKiB(pid);
  const uint64_t descriptors = ProcessInfo::OpenDescriptors(pid);
  std::printf("idle crowd ready: %d/%d clients finished their login; server RSS %llu KiB "
              "(%.1f KiB, %.2f descriptors per connected client)\n",
              fleet.Finished(), clients, Kib(rss),
              static_cast<double>(rss - rss_before) / clients,
              static_cast<double>(descriptors - descriptors_before) / clients);
  std::fflush(stdout);
  for (;;) platform::SleepMs(60000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--hold") {
    return HoldCrowd(std::atoi(argv[2]), static_cast<uint16_t>(std::atoi(argv[3])),
                     static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)),
                     std::atoi(argv[5]));
  }
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s <server pid> <client port> <first account id> [clients=1000] "
                 "[waves=3] [rate=900] [threads=2]\n",
                 argv[0]);
    return 2;
  }
  const int pid = std::atoi(argv[1]);
  const uint16_t port = static_cast<uint16_t>(std::atoi(argv[2]));
  const uint32_t first_aid = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const int clients = argc > 4 ? std::atoi(argv[4]) : 1000;
  const int waves = argc > 5 ? std::atoi(argv[5]) : 3;
  const double rate = argc > 6 ? std::atof(argv[6]) : 900;
  const int threads = argc > 7 ? std::atoi(argv[7]) : 2;
  const uint64_t descriptors = ProcessInfo::RaiseOpenFileLimit();
  if (descriptors < static_cast<uint64_t>(clients) + 64) {
    std::fprintf(stderr, "login_bench: %llu descriptors are too few for %d clients\n",
                 Kib(descriptors), clients);
    return 1;
  }

  std::printf("login: %d clients per wave, %d waves, %s, %d driver threads\n", clients, waves,
              rate > 0 ? (std::to_string(static_cast<int>(rate)) + " new clients/s").c_str()
                       : "no pacing",
              threads);
  const uint64_t rss_before = ProcessInfo::ResidentKiB(pid);
  std::printf("server RSS before: %llu KiB\n", Kib(rss_before));
  std::fflush(stdout);

  GameClientFleet fleet(threads);
  Latencies all;
  int total_listed = 0;
  double total_seconds = 0;
  uint64_t rss_peak = rss_before;
  double cpu_ms = 0;  // the server's, over the waves
  bool complete = true;
  for (int wave = 1; wave <= waves; ++wave) {
    const uint32_t wave_aid = first_aid + static_cast<uint32_t>((wave - 1) * clients);
    const uint64_t server_cpu = ProcessInfo::CpuMilliseconds(pid);
    const auto server_threads = ProcessInfo::CpuMicrosecondsByThreadName(pid);
    const uint64_t driver_cpu = ProcessInfo::CpuMilliseconds();
    const Clock::time_point open_start = Clock::now();
    GameClientFleet::OpenOptions options;
    options.rate = rate;
    fleet.Open(kLoopback, port, wave_aid, clients, options);
    const double open_seconds = Ms(Clock::now() - open_start) / 1000;
    for (int waited = 0; fleet.Finished() < clients && waited < 120000; waited += 10) {
      platform::SleepMs(10);
    }
    // Every listed client is still connected here.
    const uint64_t rss_connected = ProcessInfo::ResidentKiB(pid);
    rss_peak = std::max(rss_peak, rss_connected);
    const uint64_t server_cpu_used = ProcessInfo::CpuMilliseconds(pid) - server_cpu;
    const auto server_threads_after = ProcessInfo::CpuMicrosecondsByThreadName(pid);
    const uint64_t driver_cpu_used = ProcessInfo::CpuMilliseconds() - driver_cpu;
    fleet.CloseAll();

    Latencies latencies;
    std::map<std::string, int> failures;
    int listed = 0;
    int dropped = 0;
    uint64_t characters = 0;
    Clock::time_point first = Clock::time_point::max();
    Clock::time_point last = Clock::time_point::min();
    for (int i = 0; i < clients; ++i) {
      const GameClientFleet::Result& r = fleet.result(i);
      if (r.dropped) ++dropped;
      if (!r.listed) {
        std::string why = r.failure != nullptr ? r.failure : "no answer within 120 s";
        if (r.refusal_code >= 0) why += " (code " + std::to_string(r.refusal_code) + ")";
        ++failures[why];
        continue;
      }
      ++listed;
      characters += r.characters;
      first = std::min(first, r.entered);
      last = std::max(last, r.last_page);
      latencies.to_page_count.push_back(Ms(r.page_count - r.entered));
      latencies.to_last_page.push_back(Ms(r.last_page - r.entered));
    }
    const double seconds = listed > 0 ? Ms(last - first) / 1000 : 0;
    total_listed += listed;
    total_seconds += seconds;
    all.to_page_count.insert(all.to_page_count.end(), latencies.to_page_count.begin(),
                             latencies.to_page_count.end());
    all.to_last_page.insert(all.to_last_page.end(), latencies.to_last_page.begin(),
                            latencies.to_last_page.end());

    std::printf("wave %d: %d/%d listed in %.2f s = %.0f logins/s (opened in %.2f s), %.1f "
                "characters per list\n",
                wave, listed, clients, seconds, seconds > 0 ? listed / seconds : 0.0, open_seconds,
                listed > 0 ? static_cast<double>(characters) / listed : 0.0);
    for (const auto& [why, count] : failures) std::printf("  %d clients: %s\n", count, why.c_str());
    if (dropped > 0) std::printf("  %d clients closed by the server after their list\n", dropped);
    std::printf("  enter -> page count: %s\n", Describe(latencies.to_page_count).c_str());
    std::printf("  enter -> last page:  %s\n", Describe(latencies.to_last_page).c_str());
    platform::SleepMs(kSettleMs);
    std::printf("  server RSS all connected %llu KiB, %lld s later %llu KiB; CPU server %.2f s, "
                "driver %.2f s\n",
                Kib(rss_connected), static_cast<long long>(kSettleMs / 1000),
                Kib(ProcessInfo::ResidentKiB(pid)), server_cpu_used / 1000.0,
                driver_cpu_used / 1000.0);
    std::printf("  server CPU per login %s\n",
                CpuPerLogin(server_threads, server_threads_after, listed).c_str());
    cpu_ms += login_figures::CpuMsPerLogin(server_threads, server_threads_after, listed) * listed;
    std::fflush(stdout);
    complete = complete && listed == clients && dropped == 0;
  }

  const uint64_t rss_after = ProcessInfo::ResidentKiB(pid);
  std::printf("overall: %d logins in %.2f s = %.0f logins/s\n", total_listed, total_seconds,
              total_seconds > 0 ? total_listed / total_seconds : 0.0);
  std::printf("  enter -> page count: %s\n", Describe(all.to_page_count).c_str());
  std::printf("  enter -> last page:  %s\n", Describe(all.to_last_page).c_str());
  std::printf("server RSS: before %llu KiB, peak %llu KiB, after %llu KiB; "
              "(peak - before) / %d clients = %.1f KiB per connected client\n",
              Kib(rss_before), Kib(rss_peak), Kib(rss_after), clients,
              static_cast<double>(rss_peak - rss_before) / clients);
  // One line for scripts that compare runs (bench/login.sh with LOGIN_FLOOR).
  std::vector<double> sorted = all.to_page_count;
  std::sort(sorted.begin(), sorted.end());
  std::printf("summary: logins %d cpu_ms_per_login %.4f p99_page_count_ms %.1f\n", total_listed,
              total_listed > 0 ? cpu_ms / total_listed : 0.0,
              login_figures::Percentile(sorted, 0.99));
  return complete ? 0 : 1;
}
