// Sending one packet to every connected zone server, for the protocol
// handlers, which do not know the zone listening server. The zone server
// registers the broadcaster while it exists. Process-manager thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "protocol/Packet.h"

using ZoneBroadcaster = std::function<void(const void* bytes, int32_t length)>;

// An empty function removes the broadcaster.
void SetZoneBroadcaster(ZoneBroadcaster broadcaster);
// Nothing when no zone server is registered.
void BroadcastToZoneServers(const void* bytes, int32_t length);

// Encodes `packet` with its protocol definition and sends it to every
// connected zone server.
template <class P>
void BroadcastPacket(const P& packet) {
  uint8_t bytes[protocol::kMaxVariableLength];
  const size_t length = protocol::EncodeInto(packet, bytes, sizeof bytes);
  if (length != 0) BroadcastToZoneServers(bytes, static_cast<int32_t>(length));
}
