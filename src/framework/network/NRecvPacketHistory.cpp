#include "framework/network/NRecvPacketHistory.h"

void NRecvPacketHistory::Add(int32_t header, int32_t length) {
  entries_.emplace_back(header, length);
  while (static_cast<int32_t>(entries_.size()) > capacity_) entries_.pop_front();
}

std::string NRecvPacketHistory::Format() const {
  std::string text;
  // Appended piece by piece: g++ 12 at -O3 reports a false -Wrestrict for
  // "(" + std::to_string(...), which fails the optimised build.
  for (const auto& [header, length] : entries_) {
    text += '(';
    text += std::to_string(header);
    text += ':';
    text += std::to_string(length);
    text += ')';
  }
  return text;
}
