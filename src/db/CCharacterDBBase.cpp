#include "db/CCharacterDBBase.h"

#include <cstring>
#include <memory>

#include "db/DBStatementLog.h"
#include "db/DBTimestamp.h"
#include "framework/core/StartupResult.h"
#include "framework/odbc/NODBCCall.h"

namespace {

const char* const kSource = SourceFileName(__FILE__);

// The 51 result columns bound to one record and one timestamp buffer.
void BindColumns(NODBCCall& call, CHARINFO& r, DBTimestamp& time, DBLength* indicators) {
  using Kind = CharInfoColumn::Kind;
  uint16_t number = 0;
  for (const CharInfoColumn& column : CharInfoColumns()) {
    char* field = reinterpret_cast<char*>(&r) + column.offset;
    ++number;
    DBLength* indicator = &indicators[number - 1];
    switch (column.kind) {
      case Kind::kInt32: call.BindColumn(number, reinterpret_cast<int32_t*>(field), indicator); break;
      case Kind::kInt64: call.BindColumn(number, reinterpret_cast<int64_t*>(field), indicator); break;
      case Kind::kInt8: call.BindColumn(number, reinterpret_cast<int8_t*>(field), indicator); break;
      case Kind::kText: call.BindColumn(number, field, column.size, indicator); break;
      case Kind::kTimestamp: call.BindColumn(number, &time, indicator); break;
    }
  }
}

}  // namespace

DBResult<int32_t> CCharacterDBBase::GetCharInfo(int32_t aid, std::vector<CHARINFO>& list) {
  NODBCCall handler("character");
  return GetCharInfoOn(handler, aid, list);
}

DBResult<CHARINFO> CCharacterDBBase::GetCharacter(int32_t aid, int32_t gid) {
  std::vector<CHARINFO> list;
  const DBResult<int32_t> loaded = GetCharInfo(aid, list);
  if (!loaded.ok()) return DBResult<CHARINFO>::Like(loaded, CHARINFO{});
  for (const CHARINFO& character : list) {
    if (character.GID == gid) return DBResult<CHARINFO>::Success(character);
  }
  return DBResult<CHARINFO>::NoData();
}

DBResult<int32_t> CCharacterDBBase::GetCharInfoOn(NODBCCall& handler, int32_t aid,
                                                        std::vector<CHARINFO>& list) {
  int32_t account = aid;
  handler.BindInput(1, &account);
  handler.AllowRepeat();
  switch (handler.Execute("{call usp_hsvr_chr_get3( ? ) }").outcome()) {
    case DBOutcome::kSuccess:
      break;
    case DBOutcome::kNoData:
      return DBResult<int32_t>::NoData();
    case DBOutcome::kError:
      LogStatementFailure(handler, kSource, __LINE__, "AID(%d)", aid);
      return DBResult<int32_t>::Error();
  }

  CHARINFO record;
  DBTimestamp delete_time;
  DBLength indicators[kCharInfoColumnCount];
  BindColumns(handler, record, delete_time, indicators);
  int32_t read = 0;
  for (int32_t i = 0; i < max_user_slot_; ++i) {
    std::memset(&record, 0, sizeof record);
    delete_time = DBTimestamp{};
    const DBOutcome outcome = handler.Fetch().outcome();
    if (outcome == DBOutcome::kNoData) break;
    if (outcome == DBOutcome::kError) {
      LogStatementFailure(handler, kSource, __LINE__, "AID(%d)", aid);
      return DBResult<int32_t>::Error();
    }
    record.deleteReserveTime = static_cast<int32_t>(DBTimestampToSeconds(delete_time));
    list.push_back(record);
    ++read;
  }
  return DBResult<int32_t>::Success(read);
}

int32_t CCharacterDBBase::WarmUpConnections(int32_t connections) {
  // Every handler holds its connection until the end, so each call below
  // runs on a connection of its own.
  std::vector<std::unique_ptr<NODBCCall>> handlers;
  std::vector<CHARINFO> none;
  int32_t warmed = 0;
  for (int32_t i = 0; i < connections; ++i) {
    handlers.push_back(std::make_unique<NODBCCall>("character"));
    if (!handlers.back()->HasSession()) break;
    if (GetCharInfoOn(*handlers.back(), 0, none).ok()) ++warmed;
  }
  return warmed;
}
