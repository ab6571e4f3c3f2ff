// The database-log manager: writes log rows in the background on its own
// work threads (10 in the server) and hands the finished works back to the
// process-manager thread, which returns them to their pools. Lives exactly as
// long as the process-manager thread's loop: made, started, stopped and
// destroyed by that thread. LogCharacterCreate is safe from any thread;
// ProcessResponses runs on the process-manager thread.
#pragma once

#include <cstdint>

#include "db/CAsyncDBLogRecycleObjectPoolMgr.h"
#include "framework/core/NAsyncWorkMgr.h"
#include "framework/core/NSingleton.h"
#include "framework/core/StartupResult.h"

class CAsyncDBLogMgr : public NAsyncWorkMgr, public NSingleton<CAsyncDBLogMgr> {
 public:
  static constexpr int32_t kThreadCount = 10;
  // Finished works completed per pass of the process-manager loop.
  static constexpr int32_t kResponsesPerPass = 1000;

  static bool CreateInstance(int32_t thread_count) { return CreateInstanceWith(thread_count); }
  // Releases the queued works while their pools still exist.
  ~CAsyncDBLogMgr() override;

  bool IsOk() const { return NAsyncWorkMgr::IsOk() && pools_.IsOk(); }

  // Starts the work threads; fails with "InstanceCAsyncDBLogMgr()->Start()".
  StartupResult Start();
  void Stop() { StopThreads(); }

  // Queues the creation log of a made character (now, AID, GID, name, the
  // client's address in network byte order). False, and nothing is logged,
  // when no work can be taken from the pool.
  bool LogCharacterCreate(int32_t aid, int32_t gid, const char* name, uint32_t client_ip);

  CAsyncDBLogRecycleObjectPoolMgr& GetPoolMgr() { return pools_; }

 private:
  friend class NSingleton<CAsyncDBLogMgr>;
  explicit CAsyncDBLogMgr(int32_t thread_count) : NAsyncWorkMgr(thread_count) {}

  CAsyncDBLogRecycleObjectPoolMgr pools_;
};

inline CAsyncDBLogMgr* InstanceCAsyncDBLogMgr() { return CAsyncDBLogMgr::GetInstance(); }
