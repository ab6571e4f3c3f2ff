/*
 * Allocates the one pool without throwing and moves its ownership to the base, keeping a raw
 * pointer that is cleared if either step fails.
 */
#include "db/CAsyncDBLogRecycleObjectPoolMgr.h"

#include <memory>
#include <new>

CAsyncDBLogRecycleObjectPoolMgr::CAsyncDBLogRecycleObjectPoolMgr() {
  std::unique_ptr<NRecycleObjectPool<CAsyncDBLog_CharacterCreate>> pool(
      new (std::nothrow) NRecycleObjectPool<CAsyncDBLog_CharacterCreate>(kReuseThreshold));
  character_create_ = pool.get();
  if (!pool || !RegisterPool(CAsyncDBLog_CharacterCreate::kPoolName, std::move(pool))) {
    character_create_ = nullptr;
    SetOk(false);
  }
}
