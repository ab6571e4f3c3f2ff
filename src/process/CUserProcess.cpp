#include "process/CUserProcess.h"

#include "framework/platform/Clock.h"
#include "process/CUserSessionLink.h"

bool CUserProcess::Disconnect(int32_t /*key*/, uint32_t delay_ms) {
  if (session_ != nullptr) {
    session_->SetDeadline(platform::timeGetTime() + delay_ms, CUserSessionLink::kDelayedClose);
  }
  return true;
}

bool CUserProcess::Send(const void* packet, int32_t length, int32_t /*key*/, bool /*forced*/) {
  return session_ != nullptr && session_->Send(packet, length);
}

bool CUserProcess::OnConnect() {
  ++connects_;
  entered_ = false;
  return true;
}

void CUserProcess::OnDisconnect(const char* /*source*/, int32_t /*line*/) {}

bool CUserProcess::ProcessPacket(int32_t /*key*/, const uint8_t* /*packet*/, uint16_t /*header*/,
                                 int32_t /*length*/) {
  return true;
}

void CUserProcess::OnAccountAnswer(int32_t key, const uint8_t* /*packet*/, uint16_t /*header*/,
                                   int32_t /*length*/) {
  // The client that registered this login has gone; this object now serves
  // another connection.
  if (key != GetConnectionKey()) return;
}

void CUserProcess::SendRefuseNotice(uint8_t code, const uint32_t* account_id_prefix) {
  if (account_id_prefix != nullptr) {
    const uint32_t aid = *account_id_prefix;
    const uint8_t prefix[4] = {static_cast<uint8_t>(aid), static_cast<uint8_t>(aid >> 8),
                               static_cast<uint8_t>(aid >> 16), static_cast<uint8_t>(aid >> 24)};
    Send(prefix, sizeof prefix, GetConnectionKey(), false);
  }
  const uint8_t notice[3] = {kRefuseNoticeHeader & 0xFF, kRefuseNoticeHeader >> 8, code};
  Send(notice, sizeof notice, GetConnectionKey(), false);
}

bool CUserProcess::RefuseEnter(uint32_t account_id, uint8_t reason) {
  if (session_ == nullptr) return false;
  session_->RefuseEnter(account_id, reason);
  return true;
}
