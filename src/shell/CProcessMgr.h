// The process-manager thread "ProcessMgr": the only thread that runs protocol
// logic. Each pass, at least 10 ms apart, it steps the server's components in
// a fixed order; a quit message ends it within one pass. Also owns the start
// and stop of every worker thread of the server (StartServer/StopServer, on
// the main thread). Created in start-up, destroyed in shutdown.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/NInter.h"
#include "framework/core/NMetrics.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"
#include "framework/core/NSingleton.h"
#include "framework/core/NThread.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

inline constexpr int32_t MSG_PROCESS_MGR_QUIT = 0x00640000;

class CProcessMgr : public NThread,
                    public NInter,
                    public NObject,
                    public NSingleton<CProcessMgr> {
 public:
  static constexpr uint32_t kPassMs = 10;
  static constexpr int32_t kAsyncWorksPerPass = 50;
  static constexpr int64_t kFpsPeriodMs = 60000;

  // REQUIRES: NMessageMgr exists.
  static bool CreateInstance() { return CreateInstanceWith(); }

  // Starts, in order, the network workers, the async work threads and this
  // thread; false at the first that fails.
  static bool StartServer();
  // Stops this thread first, then the async work threads, then the network
  // workers (quit messages, then one wake-up per worker). False when this
  // thread did not end within its stop wait (stuck, for example, in a
  // database call): it still runs and uses the server's objects.
  static bool StopServer();
  // True once StopServer had to abandon this thread (main thread).
  static bool WasAbandoned();

  ~CProcessMgr() override;
  bool IsOk() const { return registered_; }

  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;

  // Runs `task` on this thread at the start of its next working pass, so it
  // may change what only this thread reads (safe from any thread).
  void PostTask(std::function<void()> task);

  // With NOTIFY_SOCKET set, a working pass past the due time tells the
  // service manager "WATCHDOG=1" (when it asked for a watchdog; twice per
  // period) and "STATUS=" with the text of `status`, at least once a second.
  // A pass that never comes sends nothing, so a stuck loop gets the server
  // restarted. REQUIRES: this thread is not running yet.
  void SetServiceStatusSource(std::function<std::string()> status) {
    service_status_ = std::move(status);
  }

  // Passes run so far (safe from any thread).
  uint64_t GetPassCount() const { return passes_.load(std::memory_order_relaxed); }
  // The tick at which the last pass ended (safe from any thread); the start
  // tick until one did.
  uint32_t GetLastPassEndTick() const { return last_pass_end_.load(std::memory_order_relaxed); }
  // The time of each working pass (read by a scrape).
  const metrics::Histogram& pass_seconds() const { return pass_seconds_; }
  // Runs inside every working pass, after the components (tests, benchmarks).
  void SetPassHookForTest(std::function<void()> hook) { pass_hook_ = std::move(hook); }

 protected:
  int Run() override;
  void RequestStop() override;

 private:
  friend class NSingleton<CProcessMgr>;
  CProcessMgr();

  // One working pass over the components, in the server's order.
  void RunPass();
  // Makes and starts the database-log manager for the life of Run; a
  // failure shows a "CProcessMgr::Startup()" box and ends the process.
  void StartDatabaseLog();
  void StopDatabaseLog();
  void NotifyServiceManager();

  NMessageQueue queue_;
  platform::CriticalSection tasks_lock_;
  std::vector<std::function<void()>> tasks_ GUARDED_BY(tasks_lock_);
  bool registered_ = false;
  std::atomic<uint64_t> passes_{0};
  std::atomic<uint32_t> last_pass_end_;
  metrics::Histogram pass_seconds_;
  std::function<void()> pass_hook_;
  std::function<std::string()> service_status_;
  uint32_t service_notify_due_ = 0;  // this thread only
};

inline CProcessMgr* InstanceCProcessMgr() { return CProcessMgr::Guaranteed("CProcessMgr"); }
