// Moving a character to another slot, or swapping two characters' slots, in
// the "character" database (usp_change_char_slot). Created by start-up and
// destroyed by shutdown; its call borrows a pooled connection and is safe
// from any thread (the process-manager thread calls it).
#pragma once

#include <cstdint>

#include "framework/core/NSingleton.h"
#include "framework/odbc/DBResult.h"

class CCharSlotChange : public NSingleton<CCharSlotChange> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }
  virtual ~CCharSlotChange() = default;

  bool IsOk() const { return true; }

  // Moves `gid` from slot `from` to slot `to` of account `aid`, swapping it
  // with `target_gid` when that slot is taken (0: empty). `slot_count` is the
  // client's slot count, which the database checks. Yes when moved; no
  // (logged) when the database refused; value no when the call failed or
  // answered nothing.
  DBResult<bool> ChangeSlot(int32_t aid, int32_t gid, int32_t target_gid, int32_t slot_count, int32_t from,
                  int32_t to);

 private:
  friend class NSingleton<CCharSlotChange>;
  CCharSlotChange() = default;
};

inline CCharSlotChange* InstanceCCharSlotChange() { return CCharSlotChange::Guaranteed("CCharSlotChange"); }
