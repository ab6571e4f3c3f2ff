/*
 * Ties one pooled work to one handle: the constructor draws it from a named pool, a move nulls the
 * source so that two handles never free the same work, and reset gives it back.
 */
#include "framework/core/NAsyncWorkPtr.h"

#include <utility>

NAsyncWorkPtr::NAsyncWorkPtr(NRecycleObjectPoolMgr* pool_mgr, const std::string& pool_name)
    : pool_mgr_(pool_mgr) {
  if (pool_mgr_ == nullptr) return;
  NRecycleObject* object = pool_mgr_->Allocate(pool_name);
  if (object == nullptr) return;
  work_ = dynamic_cast<NAsyncWork*>(object);
  // A pool registered under this name that holds something else gets its
  // object back at once.
  if (work_ == nullptr) pool_mgr_->Free(pool_name, object);
}

NAsyncWorkPtr::NAsyncWorkPtr(NAsyncWorkPtr&& other) noexcept
    : pool_mgr_(other.pool_mgr_), work_(std::exchange(other.work_, nullptr)) {}

NAsyncWorkPtr& NAsyncWorkPtr::operator=(NAsyncWorkPtr&& other) noexcept {
  if (this != &other) {
    // Must come before pool_mgr_ is overwritten, since the old work belongs to the old manager.
    reset();
    pool_mgr_ = other.pool_mgr_;
    work_ = std::exchange(other.work_, nullptr);
  }
  return *this;
}

NAsyncWorkPtr::~NAsyncWorkPtr() { reset(); }

void NAsyncWorkPtr::reset() {
  // Emptied before Free, so a repeated reset does nothing.
  NAsyncWork* work = std::exchange(work_, nullptr);
  if (work != nullptr && pool_mgr_ != nullptr) pool_mgr_->Free(work->GetName(), work);
}
