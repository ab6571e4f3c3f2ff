/*
 * Passes finished works to the draining thread in first-in, first-out order; Push signals nothing,
 * so the drainer has to poll Pop.
 */
#include "framework/core/NAsyncWorkResponseQueue.h"

#include <utility>

#include "framework/core/NSyncObject.h"

void NAsyncWorkResponseQueue::Push(NAsyncWorkPtr&& work) {
  if (!work) return;
  NSyncObject sync(lock_);
  finished_.push_back(std::move(work));
}

bool NAsyncWorkResponseQueue::Pop(NAsyncWorkPtr* out) {
  NSyncObject sync(lock_);
  if (finished_.empty()) return false;
  *out = std::move(finished_.front());
  // The front handle was emptied by the move, so this frees no work.
  finished_.pop_front();
  return true;
}

size_t NAsyncWorkResponseQueue::GetCountForTest() {
  NSyncObject sync(lock_);
  return finished_.size();
}
