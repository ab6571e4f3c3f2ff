// Unpredictable numbers from the operating system's random source, the one
// source of randomness of the whole server (the keypad seeds of the second
// password, request ids, the choice among start maps). Tests replace it with
// SetRandomSourceForTest (ScopedRandomSource) to draw what they choose. Safe
// from any thread.
#pragma once

#include <cstdint>

namespace platform {

// A source of random numbers. Implementations must be safe to call from any thread.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Four random bytes; false when none could be had.
  virtual bool Fill32(uint32_t* value) = 0;
};

class SystemRandom {
 public:
  // Four random bytes from the installed source, else the system's; false
  // when the source could not be read.
  static bool Fill32(uint32_t* value);
};

// Replaces the source of SystemRandom (nullptr restores the system's).
// REQUIRES: the source outlives its installation.
void SetRandomSourceForTest(RandomSource* source);

}  // namespace platform
