#include "db/CCharacterLogDB.h"

#include "db/CopyBounded.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>

#include "db/DBStatementLog.h"
#include "framework/odbc/NODBCSessionHandler.h"

bool CCharacterLogDB::DeleteCharLog(int32_t gid, int32_t aid, const char* name,
                                    uint32_t client_ip) {
  NODBCSessionHandler handler("characterlog");
  SQLINTEGER character = gid;
  SQLINTEGER account = aid;
  char name_text[24] = {0};
  if (name != nullptr) CopyBounded(name_text, name, sizeof name_text - 1);
  char address[24];
  std::snprintf(address, sizeof address, "%u.%u.%u.%u", client_ip & 0xFFu,
                (client_ip >> 8) & 0xFFu, (client_ip >> 16) & 0xFFu, (client_ip >> 24) & 0xFFu);
  SQLLEN name_length = SQL_NTS;
  SQLLEN address_length = SQL_NTS;
  handler.BindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &character, 0, nullptr);
  handler.BindParameter(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &account, 0, nullptr);
  handler.BindParameter(3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 24, 0, name_text, 0,
                        &name_length);
  handler.BindParameter(4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 24, 0, address, 0,
                        &address_length);
  if (!handler.BindRequestId(5)) return false;
  const DBOutcome outcome =
      ClassifyDBResult(handler.ExecDirect("{call deleteCharLog( ?, ?, ?, ?, ? )}"));
  if (outcome == DBOutcome::kError) {
    LogStatementFailure(handler, "CharacterLogDB.cpp", __LINE__, "deleteCharLog GID(%d)", gid);
  }
  return outcome == DBOutcome::kSuccess;
}
