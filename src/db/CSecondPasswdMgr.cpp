/*
 * Keeps the second password's settings and per-account state in tables behind lock_, and runs the
 * stored procedures that check or change a code. Init runs the script, whose four functions reach
 * the manager through the Lua context and call its setters. A seed stored by SetUserSeed is read
 * back by GetUserSeed, and RandNumSeq needs it to turn key positions into a code. Database calls
 * take one of two routes that meet in CallOn: Call uses the manager's own connection with lock_
 * held, CallOnPool a pooled connection without it. Both routes add their failures to the same
 * atomic counter.
 */
#include "db/CSecondPasswdMgr.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/core/LogMacros.h"
#include "framework/core/NSyncObject.h"
#include "framework/network/NIPAddr.h"
#include "framework/odbc/NODBCCall.h"
#include "framework/platform/SystemRandom.h"
#include "shell/lua/NLuaScriptRunner.h"

namespace {

using Lua = NLuaScriptRunner;

constexpr const char* kBoxTitle = "CSecondPasswdMgr";
constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

// The context is the `this` that Init hands to Run. The cast is unchecked, so these functions may
// only be registered with a CSecondPasswdMgr as context.
CSecondPasswdMgr& Owner(lua_State* state) {
  return *static_cast<CSecondPasswdMgr*>(Lua::Context(state));
}

int LastArgument(lua_State* state) { return Lua::ArgumentFromEnd(state, 1, 1); }

// SetEnableSecondPW(number): the check is on for a number above 0.
int SetEnableSecondPW(lua_State* state) {
  const int at = LastArgument(state);
  if (!Lua::IsNumber(state, at)) return Lua::Answer(state, false, "argument 1th is must number");
  // Zero and negative numbers both switch the check off: 1 gives true, 0 and -1 give false.
  Owner(state).SetEnable(Lua::ToInt32(state, at) > 0);
  return Lua::Answer(state, true, "good");
}

// SetUsedSecondPWNotAvail(number): accounts may choose not to use a code.
int SetUsedSecondPWNotAvail(lua_State* state) {
  const int at = LastArgument(state);
  if (!Lua::IsNumber(state, at)) return Lua::Answer(state, false, "argument 1th is must number");
  Owner(state).SetNotUsedOption(Lua::ToInt32(state, at) > 0);
  return Lua::Answer(state, true, "good");
}

// SetRestrictSecondPW(text): a code nobody may choose or enter.
int SetRestrictSecondPW(lua_State* state) {
  const int at = LastArgument(state);
  if (!Lua::IsString(state, at)) return Lua::Answer(state, false, "argument 1th is must string");
  // AddRestricted is false for a code already listed, so a script that names the same code twice
  // gets "insert failed" for the second.
  if (!Owner(state).AddRestricted(Lua::ToString(state, at))) {
    return Lua::Answer(state, false, "insert failed");
  }
  return Lua::Answer(state, true, "good");
}

// SetSecondPWNoCheckIP(dotted address): clients from there skip the check.
int SetSecondPWNoCheckIP(lua_State* state) {
  const int at = LastArgument(state);
  if (!Lua::IsString(state, at)) return Lua::Answer(state, false, "argument 1th is must string");
  // False stands for two cases the script cannot tell apart: the text gave no usable address, or
  // the address is already listed.
  if (!Owner(state).AddNoCheckAddress(Lua::ToString(state, at))) {
    return Lua::Answer(state, false, "insert failed");
  }
  return Lua::Answer(state, true, "good");
}

}  // namespace

// An empty directory leaves the bare script name, a relative path; "conf" gives
// "conf/SecondpwConfig.lua".
CSecondPasswdMgr::CSecondPasswdMgr(const std::string& directory)
    : script_path_(directory.empty() ? std::string(kScriptName) : directory + "/" + kScriptName) {}

DBStatus CSecondPasswdMgr::ConnectDatabase(const std::string& dsn_file,
                                           const std::string& password) {
  NSyncObject sync(lock_);
  DBStatus connected = database_.Connect(dsn_file, password);
  // Written under lock_ but read without it by IsDatabaseUp. Relaxed order is enough because no
  // other data is published through the flag.
  database_up_.store(connected.ok(), std::memory_order_relaxed);
  return connected;
}

void CSecondPasswdMgr::CloseDatabaseForTest() {
  NSyncObject sync(lock_);
  database_.Close();
  database_up_.store(false, std::memory_order_relaxed);
}

bool CSecondPasswdMgr::Init() {
  static const std::vector<NLuaScriptRunner::Registration> kFunctions = {
      {"SetEnableSecondPW", SetEnableSecondPW},
      {"SetUsedSecondPWNotAvail", SetUsedSecondPWNotAvail},
      {"SetRestrictSecondPW", SetRestrictSecondPW},
      {"SetSecondPWNoCheckIP", SetSecondPWNoCheckIP}};
  // Init holds no lock while the script runs; each setter the script reaches takes lock_ for
  // itself. The last argument is what Owner gets back.
  return NLuaScriptRunner::Run(script_path_, kBoxTitle, kBoxTitle, kFunctions, this);
}

// Asking again returns the same seed until GetUserSeed takes it, so a repeated request does not
// invalidate a keypad already offered. One lock covers both the lookup and the insertion, so two
// callers cannot store different seeds for one account.
uint32_t CSecondPasswdMgr::SetUserSeed(uint32_t aid) {
  if (aid == 0) {
    MAIN_LOG("%s : in_dwAID is NULL.", "CSecondPasswdMgr::SetUserSeed");
    return 0;
  }
  NSyncObject sync(lock_);
  const auto found = seeds_.find(aid);
  if (found != seeds_.end()) return found->second;
  // A seed a peer cannot foresee; 0 means "none offered" on the wire.
  uint32_t seed = 0;
  // Draws again in the rare case of a zero, since callers read 0 as failure.
  while (seed == 0) {
    if (!platform::SystemRandom::Fill32(&seed)) {
      MAIN_LOG_ALWAYS("%s : the system's random source failed. AID[%d]",
                      "CSecondPasswdMgr::SetUserSeed", static_cast<int32_t>(aid));
      // Nothing has been stored at this point, so a later call for the account tries the random
      // source afresh.
      return 0;
    }
  }
  seeds_[aid] = seed;
  return seed;
}

// With `take` the seed serves once: lookup and removal happen under one lock, so of two concurrent
// takers only one gets it, and the next SetUserSeed draws a new one.
uint32_t CSecondPasswdMgr::GetUserSeed(uint32_t aid, bool take) {
  if (aid == 0) {
    MAIN_LOG("%s : in_dwAID is NULL.", "CSecondPasswdMgr::GetUserSeed");
    return 0;
  }
  NSyncObject sync(lock_);
  const auto found = seeds_.find(aid);
  if (found == seeds_.end()) {
    MAIN_LOG("%s : Nothing UserSeedList. AID[%d]", "CSecondPasswdMgr::GetUserSeed",
             static_cast<int32_t>(aid));
    return 0;
  }
  // Copied out before the erase, which invalidates the iterator.
  const uint32_t seed = found->second;
  if (take) seeds_.erase(found);
  return seed;
}

// Works on its arguments alone, so it needs neither the lock nor an instance; the caller fetches
// the seed first.
std::optional<CSecondPasswdMgr::Code> CSecondPasswdMgr::RandNumSeq(
    uint32_t seed, const protocol::KeyPositions& keys) {
  std::optional<Code> code = protocol::SecondPasswordKeypad::Decode(seed, keys);
  // Never the positions: with the seed they would give the code away.
  if (!code) {
    MAIN_LOG("%s - Invalid Parameters. Seed(%d), KeyIdx(NULL), IdxSize(%d)",
             "CSecondPasswdMgr::RandNumSeq", static_cast<int32_t>(seed),
             static_cast<int32_t>(keys.size()));
  }
  return code;
}

bool CSecondPasswdMgr::CountFailure(uint32_t aid) {
  NSyncObject sync(lock_);
  // operator[] starts an unknown account at 0. With a limit of 3 the first and second calls return
  // false; the third returns true and erases the entry, so a fourth counts as 1 again. The
  // reference is dead after that erase.
  uint16_t& count = failures_[aid];
  ++count;
  if (count < kFailureLimit) return false;
  failures_.erase(aid);
  return true;
}

bool CSecondPasswdMgr::IsRestricted(const char* code) {
  NSyncObject sync(lock_);
  // The lookup builds a std::string from the pointer, so `code` must be non-null and
  // zero-terminated. It matches the whole text exactly.
  return restricted_.count(code) != 0;
}

bool CSecondPasswdMgr::IsNoCheckAddress(uint32_t address) {
  NSyncObject sync(lock_);
  // Compares raw 32-bit values, so the caller's address must have the byte order that
  // AddNoCheckAddress stored.
  return no_check_addresses_.count(address) != 0;
}

bool CSecondPasswdMgr::IsEnabled() {
  NSyncObject sync(lock_);
  return enabled_;
}

bool CSecondPasswdMgr::IsNotUsedOptionOn() {
  NSyncObject sync(lock_);
  return not_used_option_;
}

bool CSecondPasswdMgr::AddPassed(uint32_t aid) {
  NSyncObject sync(lock_);
  return passed_.insert(aid).second;
}

// Test and removal are one step under the lock, so each AddPassed entry can be taken only once.
bool CSecondPasswdMgr::TakePassed(uint32_t aid) {
  NSyncObject sync(lock_);
  return passed_.erase(aid) != 0;
}

void CSecondPasswdMgr::SetEnable(bool on) {
  NSyncObject sync(lock_);
  enabled_ = on;
}

void CSecondPasswdMgr::SetNotUsedOption(bool on) {
  NSyncObject sync(lock_);
  not_used_option_ = on;
}

bool CSecondPasswdMgr::AddRestricted(const std::string& code) {
  NSyncObject sync(lock_);
  return restricted_.insert(code).second;
}

bool CSecondPasswdMgr::AddNoCheckAddress(const std::string& dotted) {
  // Parsed before locking, since it touches only the argument.
  const uint32_t address = NIPAddr(dotted.c_str()).GetAddress();
  if (address == kNoAddress) return false;
  NSyncObject sync(lock_);
  return no_check_addresses_.insert(address).second;
}

namespace {

// One call on `handler` (the manager's own connection, or a pooled one):
// "{ ? = call f( ?[, ?] ) }" with the account and, unless null, the code.
// A failed call is logged.
DBResult<int32_t> CallOn(NODBCCall& handler, const char* sql, uint32_t aid,
                                    const char* code, int32_t no_data_value) {
  int32_t value = 0;
  DBLength value_indicator = 0;
  // The parameter is a signed 32-bit integer, so an id above 2147483647 reaches the database as a
  // negative number with the same bits.
  int32_t account = static_cast<int32_t>(aid);
  // The code is bound as fixed-length character data of its own length.
  char text[protocol::SecondPasswordKeypad::kCodeLength + 1] = {};
  // Declared outside the block below, like `text`, because ODBC reads bound inputs when the
  // statement executes, not when they are bound.
  DBLength text_indicator = 0;
  bool bound = handler.BindOutput(1, &value, &value_indicator).ok() &&
               handler.BindInput(2, &account).ok();
  if (bound && code != nullptr) {
    // A longer code is cut to kCodeLength characters, so the last byte of `text` stays zero.
    const size_t length = strnlen(code, sizeof text - 1);
    std::memcpy(text, code, length);
    text_indicator = static_cast<DBLength>(length);
    bound = handler.BindInputChars(3, text, length, sizeof text, &text_indicator).ok();
  }
  // A call with one placeholder more than the account and the code is a
  // write the database answers again for its request id; the others may
  // simply run again after a lost connection (reads, or values set again).
  const auto placeholders = static_cast<uint16_t>(std::count(sql, sql + std::strlen(sql), '?'));
  const uint16_t used = code != nullptr ? 3 : 2;
  if (bound && placeholders > used) {
    bound = handler.BindRequestId(static_cast<uint16_t>(used + 1));
  } else {
    handler.AllowRepeat();
  }
  // After a failed bind nothing is executed; the error status sends it down the same logging path
  // as a failed call.
  const DBStatus ran = bound ? handler.Execute(sql) : DBStatus::Error();
  std::memset(text, 0, sizeof text);
  // Tested ahead of the failure check so that a missing row is a success with the caller's chosen
  // value.
  if (ran.IsNoData()) return DBResult<int32_t>::Success(no_data_value);
  if (!ran.ok()) {
    // Read here because CallOnPool invalidates the handler once this returns. The logged `sql`
    // still has its placeholders, so it does not show the code.
    const std::string why = handler.GetErrorText();
    MAIN_LOG_ALWAYS("%s - %s failed AID[%d]: %s", "CSecondPasswdMgr::Call", sql,
                    static_cast<int32_t>(aid), why.c_str());
    return DBResult<int32_t>::Error(why);
  }
  return DBResult<int32_t>::Success(value);
}

// A call on a connection of the "global" pool; a failed one drops the
// connection, which the pool reopens.
DBResult<int32_t> CallOnPool(const char* sql, uint32_t aid, const char* code) {
  NODBCCall handler(CSecondPasswdMgr::kPoolName);
  if (!handler.HasSession()) {
    MAIN_LOG_ALWAYS("%s - %s failed AID[%d]: no connection available", "CSecondPasswdMgr::Call",
                    sql, static_cast<int32_t>(aid));
    return DBResult<int32_t>::Error("no connection available");
  }
  const DBResult<int32_t> result = CallOn(handler, sql, aid, code, 0);
  if (!result.ok()) handler.Invalidate();
  return result;
}

// These four texts are shared by the locked methods and their pool counterparts, so both routes
// run the same statement.
constexpr const char* kConfirm = "{ ? = call usp_secondpw_confirm( ?, ? ) }";
constexpr const char* kEdit = "{ ? = call usp_edit_secondpw( ?, ? ) }";
constexpr const char* kDelete = "{ ? = call usp_delete_secondpw( ?, ?, ? ) }";
constexpr const char* kNotAvailable = "{ ? = call usp_not_avail_secondpw( ?, ? ) }";

}  // namespace

DBResult<int32_t> CSecondPasswdMgr::Call(const char* sql, uint32_t aid,
                                                    const char* code, int32_t no_data_value) {
  NODBCCall handler(database_);
  DBResult<int32_t> result;
  if (!handler.HasSession()) {
    const std::string text = handler.GetErrorText();
    MAIN_LOG_ALWAYS("%s - %s failed AID[%d]: %s", "CSecondPasswdMgr::Call", sql,
                    static_cast<int32_t>(aid), text.c_str());
    result = DBResult<int32_t>::Error(text);
  } else {
    result = CallOn(handler, sql, aid, code, no_data_value);
  }
  // One failed call marks the database down even while the connection is still open, and the next
  // success marks it up again. Pool calls leave this flag alone.
  database_up_.store(database_.IsConnected() && result.ok(), std::memory_order_relaxed);
  if (!result.ok()) failed_calls_.fetch_add(1, std::memory_order_relaxed);
  return result;
}

DBResult<int32_t> CSecondPasswdMgr::CountedOnPool(const char* sql, uint32_t aid,
                                                             const char* code) {
  const DBResult<int32_t> result = CallOnPool(sql, aid, code);
  if (!result.ok()) {
    // The pool calls are static and may run with no manager present; the failure is then logged
    // but not counted.
    if (CSecondPasswdMgr* mgr = GetInstance()) {
      mgr->failed_calls_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  return result;
}

DBResult<int32_t> CSecondPasswdMgr::ConfirmOnPool(uint32_t aid, const char* code) {
  return CountedOnPool(kConfirm, aid, code);
}

DBResult<int32_t> CSecondPasswdMgr::EditCodeOnPool(uint32_t aid, const char* code) {
  return CountedOnPool(kEdit, aid, code);
}

DBResult<int32_t> CSecondPasswdMgr::DeleteCodeOnPool(uint32_t aid, const char* code) {
  return CountedOnPool(kDelete, aid, code);
}

DBResult<int32_t> CSecondPasswdMgr::NotAvailableOnPool(uint32_t aid, const char* code) {
  return CountedOnPool(kNotAvailable, aid, code);
}

DBResult<int32_t> CSecondPasswdMgr::GetUserStatusInfo(uint32_t aid) {
  NSyncObject sync(lock_);
  // The one call whose missing row is not 0: that would read as kStatusNoCode, an account that
  // exists without a code.
  return Call("{ ? = call usp_get_user_status_info(?) }", aid, nullptr, kStatusNoRow);
}

DBResult<int32_t> CSecondPasswdMgr::Confirm(uint32_t aid, const char* code) {
  NSyncObject sync(lock_);
  return Call(kConfirm, aid, code, 0);
}

DBResult<int32_t> CSecondPasswdMgr::MakeCode(uint32_t aid, const char* code) {
  NSyncObject sync(lock_);
  // Has a fourth placeholder, so CallOn binds a request id, as it does for DeleteCode; EditCode
  // has three and may simply be repeated.
  return Call("{ ? = call usp_make_secondpw( ?, ?, ? ) }", aid, code, 0);
}

DBResult<int32_t> CSecondPasswdMgr::EditCode(uint32_t aid, const char* code) {
  NSyncObject sync(lock_);
  return Call(kEdit, aid, code, 0);
}

DBResult<int32_t> CSecondPasswdMgr::DeleteCode(uint32_t aid, const char* code) {
  NSyncObject sync(lock_);
  return Call(kDelete, aid, code, 0);
}

DBResult<int32_t> CSecondPasswdMgr::NotAvailable(uint32_t aid, const char* code) {
  NSyncObject sync(lock_);
  return Call(kNotAvailable, aid, code, 0);
}

DBResult<int32_t> CSecondPasswdMgr::Available(uint32_t aid) {
  NSyncObject sync(lock_);
  // The null code makes CallOn bind just the return value and the account.
  return Call("{ ? = call usp_avail_secondpw( ? ) }", aid, nullptr, 0);
}
