/*
 * Fills a 32-bit value from a replaceable source held in an atomic pointer or, while that pointer
 * is null, from getrandom.
 */
#include "framework/platform/SystemRandom.h"

#include <errno.h>
#include <sys/random.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<RandomSource*> g_random_source{nullptr};

bool FillFromSystem(uint32_t* value) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(value);
  size_t got = 0;
  while (got < sizeof *value) {
    // A signal can interrupt the call or leave it short, so each round asks only for the bytes
    // still lacking.
    const ssize_t n = getrandom(bytes + got, sizeof *value - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool SystemRandom::Fill32(uint32_t* value) {
  RandomSource* source = g_random_source.load(std::memory_order_acquire);
  return source != nullptr ? source->Fill32(value) : FillFromSystem(value);
}

void SetRandomSourceForTest(RandomSource* source) {
  g_random_source.store(source, std::memory_order_release);
}

}  // namespace platform
