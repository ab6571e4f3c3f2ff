// Connection serials of client sessions: 1, 2, ..., 2147483647, then on from 2.
// A new serial per connection tells an account answer for an earlier
// connection of the same pooled session object from one for the current
// connection. Taken on the process-manager thread only.
#pragma once

#include <cstdint>

class CSessionIdentityKeyGenerator {
 public:
  virtual ~CSessionIdentityKeyGenerator() = default;
  int32_t Next();
  void SetCounterForTest(int32_t counter) { counter_ = counter; }

 private:
  int32_t counter_ = 0;
};

// The process-wide generator.
CSessionIdentityKeyGenerator& InstanceCSessionIdentityKeyGenerator();
