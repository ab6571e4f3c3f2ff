// The server's general async work manager: 32 work threads and the pools of
// its works. A singleton created in the second start-up phase; its threads
// are started and stopped by the process manager, and its finished works are
// completed on the process-manager thread.
#pragma once

#include <cstdint>

#include "framework/core/CAsyncWorkRecycleObjectPoolMgr.h"
#include "framework/core/NAsyncWorkMgr.h"
#include "framework/core/NSingleton.h"

class CAsyncWorkMgr : public NAsyncWorkMgr, public NSingleton<CAsyncWorkMgr> {
 public:
  static constexpr int32_t kThreadCount = 32;

  static bool CreateInstance() { return CreateInstanceWith(); }
  // Releases the queued works while the pools they belong to still exist.
  ~CAsyncWorkMgr() override { Shutdown(); }

  // The pools its works are allocated from (NAsyncWorkPtr's pool manager).
  CAsyncWorkRecycleObjectPoolMgr& GetPoolMgr() { return pools_; }

 private:
  friend class NSingleton<CAsyncWorkMgr>;
  CAsyncWorkMgr() : NAsyncWorkMgr(kThreadCount) {}

  CAsyncWorkRecycleObjectPoolMgr pools_;
};

inline CAsyncWorkMgr* InstanceCAsyncWorkMgr() { return CAsyncWorkMgr::GetInstance(); }
