// The step state machine of one connection over a stream object, shared by
// the client and zone sessions and by the account-server link: Active until a
// disconnect is requested, then CloseRequested (the socket is closed),
// Draining until the stream's pending I/O has completed or the drain limit has
// passed, Releasing for the owner's release delay, and Idle. Owned by value by
// its connection object; process-manager thread only.
#pragma once

#include <cstdint>
#include <string>

class NMessageQueue;
class NStreamObject;

class NSessionStep {
 public:
  enum State : int32_t { Idle = 0, Active = 1, CloseRequested = 2, Draining = 3, Releasing = 4 };

  static constexpr uint32_t kDrainLimitMs = 10000;

  // What a connection does at the machine's transitions. Every hook runs on
  // the thread that calls Step.
  class Owner {
   public:
    // The Active step while no disconnect request is pending.
    virtual void StepActive() = 0;
    // A disconnect request was seen; the socket is about to be closed.
    virtual void OnCloseRequested() {}
    // The socket was just closed.
    virtual void OnSocketClosed() {}
    // The drain limit passed with `pending` operations still outstanding.
    virtual void OnDrainLimit(int32_t /*pending*/) {}
    // The release delay passed; the machine is Idle when this runs.
    virtual void OnReleased() {}

   protected:
    ~Owner() = default;
  };

  // `source_text` and `close_reason` name the owner in the stream's close.
  NSessionStep(const char* source_text, int32_t close_reason, uint32_t release_delay_ms);
  NSessionStep(const NSessionStep&) = delete;
  NSessionStep& operator=(const NSessionStep&) = delete;

  // A new connection: Active, with no disconnect request.
  void Start();
  // Asks for the connection to be closed at the next step; any number of
  // requests count as one.
  void RequestDisconnect() { ++disconnect_requests_; }
  int32_t GetDisconnectReqCnt() const { return disconnect_requests_; }

  // One step of the machine over `stream` (may be null); false once Idle.
  bool Step(NStreamObject* stream, Owner& owner);

  // Takes at most one message of the owner's queue. A stream's close that
  // arrives while Active is returned as a disconnect request (its source text
  // and reason); any other message, and a close in a later state (the
  // connection's own close among them), is dropped.
  bool TakeCloseMessage(NMessageQueue& queue, std::string* source, int32_t* reason) const;

  // When the machine next needs a step of its own. kOwner: Active with no
  // disconnect request, so only the owner knows; kNextStep: at the very next
  // step; kAt: not before *at (a tick); kNever: Idle.
  enum class Due { kOwner, kNextStep, kAt, kNever };
  Due NextDue(uint32_t* at) const;

  State Get() const { return state_; }
  uint32_t GetStepTime() const { return step_time_; }

 private:
  // Changes the state and stamps the change with the current tick.
  void Set(State state);

  const char* const source_text_;
  const int32_t close_reason_;
  const uint32_t release_delay_ms_;
  State state_ = Idle;
  uint32_t step_time_;
  int32_t disconnect_requests_ = 0;
};
