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
#include "process/CAccountLink.h"

class NStreamObject;

class CAccountClient : public CClient, public CAccountLink, public NSingleton<CAccountClient> {
 public:
  enum State : int32_t { Idle = 0, Active = 1, CloseRequested = 2, Draining = 3, Releasing = 4 };

  static constexpr int32_t kQueueCapacity = 512000;
  static constexpr const char* kSourceText = "CAccountClient";
  static constexpr int32_t kCloseReason = 317;
  static constexpr int32_t kReleasedReason = 342;
  static constexpr uint32_t kDrainLimitMs = 10000;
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
  bool IsConnected() const override { return connected_.load(std::memory_order_relaxed); }
  void AddDisconnectReqCnt(const char* source, int32_t reason) override;
  void OnConnected(platform::SocketHandle socket) override;
  void OpenStream() override;

  State GetState() const { return state_; }
  uint32_t GetLastSendTime() const { return last_send_; }
  CAccountClientPacketHandler& packet_handler() { return packet_handler_; }
  const NClientStreamOperationPacketLength& length_operation() const { return lengths_; }

 private:
  friend class NSingleton<CAccountClient>;
  CAccountClient(int32_t manager_id, uint32_t address, int32_t port);

  void SetState(State state);
  void TakeMessage();

  const int32_t manager_id_;
  State state_ = Idle;
  uint32_t step_time_;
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
