/*
 * Keeps the map table as a vector in arrival order and answers lookups by scanning it from the
 * front, so of two equal names the earlier one wins. Public lookups take the lock and copy the
 * number out before releasing it.
 */
#include "db/CMapInfoList.h"

#include <cstring>

#include "framework/core/NSyncObject.h"

namespace {

// ASCII comparison without regard to letter case.
bool EqualIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a;
    char y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

}  // namespace

CMapInfoList& InstanceCMapInfoList() {
  static CMapInfoList list;
  return list;
}

bool CMapInfoList::IsInstanceMapName(const char* name) {
  return name != nullptr && std::strlen(name) > 8 && name[4] == '@';
}

// The pointer aims into the vector and a later Append may move the storage, so it is good only
// while the lock is held.
const MAPINFO* CMapInfoList::Find(const char* name) {
  if (name == nullptr) return nullptr;
  for (const MAPINFO& entry : entries_) {
    if (EqualIgnoringCase(entry.mapName, name)) return &entry;
  }
  return nullptr;
}

int32_t CMapInfoList::GetMapType(const char* name) {
  NSyncObject sync(lock_);
  const MAPINFO* entry = Find(name);
  return entry != nullptr ? entry->type : -1;
}

int32_t CMapInfoList::GetZSID(const char* name, int32_t instance_zsid) {
  // With instance_zsid 7, "0001@abcd" (nine characters) answers 7 without a table lookup, while
  // "0001@abc" (eight) is looked up.
  if (instance_zsid != -1 && IsInstanceMapName(name)) return instance_zsid;
  NSyncObject sync(lock_);
  const MAPINFO* entry = Find(name);
  return entry != nullptr ? entry->ZSID : -1;
}

void CMapInfoList::Append(const MAPINFO& entry) {
  NSyncObject sync(lock_);
  entries_.push_back(entry);
  entries_.back().mapName[sizeof entry.mapName - 1] = '\0';
}

size_t CMapInfoList::GetCount() {
  NSyncObject sync(lock_);
  return entries_.size();
}

void CMapInfoList::ClearForTest() {
  NSyncObject sync(lock_);
  entries_.clear();
}
