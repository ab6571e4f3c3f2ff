#include "framework/network/NStreamObjectMgr.h"

#include <new>

#include "framework/core/NSyncObject.h"

NStreamObject* NStreamObjectMgr::Allocate(int32_t recv_capacity, int32_t send_capacity) {
  NSyncObject sync(lock_);
  NStreamObject* stream = nullptr;
  if (!free_.empty()) {
    stream = free_.front();
    free_.pop_front();
    stream->waiting_in_free_list_ = false;
  } else {
    std::unique_ptr<NStreamObject> created(new (std::nothrow)
                                               NStreamObject(recv_capacity, send_capacity));
    if (!created) return nullptr;
    stream = created.get();
    all_.push_back(std::move(created));
  }
  stream->Reset();
  return stream;
}

void NStreamObjectMgr::Free(NStreamObject* stream) {
  if (stream == nullptr) return;
  NSyncObject sync(lock_);
  // Queuing an object twice would hand one connection slot to two sessions.
  if (stream->waiting_in_free_list_) return;
  stream->waiting_in_free_list_ = true;
  free_.push_back(stream);
}

size_t NStreamObjectMgr::Reserve(size_t count, int32_t recv_capacity, int32_t send_capacity) {
  NSyncObject sync(lock_);
  size_t made = 0;
  for (; made < count; ++made) {
    std::unique_ptr<NStreamObject> created(new (std::nothrow)
                                               NStreamObject(recv_capacity, send_capacity));
    if (!created) break;
    created->waiting_in_free_list_ = true;
    free_.push_back(created.get());
    all_.push_back(std::move(created));
  }
  return made;
}

size_t NStreamObjectMgr::GetCreatedCount() {
  NSyncObject sync(lock_);
  return all_.size();
}
