// One work thread of an NAsyncWorkMgr ("AsyncWorkThread"). Waits on its own
// message queue and the manager's request queue at once (its own queue wins
// when both are signalled), executes one work at a time without holding any
// lock, and hands it back for another run or to the response queue. Does not
// own the queues. Start/Stop run on the manager's owning thread.
#pragma once

#include <cstdint>

#include "framework/core/NInter.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"
#include "framework/core/NThread.h"

class NAsyncWorkRequestQueue;
class NAsyncWorkResponseQueue;

class NAsyncWorkThread : public NObject, public NInter, public NThread {
 public:
  NAsyncWorkThread(NAsyncWorkRequestQueue& requests, NAsyncWorkResponseQueue& responses);
  ~NAsyncWorkThread() override;

  bool IsOk() const { return queue_.ok(); }
  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;

 protected:
  int Run() override;
  void RequestStop() override;

 private:
  NMessageQueue queue_;
  NAsyncWorkRequestQueue& requests_;
  NAsyncWorkResponseQueue& responses_;
};
