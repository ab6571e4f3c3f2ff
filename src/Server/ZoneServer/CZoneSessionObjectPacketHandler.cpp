/*
 * Passes queued zone packets to the embedded protocol handler and turns a refusal into a
 * disconnect request on the session. There is no unbinding: owner_ keeps pointing at the session
 * from the first Bind on, and each Init of the session binds again.
 */
#include "Server/ZoneServer/CZoneSessionObjectPacketHandler.h"

#include "Server/CSessionObject.h"
#include "Server/ZoneServer/CZoneSessionObject.h"
#include "framework/network/CZoneServerPacketLengthMgr.h"

namespace {
constexpr const char* kSourceText = "CZoneSessionObjectPacketHandler";
}  // namespace

int32_t CZoneSessionObjectPacketHandler::GetOwnerID() {
  return owner_ != nullptr ? owner_->GetObjectID() : 0;
}

int32_t CZoneSessionObjectPacketHandler::ProcessPackets() {
  const CZoneServerPacketLengthMgr* lengths = InstanceCZoneServerPacketLengthMgr();
  // Without the length manager packets cannot be cut, so the step ends as idle.
  if (lengths == nullptr) return kIdle;
  return ProcessPacketsWith(kZoneRules, *lengths);
}

void CZoneSessionObjectPacketHandler::Bind(CZoneSessionObject* session) {
  owner_ = session;
  process_.SetSession(session);
  // Key 0 matches the one Dispatch passes; zone connections use no serial here.
  process_.Attach(0, session->GetPeerAddress());
}

void CZoneSessionObjectPacketHandler::Dispatch(int32_t packet_id, int32_t size,
                                               const uint8_t* packet) {
  if (owner_ == nullptr) return;
  if (!process_.ProcessPacket(0, packet, static_cast<uint16_t>(packet_id), size)) {
    owner_->AddDisconnectReqCnt(kSourceText, kHandlerRefusedReason);
  }
}

void CZoneSessionObjectPacketHandler::RequestDisconnect(const char* /*source*/, int32_t reason) {
  if (owner_ != nullptr) owner_->AddDisconnectReqCnt(kSourceText, reason);
}

void CZoneSessionObjectPacketHandler::OnPacketsQueued() { wake_target_.Wake(); }
