// One ODBC statement and the calls both statement holders (NODBCSessionHandler,
// NODBCHandler) make on it. The handle is either owned (freed by Close) or
// borrowed from a session's cache of prepared procedure calls (Close only
// resets it for the next borrower). Parameters bound before a handle exists
// are kept and applied when the statement runs. Used by one thread at a time:
// the thread that made the holder.
//
// A procedure called in the return-value form ("{ ? = call f( ... ) }") whose
// function has nothing to return answers NULL; Execute reports that as
// SQL_NO_DATA, which is how callers recognise "the procedure found nothing".
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

class NODBCStatement {
 public:
  NODBCStatement() = default;
  ~NODBCStatement();
  NODBCStatement(const NODBCStatement&) = delete;
  NODBCStatement& operator=(const NODBCStatement&) = delete;

  // Allocates an owned statement on `connection`; false when that fails (or it is null).
  bool Open(SQLHDBC connection);
  // Uses `handle`; `owned` says whether Close frees it or only resets it.
  void Adopt(SQLHSTMT handle, bool owned);
  // Owned: closes the cursor and frees the handle. Borrowed: closes the
  // cursor, unbinds and forgets the handle. Nothing when there is none.
  void Close();
  bool IsOpen() const { return handle_ != SQL_NULL_HSTMT; }
  SQLHSTMT handle() const { return handle_; }

  // Keeps the binding for ApplyBindings() and binds it on the open statement,
  // if there is one (otherwise returns SQL_SUCCESS).
  SQLRETURN BindParameter(SQLUSMALLINT number, SQLSMALLINT direction, SQLSMALLINT c_type,
                          SQLSMALLINT sql_type, SQLULEN column_size, SQLSMALLINT digits,
                          SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator);
  // Binds the kept parameters on the open statement; the first failure is returned.
  SQLRETURN ApplyBindings();
  // Runs `sql` directly, or the prepared statement when `sql` is null.
  SQLRETURN Execute(const char* sql);
  SQLRETURN BindCol(SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target,
                    SQLLEN buffer_length, SQLLEN* indicator);
  SQLRETURN Fetch();
  SQLRETURN MoreResults();
  // Catalogue rows describing `column` of `table` (SQLColumns).
  SQLRETURN Columns(const char* table, const char* column);

  // Message texts of diagnostic records 1 to 9 on one line: records joined
  // with "; ", the line breaks inside a driver's text turned into blanks,
  // stopping at the first record that cannot be read. Empty when none.
  std::string JoinedDiagnostics() const;
  // `text` on one line: line breaks and tabs become blanks, blanks at the
  // end go. Driver messages span several lines; a log line must not.
  static std::string OneLine(std::string text);
  // Whether diagnostic record 1 says the connection is gone (SQLSTATE class
  // 08, connection exception): the database restarted or the link broke.
  bool IsConnectionLost() const;

  // Diagnostic record `number` (from 1). Returns SQLGetDiagRec's result.
  SQLRETURN GetDiagRecord(SQLSMALLINT number, std::string* state, SQLINTEGER* native,
                          std::string* message) const;

 private:
  struct Binding {
    SQLUSMALLINT number;
    SQLSMALLINT direction;
    SQLSMALLINT c_type;
    SQLSMALLINT sql_type;
    SQLULEN column_size;
    SQLSMALLINT digits;
    SQLPOINTER value;
    SQLLEN buffer_length;
    SQLLEN* indicator;
  };
  SQLRETURN Bind(const Binding& binding);

  SQLHSTMT handle_ = SQL_NULL_HSTMT;
  bool owned_ = true;
  std::vector<Binding> pending_;
  // The indicator of an output parameter 1 (the return value), if one is bound.
  SQLLEN* return_indicator_ = nullptr;
  // Used when the caller binds an output parameter without an indicator, so
  // that a NULL return value can be told apart.
  SQLLEN own_return_indicator_ = 0;
};

// True for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO.
inline bool NODBCSucceeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }
