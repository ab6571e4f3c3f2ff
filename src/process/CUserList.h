// The user list: one record per account the account server admitted, until
// the account leaves the world or its keep time runs out. Owns copies of its
// records, not the protocol handlers they name; records are copied in and out
// whole, so no caller holds a pointer into the table. Every operation takes
// the list's lock and is safe from any thread (the status window counts from
// its own thread).
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "framework/core/NSingleton.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"
#include "process/ClientRef.h"

class CUserProcess;

// One admitted account. To change single fields: Get, change the copy, Put.
struct UserRecord {
  CUserProcess* process = nullptr;  // the account's client handler; null once that connection ended
  int32_t connection_key = 0;       // that connection's serial
  uint32_t gid = 0;                 // character handed to a zone server; 0 before
  int32_t slot = 0;                 // that character's slot
  int32_t zone_server_id = -1;      // zone server the character was handed to or is on; -1 none
  uint8_t birth_block[24] = {};     // from the admission; begins with the birth date digits
  char account_name[25] = {};       // at most 24 characters and a terminating zero
  uint8_t account_block[40] = {};   // from the admission
  uint32_t auth_code = 0;
  uint32_t client_address = 0;      // network byte order, written at hand-off
  uint32_t aid = 0;
  uint32_t limit_value = 0;
  uint32_t rate_type = 0;
  uint8_t second_password_unused = 0;
  uint8_t second_password_passed = 0;
  uint8_t zone_reported = 0;        // a zone server reported the account's zone

  ClientRef client() const { return ClientRef(process, connection_key); }
};

class CUserList : public NSingleton<CUserList> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }

  CUserList() = default;
  virtual ~CUserList() = default;
  CUserList(const CUserList&) = delete;
  CUserList& operator=(const CUserList&) = delete;
  bool IsOk() const { return true; }

  // Inserts or replaces the account's record; ignores ids outside the accepted range.
  void Put(uint32_t aid, const UserRecord& record);
  std::optional<UserRecord> Get(uint32_t aid);
  // Copies the record out and erases it.
  std::optional<UserRecord> Take(uint32_t aid);
  // Erases the record if there is one.
  void Remove(uint32_t aid);
  // The number of listed accounts (the status window's user count).
  size_t GetCount();

 private:
  platform::CriticalSection lock_;
  // Guarded by lock_.
  std::map<uint32_t, UserRecord> records_ GUARDED_BY(lock_);
};

inline CUserList* InstanceCUserList() { return CUserList::Guaranteed("CUserList"); }
