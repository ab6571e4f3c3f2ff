// The game-client simulator as a program: logs in with each account given
// and prints what the character server answered.
//
//   game_client_sim <address> <port> <aid> [aid ...]
#include <cstdio>
#include <cstdlib>

#include "framework/platform/Socket.h"
#include "tools/peersim/GameClientSimulator.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <address> <port> <aid> [aid ...]\n", argv[0]);
    return 2;
  }
  const uint32_t address = platform::Socket::AddressFromText(argv[1]);
  const uint16_t port = static_cast<uint16_t>(std::atoi(argv[2]));
  int failures = 0;
  for (int i = 3; i < argc; ++i) {
    const uint32_t aid = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
    GameClientSimulator client;
    const GameClientSimulator::Login login = client.LoginAndList(address, port, aid);
    std::fputs(GameClientSimulator::Describe(aid, login).c_str(), stdout);
    if (!login.connected) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
