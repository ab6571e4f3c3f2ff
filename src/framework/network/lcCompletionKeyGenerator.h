// Process-wide source of completion keys: each association of a socket with
// the completion port takes the next key (first key 1), so completions of a
// stream object's earlier connection can be told apart. Safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>

class lcCompletionKeyGenerator {
 public:
  static uint32_t Next() { return counter_.fetch_add(1, std::memory_order_relaxed) + 1; }

 private:
  static inline std::atomic<uint32_t> counter_{0};
};
