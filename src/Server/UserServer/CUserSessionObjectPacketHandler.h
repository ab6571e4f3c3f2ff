// The client session's packet handler: cuts client packets out of the
// stream's receive queue, one per step, and hands them to the embedded
// CUserProcess with the session's connection serial. Owned by (embedded in)
// its session; process-manager thread only.
#pragma once

#include <cstdint>

#include "framework/network/NPacketHandler.h"
#include "process/CUserProcess.h"

class CSessionObject;
class CUserSessionObject;

class CUserSessionObjectPacketHandler : public NPacketHandler {
 public:
  static constexpr int32_t kHandlerRefusedReason = 166;

  // `wake_target` is the session that embeds this handler.
  explicit CUserSessionObjectPacketHandler(CSessionObject& wake_target)
      : wake_target_(wake_target) {}
  ~CUserSessionObjectPacketHandler() override = default;

  int32_t GetOwnerID() override;
  // Wakes the session for the next pass (network worker).
  void OnPacketsQueued() override;
  int32_t ProcessPackets() override;
  // Forwarded to the protocol handler.
  void OnDisconnect(const char* source, int32_t reason) override;

  // Binds the session: attaches the protocol handler with the session's
  // serial and address, then links it to the session.
  void Bind(CUserSessionObject* session);
  // Detaches the protocol handler (key 0, address 0) and forgets the session.
  void Unbind();

  CUserProcess& process() { return process_; }

 protected:
  // While the connection's password check runs, its next packets wait.
  bool IsHolding() override { return process_.IsHolding(); }
  void Dispatch(int32_t packet_id, int32_t size, const uint8_t* packet) override;
  void RequestDisconnect(const char* source, int32_t reason) override;

 private:
  CSessionObject& wake_target_;
  CUserSessionObject* owner_ = nullptr;
  CUserProcess process_;
};
