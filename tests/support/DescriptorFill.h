// Every free descriptor of this process taken (on /dev/null), for tests of
// what happens at the descriptor limit; given back on Release or when the
// fill is destroyed. Owned by the test's thread.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/platform/Socket.h"

class DescriptorFill {
 public:
  DescriptorFill() {
    for (;;) {
      const platform::SocketHandle taken = platform::Socket::OpenSpareDescriptor();
      if (taken == platform::kInvalidSocket) break;
      taken_.push_back(taken);
    }
  }
  ~DescriptorFill() { Release(); }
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
  std::vector<platform::SocketHandle> taken_;
};
