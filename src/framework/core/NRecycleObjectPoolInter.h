// The untyped face of a recycle pool, so that a manager can allocate and free
// by pool name. Implementations are thread-safe.
#pragma once

#include "framework/core/NRecycleObject.h"

class NRecycleObjectPoolInter {
 public:
  virtual ~NRecycleObjectPoolInter() = default;
  // An object ready for use (already Reset()), or nullptr when none could be made.
  virtual NRecycleObject* Allocate() = 0;
  // Returns an object for reuse; objects the pool did not make, and nullptr, are ignored.
  virtual void Free(NRecycleObject* object) = 0;
};
