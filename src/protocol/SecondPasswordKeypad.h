// The keypad of the second password, shared by the server and every client:
// the digits 0 to 9 laid out in the order a seed gives, the decoding of the
// key positions a client sends into the code typed, and the reverse a client
// computes. Pure functions of their arguments; safe on any thread.
//
// The layout starts from "0123456789" and, for i = 1 to 9, advances a 32-bit
// linear congruential generator (state = state * kMultiplier + kIncrement,
// modulo 2^32, starting from the seed) and swaps the digits at i and at
// (new state) mod (i + 1). Changing either constant breaks every client.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/ClientSecondPasswordPackets.h"

namespace protocol {

class SecondPasswordKeypad {
 public:
  // A full-period generator modulo 2^32: the multiplier is 1 modulo 4 and
  // the increment is odd.
  static constexpr uint32_t kMultiplier = 1664525u;
  static constexpr uint32_t kIncrement = 1013904223u;
  static constexpr size_t kKeys = 10;
  static constexpr size_t kCodeLength = 4;
  // Four digits and a terminating zero.
  using Code = std::array<char, kCodeLength + 1>;

  // The digit on each key for `seed`.
  static constexpr std::array<char, kKeys> Layout(uint32_t seed) {
    std::array<char, kKeys> keys{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    uint32_t state = seed;
    for (size_t i = 1; i < kKeys; ++i) {
      state = state * kMultiplier + kIncrement;
      const size_t j = state % (i + 1);
      const char swapped = keys[i];
      keys[i] = keys[j];
      keys[j] = swapped;
    }
    return keys;
  }

  // The code typed as `keys` on the keypad of `seed`; none for seed 0 (no
  // seed was offered) or a position beyond the keypad.
  static constexpr std::optional<Code> Decode(uint32_t seed, const KeyPositions& keys) {
    if (seed == 0) return std::nullopt;
    const std::array<char, kKeys> layout = Layout(seed);
    Code code{};
    for (size_t k = 0; k < kCodeLength; ++k) {
      if (keys[k] >= kKeys) return std::nullopt;
      code[k] = layout[keys[k]];
    }
    return code;
  }

  // The client's side: the positions to press for `code` (four digits) on the
  // keypad of `seed`; none for seed 0 or a code that is not four digits.
  static constexpr std::optional<KeyPositions> Encode(uint32_t seed, std::string_view code) {
    if (seed == 0 || code.size() != kCodeLength) return std::nullopt;
    const std::array<char, kKeys> layout = Layout(seed);
    KeyPositions keys{};
    for (size_t k = 0; k < kCodeLength; ++k) {
      if (code[k] < '0' || code[k] > '9') return std::nullopt;
      for (size_t at = 0; at < kKeys; ++at) {
        if (layout[at] == code[k]) keys[k] = static_cast<uint8_t>(at);
      }
    }
    return keys;
  }
};

}  // namespace protocol
