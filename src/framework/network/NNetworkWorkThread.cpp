/*
 * Each turn of the loop first polls the worker's own queue and then blocks on the port, so a quit
 * message alone does not wake a waiting worker: a completion or the port's closing has to do that.
 */
#include "framework/network/NNetworkWorkThread.h"

#include "framework/core/MessageCodes.h"
#include "framework/core/NMessageMgr.h"
#include "framework/network/NStreamObject.h"
#include "framework/platform/Clock.h"

NNetworkWorkThread::NNetworkWorkThread(platform::CompletionPort& port)
    : NThread("NetworkWorkThread"), port_(port) {
  InstanceNMessageMgr()->Register(GetObjectID(), this);
  ok_ = true;
}

NNetworkWorkThread::~NNetworkWorkThread() {
  // Has to happen in this destructor: in a base class's, queue_ and the Run and RequestStop
  // overrides would already be gone.
  Stop();
  InstanceNMessageMgr()->Unregister(GetObjectID(), this);
}

void NNetworkWorkThread::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

void NNetworkWorkThread::RequestStop() { PushMessage(MSG_NETWORK_WORKER_QUIT, 0, 0); }

int NNetworkWorkThread::Run() {
  for (;;) {
    if (queue_.semaphore().Wait(0) == platform::Semaphore::WaitResult::kSignaled) {
      NMessage message;
      if (queue_.Pop(&message) && message.message == MSG_NETWORK_WORKER_QUIT) {
        port_.Leave();
        return 0;
      }
      // Goes back to the queue, so messages waiting there are taken before the next block on the
      // port.
      continue;
    }
    const platform::Completion completion = port_.Dequeue(platform::kInfinite);
    if (completion.record == nullptr) continue;  // wake-up packet or closed port
    auto* record = static_cast<NOverlappedRecord*>(completion.record);
    NStreamObject* stream = record->owner;
    // A completion of the stream's earlier connection is dropped untouched.
    if (stream == nullptr || stream->GetCompletionKey() != completion.key) continue;
    stream->OnIoComplete(completion.ok, completion.bytes, record);
  }
}
