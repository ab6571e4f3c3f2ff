// The deletion log ("characterlog" data source): one row per deleted
// character, written at once on the calling thread (the process-manager
// thread). A singleton with no state but its validity flag.
#pragma once

#include <cstdint>

#include "framework/core/NSingleton.h"
#include "framework/odbc/DBResult.h"

class CCharacterLogDB : public NSingleton<CCharacterLogDB> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }
  virtual ~CCharacterLogDB() = default;

  bool IsOk() const { return ok_; }

  // Writes the row: character, account, name (at most 23 characters) and the
  // client's address (network byte order, written dotted). Success when
  // written; a failed statement is logged, no data is not.
  DBStatus DeleteCharLog(int32_t gid, int32_t aid, const char* name, uint32_t client_ip);

 private:
  friend class NSingleton<CCharacterLogDB>;
  CCharacterLogDB() = default;

  bool ok_ = true;
};

inline CCharacterLogDB* InstanceCCharacterLogDB() { return CCharacterLogDB::Guaranteed("CCharacterLogDB"); }
