// The last few (header, length) pairs framed on a link, for diagnostics when
// the link receives something it cannot frame. Used by one thread at a time
// (the network worker completing the link's receive); not locked.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

class NRecvPacketHistory {
 public:
  explicit NRecvPacketHistory(int32_t capacity) : capacity_(capacity) {}
  virtual ~NRecvPacketHistory() = default;

  void Add(int32_t header, int32_t length);
  void Clear() { entries_.clear(); }
  // "(header:length)" for each held pair, oldest first, no separators.
  std::string Format() const;

 private:
  const int32_t capacity_;
  std::deque<std::pair<int32_t, int32_t>> entries_;
};
