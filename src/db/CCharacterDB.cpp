#include "db/CCharacterDB.h"

#include "db/CopyBounded.h"

#include <cstring>

#include "db/DBStatementLog.h"
#include "db/DBTimestamp.h"
#include "framework/core/StartupResult.h"
#include "framework/odbc/NODBCCall.h"

namespace {

const char* const kSource = SourceFileName(__FILE__);
const char* const kDatabase = "character";

// A text parameter: `text` cut to fit a buffer of N bytes with its terminator.
template <size_t N>
struct TextParam {
  explicit TextParam(const char* text) {
    if (text != nullptr) CopyBounded(buffer, text, N - 1);
  }
  char buffer[N] = {0};
  DBLength length = kDBNullTerminated;
};

void BindInt(NODBCCall& h, uint16_t number, int32_t* value) { h.BindInput(number, value); }

void BindReturnValue(NODBCCall& h, int32_t* value) { h.BindOutput(1, value); }

template <size_t N>
void BindText(NODBCCall& h, uint16_t number, TextParam<N>& text, size_t size) {
  h.BindInputText(number, text.buffer, size, &text.length);
}

// Runs `sql`; a failure other than no data is logged (with the pool and the
// statement text) and the connection sent to be reopened.
// `key_name`/`key` name the character or account the call was about.
DBOutcome Execute(NODBCCall& h, const char* sql, int line, int32_t gid,
                  const char* key_name = "GID") {
  const DBOutcome outcome = h.Execute(sql).outcome();
  if (outcome == DBOutcome::kError) {
    LogStatementFailure(h, kSource, line, "%s(%d)", key_name, gid);  // the call is named by it
  }
  return outcome;
}

void ConsumeResults(NODBCCall& h) {
  while (h.MoreResults().ok()) {
  }
}

// A call that yields nothing but its outcome.
DBStatus Status(NODBCCall& h, const char* sql, int line, int32_t gid) {
  return DBStatus::Of(Execute(h, sql, line, gid));
}

// The answer of a password call run by `sql`: its first row's value above 0
// is yes; a failed statement or fetch is an error.
DBResult<bool> PasswordCall(NODBCCall& h, const char* sql, int line, int32_t gid) {
  const DBOutcome executed = Execute(h, sql, line, gid);
  if (executed != DBOutcome::kSuccess) return DBResult<bool>::Like(DBStatus::Of(executed), false);
  int32_t result = 0;
  h.BindColumn(1, &result, nullptr);
  switch (h.Fetch().outcome()) {
    case DBOutcome::kSuccess: return DBResult<bool>::Success(result > 0);
    case DBOutcome::kNoData: return DBResult<bool>::Success(false);
    case DBOutcome::kError: break;
  }
  LogStatementFailure(h, kSource, line, "%s(%d)", "GID", gid);
  return DBResult<bool>::Error();
}

// A call's return value `value` as its result, given how the call ended;
// `failed` stands for it when the call did not succeed.
DBResult<int32_t> Returned(DBOutcome executed, int32_t value, int32_t failed) {
  if (executed == DBOutcome::kSuccess) return DBResult<int32_t>::Success(value);
  if (executed == DBOutcome::kNoData) return DBResult<int32_t>::NoData(failed);
  return DBResult<int32_t>::Error({}, failed);
}

}  // namespace

DBResult<bool> CCharacterDB::CheckCharacterPassword(int32_t gid, int32_t password) {
  NODBCCall h(kDatabase);
  int32_t character = gid;
  int32_t value = password;
  BindInt(h, 1, &character);
  BindInt(h, 2, &value);
  h.AllowRepeat();
  return PasswordCall(h, "{call CheckCharacterPassword( ?, ? )}", __LINE__, gid);
}

DBResult<bool> CCharacterDB::UpdateCharacterPassword(int32_t gid, int32_t old_password,
                                                     int32_t new_password) {
  NODBCCall h(kDatabase);
  int32_t character = gid;
  int32_t old_value = old_password;
  int32_t new_value = new_password;
  BindInt(h, 1, &character);
  BindInt(h, 2, &old_value);
  BindInt(h, 3, &new_value);
  if (!h.BindRequestId(4)) return DBResult<bool>::Error();
  return PasswordCall(h, "{call UpdateCharacterPassword( ?, ?, ?, ? )}", __LINE__, gid);
}

DBStatus CCharacterDB::DeleteCharInfo(int32_t gid) {
  NODBCCall h(kDatabase);
  int32_t character = gid;
  BindInt(h, 1, &character);
  if (!h.BindRequestId(2)) return DBStatus::Error();
  return Status(h, "{call DeleteCharInfo( ?, ? )}", __LINE__, gid);
}

DBResult<int32_t> CCharacterDB::GetGroupID(int32_t gid) {
  NODBCCall h(kDatabase);
  int32_t group = 0;
  int32_t character = gid;
  BindReturnValue(h, &group);
  BindInt(h, 2, &character);
  h.AllowRepeat();
  // The return value is read only once the call has run.
  const DBOutcome executed = Execute(h, "{ ? = call usp_chr_get_grid( ? )}", __LINE__, gid);
  return Returned(executed, group, 0);
}

DBResult<int32_t> CCharacterDB::MakeCharInfo(const CHARINFO& info) {
  NODBCCall h(kDatabase);
  int32_t result = 0;
  TextParam<24> name(info.name);
  int32_t aid = info.AID;
  TextParam<16> last_map(info.lastMap);
  int32_t last_x = info.lastX;
  int32_t last_y = info.lastY;
  int32_t slot = info.slot;
  int32_t restart_x = info.restartX;
  int32_t restart_y = info.restartY;
  TextParam<16> restart_map(info.restartMap);
  int32_t make_choice2 = info.makeChoice2;
  int32_t make_choice1 = info.makeChoice1;
  int32_t job = info.job;
  int32_t make_flag = info.makeFlag;
  BindReturnValue(h, &result);
  BindText(h, 2, name, 24);
  BindInt(h, 3, &aid);
  BindText(h, 4, last_map, 16);
  BindInt(h, 5, &last_x);
  BindInt(h, 6, &last_y);
  BindInt(h, 7, &slot);
  BindInt(h, 8, &restart_x);
  BindInt(h, 9, &restart_y);
  BindText(h, 10, restart_map, 16);
  BindInt(h, 11, &make_choice2);
  BindInt(h, 12, &make_choice1);
  BindInt(h, 13, &job);
  BindInt(h, 14, &make_flag);
  if (!h.BindRequestId(15)) return DBResult<int32_t>::Error();
  const DBOutcome executed =
      Execute(h, "{ ? = call usp_MakeCharInfo_Tribe( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,?,?, ? )}",
              __LINE__, info.AID, "AID");
  if (executed == DBOutcome::kSuccess) ConsumeResults(h);
  return Returned(executed, result, 0);
}

DBStatus CCharacterDB::UpdateAccessibleMapInfo(int32_t gid, const char* map_name, int32_t x,
                                               int32_t y) {
  NODBCCall h(kDatabase);
  int32_t character = gid;
  TextParam<16> map(map_name);
  int32_t map_x = x;
  int32_t map_y = y;
  BindInt(h, 1, &character);
  BindText(h, 2, map, 16);
  BindInt(h, 3, &map_x);
  BindInt(h, 4, &map_y);
  h.AllowRepeat();  // sets the same values again
  return Status(h, "{call usp_chr_UpdateAccessibleMapInfo( ?, ?, ?, ? )}", __LINE__, gid);
}

DBResult<int32_t> CCharacterDB::UpdateCharName(int32_t gid, const std::string& new_name) {
  NODBCCall h(kDatabase);
  int32_t result = 0;
  int32_t character = gid;
  std::string name = new_name;
  DBLength length = kDBNullTerminated;
  BindReturnValue(h, &result);
  BindInt(h, 2, &character);
  h.BindInputText(3, name.data(), name.size(), &length);
  if (!h.BindRequestId(4)) return DBResult<int32_t>::Error();
  const DBOutcome executed = Execute(h, "{?=call usp_chr_update_charname( ?, ?, ? )}", __LINE__, gid);
  if (executed == DBOutcome::kSuccess) ConsumeResults(h);
  return Returned(executed, result, 0);
}

DBStatus CCharacterDB::UpdateCharNum(int32_t gid, int32_t slot) {
  NODBCCall h(kDatabase);
  int32_t character = gid;
  int32_t new_slot = slot;
  BindInt(h, 1, &character);
  BindInt(h, 2, &new_slot);
  h.AllowRepeat();  // sets the same slot again
  return Status(h, "{call UpdateCharNum( ?, ? )}", __LINE__, gid);
}

DBStatus CCharacterDB::UpdateCharStartMap(int32_t gid) {
  NODBCCall h(kDatabase);
  int32_t character = gid;
  BindInt(h, 1, &character);
  h.AllowRepeat();  // sets the same position again
  return Status(h, "{call UpdateCharStartMap( ? )}", __LINE__, gid);
}

DBResult<int32_t> CCharacterDB::UpdateDeleteReserveTime(int32_t aid, int32_t gid, int64_t time) {
  NODBCCall h(kDatabase);
  int32_t result = 0;
  int32_t account = aid;
  int32_t character = gid;
  DBTimestamp when = DBTimestampFromSeconds(time);
  DBLength when_length = sizeof when;
  BindReturnValue(h, &result);
  BindInt(h, 2, &account);
  BindInt(h, 3, &character);
  h.BindInput(4, &when, &when_length);
  h.AllowRepeat();  // sets the same time again, with the same answer
  const DBOutcome executed =
      Execute(h, "{ ? = call usp_chr_update_delrevdate_kor2( ?, ?, ? ) }", __LINE__, gid);
  if (executed == DBOutcome::kSuccess) ConsumeResults(h);
  return Returned(executed, result, -1);
}

DBStatus CCharacterDB::UpdateMapName(int32_t gid, const char* map_name) {
  NODBCCall h(kDatabase);
  int32_t character = gid;
  TextParam<16> map(map_name);
  BindInt(h, 1, &character);
  BindText(h, 2, map, 16);
  h.AllowRepeat();  // sets the same map again
  return Status(h, "{call UpdateMapName( ?, ? )}", __LINE__, gid);
}

DBResult<bool> CCharacterDB::IsCharacterPasswordInUse() {
  NODBCCall h(kDatabase);
  const DBOutcome outcome = h.Columns("charinfo", "CharPassword").outcome();
  if (outcome == DBOutcome::kError) {
    LogStatementFailure(h, kSource, __LINE__, "SQLColumns(charinfo, CharPassword)");
  }
  if (outcome != DBOutcome::kSuccess) return DBResult<bool>::Like(DBStatus::Of(outcome), false);
  // A row describes the column; none says the table has no such column.
  const DBStatus fetched = h.Fetch();
  if (fetched.IsError()) return DBResult<bool>::Error({}, false);
  return DBResult<bool>::Success(fetched.ok());
}
