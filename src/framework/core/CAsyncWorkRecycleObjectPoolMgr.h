// The pools of the general async work manager's works, by work name. The
// server has no general work class yet, so no pool is registered; a work
// class adds its pool in the constructor. Allocate/Free are safe from any thread.
#pragma once

#include "framework/core/NRecycleObjectPoolMgr.h"

class CAsyncWorkRecycleObjectPoolMgr : public NRecycleObjectPoolMgr {
 public:
  CAsyncWorkRecycleObjectPoolMgr() = default;
  ~CAsyncWorkRecycleObjectPoolMgr() override = default;
};
