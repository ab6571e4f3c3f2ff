// Loading of an account's characters from the game database ("character"
// data source). Holds no state but the largest number of characters a list
// may hold; every call borrows its own pooled statement, so calls from
// different threads never share ODBC state. Runs on the calling thread: the
// process-manager thread at run time.
#pragma once

#include <cstdint>
#include <vector>

#include "db/CHARINFO.h"
#include "framework/odbc/DBResult.h"

class NODBCCall;

class CCharacterDBBase {
 public:
  // `max_user_slot`: MAX_USER_SLOT, the most characters a list holds.
  explicit CCharacterDBBase(int32_t max_user_slot) : max_user_slot_(max_user_slot) {}
  virtual ~CCharacterDBBase() = default;
  CCharacterDBBase(const CCharacterDBBase&) = delete;
  CCharacterDBBase& operator=(const CCharacterDBBase&) = delete;

  // Appends the account's characters to `list`, in the database's order, at
  // most MAX_USER_SLOT of them: success with the rows appended. A failed
  // execution or fetch is logged and is an error (value 0); rows appended
  // before a failed fetch stay in the list. No data from the execution is
  // no data (value 0), unlogged.
  DBResult<int32_t> GetCharInfo(int32_t aid, std::vector<CHARINFO>& list);
  // The account's character `gid` as the database holds it now; no data when
  // the account has no such character, the list's failure when it cannot be
  // loaded.
  DBResult<CHARINFO> GetCharacter(int32_t aid, int32_t gid);

  // Runs the list call once on each of `connections` pooled connections, one
  // after the other while holding them all (for an account that has no
  // characters), so that every
  // connection has prepared the call and its database session has compiled
  // the procedure before the first client: otherwise the first logins after
  // start pay that, on the process-manager thread. Returns the connections
  // warmed; a connection that fails is left to the pool's own recovery.
  int32_t WarmUpConnections(int32_t connections);

  int32_t GetMaxUserSlot() const { return max_user_slot_; }

 private:
  // The list call on a connection the caller borrowed.
  DBResult<int32_t> GetCharInfoOn(NODBCCall& handler, int32_t aid, std::vector<CHARINFO>& list);

  const int32_t max_user_slot_;
};
