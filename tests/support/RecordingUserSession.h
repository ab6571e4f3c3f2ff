// The client session a protocol handler is bound to in process tests:
// records every packet sent and the close deadline, and runs `on_send` (when
// set) as each packet leaves. One test thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "process/CUserSessionLink.h"
#include "support/EncodedBytes.h"

class RecordingUserSession : public CUserSessionLink {
 public:
  bool Send(const void* bytes, int32_t length) override {
    sent.emplace_back(static_cast<const uint8_t*>(bytes),
                      static_cast<const uint8_t*>(bytes) + length);
    if (on_send) on_send();
    return true;
  }
  bool Send(const NPacketEncoder& packet) override {
    const std::vector<uint8_t> bytes = EncodedBytes(packet);
    return !bytes.empty() && Send(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  void SetDeadline(uint32_t tick, int32_t kind) override {
    deadline = tick;
    deadline_kind = kind;
  }
  int32_t GetDeadlineKind() const override { return deadline_kind; }
  void RefuseEnter(uint32_t, uint8_t) override {}

  std::vector<std::vector<uint8_t>> sent;
  uint32_t deadline = 0;
  int32_t deadline_kind = kDelayedClose;
  std::function<void()> on_send;
};
