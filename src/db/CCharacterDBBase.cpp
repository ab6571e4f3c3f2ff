/*
 * Runs the character-list procedure for an account and copies its rows into the caller's vector.
 * All rows pass through a single record whose fields are bound once; each fetch refills it and a
 * copy is appended. Normal loading borrows a handler per call, while the warm-up passes in
 * handlers it holds itself, so both share the same execution and fetch code.
 */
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
  struct Column {
    SQLSMALLINT c_type;
    void* target;
    SQLLEN length;
  };
  // Position is the contract: entry 0 binds result column 1 and entry 50 binds column 51, so a
  // changed select list needs the same change here. Each C type must match its field's width, as
  // with SQL_C_STINYINT for the one-byte makeFlag. Character lengths include the terminator, so
  // `name` receives at most 25 characters.
  const Column columns[51] = {
      {SQL_C_SLONG, &r.GID, 0},          {SQL_C_CHAR, r.name, sizeof r.name},
      {SQL_C_SLONG, &r.job, 0},          {SQL_C_SLONG, &r.column4, 0},
      {SQL_C_SLONG, &r.column5, 0},      {SQL_C_SBIGINT, &r.column6, 0},
      {SQL_C_SLONG, &r.column7, 0},      {SQL_C_SLONG, &r.attr1, 0},
      {SQL_C_SLONG, &r.attr2, 0},        {SQL_C_SLONG, &r.attr3, 0},
      {SQL_C_SLONG, &r.attr4, 0},        {SQL_C_SLONG, &r.attr5, 0},
      {SQL_C_SLONG, &r.attr6, 0},        {SQL_C_SLONG, &r.hp, 0},
      {SQL_C_SLONG, &r.maxHp, 0},        {SQL_C_SLONG, &r.sp, 0},
      {SQL_C_SLONG, &r.maxSp, 0},        {SQL_C_SLONG, &r.AID, 0},
      {SQL_C_CHAR, r.lastMap, sizeof r.lastMap},
      {SQL_C_SLONG, &r.lastX, 0},        {SQL_C_SLONG, &r.lastY, 0},
      {SQL_C_SLONG, &r.deleteLock, 0},   {SQL_C_SLONG, &r.slot, 0},
      {SQL_C_SLONG, &r.column24, 0},     {SQL_C_SLONG, &r.column25, 0},
      {SQL_C_SBIGINT, &r.column26, 0},   {SQL_C_SLONG, &r.column27, 0},
      {SQL_C_SLONG, &r.column28, 0},     {SQL_C_SLONG, &r.column29, 0},
      {SQL_C_SLONG, &r.column30, 0},     {SQL_C_SLONG, &r.column31, 0},
      {SQL_C_SLONG, &r.column32, 0},     {SQL_C_SLONG, &r.restartX, 0},
      {SQL_C_SLONG, &r.restartY, 0},     {SQL_C_CHAR, r.restartMap, sizeof r.restartMap},
      {SQL_C_SLONG, &r.column36, 0},     {SQL_C_SLONG, &r.makeChoice2, 0},
      {SQL_C_SLONG, &r.column38, 0},     {SQL_C_SLONG, &r.column39, 0},
      {SQL_C_SLONG, &r.makeChoice1, 0},  {SQL_C_SLONG, &r.column41, 0},
      {SQL_C_SLONG, &r.column42, 0},     {SQL_C_SLONG, &r.column43, 0},
      {SQL_C_SLONG, &r.column44, 0},     {SQL_C_TYPE_TIMESTAMP, &time, sizeof time},
      {SQL_C_SLONG, &r.column46, 0},     {SQL_C_SLONG, &r.column47, 0},
      {SQL_C_SLONG, &r.column48, 0},     {SQL_C_SLONG, &r.column49, 0},
      {SQL_C_STINYINT, &r.makeFlag, 0},  {SQL_C_SLONG, &r.instanceZoneSID, 0},
  };
  // Each column gets an indicator because ODBC reports a NULL there, and fetching a NULL without
  // one is an error.
  for (SQLUSMALLINT i = 0; i < 51; ++i) {
    handler.BindCol(static_cast<SQLUSMALLINT>(i + 1), columns[i].c_type, columns[i].target,
                    columns[i].length, &indicators[i]);
  }
}

}  // namespace

CCharacterDBBase::Result CCharacterDBBase::GetCharInfo(int32_t aid, std::vector<CHARINFO>& list) {
  NODBCSessionHandler handler("character");
  return GetCharInfoOn(handler, aid, list);
}

CCharacterDBBase::Result CCharacterDBBase::GetCharInfoOn(NODBCSessionHandler& handler, int32_t aid,
                                                        std::vector<CHARINFO>& list) {
  SQLINTEGER account = aid;
  handler.BindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &account, 0, nullptr);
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

  // These three must stay in place while rows are fetched, since the statement holds their
  // addresses.
  CHARINFO record;
  SQL_TIMESTAMP_STRUCT delete_time;
  SQLLEN indicators[51];
  BindColumns(handler, record, delete_time, indicators);
  int32_t read = 0;
  // The limit also bounds the reading: with a limit of 9 and 12 rows, nine are appended and three
  // stay unfetched. A limit of 0 fetches nothing and still returns (true, 0).
  for (int32_t i = 0; i < max_user_slot_; ++i) {
    // A NULL column leaves its buffer untouched, so without clearing, a row would inherit the
    // previous row's value.
    std::memset(&record, 0, sizeof record);
    std::memset(&delete_time, 0, sizeof delete_time);
    const SQLRETURN fetched = handler.Fetch();
    const DBOutcome outcome = ClassifyDBResult(fetched);
    if (outcome == DBOutcome::kNoData) break;
    if (outcome == DBOutcome::kError) {
      LogStatementFailure(handler, kSource, __LINE__, "AID(%d)", aid);
      return {false, 0};
    }
    // The timestamp is bound outside the record, so the reservation has to be converted and stored
    // before the copy is taken.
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
  // Receives any rows the calls return and is discarded.
  std::vector<CHARINFO> none;
  int32_t warmed = 0;
  for (int32_t i = 0; i < connections; ++i) {
    handlers.push_back(std::make_unique<NODBCSessionHandler>("character"));
    // Without a session the loop ends early: if the third of four handlers has none, at most 2 is
    // returned.
    if (!handlers.back()->HasSession()) break;
    // An empty list still counts as warmed, since `ok` reports the execution and fetches, not the
    // number of rows.
    if (GetCharInfoOn(*handlers.back(), 0, none).ok) ++warmed;
  }
  return warmed;
}
