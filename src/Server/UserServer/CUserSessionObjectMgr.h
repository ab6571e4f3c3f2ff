// The pool of client session objects (reuse threshold given by the client
// server: 100). Owns every session it made. Allocate/Free are safe from any
// thread; the server uses them on the process-manager thread.
#pragma once

#include <cstdint>

#include "Server/UserServer/CUserSessionObject.h"
#include "framework/core/NRecycleObjectPool.h"

class CUserSessionObjectMgr : public NRecycleObjectPool<CUserSessionObject> {
 public:
  explicit CUserSessionObjectMgr(int32_t reuse_threshold)
      : NRecycleObjectPool<CUserSessionObject>(reuse_threshold) {}
};
