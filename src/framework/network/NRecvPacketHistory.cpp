#include "framework/network/NRecvPacketHistory.h"

void NRecvPacketHistory::Add(int32_t header, int32_t length) {
  entries_.emplace_back(header, length);
  while (static_cast<int32_t>(entries_.size()) > capacity_) entries_.pop_front();
}

std::string NRecvPacketHistory::Format() const {
  std::string text;
  for (const auto& [header, length] : entries_) {
    text += "(" + std::to_string(header) + ":" + std::to_string(length) + ")";
  }
  return text;
}
