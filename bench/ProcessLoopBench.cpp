// The process-manager loop with nothing to do: passes per second and the CPU
// time the whole process used meanwhile (the loop sleeps out each 10 ms pass,
// so it must not spin). Then one pass over the listening servers with N idle
// client sessions: connected loopback clients that send nothing, held by a
// second process (this program again, with --hold), so that the server's
// descriptors are its own. Prints the pass time, the descriptors and the
// resident memory each connection costs.
//
//   process_loop_bench [seconds=5] [idle sessions=19000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "Server/CServerMgr.h"
#include "Server/UserServer/CUserServer.h"
#include "framework/core/NMessageMgr.h"
#include "framework/network/NDataTransferMgr.h"
#include "framework/network/NNetworkMgr.h"
#include "framework/platform/ChildProcess.h"
#include "framework/platform/ManualClock.h"
#include "framework/platform/ProcessInfo.h"
#include "framework/platform/Socket.h"
#include "shell/CProcessMgr.h"
#include "shell/log/NOutputTextMgr.h"

namespace {

constexpr uint32_t kLoopback = 0x0100007F;

// --hold <port> <count>: connects `count` clients and keeps them until killed.
int HoldClients(uint16_t port, int count) {
  platform::ProcessInfo::RaiseOpenFileLimit();
  std::vector<platform::SocketHandle> clients;
  while (static_cast<int>(clients.size()) < count) {
    int error = 0;
    const platform::SocketHandle client = platform::Socket::Connect(kLoopback, port, &error);
    if (client == platform::kInvalidSocket) {
      std::fprintf(stderr, "hold: connect %zu failed: %s\n", clients.size(), std::strerror(error));
      return 1;
    }
    clients.push_back(client);
  }
  std::printf("hold: %d clients connected\n", count);
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
}

struct SessionPass {
  double idle_pass_us = -1;
  double descriptors_per_session = 0;
  double kib_per_session = 0;
};

// One pass over the servers with `sessions` idle client sessions.
SessionPass MeasureSessionPass(int sessions) {
  SessionPass result;
  // Frozen time: the login deadline of the silent clients never comes, so
  // every pass is a pass over idle sessions only.
  platform::ScopedManualClock frozen;
  platform::ProcessInfo::RaiseOpenFileLimit();
  NDataTransferMgr::CreateInstance();
  NNetworkMgr::CreateInstance();
  InstanceNNetworkMgr()->StartWorkers();
  if (!CServerMgr::CreateInstance({kLoopback, 0, kLoopback, 0})) return result;
  InstanceCServerMgr()->StartAll();
  const uint64_t descriptors_before = platform::ProcessInfo::OpenDescriptors();
  const uint64_t kib_before = platform::ProcessInfo::ResidentKiB();

  platform::ChildProcess holder;
  const std::string port = std::to_string(InstanceCUserServer()->GetListenPort());
  if (!holder.Start(platform::ProcessInfo::ExecutablePath(),
                    {"--hold", port, std::to_string(sessions)}, ".", {}, "/dev/stderr")) {
    return result;
  }
  // At most ten new sessions per pass.
  while (InstanceCUserServer()->GetSessionCount() < sessions && holder.IsRunning()) {
    InstanceCServerMgr()->ProcessAll();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (InstanceCUserServer()->GetSessionCount() >= sessions) {
    for (int i = 0; i < 10; ++i) InstanceCServerMgr()->ProcessAll();  // the last starts
    result.descriptors_per_session =
        static_cast<double>(platform::ProcessInfo::OpenDescriptors() - descriptors_before) /
        sessions;
    result.kib_per_session =
        static_cast<double>(platform::ProcessInfo::ResidentKiB() - kib_before) / sessions;
    constexpr int kPasses = 500;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i) InstanceCServerMgr()->ProcessAll();
    result.idle_pass_us = std::chrono::duration<double, std::micro>(
                              std::chrono::steady_clock::now() - start)
                              .count() /
                          kPasses;
  }
  holder.Signal(9);
  holder.Wait(10000);
  InstanceCServerMgr()->StopAll();
  InstanceNNetworkMgr()->StopWorkers();
  CServerMgr::DestroyInstance();
  NNetworkMgr::DestroyInstance();
  NDataTransferMgr::DestroyInstance();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--hold") == 0) {
    return HoldClients(static_cast<uint16_t>(std::atoi(argv[2])), std::atoi(argv[3]));
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  const int sessions = argc > 2 ? std::atoi(argv[2]) : 19000;
  NMessageMgr::CreateInstance();
  NOutputTextMgr::CreateInstance();
  if (!CProcessMgr::CreateInstance() || !InstanceCProcessMgr()->Start()) return 1;

  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let it settle
  const uint64_t passes_before = InstanceCProcessMgr()->GetPassCount();
  const std::clock_t cpu_before = std::clock();
  const auto wall_before = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const uint64_t passes = InstanceCProcessMgr()->GetPassCount() - passes_before;
  const double cpu = static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();

  InstanceCProcessMgr()->Stop();
  CProcessMgr::DestroyInstance();

  std::printf("idle process-manager loop over %.1f s\n", wall);
  std::printf("passes per second : %8.1f (one pass per 10 ms would be 100)\n", passes / wall);
  std::printf("CPU time used     : %8.3f s (%.2f%% of one core)\n", cpu, 100.0 * cpu / wall);
  const SessionPass pass = MeasureSessionPass(sessions);
  if (pass.idle_pass_us < 0) {
    std::printf("could not connect %d clients (descriptor limit %llu)\n", sessions,
                static_cast<unsigned long long>(platform::ProcessInfo::RaiseOpenFileLimit()));
    return 1;
  }
  std::printf("one pass over %d idle client sessions: %.1f us\n", sessions, pass.idle_pass_us);
  std::printf("per connection: %.2f descriptors, %.1f KiB resident\n",
              pass.descriptors_per_session, pass.kib_per_session);
  NOutputTextMgr::DestroyInstance();
  NMessageMgr::DestroyInstance();
  return 0;
}
