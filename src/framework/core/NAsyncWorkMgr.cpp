/*
 * Works enter through Request, run on whichever thread takes them from the request queue, and come
 * back through the response queue, where ProcessResponses completes them. The threads hold
 * references to both queues, so the queues are built before the threads and released after them.
 */
#include "framework/core/NAsyncWorkMgr.h"

#include <new>
#include <utility>

NAsyncWorkMgr::NAsyncWorkMgr(int32_t thread_count)
    : requests_(new (std::nothrow) NAsyncWorkRequestQueue()),
      responses_(new (std::nothrow) NAsyncWorkResponseQueue()) {
  if (!requests_ || !requests_->IsOk() || !responses_ || !responses_->IsOk()) return;
  for (int32_t i = 0; i < thread_count; ++i) {
    std::unique_ptr<NAsyncWorkThread> thread(new (std::nothrow)
                                                 NAsyncWorkThread(*requests_, *responses_));
    // Leaves ok_ false; the threads made so far stay in threads_ until Shutdown.
    if (!thread || !thread->IsOk()) return;
    threads_.push_back(std::move(thread));
  }
  ok_ = true;
}

NAsyncWorkMgr::~NAsyncWorkMgr() { Shutdown(); }

void NAsyncWorkMgr::Shutdown() {
  StopThreads();
  threads_.clear();
  requests_.reset();
  responses_.reset();
}

bool NAsyncWorkMgr::StartThreads() {
  for (auto& thread : threads_) {
    // Threads started before the failure keep running until StopThreads.
    if (!thread->Start()) return false;
  }
  return true;
}

void NAsyncWorkMgr::StopThreads() {
  for (auto& thread : threads_) thread->Stop();
}

int32_t NAsyncWorkMgr::GetThreadCount() const { return static_cast<int32_t>(threads_.size()); }

void NAsyncWorkMgr::Request(NAsyncWorkPtr&& work) {
  if (!work || !requests_) return;
  requests_->Push(std::move(work));
}

void NAsyncWorkMgr::ProcessResponses(int32_t max_count) {
  if (!responses_) return;
  for (int32_t i = 0; i < max_count; ++i) {
    // Scoped to one pass, so each work returns to its pool before the next is popped.
    NAsyncWorkPtr work;
    if (!responses_->Pop(&work)) return;
    work->OnComplete();
  }
}
