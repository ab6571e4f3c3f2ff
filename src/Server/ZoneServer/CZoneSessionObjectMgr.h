// The pool of zone session objects (reuse threshold given by the zone server:
// 50). Owns every session it made. Allocate/Free are safe from any thread.
#pragma once

#include <cstdint>

#include "Server/ZoneServer/CZoneSessionObject.h"
#include "framework/core/NRecycleObjectPool.h"

class CZoneSessionObjectMgr : public NRecycleObjectPool<CZoneSessionObject> {
 public:
  explicit CZoneSessionObjectMgr(int32_t reuse_threshold)
      : NRecycleObjectPool<CZoneSessionObject>(reuse_threshold) {}
};
