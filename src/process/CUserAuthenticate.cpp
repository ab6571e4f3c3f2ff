/*
 * Keeps one pending login per account id in a map under a lock. Register overwrites, so the latest
 * request wins; Take hands an entry out once, and Forget withdraws it for the client that made it.
 */
#include "process/CUserAuthenticate.h"

#include "framework/core/NSyncObject.h"
#include "framework/core/OwnerThread.h"
#include "process/AccountId.h"

void CUserAuthenticate::Register(uint32_t aid, const PendingLogin& entry) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  if (!IsAcceptedAID(aid)) return;
  NSyncObject sync(lock_);
  entries_[aid] = entry;
}

bool CUserAuthenticate::Contains(uint32_t aid) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  NSyncObject sync(lock_);
  return entries_.count(aid) != 0;
}

std::optional<PendingLogin> CUserAuthenticate::Take(uint32_t aid) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  NSyncObject sync(lock_);
  const auto found = entries_.find(aid);
  if (found == entries_.end()) return std::nullopt;
  const PendingLogin entry = found->second;
  entries_.erase(found);
  return entry;
}

bool CUserAuthenticate::Forget(uint32_t aid, const ClientRef& client) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  NSyncObject sync(lock_);
  const auto found = entries_.find(aid);
  // If connection B registered the account after A, A's Forget finds B's reference here and leaves
  // the entry alone.
  if (found == entries_.end() || found->second.client() != client) return false;
  entries_.erase(found);
  return true;
}

size_t CUserAuthenticate::GetCount() {
  NSyncObject sync(lock_);
  return entries_.size();
}
