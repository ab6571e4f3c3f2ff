#include "framework/core/NMessageQueue.h"

#include "framework/core/NSyncObject.h"

void NMessageQueue::Push(int32_t message, intptr_t param1, intptr_t param2) {
  NSyncObject sync(lock_);
  messages_.push_back({message, param1, param2});
  // Released inside the lock so that the counts and the FIFO order agree.
  semaphore_.Release(1);
}

bool NMessageQueue::Pop(NMessage* out) {
  NSyncObject sync(lock_);
  if (messages_.empty()) {
    *out = NMessage{};
    return false;
  }
  *out = messages_.front();
  messages_.pop_front();
  return true;
}

bool NMessageQueue::Empty() {
  NSyncObject sync(lock_);
  return messages_.empty();
}
