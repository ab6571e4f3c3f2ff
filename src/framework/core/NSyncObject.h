// Scoped lock: enters a critical section for the lifetime of one block.
// Critical sections are re-entrant, so nested scopes on one thread are fine.
#pragma once

#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

class SCOPED_CAPABILITY NSyncObject {
 public:
  explicit NSyncObject(platform::CriticalSection& section) ACQUIRE(section) : section_(section) {
    section_.Enter();
  }
  virtual ~NSyncObject() RELEASE() { section_.Leave(); }
  NSyncObject(const NSyncObject&) = delete;
  NSyncObject& operator=(const NSyncObject&) = delete;

 private:
  platform::CriticalSection& section_;
};
