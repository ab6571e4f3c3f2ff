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
  return true;
}

void CUserProcess::OnDisconnect(const char* /*source*/, int32_t /*line*/) {}

bool CUserProcess::ProcessPacket(int32_t /*key*/, const uint8_t* /*packet*/, uint16_t /*header*/,
                                 int32_t /*length*/) {
  return true;
}
