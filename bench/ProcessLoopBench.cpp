// The process-manager loop with nothing to do: passes per second and the CPU
// time the whole process used meanwhile (the loop sleeps out each 10 ms pass,
// so it must not spin). Then the time of one pass over the listening servers
// with N idle client sessions (connected loopback clients that send nothing).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "Server/CServerMgr.h"
#include "Server/UserServer/CUserServer.h"
#include "framework/core/NMessageMgr.h"
#include "framework/network/NDataTransferMgr.h"
#include "framework/network/NNetworkMgr.h"
#include "framework/platform/ProcessInfo.h"
#include "framework/platform/Socket.h"
#include "shell/CProcessMgr.h"
#include "shell/log/NOutputTextMgr.h"

namespace {

// One pass over the servers with `sessions` idle client sessions, in microseconds.
double MeasureSessionPass(int sessions) {
  constexpr uint32_t kLoopback = 0x0100007F;
  platform::ProcessInfo::RaiseOpenFileLimit();
  NDataTransferMgr::CreateInstance();
  NNetworkMgr::CreateInstance();
  InstanceNNetworkMgr()->StartWorkers();
  if (!CServerMgr::CreateInstance({kLoopback, 0, kLoopback, 0})) return -1;
  InstanceCServerMgr()->StartAll();
  std::vector<platform::SocketHandle> clients;
  for (int i = 0; i < sessions; ++i) {
    int error = 0;
    clients.push_back(platform::Socket::Connect(kLoopback, InstanceCUserServer()->GetListenPort(), &error));
  }
  // At most ten new sessions per pass: take them all on, well inside the login deadline.
  while (InstanceCUserServer()->GetSessionCount() < sessions) {
    InstanceCServerMgr()->ProcessAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  constexpr int kPasses = 500;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPasses; ++i) InstanceCServerMgr()->ProcessAll();
  const double micros =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
      kPasses;
  for (platform::SocketHandle client : clients) platform::Socket::Close(client);
  InstanceCServerMgr()->StopAll();
  InstanceNNetworkMgr()->StopWorkers();
  CServerMgr::DestroyInstance();
  NNetworkMgr::DestroyInstance();
  NDataTransferMgr::DestroyInstance();
  return micros;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  const int sessions = argc > 2 ? std::atoi(argv[2]) : 1000;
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
  const double pass_us = MeasureSessionPass(sessions);
  std::printf("one pass over %d idle client sessions: %.1f us\n", sessions, pass_us);
  NOutputTextMgr::DestroyInstance();
  NMessageMgr::DestroyInstance();
  return 0;
}
