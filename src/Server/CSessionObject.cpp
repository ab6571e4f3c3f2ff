#include "Server/CSessionObject.h"

#include "framework/core/NMessageMgr.h"
#include "framework/network/NSendBatch.h"
#include "framework/network/NStreamObject.h"

CSessionObject::CSessionObject(std::string recycle_name, const char* source_text,
                               int32_t close_reason, uint32_t release_delay_ms)
    : NRecycleObject(std::move(recycle_name)),
      step_(source_text, close_reason, release_delay_ms) {
  InstanceNMessageMgr()->Register(GetObjectID(), this);
}

CSessionObject::~CSessionObject() {
  InstanceNMessageMgr()->Unregister(GetObjectID(), this);
}

void CSessionObject::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
  Wake();
}

void CSessionObject::Wake() {
  if (CSessionSchedule* schedule = schedule_.load()) schedule->Wake(*this);
}

void CSessionObject::AddDisconnectReqCnt(const char* /*source*/, int32_t /*reason*/) {
  // The line naming the source and reason belongs to a diagnostic log the
  // server never opens; the request itself is what matters.
  step_.RequestDisconnect();
  Wake();
}

void CSessionObject::StartUse(NStreamObject* stream, uint32_t peer_address) {
  stream_ = stream;
  peer_ = NIPAddr(peer_address);
  // Messages of the previous connection are dropped; the semaphore keeps its
  // count, and a later wake-up that finds the queue empty does nothing.
  NMessage stale;
  while (queue_.Pop(&stale)) {
  }
  step_.Start();
}

bool CSessionObject::Process() {
  // The packets one step writes to its peer leave together when it ends.
  NSendBatch sends;
  std::string source;
  int32_t reason = 0;
  if (step_.TakeCloseMessage(queue_, &source, &reason)) AddDisconnectReqCnt(source.c_str(), reason);
  RunScheduler();
  return step_.Step(stream_, *this);
}

bool CSessionObject::Send(const void* bytes, int32_t length) {
  return Send(NPacketEncoder::Copy(bytes, length));
}

bool CSessionObject::Send(const NPacketEncoder& packet) {
  if (step_.Get() != lcProcessStep::Active || stream_ == nullptr) return false;
  return stream_->Send(packet);
}

bool CSessionObject::EarlierTick(bool has_first, uint32_t first, bool has_second,
                                 uint32_t second, uint32_t* at) {
  if (!has_first && !has_second) return false;
  if (!has_second || (has_first && static_cast<int32_t>(first - second) < 0)) {
    *at = first;
  } else {
    *at = second;
  }
  return true;
}

CSessionObject::Next CSessionObject::NextStep(uint32_t* at) {
  // One message per step: more waiting means another step at once.
  if (!queue_.Empty()) return Next::kNextPass;
  switch (step_.NextDue(at)) {
    case NSessionStep::Due::kNextStep:
      return Next::kNextPass;
    case NSessionStep::Due::kAt:
      return Next::kAt;
    case NSessionStep::Due::kNever:
      return Next::kWhenWoken;
    case NSessionStep::Due::kOwner:
      break;
  }
  // The stream queues whole packets only: anything left is a packet for the
  // next step (one per step for a client).
  if (stream_ != nullptr && stream_->GetRecvQueue().Used() > 0) return Next::kNextPass;
  return NextActiveTick(at) ? Next::kAt : Next::kWhenWoken;
}
