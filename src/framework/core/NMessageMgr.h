// Routes three-integer messages to registered objects by object id. Does not
// own the objects: each registers in its constructor and unregisters before it
// is destroyed. Every operation is safe from any thread. Lock order: this
// manager's lock is taken before the receiving queue's lock (inside Send).
#pragma once

#include <cstdint>
#include <map>

#include "framework/core/NInter.h"
#include "framework/core/NSingleton.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

class NMessageMgr : public NSingleton<NMessageMgr> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }

  virtual ~NMessageMgr() = default;
  NMessageMgr(const NMessageMgr&) = delete;
  NMessageMgr& operator=(const NMessageMgr&) = delete;

  bool IsOk() const { return true; }

  // False when the id is already registered (the existing entry stays).
  bool Register(int32_t object_id, NInter* receiver);
  // Pushes the message to the receiver registered under object_id, with this
  // manager's lock held. False (message dropped) when the id is unknown.
  bool Send(int32_t object_id, int32_t message, intptr_t param1, intptr_t param2);
  // Removes the entry only when it still maps to `receiver`.
  void Unregister(int32_t object_id, const NInter* receiver);

 private:
  friend class NSingleton<NMessageMgr>;
  NMessageMgr() = default;

  platform::CriticalSection lock_;
  std::map<int32_t, NInter*> receivers_ GUARDED_BY(lock_);
};

inline NMessageMgr* InstanceNMessageMgr() { return NMessageMgr::Guaranteed("NMessageMgr"); }
