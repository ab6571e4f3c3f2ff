// The outgoing link to the account server ("AccountClient"): one stream
// object (512000-byte queues) for the whole run, the step state machine that
// carries each connection from active through closing to released, the
// keep-alive, and the packet handler with CAccountProcess. Reconnects are
// requested from CClientMgr after every loss. Process-manager thread only,
// except PushMessage (any thread) and IsConnected (status window).
#pragma once

#include <atomic>
#include <cstdint>

#include "Client/Account/CAccountClientPacketHandler.h"
#include "Client/CClient.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NScheduler.h"
#include "framework/core/NSingleton.h"
#include "framework/network/NClientStreamOperationPacketLength.h"
#include "framework/network/NSessionStep.h"
#include "process/CAccountLink.h"

class NStreamObject;

class CAccountClient : public CClient,
                       public CAccountLink,
                       public NSingleton<CAccountClient>,
                       private NSessionStep::Owner {
 public:
  using State = NSessionStep::State;
  static constexpr State Idle = NSessionStep::Idle;
  static constexpr State Active = NSessionStep::Active;
  static constexpr State CloseRequested = NSessionStep::CloseRequested;
  static constexpr State Draining = NSessionStep::Draining;
  static constexpr State Releasing = NSessionStep::Releasing;

  static constexpr int32_t kQueueCapacity = 512000;
  static constexpr const char* kSourceText = "CAccountClient";
  static constexpr int32_t kCloseReason = 317;
  static constexpr int32_t kReleasedReason = 342;
  static constexpr uint32_t kDrainLimitMs = NSessionStep::kDrainLimitMs;
  static constexpr uint32_t kReleaseDelayMs = 10000;

  // `manager_id`: the CClientMgr to ask for reconnects.
  static bool CreateInstance(int32_t manager_id, uint32_t address, int32_t port) {
    return CreateInstanceWith(manager_id, address, port);
  }
  ~CAccountClient() override;

  bool IsOk() const { return ok_; }

  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;
  void Process() override;
  // Sends while Active (and notes the time); false otherwise.
  bool Send(const void* bytes, int32_t length) override;
  bool Send(const NPacketEncoder& packet) override;
  bool IsConnected() const override { return connected_.load(std::memory_order_relaxed); }
  void AddDisconnectReqCnt(const char* source, int32_t reason) override;
  int32_t GetDisconnectReqCnt() const override { return step_.GetDisconnectReqCnt(); }
  void OnConnected(platform::SocketHandle socket) override;
  void OpenStream() override;

  State GetState() const { return step_.Get(); }
  uint32_t GetLastSendTime() const { return last_send_; }
  CAccountClientPacketHandler& packet_handler() { return packet_handler_; }
  const NClientStreamOperationPacketLength& length_operation() const { return lengths_; }

 private:
  friend class NSingleton<CAccountClient>;
  CAccountClient(int32_t manager_id, uint32_t address, int32_t port);

  // The step hooks.
  void StepActive() override;
  void OnCloseRequested() override;
  void OnDrainLimit(int32_t pending) override;
  void OnReleased() override;

  const int32_t manager_id_;
  NSessionStep step_;
  NScheduler<CAccountClient> scheduler_;
  NMessageQueue queue_;
  CAccountClientPacketHandler packet_handler_;
  NClientStreamOperationPacketLength lengths_;
  NStreamObject* stream_ = nullptr;
  std::atomic<bool> connected_{false};
  bool owns_length_mgr_ = false;
  bool ok_ = false;
  uint32_t last_send_;
};

inline CAccountClient* InstanceCAccountClient() { return CAccountClient::GetInstance(); }
