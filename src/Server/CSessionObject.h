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
#include "framework/network/NSessionStep.h"

class NStreamObject;

class CSessionObject : public NInter,
                       public NRecycleObject,
                       public NObject,
                       protected NSessionStep::Owner {
 public:
  // The step state machine, shared with the account link.
  using lcProcessStep = NSessionStep;

  static constexpr uint32_t kDrainLimitMs = NSessionStep::kDrainLimitMs;

  ~CSessionObject() override;

  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;

  // Asks for the connection to be closed at the next step; any number of
  // requests count as one.
  virtual void AddDisconnectReqCnt(const char* source, int32_t reason);
  int32_t GetDisconnectReqCnt() const { return step_.GetDisconnectReqCnt(); }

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
  // The step hooks (StepActive, OnSocketClosed, OnReleased) come from
  // NSessionStep::Owner.

  NStreamObject* stream_ = nullptr;

 private:
  NSessionStep step_;
  NMessageQueue queue_;
  NIPAddr peer_;
};
