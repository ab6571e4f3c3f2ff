// The twin of NSyncObject with identical behaviour; both names are used by
// the framework and the server classes.
#pragma once

#include "framework/core/NSyncObject.h"

class SCOPED_CAPABILITY SyncObject : public NSyncObject {
 public:
  explicit SyncObject(platform::CriticalSection& section) ACQUIRE(section)
      : NSyncObject(section) {}
  ~SyncObject() override RELEASE() = default;
};
