#include "Server/ZoneServer/CZoneSessionObject.h"

CZoneSessionObject::CZoneSessionObject()
    : CSessionObject("ZoneSessionObject", kSourceText, kCloseReason, kReleaseDelayMs) {}

void CZoneSessionObject::Init(NStreamObject* stream, uint32_t peer_address) {
  StartUse(stream, peer_address);
  authenticated_zsid_ = 0;
  authenticated_ = false;
  scheduler_.Clear();
  packet_handler_.Bind(this);
}
