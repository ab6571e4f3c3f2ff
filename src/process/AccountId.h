// The range of account ids the account tables accept. Plain constants, safe
// from any thread.
#pragma once

#include <cstdint>

inline constexpr uint32_t kMinAcceptedAID = 1;
inline constexpr uint32_t kMaxAcceptedAID = 299999998;

// Every keep time the server sets: 25 minutes.
inline constexpr uint32_t kUserKeepMs = 1500000;

inline constexpr bool IsAcceptedAID(uint32_t aid) {
  return aid >= kMinAcceptedAID && aid <= kMaxAcceptedAID;
}
