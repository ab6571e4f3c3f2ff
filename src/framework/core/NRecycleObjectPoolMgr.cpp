/*
 * Routes each call by name to the pool registered under it, which does the real work.
 */
#include "framework/core/NRecycleObjectPoolMgr.h"

#include <utility>

NRecycleObject* NRecycleObjectPoolMgr::Allocate(const std::string& name) {
  const auto it = pools_.find(name);
  return it == pools_.end() ? nullptr : it->second->Allocate();
}

void NRecycleObjectPoolMgr::Free(const std::string& name, NRecycleObject* object) {
  const auto it = pools_.find(name);
  if (it != pools_.end()) it->second->Free(object);
}

bool NRecycleObjectPoolMgr::RegisterPool(const std::string& name,
                                         std::unique_ptr<NRecycleObjectPoolInter> pool) {
  if (!pool) return false;
  // emplace keeps an existing entry, so a duplicate name gives false and the pool passed in is
  // destroyed.
  return pools_.emplace(name, std::move(pool)).second;
}
