// The map table: which zone server runs each map and the map's type, in the
// order the database listed them. One process-wide instance, filled at
// start-up and never reloaded; every operation takes the list's own lock
// (taken after CAccessibleMapInfoList's, never before), so any thread may call.
#pragma once

#include <cstdint>
#include <vector>

#include "db/MAPINFO.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

class CMapInfoList {
 public:
  CMapInfoList() = default;
  virtual ~CMapInfoList() = default;
  CMapInfoList(const CMapInfoList&) = delete;
  CMapInfoList& operator=(const CMapInfoList&) = delete;

  // Type of the first map named `name` without regard to letter case; -1 when none.
  int32_t GetMapType(const char* name);
  // `instance_zsid` when it is not -1 and `name` is an instance map name
  // (more than 8 characters, '@' the fifth); otherwise the zone server of
  // the first map named `name` without regard to letter case; -1 when none.
  int32_t GetZSID(const char* name, int32_t instance_zsid);
  void Append(const MAPINFO& entry);

  size_t GetCount();
  // Empties the list (tests, which share the process-wide instance).
  void ClearForTest();

  // An instance map name: more than 8 characters with '@' as the fifth.
  static bool IsInstanceMapName(const char* name);

 private:
  const MAPINFO* Find(const char* name) REQUIRES(lock_);

  platform::CriticalSection lock_;
  std::vector<MAPINFO> entries_ GUARDED_BY(lock_);
};

// The process-wide map table.
CMapInfoList& InstanceCMapInfoList();
