// Second-password guessing against a running CharacterServer, as fast as a
// client can: each thread logs one account in, enters three wrong codes (the
// most a connection is served), logs in again at once, and so on until the
// time is up. A try is a wrong code the server
// answered with a fresh seed (it was checked); a refusal without a seed means
// the account's budget was spent. Prints the tries per second and, from the
// measured pace and the budget the server runs with, how long trying all
// 10,000 codes takes.
//
//   guess_bench <client port> <first account id> <accounts> <seconds>
//               <the accounts' code> [budget limit=10] [lockout seconds=3600]
//               [report every seconds=0: only at the end]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform/Clock.h"
#include "protocol/ClientSecondPasswordPackets.h"
#include "tools/peersim/GameClientSimulator.h"

namespace {

using State = protocol::HEADER_HC_SECOND_PASSWD_STATE;
using SteadyClock = std::chrono::steady_clock;

constexpr uint32_t kLoopback = 0x0100007F;
constexpr uint32_t kTimeoutMs = 5000;
// No answer within this: the connection is no longer served. Generous, as
// checks wait in line behind the other guessers' when there are many.
constexpr uint32_t kNoAnswerMs = 5000;
constexpr int kCodes = 10000;
// The server serves no more codes on a connection after this many wrong
// ones; a client that knows it logs in again at once.
constexpr int kPerConnection = 3;

struct Counts {
  std::atomic<long> tries{0};
  std::atomic<long> refused{0};  // refusals of a locked account
  std::atomic<long> logins{0};
};

std::string CodeText(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%04d", n % kCodes);
  return text;
}

// One account's attacker: codes in order, skipping the right one (the
// figure is the pace of wrong codes; the right one would end the run).
void Guess(uint16_t port, uint32_t aid, const std::string& right, SteadyClock::time_point end,
           Counts& counts) {
  GameClientSimulator client;
  int next = static_cast<int>(aid % kCodes);
  while (SteadyClock::now() < end) {
    const GameClientSimulator::Login login = client.LoginAndList(kLoopback, port, aid, kTimeoutMs);
    if (!login.admitted || login.second_password_state != State::kStatus1) {
      // Not admitted yet (the last connection is still being closed), or
      // not an account with a code: try again shortly.
      client.Close();
      platform::SleepMs(20);
      continue;
    }
    ++counts.logins;
    for (int on_connection = 0; on_connection < kPerConnection && SteadyClock::now() < end;
         ++on_connection) {
      std::string code = CodeText(next++);
      if (code == right) code = CodeText(next++);
      const GameClientSimulator::SecondPassword answer = client.EnterSecondPassword(code, kNoAnswerMs);
      if (answer.answer_id != State::kId) break;  // closing: nothing more is served
      if (answer.seed == 0) {
        ++counts.refused;
        break;
      }
      ++counts.tries;
    }
    client.Close();
  }
}

std::string Duration(double seconds) {
  char text[64];
  if (seconds < 120) {
    std::snprintf(text, sizeof text, "%.0f s", seconds);
  } else if (seconds < 2 * 3600) {
    std::snprintf(text, sizeof text, "%.1f min", seconds / 60);
  } else if (seconds < 2 * 86400) {
    std::snprintf(text, sizeof text, "%.1f h", seconds / 3600);
  } else {
    std::snprintf(text, sizeof text, "%.1f days", seconds / 86400);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: %s <client port> <first account id> <accounts> <seconds> <code> "
                 "[budget limit=10] [lockout seconds=3600] [report every seconds=0]\n",
                 argv[0]);
    return 2;
  }
  const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  const auto first = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const int accounts = std::max(1, std::atoi(argv[3]));
  const double seconds = std::atof(argv[4]);
  const std::string code = argv[5];
  const int limit = argc > 6 ? std::atoi(argv[6]) : 10;
  const double lockout = argc > 7 ? std::atof(argv[7]) : 3600;
  const int report = argc > 8 ? std::atoi(argv[8]) : 0;

  Counts counts;
  const SteadyClock::time_point start = SteadyClock::now();
  const SteadyClock::time_point end =
      start + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  std::vector<std::thread> threads;
  for (int i = 0; i < accounts; ++i) {
    threads.emplace_back(Guess, port, first + static_cast<uint32_t>(i), code, end, std::ref(counts));
  }
  if (report > 0) {
    long last = 0;
    while (SteadyClock::now() + std::chrono::seconds(report) < end) {
      std::this_thread::sleep_for(std::chrono::seconds(report));
      const long now = counts.tries.load();
      std::printf("guess: %ld tries in the last %d s (%.0f per second)\n", now - last, report,
                  static_cast<double>(now - last) / report);
      std::fflush(stdout);
      last = now;
    }
  }
  for (std::thread& thread : threads) thread.join();
  const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
  const long tries = counts.tries.load();
  const double pace = static_cast<double>(tries) / elapsed / accounts;  // per account
  std::printf("guess: %d account(s), %.1f s: %ld wrong codes checked, %ld refusals of a locked "
              "account, %ld logins; %.1f codes per second per account\n",
              accounts, elapsed, tries, counts.refused.load(), counts.logins.load(), pace);
  // All 10,000 codes at the measured pace, and under the budget: every
  // `limit` codes lock the account for `lockout` seconds.
  const double at_pace = pace > 0 ? kCodes / pace : 0;
  const double under_budget =
      limit > 0 ? std::max(at_pace, static_cast<double>((kCodes - 1) / limit) * lockout) : at_pace;
  std::printf("guess: all %d codes of one account: %s at the measured pace; %s under the budget "
              "(%s)\n",
              kCodes, Duration(at_pace).c_str(), Duration(under_budget).c_str(),
              limit > 0 ? (std::to_string(limit) + " wrong codes, then " + Duration(lockout) +
                           " locked").c_str()
                        : "off");
  return 0;
}
