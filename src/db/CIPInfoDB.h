// The IP-information database ("ipinfo" data source): loads the map table
// into the process-wide CMapInfoList once at start-up. A singleton with no
// state but its validity flag; made and used on the main thread.
#pragma once

#include "framework/core/NSingleton.h"
#include "framework/odbc/DBResult.h"

class CIPInfoDB : public NSingleton<CIPInfoDB> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }
  virtual ~CIPInfoDB() = default;

  bool IsOk() const { return ok_; }

  // Appends every row of the map table to InstanceCMapInfoList(), map names
  // cut to 15 characters; an empty table succeeds. A failed statement is
  // logged and leaves the rows already appended; an error then.
  DBStatus LoadMapInfo();

 private:
  friend class NSingleton<CIPInfoDB>;
  CIPInfoDB() = default;

  bool ok_ = true;
};

inline CIPInfoDB* InstanceCIPInfoDB() { return CIPInfoDB::Guaranteed("CIPInfoDB"); }
