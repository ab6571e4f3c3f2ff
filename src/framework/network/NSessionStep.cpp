/*
 * Moves one connection from Active through closing to Idle, by at most one state per call of Step,
 * and calls the owner's hooks on the way. Start arms the machine, a counted disconnect request
 * takes it out of Active, and each later move depends on the stream's pending I/O or on the time
 * since the last state change. TakeCloseMessage and NextDue read that state without changing it.
 */
#include "framework/network/NSessionStep.h"

#include "framework/core/MessageCodes.h"
#include "framework/core/NMessageQueue.h"
#include "framework/network/NDataTransferMgr.h"
#include "framework/network/NStreamObject.h"
#include "framework/platform/Clock.h"

NSessionStep::NSessionStep(const char* source_text, int32_t close_reason,
                           uint32_t release_delay_ms)
    : source_text_(source_text),
      close_reason_(close_reason),
      release_delay_ms_(release_delay_ms),
      step_time_(platform::timeGetTime()) {}

void NSessionStep::Set(State state) {
  state_ = state;
  step_time_ = platform::timeGetTime();
}

void NSessionStep::Start() {
  Set(Active);
  disconnect_requests_ = 0;
}

bool NSessionStep::TakeCloseMessage(NMessageQueue& queue, std::string* source,
                                    int32_t* reason) const {
  // The zero timeout makes this a poll, so an empty queue does not hold up the stepping thread.
  if (queue.semaphore().Wait(0) != platform::Semaphore::WaitResult::kSignaled) return false;
  NMessage message;
  if (!queue.Pop(&message)) return false;
  if (message.message != MSG_STREAM_CLOSED || state_ != Active) return false;
  *source = GetTransferredData(static_cast<int32_t>(message.param1));
  *reason = static_cast<int32_t>(message.param2);
  return true;
}

bool NSessionStep::Step(NStreamObject* stream, Owner& owner) {
  const uint32_t now = platform::timeGetTime();
  switch (state_) {
    case Active:
      if (disconnect_requests_ != 0) {
        // StepActive is skipped from here on; the socket itself is closed by the following step.
        Set(CloseRequested);
      } else {
        owner.StepActive();
      }
      break;
    case CloseRequested:
      owner.OnCloseRequested();
      if (stream != nullptr) stream->CloseLocked(source_text_, close_reason_);
      Set(Draining);
      owner.OnSocketClosed();
      break;
    case Draining: {
      // A null stream counts as nothing pending, so Draining then ends at its first step.
      const int32_t pending =
          stream != nullptr ? stream->GetPendingRecv() + stream->GetPendingSend() : 0;
      // I/O that never completes holds the connection for the drain limit only.
      if (pending <= 0) {
        Set(Releasing);
      } else if (now - step_time_ > kDrainLimitMs) {
        owner.OnDrainLimit(pending);
        Set(Releasing);
      }
      break;
    }
    case Releasing:
      // Unsigned subtraction survives a wrap of the tick counter: step time 0xFFFFFFF0 and now
      // 0x10 give 32 ms.
      if (now - step_time_ >= release_delay_ms_) {
        // Idle is set before the hook, so an owner that calls Start inside OnReleased stays Active
        // and Step returns true.
        Set(Idle);
        owner.OnReleased();
      }
      break;
    case Idle:
      break;
  }
  return state_ != Idle;
}

NSessionStep::Due NSessionStep::NextDue(uint32_t* at) const {
  switch (state_) {
    case Active:
      return disconnect_requests_ != 0 ? Due::kNextStep : Due::kOwner;
    case CloseRequested:
    case Draining:  // pending I/O is looked at every step until it is done
      return Due::kNextStep;
    case Releasing:
      *at = step_time_ + release_delay_ms_;
      return Due::kAt;
    case Idle:
      break;
  }
  return Due::kNever;
}
