// The game database calls of the character service ("character" data
// source): list (CCharacterDBBase), make, delete, reserve and cancel deletion,
// rename, renumber, move, the character password and the probe that switches
// it on. A singleton made in start-up; holds no state but its validity flag
// and the list limit. Each call borrows its own pooled statement and runs on
// the calling thread (the process-manager thread; the probe runs on the main
// thread during start-up; the two password calls also on async work threads:
// the calls share no state, so any thread may make them). Failed statements are logged and their connection
// is reopened; no call retries.
#pragma once

#include <cstdint>
#include <string>

#include "db/CCharacterDBBase.h"
#include "db/CHARINFO.h"
#include "framework/core/NSingleton.h"

class CCharacterDB : public CCharacterDBBase, public NSingleton<CCharacterDB> {
 public:
  // Password value that asks whether the character has a password at all.
  static constexpr int32_t kAskPasswordSet = -1;

  // `max_user_slot`: MAX_USER_SLOT (see CCharacterDBBase).
  static bool CreateInstance(int32_t max_user_slot) { return CreateInstanceWith(max_user_slot); }
  ~CCharacterDB() override = default;

  bool IsOk() const { return ok_; }

  // The password calls answer yes when the first row's value is above 0, no
  // for any other value or no row; a failed call is an error (value no),
  // since it says nothing about the password.
  // Yes when the password matches (with kAskPasswordSet: a password is set).
  DBResult<bool> CheckCharacterPassword(int32_t gid, int32_t password);
  // Yes when the password was changed.
  DBResult<bool> UpdateCharacterPassword(int32_t gid, int32_t old_password, int32_t new_password);
  // Success when the character was deleted.
  DBStatus DeleteCharInfo(int32_t gid);
  // The group id (0 = none); value 0 on an error or no data.
  DBResult<int32_t> GetGroupID(int32_t gid);
  // Makes `info`'s character from its name (at most 23 characters reach the
  // database), AID, lastMap (at most 15), lastX, lastY, slot, restartX,
  // restartY, restartMap (at most 15), makeChoice2, makeChoice1, job and
  // makeFlag. The procedure's return value: the new GID when above 0, a
  // refusal otherwise; value 0 on an error or no data.
  DBResult<int32_t> MakeCharInfo(const CHARINFO& info);
  // Sets the map (at most 15 characters) and position the character enters on.
  DBStatus UpdateAccessibleMapInfo(int32_t gid, const char* map_name, int32_t x, int32_t y);
  // The procedure's return value (1 renamed; other codes refuse); value 0
  // after an error or no data.
  DBResult<int32_t> UpdateCharName(int32_t gid, const std::string& new_name);
  // Moves the character to `slot`. An error (logged) when the database refused.
  DBStatus UpdateCharNum(int32_t gid, int32_t slot);
  // Puts the character back on its restart map and position.
  DBStatus UpdateCharStartMap(int32_t gid);
  // Reserves deletion at `time` (seconds since 1970) or cancels it (time 0):
  // the procedure's return value; value -1 on an error or no data.
  DBResult<int32_t> UpdateDeleteReserveTime(int32_t aid, int32_t gid, int64_t time);
  // Sets the map the character stands on (at most 15 characters).
  DBStatus UpdateMapName(int32_t gid, const char* map_name);
  // Yes when the character table has the column CharPassword: the
  // server-wide character-password switch. Asked of the ODBC catalogue;
  // value no when the question fails.
  DBResult<bool> IsCharacterPasswordInUse();

 private:
  friend class NSingleton<CCharacterDB>;
  explicit CCharacterDB(int32_t max_user_slot) : CCharacterDBBase(max_user_slot) {}

  bool ok_ = true;
};

inline CCharacterDB* InstanceCCharacterDB() { return CCharacterDB::Guaranteed("CCharacterDB"); }
