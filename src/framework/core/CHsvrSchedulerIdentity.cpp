#include "framework/core/CHsvrSchedulerIdentity.h"

uint32_t CHsvrSchedulerIdentity::Next() {
  uint32_t current = next_.load(std::memory_order_relaxed);
  // Lock-free: the compare-exchange retries when another thread took the id.
  while (!next_.compare_exchange_weak(current, current == 0xFFFFFFFFu ? kFirstId : current + 1,
                                      std::memory_order_relaxed)) {
  }
  return current;
}
