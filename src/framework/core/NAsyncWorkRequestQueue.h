// The pending works of one NAsyncWorkMgr and the keys of the works being
// executed. Owns the pending handles. Any thread pushes; the manager's work
// threads wait on semaphore() and take. Every operation takes the queue's own
// lock, which is taken last and held around no other lock or work body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>

#include "framework/core/NAsyncWorkPtr.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/Semaphore.h"
#include "framework/platform/ThreadAnnotations.h"

class NAsyncWorkRequestQueue {
 public:
  // How many pending works a taker examines before it gives up.
  static constexpr size_t kLookAhead = 40;

  NAsyncWorkRequestQueue() = default;
  virtual ~NAsyncWorkRequestQueue() = default;
  NAsyncWorkRequestQueue(const NAsyncWorkRequestQueue&) = delete;
  NAsyncWorkRequestQueue& operator=(const NAsyncWorkRequestQueue&) = delete;

  bool IsOk() const { return semaphore_.ok(); }
  platform::Semaphore& semaphore() { return semaphore_; }

  // Appends a non-empty work and releases the semaphore by one.
  void Push(NAsyncWorkPtr&& work);
  // Puts a work that asked for another run at the front and releases the
  // semaphore by one.
  void PutBack(NAsyncWorkPtr&& work);
  // Takes the first of the first kLookAhead pending works whose key is not
  // busy, marking its key busy. With pending works but none takeable, counts
  // the taker as waiting. False when nothing was taken.
  bool Take(NAsyncWorkPtr* out);
  // The work of `key` finished executing: the key is free again, and one
  // waiting taker (if any) is woken to look again.
  void ReleaseKey(int64_t key);

  size_t GetPendingCountForTest();
  int32_t GetWaitingCountForTest();

 private:
  platform::Semaphore semaphore_;
  platform::CriticalSection lock_;
  std::deque<NAsyncWorkPtr> pending_ GUARDED_BY(lock_);
  std::set<int64_t> busy_keys_ GUARDED_BY(lock_);
  int32_t waiting_count_ GUARDED_BY(lock_) = 0;
};
