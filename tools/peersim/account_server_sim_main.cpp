// The account-server simulator as a program for the run command: listens on
// an address and port and admits the accounts given on the command line (any
// other account is refused). An argument FIRST-LAST admits every account id
// of that range. Runs until SIGINT/SIGTERM.
//
//   account_server_sim <address> <port> [aid | first-last ...]
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "framework/platform/Clock.h"
#include "framework/platform/Socket.h"
#include "tools/peersim/AccountServerSimulator.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <address> <port> [aid | first-last ...]\n", argv[0]);
    return 2;
  }
  const uint32_t address = platform::Socket::AddressFromText(argv[1]);
  const uint16_t port = static_cast<uint16_t>(std::atoi(argv[2]));
  AccountServerSimulator simulator;
  for (int i = 3; i < argc; ++i) {
    AccountServerSimulator::Account account;
    char* end = nullptr;
    const uint32_t first = static_cast<uint32_t>(std::strtoul(argv[i], &end, 10));
    if (*end == '-') {
      const uint32_t last = static_cast<uint32_t>(std::strtoul(end + 1, nullptr, 10));
      account.name = "bench";
      simulator.SetAccountRange(first, last, account);
      continue;
    }
    account.name = std::string("user") + argv[i];
    simulator.SetAccount(first, account);
  }
  if (!simulator.Start(address, port)) {
    std::fprintf(stderr, "account_server_sim: cannot listen on %s:%s\n", argv[1], argv[2]);
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("account_server_sim: listening on %s:%u\n", argv[1], static_cast<unsigned>(simulator.port()));
  std::fflush(stdout);
  while (g_stop == 0) platform::SleepMs(100);
  simulator.Stop();
  return 0;
}
