/*
 * Feeds queued client packets to the embedded protocol handler and turns its refusals into
 * disconnect requests on the session. Bind and Unbind frame each connection: outside them owner_
 * is null, so Dispatch and RequestDisconnect do nothing.
 */
#include "Server/UserServer/CUserSessionObjectPacketHandler.h"

#include "Server/CSessionObject.h"
#include "Server/UserServer/CUserSessionObject.h"
#include "framework/network/CUserServerPacketLengthMgr.h"
#include "protocol/ClientEnterPackets.h"

namespace {
constexpr const char* kSourceText = "CUserSessionObjectPacketHandler";
}  // namespace

int32_t CUserSessionObjectPacketHandler::GetOwnerID() {
  return owner_ != nullptr ? owner_->GetObjectID() : 0;
}

int32_t CUserSessionObjectPacketHandler::ProcessPackets() {
  const CUserServerPacketLengthMgr* lengths = InstanceCUserServerPacketLengthMgr();
  if (lengths == nullptr) return kIdle;
  return ProcessPacketsWith(kUserRules, *lengths);
}

void CUserSessionObjectPacketHandler::OnDisconnect(const char* source, int32_t reason) {
  process_.OnDisconnect(source, reason);
}

void CUserSessionObjectPacketHandler::Bind(CUserSessionObject* session) {
  owner_ = session;
  // Attach runs with no session linked, so nothing it triggers can send or disconnect through one;
  // CUserSessionObject::Init calls OnConnect once the link is set.
  process_.SetSession(nullptr);
  process_.Attach(session->GetConnectionSerial(), session->GetPeerAddress());
  process_.SetSession(session);
}

void CUserSessionObjectPacketHandler::Unbind() {
  owner_ = nullptr;
  process_.SetSession(nullptr);
  process_.Attach(0, 0);
}

void CUserSessionObjectPacketHandler::Dispatch(int32_t packet_id, int32_t size,
                                               const uint8_t* packet) {
  if (owner_ == nullptr) return;
  // This packet only sets the session's flag and never reaches process_.
  if (packet_id == protocol::HEADER_CH_SessionFlag_0AEC::kId) {
    owner_->SetFlag0AEC();
    return;
  }
  // The serial is the key that Bind attached, so the packet and the handler's state belong to the
  // same connection.
  if (!process_.ProcessPacket(owner_->GetConnectionSerial(), packet,
                              static_cast<uint16_t>(packet_id), size)) {
    owner_->AddDisconnectReqCnt(kSourceText, kHandlerRefusedReason);
  }
}

void CUserSessionObjectPacketHandler::RequestDisconnect(const char* /*source*/, int32_t reason) {
  if (owner_ != nullptr) owner_->AddDisconnectReqCnt(kSourceText, reason);
}

void CUserSessionObjectPacketHandler::OnPacketsQueued() { wake_target_.Wake(); }
