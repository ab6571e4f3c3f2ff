/*
 * Fills a 32-bit value from getrandom, going round again after a short read or a signal until all
 * four bytes are in.
 */
#include "framework/platform/SystemRandom.h"

#include <errno.h>
#include <sys/random.h>

namespace platform {

bool SystemRandom::Fill32(uint32_t* value) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(value);
  size_t got = 0;
  while (got < sizeof *value) {
    const ssize_t n = getrandom(bytes + got, sizeof *value - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace platform
