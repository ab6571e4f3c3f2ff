#include "process/CZoneSvrProcess.h"

#include "process/CZoneSessionLink.h"

bool CZoneSvrProcess::Disconnect(int32_t /*key*/, uint32_t /*delay_ms*/) { return true; }

bool CZoneSvrProcess::Send(const void* packet, int32_t length, int32_t /*key*/, bool /*forced*/) {
  return session_ != nullptr && session_->Send(packet, length);
}

bool CZoneSvrProcess::OnConnect() { return true; }

void CZoneSvrProcess::OnDisconnect(const char* /*source*/, int32_t /*line*/) {}

bool CZoneSvrProcess::ProcessPacket(int32_t /*key*/, const uint8_t* /*packet*/,
                                    uint16_t /*header*/, int32_t /*length*/) {
  return true;
}
