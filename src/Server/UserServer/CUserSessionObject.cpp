#include "Server/UserServer/CUserSessionObject.h"

#include <cstring>

#include "Server/CSessionIdentityKeyGenerator.h"
#include "framework/platform/Clock.h"

CUserSessionObject::CUserSessionObject()
    : CSessionObject("UserSessionObject", kSourceText, kCloseReason, kReleaseDelayMs) {}

void CUserSessionObject::Reset() {
  stream_ = nullptr;
  flag_0aec_ = false;
}

void CUserSessionObject::Init(NStreamObject* stream, uint32_t peer_address) {
  flag_0aec_ = false;
  connection_serial_ = InstanceCSessionIdentityKeyGenerator().Next();
  StartUse(stream, peer_address);
  packet_handler_.Unbind();
  packet_handler_.Bind(this);
  scheduler_.Clear();
  deadline_ = 0;
  deadline_kind_ = kDelayedClose;
  // The handler's third connect: now bound, so it may send and disconnect.
  packet_handler_.process().OnConnect();
}

void CUserSessionObject::SetDeadline(uint32_t tick, int32_t kind) {
  deadline_ = tick;
  deadline_kind_ = kind;
}

void CUserSessionObject::RefuseEnter(uint32_t account_id, uint8_t reason) {
  if (GetState() == lcProcessStep::Active) {
    const uint8_t prefix[4] = {static_cast<uint8_t>(account_id), static_cast<uint8_t>(account_id >> 8),
                               static_cast<uint8_t>(account_id >> 16),
                               static_cast<uint8_t>(account_id >> 24)};
    Send(prefix, sizeof prefix);
    const uint8_t refusal[3] = {kRefuseEnterHeader & 0xFF, kRefuseEnterHeader >> 8, reason};
    Send(refusal, sizeof refusal);
  }
  SetDeadline(platform::timeGetTime() + kRefusalDelayMs, kDelayedClose);
}

void CUserSessionObject::StepActive() {
  packet_handler_.ProcessPackets();
  const uint32_t now = platform::timeGetTime();
  // The deadline stays set: every later step asks again, which is harmless.
  if (deadline_ != 0 && static_cast<int32_t>(now - deadline_) > 0) {
    AddDisconnectReqCnt(kSourceText, kDeadlineReason);
  }
}

void CUserSessionObject::OnReleased() { packet_handler_.OnDisconnect(kSourceText, kReleasedReason); }
