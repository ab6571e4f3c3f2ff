#include "Server/CSessionObject.h"

#include "framework/core/MessageCodes.h"
#include "framework/core/NMessageMgr.h"
#include "framework/network/NDataTransferMgr.h"
#include "framework/network/NStreamObject.h"
#include "framework/platform/Clock.h"

CSessionObject::lcProcessStep::lcProcessStep() : step_time_(platform::timeGetTime()) {}

void CSessionObject::lcProcessStep::Set(State state) {
  state_ = state;
  step_time_ = platform::timeGetTime();
}

CSessionObject::CSessionObject(std::string recycle_name, const char* source_text,
                               int32_t close_reason, uint32_t release_delay_ms)
    : NRecycleObject(std::move(recycle_name)),
      source_text_(source_text),
      close_reason_(close_reason),
      release_delay_ms_(release_delay_ms) {
  if (NMessageMgr* messages = InstanceNMessageMgr()) messages->Register(GetObjectID(), this);
}

CSessionObject::~CSessionObject() {
  if (NMessageMgr* messages = InstanceNMessageMgr()) messages->Unregister(GetObjectID(), this);
}

void CSessionObject::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

void CSessionObject::AddDisconnectReqCnt(const char* /*source*/, int32_t /*reason*/) {
  // The line naming the source and reason belongs to a diagnostic log the
  // server never opens; the request itself is what matters.
  ++disconnect_requests_;
}

void CSessionObject::StartUse(NStreamObject* stream, uint32_t peer_address) {
  stream_ = stream;
  peer_ = NIPAddr(peer_address);
  // Messages of the previous connection are dropped; the semaphore keeps its
  // count, and a later wake-up that finds the queue empty does nothing.
  NMessage stale;
  while (queue_.Pop(&stale)) {
  }
  step_.Set(lcProcessStep::Active);
  disconnect_requests_ = 0;
}

void CSessionObject::TakeMessage() {
  if (queue_.semaphore().Wait(0) != platform::Semaphore::WaitResult::kSignaled) return;
  NMessage message;
  if (!queue_.Pop(&message)) return;
  // A close is acted on only while connected; later ones (the session's own
  // close among them) are dropped.
  if (message.message == MSG_STREAM_CLOSED && step_.Get() == lcProcessStep::Active) {
    AddDisconnectReqCnt(GetTransferredData(static_cast<int32_t>(message.param1)).c_str(),
                        static_cast<int32_t>(message.param2));
  }
}

bool CSessionObject::Process() {
  TakeMessage();
  RunScheduler();
  const uint32_t now = platform::timeGetTime();
  switch (step_.Get()) {
    case lcProcessStep::Active:
      if (disconnect_requests_ != 0) {
        step_.Set(lcProcessStep::CloseRequested);
      } else {
        StepActive();
      }
      break;
    case lcProcessStep::CloseRequested:
      if (stream_ != nullptr) stream_->CloseLocked(source_text_, close_reason_);
      step_.Set(lcProcessStep::Draining);
      OnSocketClosed();
      break;
    case lcProcessStep::Draining: {
      const int32_t pending =
          stream_ != nullptr ? stream_->GetPendingRecv() + stream_->GetPendingSend() : 0;
      // I/O that never completes holds the session for the drain limit only.
      if (pending <= 0 || now - step_.GetStepTime() > kDrainLimitMs) {
        step_.Set(lcProcessStep::Releasing);
      }
      break;
    }
    case lcProcessStep::Releasing:
      if (now - step_.GetStepTime() >= release_delay_ms_) {
        OnReleased();
        step_.Set(lcProcessStep::Idle);
      }
      break;
    case lcProcessStep::Idle:
      break;
  }
  return step_.Get() != lcProcessStep::Idle;
}

bool CSessionObject::Send(const void* bytes, int32_t length) {
  if (step_.Get() != lcProcessStep::Active || stream_ == nullptr) return false;
  return stream_->Send(bytes, length);
}
