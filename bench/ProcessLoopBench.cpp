// The process-manager loop with nothing to do: passes per second and the CPU
// time the whole process used meanwhile (the loop sleeps out each 10 ms pass,
// so it must not spin).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "framework/core/NMessageMgr.h"
#include "shell/CProcessMgr.h"
#include "shell/NOutputTextMgr.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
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
  NOutputTextMgr::DestroyInstance();
  NMessageMgr::DestroyInstance();

  std::printf("idle process-manager loop over %.1f s\n", wall);
  std::printf("passes per second : %8.1f (one pass per 10 ms would be 100)\n", passes / wall);
  std::printf("CPU time used     : %8.3f s (%.2f%% of one core)\n", cpu, 100.0 * cpu / wall);
  return 0;
}
