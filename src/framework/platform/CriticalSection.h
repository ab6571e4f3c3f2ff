// A re-entrant lock: the thread that holds it may enter it again. Code takes it
// only through a scoped lock object (NSyncObject/SyncObject in the framework),
// never through a bare Enter/Leave pair. Safe from any thread.
#pragma once

#include <mutex>

#include "framework/platform/ThreadAnnotations.h"

namespace platform {

class CAPABILITY("mutex") CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() ACQUIRE() { mutex_.lock(); }
  void Leave() RELEASE() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace platform
