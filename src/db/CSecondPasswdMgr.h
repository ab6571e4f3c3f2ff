// The second password's manager: the settings of SecondpwConfig.lua (the
// check's switch, the not-used option, restricted codes, addresses that skip
// the check), the keypad seed offered to each account, failure counts, the
// accounts that passed on a zone server and come back, and the global
// database's second-password calls on a connection of its own. Created and
// configured by start-up on the main thread; used afterwards on the
// process-manager thread (the client, account and zone protocols). One lock
// guards the tables and every database call, which holds it throughout, so
// the calls are serialised on the one connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "framework/core/NSingleton.h"
#include "framework/odbc/CDatabase.h"
#include "framework/odbc/DBResult.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"
#include "protocol/SecondPasswordKeypad.h"

class CSecondPasswdMgr : public NSingleton<CSecondPasswdMgr> {
 public:
  static constexpr const char* kScriptName = "SecondpwConfig.lua";
  static constexpr const char* kDsnFile = "global.dsn";
  // The pool of the global database the code checks run on.
  static constexpr const char* kPoolName = "global";
  // Wrong codes an account may enter; the last one closes its connection.
  static constexpr uint16_t kFailureLimit = 3;
  // Account status values the global database reports.
  static constexpr int32_t kStatusNoRow = -1;
  static constexpr int32_t kStatusNoCode = 0;
  static constexpr int32_t kStatusCodeSet = 1;
  static constexpr int32_t kStatusChangeCode = 2;
  static constexpr int32_t kStatusNotUsed = 3;

  using Code = protocol::SecondPasswordKeypad::Code;

  // Constructs the manager with the check off and nothing listed; the
  // script lives in `directory` (the working directory when empty).
  static bool CreateInstance(const std::string& directory = "") {
    return CreateInstanceWith(directory);
  }
  virtual ~CSecondPasswdMgr() = default;
  CSecondPasswdMgr(const CSecondPasswdMgr&) = delete;
  CSecondPasswdMgr& operator=(const CSecondPasswdMgr&) = delete;
  bool IsOk() const { return true; }

  // Opens the manager's own connection to the global database.
  DBStatus ConnectDatabase(const std::string& dsn_file, const std::string& password);
  // Runs SecondpwConfig.lua; a failure was shown in a box titled "CSecondPasswdMgr".
  bool Init();

  // The account's stored seed, or a new one from the system's random source
  // (never 0) that is stored. 0 for account 0 (logged).
  uint32_t SetUserSeed(uint32_t aid);
  // The account's stored seed, removed when `take` is set; 0 (logged) for
  // account 0 or an account without one.
  uint32_t GetUserSeed(uint32_t aid, bool take);
  // The code typed as `keys` on the keypad of `seed`; none (logged) for seed
  // 0 or a position beyond the keypad.
  static std::optional<Code> RandNumSeq(uint32_t seed, const protocol::KeyPositions& keys);

  // Counts a wrong code; true when this one reaches the limit (the count
  // starts over then). A right code does not reset the count.
  bool CountFailure(uint32_t aid);
  bool IsRestricted(const char* code);
  // `address`: IPv4 in network byte order.
  bool IsNoCheckAddress(uint32_t address);
  bool IsEnabled();
  bool IsNotUsedOptionOn();
  // The passed set: accounts that passed on a zone server. Add: true when
  // newly added. Take: true when it was there (it is removed).
  bool AddPassed(uint32_t aid);
  bool TakePassed(uint32_t aid);

  // The settings SecondpwConfig.lua makes.
  void SetEnable(bool on);
  void SetNotUsedOption(bool on);
  // False when the code is listed already.
  bool AddRestricted(const std::string& code);
  // False when the text is not a dotted IPv4 address or is listed already.
  bool AddNoCheckAddress(const std::string& dotted);

  // The global database's calls: the procedure's return value; no row
  // answers success with 0. A call that fails is logged with its
  // diagnostics and is an error with that text (value 0). `code` is four
  // digits.
  DBResult<int32_t> GetUserStatusInfo(uint32_t aid);  // no row answers kStatusNoRow
  DBResult<int32_t> Confirm(uint32_t aid, const char* code);
  DBResult<int32_t> MakeCode(uint32_t aid, const char* code);
  DBResult<int32_t> EditCode(uint32_t aid, const char* code);
  DBResult<int32_t> DeleteCode(uint32_t aid, const char* code);
  DBResult<int32_t> NotAvailable(uint32_t aid, const char* code);
  DBResult<int32_t> Available(uint32_t aid);

  // The calls that compare or hash a code (a bcrypt step each), on a
  // connection borrowed from the "global" pool instead of the manager's
  // own, so that they run on any thread without the manager's lock and
  // never keep its other calls waiting. Safe from any thread.
  static DBResult<int32_t> ConfirmOnPool(uint32_t aid, const char* code);
  static DBResult<int32_t> EditCodeOnPool(uint32_t aid, const char* code);
  static DBResult<int32_t> DeleteCodeOnPool(uint32_t aid, const char* code);
  static DBResult<int32_t> NotAvailableOnPool(uint32_t aid, const char* code);

  // Drops the database connection, so that tests see every call fail.
  void CloseDatabaseForTest();

  // Whether its connection is open and its last call did not fail, and how
  // many calls failed; read without the lock (a scrape).
  bool IsDatabaseUp() const { return database_up_.load(std::memory_order_relaxed); }
  uint64_t GetFailedCallCount() const { return failed_calls_.load(std::memory_order_relaxed); }

 private:
  friend class NSingleton<CSecondPasswdMgr>;
  explicit CSecondPasswdMgr(const std::string& directory);

  // Runs `sql` ("{ ? = call f( ?[, ?] ) }") with the account and, unless
  // null, the code. REQUIRES: lock_ held.
  DBResult<int32_t> Call(const char* sql, uint32_t aid, const char* code, int32_t no_data_value)
      REQUIRES(lock_);
  // A call on the "global" pool; a failure counts among the failed calls.
  static DBResult<int32_t> CountedOnPool(const char* sql, uint32_t aid, const char* code);

  const std::string script_path_;
  platform::CriticalSection lock_;
  // Guarded by lock_.
  bool enabled_ GUARDED_BY(lock_) = false;
  bool not_used_option_ GUARDED_BY(lock_) = false;
  std::set<std::string> restricted_ GUARDED_BY(lock_);
  std::set<uint32_t> no_check_addresses_ GUARDED_BY(lock_);
  std::map<uint32_t, uint32_t> seeds_ GUARDED_BY(lock_);
  std::map<uint32_t, uint16_t> failures_ GUARDED_BY(lock_);
  std::set<uint32_t> passed_ GUARDED_BY(lock_);
  CDatabase database_ GUARDED_BY(lock_);
  std::atomic<bool> database_up_{false};
  std::atomic<uint64_t> failed_calls_{0};
};

inline CSecondPasswdMgr* InstanceCSecondPasswdMgr() { return CSecondPasswdMgr::GetInstance(); }
