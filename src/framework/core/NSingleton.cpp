// The stop of a use of a guaranteed component that does not exist; any thread.
#include "framework/core/NSingleton.h"

#include <cstdio>
#include <cstdlib>

void NSingletonMissing(const char* component) {
  std::fprintf(stderr,
               "%s was used while it does not exist: start-up makes it before anything can "
               "use it and shutdown destroys it after the last use\n",
               component);
  std::fflush(stderr);
  std::abort();
}
