/*
 * Holds works until a thread may run them, one at a time per serialization key. A thread woken by
 * the semaphore calls Take, which reserves the key, and gives the key up through ReleaseKey after
 * execution.
 */
#include "framework/core/NAsyncWorkRequestQueue.h"

#include <utility>

#include "framework/core/NSyncObject.h"

void NAsyncWorkRequestQueue::Push(NAsyncWorkPtr&& work) {
  if (!work) return;
  NSyncObject sync(lock_);
  pending_.push_back(std::move(work));
  semaphore_.Release(1);
}

void NAsyncWorkRequestQueue::PutBack(NAsyncWorkPtr&& work) {
  if (!work) return;
  NSyncObject sync(lock_);
  pending_.push_front(std::move(work));
  semaphore_.Release(1);
}

bool NAsyncWorkRequestQueue::Take(NAsyncWorkPtr* out) {
  NSyncObject sync(lock_);
  if (pending_.empty()) return false;
  const size_t examined = pending_.size() < kLookAhead ? pending_.size() : kLookAhead;
  for (size_t i = 0; i < examined; ++i) {
    const int64_t key = pending_[i]->GetSerializationKey();
    // With pending keys 7, 7, 9 and 7 busy, the third work is taken and overtakes the others.
    if (busy_keys_.count(key) != 0) continue;
    busy_keys_.insert(key);
    *out = std::move(pending_[i]);
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  // This wake-up used a semaphore count while works remain pending; ReleaseKey gives it back,
  // otherwise they could be left with no thread woken for them.
  ++waiting_count_;
  return false;
}

void NAsyncWorkRequestQueue::ReleaseKey(int64_t key) {
  NSyncObject sync(lock_);
  busy_keys_.erase(key);
  if (waiting_count_ > 0) {
    --waiting_count_;
    semaphore_.Release(1);
  }
}

size_t NAsyncWorkRequestQueue::GetPendingCountForTest() {
  NSyncObject sync(lock_);
  return pending_.size();
}

int32_t NAsyncWorkRequestQueue::GetWaitingCountForTest() {
  NSyncObject sync(lock_);
  return waiting_count_;
}
