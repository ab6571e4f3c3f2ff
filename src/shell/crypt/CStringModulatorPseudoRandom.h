// The number generator of the password cipher: a 32-bit linear congruential
// sequence (state = state x multiplier + increment, modulo 2^32). A value type
// owned by one decoding run.
#pragma once

#include <cstdint>

class CStringModulatorPseudoRandom {
 public:
  CStringModulatorPseudoRandom(uint32_t seed, uint32_t multiplier, uint32_t increment)
      : state_(seed), multiplier_(multiplier), increment_(increment) {}

  // Advances the state and returns the new one.
  uint32_t Next() {
    state_ = state_ * multiplier_ + increment_;  // unsigned: wraps modulo 2^32
    return state_;
  }

 private:
  uint32_t state_;
  uint32_t multiplier_;
  uint32_t increment_;
};
