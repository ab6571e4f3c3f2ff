// The global database's holder: made at start-up and destroyed at shutdown,
// it carries one flag that stays off (the zone protocol reads it). No
// database call runs through it. Read from any thread; never written after
// construction.
#pragma once

#include "framework/core/NSingleton.h"

class CGlobalInfoDB : public NSingleton<CGlobalInfoDB> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }
  virtual ~CGlobalInfoDB();

  bool IsOk() const { return ok_; }
  bool GetFlag() const { return flag_; }

 private:
  friend class NSingleton<CGlobalInfoDB>;
  CGlobalInfoDB();

  bool ok_ = false;
  const bool flag_ = false;
};

inline CGlobalInfoDB* InstanceCGlobalInfoDB() { return CGlobalInfoDB::Guaranteed("CGlobalInfoDB"); }
