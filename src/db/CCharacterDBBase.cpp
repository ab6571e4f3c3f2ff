#include "db/CCharacterDBBase.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <memory>

#include "db/DBStatementLog.h"
#include "db/DBTimestamp.h"
#include "framework/core/StartupResult.h"
#include "framework/odbc/NODBCSessionHandler.h"

namespace {

const char* const kSource = SourceFileName(__FILE__);

// The 51 result columns bound to one record and one timestamp buffer.
void BindColumns(NODBCSessionHandler& handler, CHARINFO& r, SQL_TIMESTAMP_STRUCT& time,
                 SQLLEN* indicators) {
  using Kind = CharInfoColumn::Kind;
  SQLUSMALLINT number = 0;
  for (const CharInfoColumn& column : CharInfoColumns()) {
    char* field = reinterpret_cast<char*>(&r) + column.offset;
    SQLSMALLINT c_type = SQL_C_SLONG;
    void* target = field;
    SQLLEN length = 0;
    switch (column.kind) {
      case Kind::kInt32: c_type = SQL_C_SLONG; break;
      case Kind::kInt64: c_type = SQL_C_SBIGINT; break;
      case Kind::kInt8: c_type = SQL_C_STINYINT; break;
      case Kind::kText:
        c_type = SQL_C_CHAR;
        length = static_cast<SQLLEN>(column.size);
        break;
      case Kind::kTimestamp:
        c_type = SQL_C_TYPE_TIMESTAMP;
        target = &time;
        length = sizeof time;
        break;
    }
    ++number;
    handler.BindCol(number, c_type, target, length, &indicators[number - 1]);
  }
}

}  // namespace

CCharacterDBBase::Result CCharacterDBBase::GetCharInfo(int32_t aid, std::vector<CHARINFO>& list) {
  NODBCSessionHandler handler("character");
  return GetCharInfoOn(handler, aid, list);
}

std::optional<CHARINFO> CCharacterDBBase::GetCharacter(int32_t aid, int32_t gid) {
  std::vector<CHARINFO> list;
  if (!GetCharInfo(aid, list).ok) return std::nullopt;
  for (const CHARINFO& character : list) {
    if (character.GID == gid) return character;
  }
  return std::nullopt;
}

CCharacterDBBase::Result CCharacterDBBase::GetCharInfoOn(NODBCSessionHandler& handler, int32_t aid,
                                                        std::vector<CHARINFO>& list) {
  SQLINTEGER account = aid;
  handler.BindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &account, 0, nullptr);
  handler.AllowRepeat();
  const SQLRETURN executed = handler.ExecDirect("{call usp_hsvr_chr_get3( ? ) }");
  switch (ClassifyDBResult(executed)) {
    case DBOutcome::kSuccess:
      break;
    case DBOutcome::kNoData:
      return {false, 0};
    case DBOutcome::kError:
      LogStatementFailure(handler, kSource, __LINE__, "AID(%d)", aid);
      return {false, 0};
  }

  CHARINFO record;
  SQL_TIMESTAMP_STRUCT delete_time;
  SQLLEN indicators[kCharInfoColumnCount];
  BindColumns(handler, record, delete_time, indicators);
  int32_t read = 0;
  for (int32_t i = 0; i < max_user_slot_; ++i) {
    std::memset(&record, 0, sizeof record);
    std::memset(&delete_time, 0, sizeof delete_time);
    const SQLRETURN fetched = handler.Fetch();
    const DBOutcome outcome = ClassifyDBResult(fetched);
    if (outcome == DBOutcome::kNoData) break;
    if (outcome == DBOutcome::kError) {
      LogStatementFailure(handler, kSource, __LINE__, "AID(%d)", aid);
      return {false, 0};
    }
    record.deleteReserveTime = static_cast<int32_t>(DBTimestampToSeconds(delete_time));
    list.push_back(record);
    ++read;
  }
  return {true, read};
}

int32_t CCharacterDBBase::WarmUpConnections(int32_t connections) {
  // Every handler holds its connection until the end, so each call below
  // runs on a connection of its own.
  std::vector<std::unique_ptr<NODBCSessionHandler>> handlers;
  std::vector<CHARINFO> none;
  int32_t warmed = 0;
  for (int32_t i = 0; i < connections; ++i) {
    handlers.push_back(std::make_unique<NODBCSessionHandler>("character"));
    if (!handlers.back()->HasSession()) break;
    if (GetCharInfoOn(*handlers.back(), 0, none).ok) ++warmed;
  }
  return warmed;
}
