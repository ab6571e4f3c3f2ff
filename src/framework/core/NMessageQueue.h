// FIFO of three-integer messages owned by one receiving object. Any number of
// threads push; the owner's thread waits on semaphore() and pops once per
// successful wait. Push and Pop are thread-safe.
#pragma once

#include <cstdint>
#include <deque>

#include "framework/platform/CriticalSection.h"
#include "framework/platform/Semaphore.h"
#include "framework/platform/ThreadAnnotations.h"

struct NMessage {
  int32_t message = 0;
  intptr_t param1 = 0;
  intptr_t param2 = 0;
};

class NMessageQueue {
 public:
  NMessageQueue() = default;
  virtual ~NMessageQueue() = default;
  NMessageQueue(const NMessageQueue&) = delete;
  NMessageQueue& operator=(const NMessageQueue&) = delete;

  // False when the semaphore could not be created; such a queue never wakes its owner.
  bool ok() const { return semaphore_.ok(); }

  // Appends the message and releases the semaphore by one.
  void Push(int32_t message, intptr_t param1, intptr_t param2);
  // Removes the oldest message into *out. False (and *out zeroed) when empty.
  // Does not touch the semaphore.
  bool Pop(NMessage* out);
  // True when no message is waiting.
  bool Empty();

  platform::Semaphore& semaphore() { return semaphore_; }

 private:
  platform::Semaphore semaphore_;
  platform::CriticalSection lock_;
  std::deque<NMessage> messages_ GUARDED_BY(lock_);
};
