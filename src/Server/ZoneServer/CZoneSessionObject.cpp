/*
 * Keeps one zone server connection: Init resets the per-connection state, and StepActive handles
 * packets and closes a peer that stays unauthenticated too long.
 */
#include "Server/ZoneServer/CZoneSessionObject.h"

#include "framework/platform/Clock.h"

CZoneSessionObject::CZoneSessionObject()
    : CSessionObject("ZoneSessionObject", kSourceText, kCloseReason, kReleaseDelayMs) {}

void CZoneSessionObject::Init(NStreamObject* stream, uint32_t peer_address) {
  StartUse(stream, peer_address);
  authenticated_zsid_ = 0;
  authenticated_ = false;
  connected_at_ = platform::timeGetTime();
  scheduler_.Clear();
  packet_handler_.Bind(this);
}

void CZoneSessionObject::StepActive() {
  packet_handler_.ProcessPackets();
  // A connection that never authenticates would otherwise hold its session
  // and descriptor for ever.
  if (!authenticated_ && platform::timeGetTime() - connected_at_ >= kAuthDeadlineMs) {
    AddDisconnectReqCnt(kSourceText, kAuthDeadlineReason);
  }
}

bool CZoneSessionObject::NextActiveTick(uint32_t* at) const {
  uint32_t task = 0;
  const bool has_task = scheduler_.NextDueTime(&task);
  // Once authenticated, only scheduled tasks count. Before that, connecting at tick 5000 gives
  // 15000, the first tick at which the >= test in StepActive holds.
  return EarlierTick(has_task, task, !authenticated_, connected_at_ + kAuthDeadlineMs, at);
}
