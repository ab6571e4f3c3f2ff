// What a client session and a zone session share: one accepted connection's
// stream object, the state machine that carries it from active through closing
// and draining to released, disconnect requests, and the session's message
// queue (registered under its object id for the whole life of the pooled
// object). Process, Init and Send run on the process-manager thread;
// PushMessage comes from any thread (a stream's close, through NMessageMgr).
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/NInter.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"
#include "framework/core/NRecycleObject.h"
#include "framework/network/NIPAddr.h"

class NStreamObject;

class CSessionObject : public NInter, public NRecycleObject, public NObject {
 public:
  // The step state machine.
  class lcProcessStep {
   public:
    enum State : int32_t { Idle = 0, Active = 1, CloseRequested = 2, Draining = 3, Releasing = 4 };
    lcProcessStep();
    virtual ~lcProcessStep() = default;
    State Get() const { return state_; }
    uint32_t GetStepTime() const { return step_time_; }
    // Changes the state and stamps the change with the current tick.
    void Set(State state);

   private:
    State state_ = Idle;
    uint32_t step_time_;
  };

  static constexpr uint32_t kDrainLimitMs = 10000;

  ~CSessionObject() override;

  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;

  // Asks for the connection to be closed at the next step; any number of
  // requests count as one.
  virtual void AddDisconnectReqCnt(const char* source, int32_t reason);
  int32_t GetDisconnectReqCnt() const { return disconnect_requests_; }

  // One step; false once the session has finished (back to Idle).
  bool Process();
  // The stream's Send while Active; false and nothing sent otherwise.
  bool Send(const void* bytes, int32_t length);

  lcProcessStep::State GetState() const { return step_.Get(); }
  NStreamObject* GetStream() const { return stream_; }
  uint32_t GetPeerAddress() const { return peer_.GetAddress(); }

 protected:
  // `source_text` names the session class in its close requests.
  CSessionObject(std::string recycle_name, const char* source_text, int32_t close_reason,
                 uint32_t release_delay_ms);

  // The part of Init both sessions share: stream, address, messages dropped,
  // Active, no disconnect request.
  void StartUse(NStreamObject* stream, uint32_t peer_address);

  virtual void RunScheduler() = 0;
  // The Active step when no disconnect request is pending.
  virtual void StepActive() = 0;
  // The socket was just closed in CloseRequested.
  virtual void OnSocketClosed() {}
  // The release delay passed; the session is about to become Idle.
  virtual void OnReleased() {}

  NStreamObject* stream_ = nullptr;

 private:
  void TakeMessage();

  const char* const source_text_;
  const int32_t close_reason_;
  const uint32_t release_delay_ms_;
  lcProcessStep step_;
  NMessageQueue queue_;
  NIPAddr peer_;
  int32_t disconnect_requests_ = 0;
};
