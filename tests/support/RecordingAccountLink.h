// An account-server link for tests of the protocol handlers: always
// connected, keeps every packet sent through it. One test thread.
#pragma once

#include <cstdint>
#include <vector>

#include "process/CAccountLink.h"
#include "support/EncodedBytes.h"

class RecordingAccountLink : public CAccountLink {
 public:
  bool Send(const void* bytes, int32_t length) override {
    const auto* first = static_cast<const uint8_t*>(bytes);
    sent.emplace_back(first, first + length);
    return true;
  }
  bool Send(const NPacketEncoder& packet) override {
    const std::vector<uint8_t> bytes = EncodedBytes(packet);
    return !bytes.empty() && Send(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  bool IsConnected() const override { return true; }

  std::vector<std::vector<uint8_t>> sent;
};
