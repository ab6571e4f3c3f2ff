// The zone-server simulator as a program: connects from <own address> to the
// character server's zone port, authenticates as <zsid> with the announced
// listen port, reports 0 users of 1000 once authenticated, prints every
// packet it receives (one line each), and checks simulated game clients that
// arrive on its game port. Runs until SIGINT/SIGTERM, or until the character
// server closes the link. The game port defaults to the announced listen port.
//
//   zone_server_sim <server address> <server zone port> <zsid> <own address>
//                   <announced listen port> [game port]
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "framework/platform/Clock.h"
#include "framework/platform/Socket.h"
#include "tools/peersim/ZoneServerSimulator.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr uint32_t kUserLimit = 1000;
}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: %s <server address> <server zone port> <zsid> <own address> "
                 "<announced listen port> [game port]\n",
                 argv[0]);
    return 2;
  }
  ZoneServerSimulator::Options options;
  options.server_address = platform::Socket::AddressFromText(argv[1]);
  options.server_port = static_cast<uint16_t>(std::atoi(argv[2]));
  options.zsid = std::atoi(argv[3]);
  options.own_address = platform::Socket::AddressFromText(argv[4]);
  options.listen_port_announced = static_cast<uint16_t>(std::atoi(argv[5]));
  // By default where HEADER_HC_ZONE_ADDRESS sends clients: the zone row's
  // address and port, which is what this zone server announces.
  options.game_listen_port =
      argc > 6 ? static_cast<uint16_t>(std::atoi(argv[6])) : options.listen_port_announced;

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  ZoneServerSimulator simulator;
  int error = 0;
  if (!simulator.Start(options, &error)) {
    std::fprintf(stderr, "zone_server_sim: cannot connect from %s to %s:%s (error %d)\n", argv[4],
                 argv[1], argv[2], error);
    return 1;
  }
  std::printf("zone_server_sim: zsid %d connected from %s, game port %u\n", options.zsid, argv[4],
              static_cast<unsigned>(simulator.game_port()));
  std::fflush(stdout);

  size_t printed = 0;
  bool reported = false;
  while (g_stop == 0) {
    // Read before printing, so the last packets before a close are shown.
    const bool connected = simulator.IsLinkConnected();
    for (const ZoneServerSimulator::Received& packet : simulator.GetReceived(printed)) {
      std::printf("%s\n",
                  ZoneServerSimulator::Describe(packet.bytes.data(), packet.bytes.size()).c_str());
      ++printed;
    }
    // Counts sent before authentication would be ignored.
    if (!reported && simulator.IsAuthenticated()) {
      reported = simulator.ReportCountAndLimit(0, kUserLimit);
      std::printf("zone_server_sim: authenticated; reported 0 users of %u\n", kUserLimit);
    }
    std::fflush(stdout);
    if (!connected) {
      std::printf("zone_server_sim: the character server closed the link\n");
      simulator.Stop();
      return 1;
    }
    platform::SleepMs(100);
  }
  simulator.Stop();
  return 0;
}
