// The pools of the general async work manager's works, by work name: one
// pool of CAsyncCallWork. Allocate/Free are safe from any thread.
#pragma once

#include <memory>
#include <new>

#include "framework/core/CAsyncCallWork.h"
#include "framework/core/NRecycleObjectPool.h"
#include "framework/core/NRecycleObjectPoolMgr.h"

class CAsyncWorkRecycleObjectPoolMgr : public NRecycleObjectPoolMgr {
 public:
  // A freed work rests until this many others are free.
  static constexpr int32_t kReuseThreshold = 16;

  CAsyncWorkRecycleObjectPoolMgr() {
    std::unique_ptr<NRecycleObjectPool<CAsyncCallWork>> pool(
        new (std::nothrow) NRecycleObjectPool<CAsyncCallWork>(kReuseThreshold));
    if (!pool || !RegisterPool(CAsyncCallWork::kPoolName, std::move(pool))) SetOk(false);
  }
  ~CAsyncWorkRecycleObjectPoolMgr() override = default;
};
