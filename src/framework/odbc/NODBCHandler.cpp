/*
 * Gives one scoped database call its statement, choosing between two sources of connection. A
 * database with a connection of its own lends that one, connected here first if needed; otherwise
 * a session is borrowed from the pool under the database's session name. Binding, execution and
 * fetching are then passed on to the NODBCSessionHandler built in the constructor.
 */
#include "framework/odbc/NODBCHandler.h"

#include "framework/odbc/CDatabase.h"
#include "framework/odbc/NODBCSessionObject.h"

NODBCHandler::NODBCHandler(CDatabase& database) {
  if (NODBCSessionObject* own = database.GetOwnSession()) {
    // Nobody reopens a connection held outside the pools in the background.
    if (!own->IsConnected()) own->Connect();
    // A failed Connect() is not reported here: the session handler then sees an unconnected
    // session and answers BindParameter() and ExecDirect() with SQL_INVALID_HANDLE.
    statement_.emplace(*own);
  } else {
    statement_.emplace(database.GetSessionName());
  }
}

NODBCHandler::~NODBCHandler() = default;

SQLRETURN NODBCHandler::BindParameter(SQLUSMALLINT number, SQLSMALLINT direction,
                                      SQLSMALLINT c_type, SQLSMALLINT sql_type,
                                      SQLULEN column_size, SQLSMALLINT digits, SQLPOINTER value,
                                      SQLLEN buffer_length, SQLLEN* indicator) {
  return statement_->BindParameter(number, direction, c_type, sql_type, column_size, digits, value,
                                  buffer_length, indicator);
}

SQLRETURN NODBCHandler::ExecDirect(const char* sql) { return statement_->ExecDirect(sql); }

SQLRETURN NODBCHandler::BindCol(SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target,
                                SQLLEN buffer_length, SQLLEN* indicator) {
  return statement_->BindCol(number, c_type, target, buffer_length, indicator);
}

SQLRETURN NODBCHandler::Fetch() { return statement_->Fetch(); }

std::string NODBCHandler::GetErrorText() const {
  if (!statement_->HasSession()) return "unknown";
  return statement_->GetDiagnostics();
}
