/*
 * Turns packets received on the account link into calls on the embedded CAccountProcess.
 * ProcessPackets leaves the cutting to the base class, Dispatch routes each packet by its id, and
 * refusals return to the owner as disconnect requests. Bind must come first, because without an
 * owner those requests are dropped.
 */
#include "Client/Account/CAccountClientPacketHandler.h"

#include "Client/Account/CAccountClient.h"
#include "framework/network/CAccountClientPacketLengthMgr.h"
#include "framework/platform/Clock.h"
#include "protocol/AccountPackets.h"

namespace {
constexpr const char* kSourceText = "CAccountClientPacketHandler";
}  // namespace

CAccountClientPacketHandler::CAccountClientPacketHandler()
    : last_receive_(platform::timeGetTime()) {}

int32_t CAccountClientPacketHandler::GetOwnerID() {
  return owner_ != nullptr ? owner_->GetObjectID() : 0;
}

// Without the length manager packets cannot be cut, so the call reports kIdle and leaves the queue
// untouched.
int32_t CAccountClientPacketHandler::ProcessPackets() {
  const CAccountClientPacketLengthMgr* lengths = InstanceCAccountClientPacketLengthMgr();
  if (lengths == nullptr) return kIdle;
  return ProcessPacketsWith(kAccountRules, *lengths);
}

// The owner is kept twice: here for disconnect requests, and in process_ as its link.
void CAccountClientPacketHandler::Bind(CAccountClient* owner, uint32_t account_address) {
  owner_ = owner;
  process_.Attach(0, account_address);
  process_.SetLink(owner);
}

void CAccountClientPacketHandler::Dispatch(int32_t packet_id, int32_t size,
                                           const uint8_t* packet) {
  switch (packet_id) {
    case protocol::AH_Ignored_2AD9::kId:
    case protocol::AH_Ignored_2ADD::kId:
    case protocol::AH_Ignored_2ADE::kId:
    case protocol::AH_Ignored_2AE2::kId:
      break;  // nothing to do
    case protocol::AH_LOGON_REFUSE::kId:
      process_.OnLogonRefuse(packet, size);
      break;
    default:
      // A false result means the packet was refused, which costs the connection, with reason 542.
      if (!process_.ProcessPacket(0, packet, static_cast<uint16_t>(packet_id), size) &&
          owner_ != nullptr) {
        owner_->AddDisconnectReqCnt(kSourceText, kHandlerRefusedReason);
      }
      break;
  }
  // Every packet counts as a sign of life.
  last_receive_ = platform::timeGetTime();
}

// The caller's source is replaced by this class's name, so the log names the handler; the reason
// passes through unchanged.
void CAccountClientPacketHandler::RequestDisconnect(const char* /*source*/, int32_t reason) {
  if (owner_ != nullptr) owner_->AddDisconnectReqCnt(kSourceText, reason);
}
