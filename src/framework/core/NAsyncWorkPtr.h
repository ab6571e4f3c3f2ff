// Owning handle of one pooled async work. Moving transfers the work and
// empties the source; destroying a non-empty handle frees the work into the
// pool named by the work's own name. Not thread-safe itself: one owner at a
// time (the requester, a queue under its lock, a work thread, the drainer).
#pragma once

#include <string>

#include "framework/core/NAsyncWork.h"
#include "framework/core/NRecycleObjectPoolMgr.h"

class NAsyncWorkPtr {
 public:
  NAsyncWorkPtr() = default;
  // Allocates a work from the pool `pool_name` of `pool_mgr`. A null manager,
  // an unknown name, an exhausted pool or a pool of non-work objects leaves
  // the handle empty.
  NAsyncWorkPtr(NRecycleObjectPoolMgr* pool_mgr, const std::string& pool_name);
  NAsyncWorkPtr(NAsyncWorkPtr&& other) noexcept;
  NAsyncWorkPtr& operator=(NAsyncWorkPtr&& other) noexcept;
  virtual ~NAsyncWorkPtr();
  NAsyncWorkPtr(const NAsyncWorkPtr&) = delete;
  NAsyncWorkPtr& operator=(const NAsyncWorkPtr&) = delete;

  NAsyncWork* get() const { return work_; }
  NAsyncWork* operator->() const { return work_; }
  explicit operator bool() const { return work_ != nullptr; }

  // Frees the work (if any) into its pool and empties the handle.
  void reset();

 private:
  NRecycleObjectPoolMgr* pool_mgr_ = nullptr;
  NAsyncWork* work_ = nullptr;
};
