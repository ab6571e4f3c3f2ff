// Every free descriptor of this process taken (on /dev/null), for tests of
// what happens at the descriptor limit; given back on Release or when the
// fill is destroyed. The soft limit is first lowered to what is open plus a
// little room (a machine's limit may be a million, and several tests fill at
// once) and set back when the fill is destroyed. Owned by the test's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/platform/ProcessInfo.h"
#include "framework/platform/Socket.h"

class DescriptorFill {
 public:
  DescriptorFill() : previous_limit_(platform::ProcessInfo::OpenFileLimit()) {
    const uint64_t room = platform::ProcessInfo::OpenDescriptors() + kRoom;
    lowered_ = room < previous_limit_ && platform::ProcessInfo::SetOpenFileLimit(room);
    for (;;) {
      const platform::SocketHandle taken = platform::Socket::OpenSpareDescriptor();
      if (taken == platform::kInvalidSocket) break;
      taken_.push_back(taken);
    }
  }
  ~DescriptorFill() {
    Release();
    if (lowered_) platform::ProcessInfo::SetOpenFileLimit(previous_limit_);
  }
  DescriptorFill(const DescriptorFill&) = delete;
  DescriptorFill& operator=(const DescriptorFill&) = delete;

  // How many were taken (0: none was free, the test shows nothing).
  size_t count() const { return taken_.size(); }
  // Gives one back, for one descriptor to be had.
  void ReleaseOne() {
    if (taken_.empty()) return;
    platform::Socket::Close(taken_.back());
    taken_.pop_back();
  }
  void Release() {
    for (platform::SocketHandle taken : taken_) platform::Socket::Close(taken);
    taken_.clear();
  }

 private:
  // Descriptors a fill may take beyond those already open.
  static constexpr uint64_t kRoom = 1024;
  uint64_t previous_limit_;
  bool lowered_ = false;
  std::vector<platform::SocketHandle> taken_;
};
