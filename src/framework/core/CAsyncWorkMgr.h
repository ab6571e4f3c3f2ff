// The server's general async work manager: 32 work threads and the pools of
// its works (the call works that run password checks). A singleton created in the second start-up phase; its threads
// are started and stopped by the process manager, and its finished works are
// completed on the process-manager thread.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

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

  // Queues a CAsyncCallWork: `run` on a work thread (never at the same time
  // as another work of `key`), then `complete` in ProcessResponses. False,
  // and nothing runs, when no work can be taken from the pool. Safe from any
  // thread.
  bool RequestCall(int64_t key, std::function<void()> run, std::function<void()> complete) {
    NAsyncWorkPtr work(&pools_, CAsyncCallWork::kPoolName);
    if (!work) return false;
    work->SetSerializationKey(key);
    static_cast<CAsyncCallWork*>(work.get())->Set(std::move(run), std::move(complete));
    Request(std::move(work));
    return true;
  }

 private:
  friend class NSingleton<CAsyncWorkMgr>;
  CAsyncWorkMgr() : NAsyncWorkMgr(kThreadCount) {}

  CAsyncWorkRecycleObjectPoolMgr pools_;
};

inline CAsyncWorkMgr* InstanceCAsyncWorkMgr() { return CAsyncWorkMgr::Guaranteed("CAsyncWorkMgr"); }
