// What a client session and a zone session share: one accepted connection's
// stream object, the state machine that carries it from active through closing
// and draining to released, disconnect requests, and the session's message
// queue (registered under its object id for the whole life of the pooled
// object), and its place in its server's schedule: a session is stepped only
// when it was woken or something of it falls due. Process, Init and Send run
// on the process-manager thread; PushMessage and Wake come from any thread (a
// stream's close through NMessageMgr, received packets from network workers).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Server/CSessionSchedule.h"
#include "framework/core/NInter.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"
#include "framework/core/NRecycleObject.h"
#include "framework/network/NIPAddr.h"
#include "framework/network/NSessionStep.h"

class NPacketEncoder;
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

  // When the session next needs a step, asked after each step: at the next
  // pass; at *at (a tick) unless woken before; only when woken.
  enum class Next { kNextPass, kAt, kWhenWoken };
  Next NextStep(uint32_t* at);

  // Any thread: the session may have work; it is stepped in the next pass.
  // Without a schedule (tests that step sessions by hand) nothing happens.
  void Wake();
  // The server whose passes step this session (process-manager thread, before
  // its connection starts).
  void SetSchedule(CSessionSchedule* schedule) { schedule_.store(schedule); }
  SessionScheduleSlot& schedule_slot() { return schedule_slot_; }
  // The stream's Send while Active; false and nothing sent otherwise.
  bool Send(const void* bytes, int32_t length);
  bool Send(const NPacketEncoder& packet);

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
  // While Active: the tick of the earliest deadline or scheduled task of the
  // subclass; false when there is none.
  virtual bool NextActiveTick(uint32_t* at) const = 0;
  // The earlier of two optional ticks (a scheduled task, a deadline) in *at;
  // false when neither is set.
  static bool EarlierTick(bool has_first, uint32_t first, bool has_second, uint32_t second,
                          uint32_t* at);
  // The step hooks (StepActive, OnSocketClosed, OnReleased) come from
  // NSessionStep::Owner.

  NStreamObject* stream_ = nullptr;

 private:
  NSessionStep step_;
  NMessageQueue queue_;
  NIPAddr peer_;
  std::atomic<CSessionSchedule*> schedule_{nullptr};
  SessionScheduleSlot schedule_slot_;
};
