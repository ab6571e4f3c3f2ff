// A scoped statement on a CDatabase's dedicated connection. Local to one call
// on the database owner's thread. Unlike NODBCSessionHandler it never drops
// the connection.
#pragma once

#include <sql.h>

#include <string>

#include "framework/odbc/NODBCStatement.h"

class CDatabase;

class NODBCHandler {
 public:
  // Opens a statement on `database`; IsOk() tells whether that worked.
  explicit NODBCHandler(CDatabase& database);
  virtual ~NODBCHandler();
  NODBCHandler(const NODBCHandler&) = delete;
  NODBCHandler& operator=(const NODBCHandler&) = delete;

  bool IsOk() const { return ok_; }

  SQLRETURN BindParameter(SQLUSMALLINT number, SQLSMALLINT direction, SQLSMALLINT c_type,
                          SQLSMALLINT sql_type, SQLULEN column_size, SQLSMALLINT digits,
                          SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator);
  // As NODBCSessionHandler::ExecDirect: a return-value procedure with nothing
  // to return yields SQL_NO_DATA.
  SQLRETURN ExecDirect(const char* sql);
  SQLRETURN BindCol(SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target,
                    SQLLEN buffer_length, SQLLEN* indicator);
  SQLRETURN Fetch();

  // The diagnostic messages joined; empty when there are none, "unknown"
  // without a statement.
  std::string GetErrorText() const;

 private:
  CDatabase& database_;
  NODBCStatement statement_;
  bool ok_ = false;
};
