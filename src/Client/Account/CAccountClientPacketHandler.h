// The account link's packet handler: cuts up to 500 account packets per step
// out of the link's receive queue, consumes the ones that need nothing, hands
// AH_LOGON_REFUSE and everything else to the embedded CAccountProcess, and
// notes the time of the last received packet. Embedded in the link;
// process-manager thread only.
#pragma once

#include <cstdint>

#include "framework/network/NPacketHandler.h"
#include "process/CAccountProcess.h"

class CAccountClient;

class CAccountClientPacketHandler : public NPacketHandler {
 public:
  static constexpr int32_t kHandlerRefusedReason = 542;

  CAccountClientPacketHandler();
  ~CAccountClientPacketHandler() override = default;

  int32_t GetOwnerID() override;
  int32_t ProcessPackets() override;

  // Links the connection and attaches the protocol handler to the account
  // server's address (which tells it once that the link exists).
  void Bind(CAccountClient* owner, uint32_t account_address);

  CAccountProcess& process() { return process_; }
  uint32_t GetLastReceiveTime() const { return last_receive_; }
  void SetLastReceiveTime(uint32_t tick) { last_receive_ = tick; }

 protected:
  void Dispatch(int32_t packet_id, int32_t size, const uint8_t* packet) override;
  void RequestDisconnect(const char* source, int32_t reason) override;

 private:
  CAccountClient* owner_ = nullptr;
  CAccountProcess process_;
  uint32_t last_receive_;
};
