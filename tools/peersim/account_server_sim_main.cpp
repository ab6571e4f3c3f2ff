// The account-server simulator as a program for the run command: listens on
// an address and port and admits the accounts given on the command line (any
// other account is refused). An argument FIRST-LAST admits every account id
// of that range. AID:BIRTH:TEXT gives the account its birth data (six digits,
// the deletion code) and its account text (the deletion text); either may be
// left empty. Runs until SIGINT/SIGTERM.
//
//   account_server_sim <address> <port> [aid[:birth[:text]] | first-last ...]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/platform/Clock.h"
#include "framework/platform/Socket.h"
#include "tools/peersim/AccountServerSimulator.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// ":BIRTH[:TEXT]" after an account id: the birth block's digits and the
// account block's text; an empty part keeps the default.
void SetBlocks(const char* rest, AccountServerSimulator::Account& account) {
  if (*rest != ':') return;
  const std::string blocks(rest + 1);
  const size_t colon = blocks.find(':');
  const std::string birth = blocks.substr(0, colon);
  if (!birth.empty()) account.birth_date = birth;
  if (colon != std::string::npos) account.account_text = blocks.substr(colon + 1);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <address> <port> [aid[:birth[:text]] | first-last ...]\n", argv[0]);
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
    account.name = "user" + std::to_string(first);
    SetBlocks(end, account);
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
