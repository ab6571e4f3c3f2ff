// A flood of useless connections against a running CharacterServer: N silent
// connections (closed by the login deadline) and N connections that send
// garbage (closed at once), all at the same time. Prints how many the server
// closed, how long it took, and the server's resident memory before, at the
// peak and after the wave, so that a leak shows as memory that does not come
// back down.
//
//   flood_bench <server pid> <client port> [connections per kind=2000] [waves=2]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "framework/platform/ProcessInfo.h"
#include "framework/platform/Socket.h"

namespace {

using platform::Socket;
using platform::SocketHandle;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kLoopback = 0x0100007F;

// Waits until every socket reads end-of-stream or a reset; returns how many did.
int WaitClosed(const std::vector<SocketHandle>& sockets, double limit_seconds) {
  std::vector<bool> closed(sockets.size(), false);
  int count = 0;
  const auto start = Clock::now();
  uint8_t buffer[256];
  while (count < static_cast<int>(sockets.size()) &&
         std::chrono::duration<double>(Clock::now() - start).count() < limit_seconds) {
    for (size_t i = 0; i < sockets.size(); ++i) {
      if (closed[i]) continue;
      const long got = Socket::Receive(sockets[i], buffer, sizeof buffer, 1);
      if (got == 0 || got == -1) {
        closed[i] = true;
        ++count;
      }
    }
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <server pid> <client port> [connections=2000] [waves=2]\n",
                 argv[0]);
    return 2;
  }
  const int pid = std::atoi(argv[1]);
  const uint16_t port = static_cast<uint16_t>(std::atoi(argv[2]));
  const int per_kind = argc > 3 ? std::atoi(argv[3]) : 2000;
  const int waves = argc > 4 ? std::atoi(argv[4]) : 2;
  platform::ProcessInfo::RaiseOpenFileLimit();

  std::printf("flood: %d silent + %d garbage connections per wave, %d waves\n", per_kind,
              per_kind, waves);
  std::printf("server RSS before: %llu KiB\n",
              static_cast<unsigned long long>(platform::ProcessInfo::ResidentKiB(pid)));
  for (int wave = 1; wave <= waves; ++wave) {
    std::vector<SocketHandle> silent;
    std::vector<SocketHandle> garbage;
    const auto start = Clock::now();
    for (int i = 0; i < per_kind; ++i) {
      int error = 0;
      SocketHandle s = Socket::Connect(kLoopback, port, &error);
      if (s != platform::kInvalidSocket) silent.push_back(s);
      SocketHandle g = Socket::Connect(kLoopback, port, &error);
      if (g != platform::kInvalidSocket) {
        const uint8_t junk[8] = {0xFF, 0xFE, 0x13, 0x37, 0, 1, 2, 3};  // no such packet id
        Socket::SendAll(g, junk, sizeof junk);
        garbage.push_back(g);
      }
    }
    const double connect_s = std::chrono::duration<double>(Clock::now() - start).count();
    uint64_t peak = platform::ProcessInfo::ResidentKiB(pid);
    const int garbage_closed = WaitClosed(garbage, 30);
    peak = std::max(peak, platform::ProcessInfo::ResidentKiB(pid));
    const double garbage_s = std::chrono::duration<double>(Clock::now() - start).count();
    const int silent_closed = WaitClosed(silent, 60);
    const double silent_s = std::chrono::duration<double>(Clock::now() - start).count();
    for (SocketHandle s : silent) Socket::Close(s);
    for (SocketHandle g : garbage) Socket::Close(g);
    // Sessions release 3 s after their close; give the server a few passes more.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::printf("wave %d: connected %zu+%zu in %.1f s; garbage closed %d by %.1f s; silent "
                "closed %d by %.1f s; RSS peak %llu KiB, after %llu KiB\n",
                wave, silent.size(), garbage.size(), connect_s, garbage_closed, garbage_s,
                silent_closed, silent_s, static_cast<unsigned long long>(peak),
                static_cast<unsigned long long>(platform::ProcessInfo::ResidentKiB(pid)));
  }
  return 0;
}
