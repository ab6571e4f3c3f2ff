// The pools of the database-log works, by work name: one pool of
// CAsyncDBLog_CharacterCreate. Owned by CAsyncDBLogMgr; Allocate/Free are
// safe from any thread.
#pragma once

#include <cstdint>

#include "db/AsyncDBLog/work/CAsyncDBLog_CharacterCreate.h"
#include "framework/core/NRecycleObjectPool.h"
#include "framework/core/NRecycleObjectPoolMgr.h"

class CAsyncDBLogRecycleObjectPoolMgr : public NRecycleObjectPoolMgr {
 public:
  // A freed work rests until this many others are free.
  static constexpr int32_t kReuseThreshold = 100;

  CAsyncDBLogRecycleObjectPoolMgr();
  ~CAsyncDBLogRecycleObjectPoolMgr() override = default;

  NRecycleObjectPool<CAsyncDBLog_CharacterCreate>& GetCharacterCreatePool() {
    return *character_create_;
  }

 private:
  // Owned by the base's pool map.
  NRecycleObjectPool<CAsyncDBLog_CharacterCreate>* character_create_ = nullptr;
};
