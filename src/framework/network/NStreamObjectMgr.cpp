#include "framework/network/NStreamObjectMgr.h"

#include <algorithm>
#include <new>

#include "framework/core/NSyncObject.h"

NStreamObject* NStreamObjectMgr::MakeOne(int32_t recv_capacity, int32_t send_capacity) {
  std::unique_ptr<NStreamObject> created(new (std::nothrow)
                                             NStreamObject(recv_capacity, send_capacity));
  if (!created) return nullptr;
  NStreamObject* stream = created.get();
  all_.push_back(std::move(created));
  return stream;
}

NStreamObject* NStreamObjectMgr::Allocate(int32_t recv_capacity, int32_t send_capacity) {
  NSyncObject sync(lock_);
  // The free object freed longest ago that is at least as large as asked: a
  // reused object keeps its first capacities, but the account link must
  // never get a client's small queues (a burst would close it).
  const auto fits = std::find_if(free_.begin(), free_.end(), [&](NStreamObject* candidate) {
    return candidate->GetRecvQueue().GetCapacity() >= recv_capacity &&
           candidate->GetSendQueue().GetCapacity() >= send_capacity;
  });
  NStreamObject* stream = nullptr;
  if (fits != free_.end()) {
    stream = *fits;
    free_.erase(fits);
    stream->waiting_in_free_list_ = false;
  } else {
    stream = MakeOne(recv_capacity, send_capacity);
    if (stream == nullptr) return nullptr;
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
    NStreamObject* stream = MakeOne(recv_capacity, send_capacity);
    if (stream == nullptr) break;
    stream->waiting_in_free_list_ = true;
    free_.push_back(stream);
  }
  return made;
}

size_t NStreamObjectMgr::GetCreatedCount() {
  NSyncObject sync(lock_);
  return all_.size();
}

size_t NStreamObjectMgr::GetFreeCount() {
  NSyncObject sync(lock_);
  return free_.size();
}
