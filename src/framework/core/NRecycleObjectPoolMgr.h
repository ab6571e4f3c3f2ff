// Several recycle pools under names, so that a generic holder can allocate and
// free an object by its name alone. Owns the pools. Subclass constructors
// register the pools; the map is read-only afterwards, so this class takes no
// lock (each pool locks itself) and Allocate/Free are safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "framework/core/NRecycleObjectPoolInter.h"

class NRecycleObjectPoolMgr {
 public:
  NRecycleObjectPoolMgr() = default;
  virtual ~NRecycleObjectPoolMgr() = default;
  NRecycleObjectPoolMgr(const NRecycleObjectPoolMgr&) = delete;
  NRecycleObjectPoolMgr& operator=(const NRecycleObjectPoolMgr&) = delete;

  bool IsOk() const { return ok_; }

  // nullptr for an unknown name.
  NRecycleObject* Allocate(const std::string& name);
  // Nothing for an unknown name.
  void Free(const std::string& name, NRecycleObject* object);

 protected:
  // For subclass constructors only. False when the name is taken.
  bool RegisterPool(const std::string& name, std::unique_ptr<NRecycleObjectPoolInter> pool);
  void SetOk(bool ok) { ok_ = ok; }

 private:
  bool ok_ = true;
  std::unordered_map<std::string, std::unique_ptr<NRecycleObjectPoolInter>> pools_;
};
