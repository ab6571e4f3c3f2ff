// The finished works of one NAsyncWorkMgr, oldest first. Owns the handles.
// Work threads push; the draining thread pops. Push and Pop take the queue's
// own lock, which is taken last.
#pragma once

#include <cstddef>
#include <deque>

#include "framework/core/NAsyncWorkPtr.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

class NAsyncWorkResponseQueue {
 public:
  NAsyncWorkResponseQueue() = default;
  virtual ~NAsyncWorkResponseQueue() = default;
  NAsyncWorkResponseQueue(const NAsyncWorkResponseQueue&) = delete;
  NAsyncWorkResponseQueue& operator=(const NAsyncWorkResponseQueue&) = delete;

  bool IsOk() const { return true; }

  void Push(NAsyncWorkPtr&& work);
  // Moves the oldest finished work into *out; false when there is none.
  bool Pop(NAsyncWorkPtr* out);
  size_t GetCountForTest();

 private:
  platform::CriticalSection lock_;
  std::deque<NAsyncWorkPtr> finished_ GUARDED_BY(lock_);
};
