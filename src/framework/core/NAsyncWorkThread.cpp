/*
 * Loops between two wake-up sources: its own message queue, which can end the thread, and the
 * shared request queue, which supplies works. A taken work keeps its key reserved from Take until
 * ReleaseKey, across Execute and the hand-over.
 */
#include "framework/core/NAsyncWorkThread.h"

#include <utility>

#include "framework/core/MessageCodes.h"
#include "framework/core/NAsyncWorkPtr.h"
#include "framework/core/NAsyncWorkRequestQueue.h"
#include "framework/core/NAsyncWorkResponseQueue.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Semaphore.h"

NAsyncWorkThread::NAsyncWorkThread(NAsyncWorkRequestQueue& requests,
                                   NAsyncWorkResponseQueue& responses)
    : NThread("AsyncWorkThread"), requests_(requests), responses_(responses) {}

// Stopped here, while queue_ and this class's overrides still exist for the running thread.
NAsyncWorkThread::~NAsyncWorkThread() { Stop(); }

void NAsyncWorkThread::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

// Seen only between works, so a running Execute finishes first.
void NAsyncWorkThread::RequestStop() { queue_.Push(MSG_ASYNC_WORK_THREAD_QUIT, 0, 0); }

int NAsyncWorkThread::Run() {
  for (;;) {
    const int which =
        platform::Semaphore::WaitAny(queue_.semaphore(), requests_.semaphore(), platform::kInfinite);
    if (which < 0) return 1;
    if (which == 0) {
      NMessage message;
      if (queue_.Pop(&message) && message.message == MSG_ASYNC_WORK_THREAD_QUIT) return 0;
      continue;
    }
    NAsyncWorkPtr work;
    // A wake-up does not guarantee a work: the pending ones examined may all have busy keys.
    if (!requests_.Take(&work)) continue;
    // Read before the hand-over, which empties the handle and lets another thread free the work.
    const int64_t key = work->GetSerializationKey();
    if (work->Execute()) {
      requests_.PutBack(std::move(work));
    } else {
      responses_.Push(std::move(work));
    }
    // Only after the work is queued again or finished may another work of
    // the same key start.
    requests_.ReleaseKey(key);
  }
}
