#include "framework/odbc/NODBCHandler.h"

#include "framework/odbc/CDatabase.h"
#include "framework/odbc/NODBCMetrics.h"

NODBCHandler::NODBCHandler(CDatabase& database) : database_(database) {
  ok_ = database_.IsConnected() && statement_.Open(database_.GetConnectionHandle());
}

NODBCHandler::~NODBCHandler() = default;

SQLRETURN NODBCHandler::BindParameter(SQLUSMALLINT number, SQLSMALLINT direction,
                                      SQLSMALLINT c_type, SQLSMALLINT sql_type,
                                      SQLULEN column_size, SQLSMALLINT digits, SQLPOINTER value,
                                      SQLLEN buffer_length, SQLLEN* indicator) {
  if (!ok_) return SQL_INVALID_HANDLE;
  return statement_.BindParameter(number, direction, c_type, sql_type, column_size, digits, value,
                                  buffer_length, indicator);
}

SQLRETURN NODBCHandler::ExecDirect(const char* sql) {
  NODBCCallTimer timer(sql);
  const SQLRETURN rc = statement_.Execute(sql);
  if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) timer.Failed();
  return rc;
}

SQLRETURN NODBCHandler::BindCol(SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target,
                                SQLLEN buffer_length, SQLLEN* indicator) {
  return statement_.BindCol(number, c_type, target, buffer_length, indicator);
}

SQLRETURN NODBCHandler::Fetch() { return statement_.Fetch(); }

std::string NODBCHandler::GetErrorText() const {
  if (!statement_.IsOpen()) return "unknown";
  return statement_.JoinedDiagnostics();
}
