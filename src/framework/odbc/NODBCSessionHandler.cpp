#include "framework/odbc/NODBCSessionHandler.h"

#include "framework/core/NLogWriter.h"
#include "framework/odbc/NODBCSessionMgr.h"
#include "framework/odbc/NODBCSessionObject.h"

NODBCSessionHandler::NODBCSessionHandler(const std::string& name) {
  NODBCSessionMgr* manager = InstanceNODBCSessionMgr();
  if (manager == nullptr) return;
  session_ = manager->GetSession(name);
  if (session_ != nullptr) statement_.Open(session_->GetConnectionHandle());
}

NODBCSessionHandler::~NODBCSessionHandler() {
  statement_.Close();
  if (session_ != nullptr) {
    if (NODBCSessionMgr* manager = InstanceNODBCSessionMgr()) manager->ReleaseSession(session_);
  }
}

SQLRETURN NODBCSessionHandler::BindParameter(SQLUSMALLINT number, SQLSMALLINT direction,
                                             SQLSMALLINT c_type, SQLSMALLINT sql_type,
                                             SQLULEN column_size, SQLSMALLINT digits,
                                             SQLPOINTER value, SQLLEN buffer_length,
                                             SQLLEN* indicator) {
  return statement_.BindParameter(number, direction, c_type, sql_type, column_size, digits, value,
                                  buffer_length, indicator);
}

SQLRETURN NODBCSessionHandler::ExecDirect(const char* sql) { return statement_.ExecDirect(sql); }

SQLRETURN NODBCSessionHandler::BindCol(SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target,
                                       SQLLEN buffer_length, SQLLEN* indicator) {
  return statement_.BindCol(number, c_type, target, buffer_length, indicator);
}

SQLRETURN NODBCSessionHandler::Fetch() { return statement_.Fetch(); }

SQLRETURN NODBCSessionHandler::MoreResults() { return statement_.MoreResults(); }

SQLRETURN NODBCSessionHandler::Columns(const char* table, const char* column) {
  return statement_.Columns(table, column);
}

std::string NODBCSessionHandler::GetErrorText() const {
  if (!statement_.IsOpen()) return "odbc statement handler null";
  std::string text = statement_.JoinedDiagnostics();
  return text.empty() ? "unknown" : text;
}

SQLRETURN NODBCSessionHandler::LogErrors(const char* source, int line, const char* extra) {
  NLogWriter* log = GetCriticalLogWriter();
  if (extra != nullptr && log != nullptr) log->Write(source, line, "%s", extra);
  if (!statement_.IsOpen()) {
    if (log != nullptr) log->Write(source, line, "Statement Handle Not Ready");
    return 0;
  }
  for (SQLSMALLINT record = 1; record <= 9; ++record) {
    std::string state;
    std::string message;
    SQLINTEGER native = 0;
    const SQLRETURN rc = statement_.GetDiagRecord(record, &state, &native, &message);
    if (!NODBCSucceeded(rc)) return rc;
    if (log != nullptr) {
      log->Write(source, line, "%s, %d, %s, %d", state.c_str(), static_cast<int>(native),
                 message.c_str(), 1024);
    }
  }
  return 0;
}

void NODBCSessionHandler::Invalidate() {
  statement_.Close();
  if (session_ != nullptr) session_->Disconnect();
}
