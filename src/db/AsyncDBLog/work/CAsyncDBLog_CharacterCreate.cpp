#include "db/AsyncDBLog/work/CAsyncDBLog_CharacterCreate.h"

#include "db/CopyBounded.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>

#include "db/DBStatementLog.h"
#include "framework/odbc/NODBCSessionHandler.h"

void CAsyncDBLog_CharacterCreate::Fill(int64_t now, int32_t aid, int32_t gid, const char* name,
                                       uint32_t client_ip) {
  SetSerializationKey(now);
  aid_ = aid;
  gid_ = gid;
  std::memset(name_, 0, sizeof name_);
  if (name != nullptr) CopyBounded(name_, name, sizeof name_ - 1);
  client_ip_ = client_ip;
}

bool CAsyncDBLog_CharacterCreate::Execute() {
  NODBCSessionHandler handler("characterlog");
  // The log keeps the low 32 bits of the time; the database reads them unsigned.
  SQLINTEGER time = static_cast<SQLINTEGER>(static_cast<uint32_t>(GetSerializationKey()));
  SQLINTEGER account = aid_;
  SQLINTEGER character = gid_;
  char name[25];
  std::memcpy(name, name_, sizeof name);
  char address[24];
  std::snprintf(address, sizeof address, "%u.%u.%u.%u", client_ip_ & 0xFFu,
                (client_ip_ >> 8) & 0xFFu, (client_ip_ >> 16) & 0xFFu, (client_ip_ >> 24) & 0xFFu);
  SQLLEN name_length = SQL_NTS;
  SQLLEN address_length = SQL_NTS;
  handler.BindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &time, 0, nullptr);
  handler.BindParameter(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &account, 0, nullptr);
  handler.BindParameter(3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &character, 0,
                        nullptr);
  handler.BindParameter(4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 24, 0, name, 0, &name_length);
  handler.BindParameter(5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 24, 0, address, 0,
                        &address_length);
  const SQLRETURN rc = handler.BindRequestId(6)
                           ? handler.ExecDirect("{call usp_character_create( ?, ?, ?, ?, ?, ? )}")
                           : SQL_ERROR;
  if (ClassifyDBResult(rc) == DBOutcome::kError) {
    LogStatementFailure(handler, "AsyncDBLog/work/CAsyncDBLog_CharacterCreate.cpp", __LINE__,
                        "usp_character_create GID(%d)", gid_);
  }
  return false;
}
