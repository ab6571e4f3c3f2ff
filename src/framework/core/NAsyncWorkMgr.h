// Runs blocking works on a fixed set of NAsyncWorkThreads and hands the
// finished works back to the thread that drains them. Owns the request queue,
// the response queue and the threads. Request is safe from any thread;
// ProcessResponses runs on the draining thread (the process-manager thread);
// construction, StartThreads, StopThreads and destruction on the owner.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/NAsyncWorkPtr.h"
#include "framework/core/NAsyncWorkRequestQueue.h"
#include "framework/core/NAsyncWorkResponseQueue.h"
#include "framework/core/NAsyncWorkThread.h"

class NAsyncWorkMgr {
 public:
  // Makes the queues and `thread_count` threads (not started). IsOk() is
  // false when any of them could not be made.
  explicit NAsyncWorkMgr(int32_t thread_count);
  // Completes up to `max_count` finished works on the calling thread: calls
  // OnComplete() and frees each into its pool.
  virtual void ProcessResponses(int32_t max_count);
  // Stops and deletes the threads, then releases pending and finished works.
  virtual ~NAsyncWorkMgr();
  NAsyncWorkMgr(const NAsyncWorkMgr&) = delete;
  NAsyncWorkMgr& operator=(const NAsyncWorkMgr&) = delete;

  bool IsOk() const { return ok_; }

  // Starts the threads in order; false at the first failure.
  bool StartThreads();
  // Stops the threads in order (quit message, bounded wait each).
  void StopThreads();

  // Queues the work; the caller's handle is empty afterwards. An empty handle
  // is ignored. Safe from any thread.
  void Request(NAsyncWorkPtr&& work);

  int32_t GetThreadCount() const;
  NAsyncWorkRequestQueue& GetRequestQueueForTest() { return *requests_; }
  NAsyncWorkResponseQueue& GetResponseQueueForTest() { return *responses_; }

 protected:
  // Stops and deletes the threads and releases every queued work into its
  // pool. A subclass that owns the pools calls it in its own destructor, while
  // the pools still exist. Idempotent.
  void Shutdown();

 private:
  bool ok_ = false;
  std::unique_ptr<NAsyncWorkRequestQueue> requests_;
  std::unique_ptr<NAsyncWorkResponseQueue> responses_;
  std::vector<std::unique_ptr<NAsyncWorkThread>> threads_;
};
