/*
 * Keeps one record per account id in a locked map and passes whole copies in and out. A Get,
 * change, Put sequence takes the lock twice, so it relies on running on the one process-manager
 * thread to lose no update.
 */
#include "process/CUserList.h"

#include "framework/core/NSyncObject.h"
#include "framework/core/OwnerThread.h"
#include "process/AccountId.h"

void CUserList::Put(uint32_t aid, const UserRecord& record) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  if (!IsAcceptedAID(aid)) return;
  NSyncObject sync(lock_);
  records_[aid] = record;
}

std::optional<UserRecord> CUserList::Get(uint32_t aid) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  NSyncObject sync(lock_);
  const auto found = records_.find(aid);
  if (found == records_.end()) return std::nullopt;
  return found->second;
}

std::optional<UserRecord> CUserList::Take(uint32_t aid) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  NSyncObject sync(lock_);
  const auto found = records_.find(aid);
  if (found == records_.end()) return std::nullopt;
  const UserRecord record = found->second;
  records_.erase(found);
  return record;
}

void CUserList::Remove(uint32_t aid) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  NSyncObject sync(lock_);
  records_.erase(aid);
}

size_t CUserList::GetCount() {
  // No thread check here, since other threads may count; the lock keeps the map steady meanwhile.
  NSyncObject sync(lock_);
  return records_.size();
}
