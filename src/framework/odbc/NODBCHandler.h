// A scoped statement on a CDatabase's dedicated connection, borrowed for the
// length of one call. Local to one call on the database owner's thread.
// Unlike the pools' callers it never drops the connection after an error; a
// connection found lost is reopened as NODBCSessionHandler does.
#pragma once

#include <sql.h>

#include <optional>
#include <string>

#include "framework/odbc/NODBCSessionHandler.h"

class CDatabase;

class NODBCHandler {
 public:
  // Opens a statement on `database`; IsOk() tells whether that worked (not
  // when the database is not connected or its connection is being reopened).
  explicit NODBCHandler(CDatabase& database);
  virtual ~NODBCHandler();
  NODBCHandler(const NODBCHandler&) = delete;
  NODBCHandler& operator=(const NODBCHandler&) = delete;

  bool IsOk() const { return statement_->HasSession(); }

  SQLRETURN BindParameter(SQLUSMALLINT number, SQLSMALLINT direction, SQLSMALLINT c_type,
                          SQLSMALLINT sql_type, SQLULEN column_size, SQLSMALLINT digits,
                          SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator);
  // As NODBCSessionHandler::ExecDirect: a return-value procedure with nothing
  // to return yields SQL_NO_DATA.
  SQLRETURN ExecDirect(const char* sql);
  // As NODBCSessionHandler's: what may be run again after a lost connection.
  void AllowRepeat() { statement_->AllowRepeat(); }
  bool BindRequestId(SQLUSMALLINT number) { return statement_->BindRequestId(number); }
  SQLRETURN BindCol(SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target,
                    SQLLEN buffer_length, SQLLEN* indicator);
  SQLRETURN Fetch();

  // The diagnostic messages joined; empty when there are none, "unknown"
  // without a statement.
  std::string GetErrorText() const;

  // The statement underneath (NODBCCall binds through it).
  NODBCSessionHandler& Statement() { return *statement_; }

 private:
  std::optional<NODBCSessionHandler> statement_;
};
