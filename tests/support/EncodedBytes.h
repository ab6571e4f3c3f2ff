// What a stream would queue for a packet written in place, for the
// recording stand-ins of sessions and links. One test thread.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/network/NPacketEncoder.h"

// The bytes `packet` writes into a span of the size it reserves; empty when
// it reserves or writes nothing (a stream then queues nothing).
inline std::vector<uint8_t> EncodedBytes(const NPacketEncoder& packet) {
  if (packet.Reserve() <= 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(packet.Reserve()));
  const int32_t written = packet.Write(bytes.data(), packet.Reserve());
  bytes.resize(written > 0 && written <= packet.Reserve() ? static_cast<size_t>(written) : 0);
  return bytes;
}
