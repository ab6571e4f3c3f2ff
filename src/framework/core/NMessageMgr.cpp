#include "framework/core/NMessageMgr.h"

#include "framework/core/NSyncObject.h"

bool NMessageMgr::Register(int32_t object_id, NInter* receiver) {
  NSyncObject sync(lock_);
  return receivers_.emplace(object_id, receiver).second;
}

bool NMessageMgr::Send(int32_t object_id, int32_t message, intptr_t param1, intptr_t param2) {
  NSyncObject sync(lock_);
  const auto it = receivers_.find(object_id);
  if (it == receivers_.end()) return false;
  // Pushed under our lock: the receiver cannot unregister (and be destroyed)
  // between the look-up and the push.
  it->second->PushMessage(message, param1, param2);
  return true;
}

void NMessageMgr::Unregister(int32_t object_id, const NInter* receiver) {
  NSyncObject sync(lock_);
  const auto it = receivers_.find(object_id);
  if (it != receivers_.end() && it->second == receiver) receivers_.erase(it);
}
