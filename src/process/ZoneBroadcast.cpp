/*
 * Keeps the one registered broadcaster in a function-local static; a packet is dropped silently
 * while that function is empty.
 */
#include "process/ZoneBroadcast.h"

#include <utility>

namespace {
ZoneBroadcaster& Broadcaster() {
  static ZoneBroadcaster broadcaster;
  return broadcaster;
}
}  // namespace

void SetZoneBroadcaster(ZoneBroadcaster broadcaster) { Broadcaster() = std::move(broadcaster); }

void BroadcastToZoneServers(const void* bytes, int32_t length) {
  if (Broadcaster()) Broadcaster()(bytes, length);
}
