// Unpredictable numbers from the operating system's random source, for values
// a peer must not guess (the keypad seeds of the second password). Safe from
// any thread.
#pragma once

#include <cstdint>

namespace platform {

class SystemRandom {
 public:
  // Four random bytes; false when the source could not be read.
  static bool Fill32(uint32_t* value);
};

}  // namespace platform
