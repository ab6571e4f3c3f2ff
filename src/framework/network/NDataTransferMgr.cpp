/*
 * Each text is filed under a running counter, and each Store also retires at most one expired
 * entry, so cleanup happens only when something new arrives.
 */
#include "framework/network/NDataTransferMgr.h"

#include "framework/core/NSyncObject.h"
#include "framework/platform/Clock.h"

int32_t NDataTransferMgr::Store(const std::string& bytes) {
  NSyncObject sync(lock_);
  const int64_t now = platform::WallClockSeconds();
  const int32_t key = next_key_;
  // The key wraps like the 32-bit counter it is.
  next_key_ = static_cast<int32_t>(static_cast<uint32_t>(next_key_) + 1u);
  entries_[key] = lcData{bytes, now};
  // Never end(), because an entry was just added. The comparison is strict: an entry stored at
  // second 100 survives at 130 and goes at 131.
  const auto oldest = entries_.begin();
  if (oldest->second.stored_at + kExpirySeconds < now) entries_.erase(oldest);
  return key;
}

std::string NDataTransferMgr::Get(int32_t key) {
  NSyncObject sync(lock_);
  const auto it = entries_.find(key);
  return it == entries_.end() ? std::string() : it->second.bytes;
}

size_t NDataTransferMgr::GetCountForTest() {
  NSyncObject sync(lock_);
  return entries_.size();
}

std::string GetTransferredData(int32_t key) {
  NDataTransferMgr* store = InstanceNDataTransferMgr();
  return store != nullptr ? store->Get(key) : std::string();
}
