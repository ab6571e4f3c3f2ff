/*
 * Keeps the table of zone servers behind one lock and turns connections, limits and user counts
 * into a state per zone. Changes of connection or fullness take a number from a shared counter, so
 * a caller can later ask which entries changed before its own change. The observer is told once
 * the lock is released. Session pointers are stored and compared here but never called.
 */
#include "process/CZoneServerList.h"

#include <algorithm>
#include <utility>

#include "framework/core/NSyncObject.h"

void CZoneServerList::Add(int32_t zsid, uint32_t address, int32_t port,
                          uint32_t second_address, int32_t second_port) {
  ZoneServerEntry entry;
  entry.zsid = zsid;
  entry.address = address;
  entry.port = port;
  entry.second_address = second_address;
  entry.second_port = second_port;
  NSyncObject sync(lock_);
  entries_.push_back(entry);
}

bool CZoneServerList::Matches(const ZoneServerEntry& entry, uint32_t address, int32_t port) {
  if (entry.address == address && entry.port == port) return true;
  // Without the zero test, an entry that has no second address would match a lookup of address 0,
  // port 0.
  return entry.second_address != 0 && entry.second_address == address &&
         entry.second_port == port;
}

// The pointer is good only while lock_ is held, since Add may reallocate the vector.
ZoneServerEntry* CZoneServerList::FindFirst(int32_t zsid) {
  for (ZoneServerEntry& entry : entries_) {
    if (entry.zsid == zsid) return &entry;
  }
  return nullptr;
}

int32_t CZoneServerList::FindZSID(uint32_t address, int32_t port) {
  NSyncObject sync(lock_);
  int32_t zsid = 0;
  for (const ZoneServerEntry& entry : entries_) {
    // No break here: a later match overwrites an earlier one, so the last entry wins.
    if (Matches(entry, address, port)) zsid = entry.zsid;
  }
  return zsid;
}

bool CZoneServerList::IsRegisteredAddress(uint32_t address, int32_t port) {
  NSyncObject sync(lock_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const ZoneServerEntry& entry) {
    return Matches(entry, address, port);
  });
}

bool CZoneServerList::IsRegisteredFor(int32_t zsid, uint32_t address, int32_t port) {
  NSyncObject sync(lock_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const ZoneServerEntry& entry) {
    return entry.zsid == zsid && Matches(entry, address, port);
  });
}

uint32_t CZoneServerList::TotalUsers() {
  NSyncObject sync(lock_);
  uint32_t total = 0;
  for (const ZoneServerEntry& entry : entries_) total += entry.user_count;
  return total;
}

std::optional<ZoneServerEntry> CZoneServerList::GetEntry(int32_t zsid) {
  NSyncObject sync(lock_);
  const ZoneServerEntry* entry = FindFirst(zsid);
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

int32_t CZoneServerList::GetState(int32_t zsid) {
  NSyncObject sync(lock_);
  const ZoneServerEntry* entry = FindFirst(zsid);
  if (entry == nullptr) return kStateUnknown;
  if (entry->full != 0) return kStateFull;
  if (entry->connected == 0) return kStateDisconnected;
  return kStateAvailable;
}

bool CZoneServerList::IsAvailable(int32_t zsid) { return GetState(zsid) == kStateAvailable; }

std::vector<ZoneServerEntry> CZoneServerList::ChangedBefore(uint32_t change_number) {
  NSyncObject sync(lock_);
  std::vector<ZoneServerEntry> changed;
  for (const ZoneServerEntry& entry : entries_) {
    // An entry that never changed still has number 0 and is included, so OnAuth skips the
    // disconnected ones itself. The caller's own entry, whose number equals the argument, stays
    // out.
    if (entry.change_number < change_number) changed.push_back(entry);
  }
  return changed;
}

uint32_t CZoneServerList::ChangeState(ZoneServerEntry& entry, int32_t connected) {
  // Numbers start at 1, which leaves 0 free to mean "no entry" in the results.
  entry.change_number = NextChange();
  entry.connected = connected;
  entry.full = 0;
  entry.user_limit = 0;
  return entry.change_number;
}

uint32_t CZoneServerList::SetState(int32_t zsid, int32_t connected) {
  uint32_t change_number = 0;
  {
    NSyncObject sync(lock_);
    ZoneServerEntry* entry = FindFirst(zsid);
    if (entry == nullptr) return 0;
    change_number = ChangeState(*entry, connected);
  }
  NotifyChange();
  return change_number;
}

CZoneServerList::HoldResult CZoneServerList::Hold(int32_t zsid, CZoneSessionLink* holder) {
  HoldResult result;
  {
    NSyncObject sync(lock_);
    ZoneServerEntry* entry = FindFirst(zsid);
    if (entry == nullptr) return result;
    // A session that authenticates again for the zone it holds gets no previous, so the caller
    // does not supersede the session itself.
    if (entry->holder != holder) result.previous = entry->holder;
    entry->holder = holder;
    result.change_number = ChangeState(*entry, 1);
  }
  NotifyChange();
  return result;
}

uint32_t CZoneServerList::Release(int32_t zsid, CZoneSessionLink* holder) {
  uint32_t change_number = 0;
  {
    NSyncObject sync(lock_);
    ZoneServerEntry* entry = FindFirst(zsid);
    // After another session's Hold the old one no longer matches, so its late close cannot mark
    // the zone down. The null test matters because an unheld entry has a null holder.
    if (entry == nullptr || holder == nullptr || entry->holder != holder) return 0;
    entry->holder = nullptr;
    change_number = ChangeState(*entry, 0);
  }
  NotifyChange();
  return change_number;
}

// Fullness is not recomputed until the next UpdateUserCount, so OnUserCountLimit sets the limit
// first.
void CZoneServerList::SetUserLimit(int32_t zsid, uint32_t limit) {
  NSyncObject sync(lock_);
  if (ZoneServerEntry* entry = FindFirst(zsid)) entry->user_limit = limit;
}

CZoneServerList::CountResult CZoneServerList::UpdateUserCount(int32_t zsid, uint32_t count) {
  CountResult result;
  {
    NSyncObject sync(lock_);
    ZoneServerEntry* entry = FindFirst(zsid);
    if (entry == nullptr) return result;
    entry->user_count = count;
    const uint32_t margin = std::max(static_cast<uint32_t>(entries_.size()), kMinFullMargin);
    // With 5 entries the margin is 20: a limit of 1000 gives 980, so 980 users are not full and
    // 981 are. A limit of 0 wraps to 4294967276.
    result.full = count > entry->user_limit - margin;
    if (result.full == (entry->full != 0)) return result;
    result.changed = true;
    entry->full = result.full ? 1 : 0;
    entry->change_number = NextChange();
  }
  NotifyChange();
  return result;
}

void CZoneServerList::SetChangeObserver(std::function<void()> observer) {
  NSyncObject sync(lock_);
  observer_ = std::move(observer);
}

void CZoneServerList::NotifyChange() {
  std::function<void()> observer;
  {
    NSyncObject sync(lock_);
    // Copied so that the call below runs without the lock; holding it would reverse the lock order
    // the observer relies on and could deadlock.
    observer = observer_;
  }
  if (observer) observer();
}

size_t CZoneServerList::GetCount() {
  NSyncObject sync(lock_);
  return entries_.size();
}
