// The zone session's packet handler: cuts up to 100 zone packets per step out
// of the stream's receive queue and hands them to the embedded
// CZoneSvrProcess (key 0). Embedded in its session; process-manager thread only.
#pragma once

#include <cstdint>

#include "framework/network/NPacketHandler.h"
#include "process/CZoneSvrProcess.h"

class CSessionObject;
class CZoneSessionObject;

class CZoneSessionObjectPacketHandler : public NPacketHandler {
 public:
  static constexpr int32_t kHandlerRefusedReason = 159;

  // `wake_target` is the session that embeds this handler.
  explicit CZoneSessionObjectPacketHandler(CSessionObject& wake_target)
      : wake_target_(wake_target) {}
  ~CZoneSessionObjectPacketHandler() override = default;

  int32_t GetOwnerID() override;
  // Wakes the session for the next pass (network worker).
  void OnPacketsQueued() override;
  int32_t ProcessPackets() override;

  // Links the session and attaches the protocol handler (key 0, the peer's address).
  void Bind(CZoneSessionObject* session);

  CZoneSvrProcess& process() { return process_; }

 protected:
  void Dispatch(int32_t packet_id, int32_t size, const uint8_t* packet) override;
  void RequestDisconnect(const char* source, int32_t reason) override;

 private:
  CSessionObject& wake_target_;
  CZoneSessionObject* owner_ = nullptr;
  CZoneSvrProcess process_;
};
