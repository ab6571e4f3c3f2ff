// A scoped statement on a connection borrowed from NODBCSessionMgr for the
// length of one database call. Local to one call on one thread, never shared.
// Without a free connection it holds no session and every statement call
// returns SQL_INVALID_HANDLE, so the call fails at once instead of waiting.
// A caller that sees a failed statement (other than SQL_NO_DATA) calls
// Invalidate(), and the destructor sends the dropped connection to be reopened.
// A call whose connection breaks under it is run once more on the connection,
// reopened, only when its caller said a repeat is safe (AllowRepeat,
// BindRequestId): a write may have been applied before the break.
#pragma once

#include <sql.h>

#include <string>

#include "framework/odbc/NODBCStatement.h"

class NODBCSessionObject;

class NODBCSessionHandler {
 public:
  // Borrows a session of `name` and opens a statement on it.
  explicit NODBCSessionHandler(const std::string& name);
  // Uses `session`, which belongs to no pool (a dedicated connection held by
  // its owner), and never gives it back anywhere.
  explicit NODBCSessionHandler(NODBCSessionObject& session);
  // Frees the statement and gives the session back.
  virtual ~NODBCSessionHandler();
  NODBCSessionHandler(const NODBCSessionHandler&) = delete;
  NODBCSessionHandler& operator=(const NODBCSessionHandler&) = delete;

  bool HasSession() const { return session_ != nullptr; }
  // The pool this handler borrows from, and the text of the last ExecDirect
  // (empty before one): what a failure's log line names.
  const std::string& GetPoolName() const { return name_; }
  const std::string& GetLastCall() const { return call_; }

  SQLRETURN BindParameter(SQLUSMALLINT number, SQLSMALLINT direction, SQLSMALLINT c_type,
                          SQLSMALLINT sql_type, SQLULEN column_size, SQLSMALLINT digits,
                          SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator);
  // Runs `sql` with the parameters bound so far. A procedure call without a
  // return value ("{call f( ?, ? )}") runs on a statement the session prepared
  // once and keeps; other text, the return-value form included, is executed
  // directly. A procedure in the return-value form that has nothing to return
  // yields SQL_NO_DATA. A call that fails because the connection was lost
  // (SQLSTATE class 08, or the driver reports the connection dead) is run once
  // more on the same session, freshly reconnected, when a repeat was allowed;
  // otherwise, or when that reconnect fails, the call fails and GetErrorText
  // says so. Either way the pool is told, so that its idle connections are
  // tried in the background.
  SQLRETURN ExecDirect(const char* sql);
  // The next ExecDirect may be run twice: a read, or a write that leaves the
  // same rows and gives the same answer when it is repeated at once (values
  // set again).
  void AllowRepeat() { repeatable_ = true; }
  // Binds parameter `number` to a new request id for a write function that
  // records it with its answer in the write's transaction (sql/README.md),
  // and allows the repeat: run again with the id, the call changes nothing
  // and answers as the first did. False when no id could be drawn or bound;
  // the call must not be made then.
  bool BindRequestId(SQLUSMALLINT number);
  SQLBIGINT GetRequestId() const { return request_id_; }
  SQLRETURN BindCol(SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target,
                    SQLLEN buffer_length, SQLLEN* indicator);
  SQLRETURN Fetch();
  SQLRETURN MoreResults();
  // Catalogue rows describing `column` of `table`: how the server asks
  // whether the character table has a password column.
  SQLRETURN Columns(const char* table, const char* column);
  // Runs `sql`, a read of one short text (such as "SHOW client_encoding"),
  // and puts the first column of its first row in *value. False when the
  // call fails, finds no row or the value is NULL; GetErrorText says why
  // when the call failed. The read may be repeated on a reopened connection.
  bool QueryText(const char* sql, std::string* value);

  // The statement's diagnostic messages on one line; "unknown" when there
  // are none, "odbc statement handler null" without a statement, the
  // reconnect's own error after a lost connection could not be reopened.
  std::string GetErrorText() const;
  // The statement's diagnostic messages on one line, or what became of a call
  // whose connection was lost (not repeated, or reopening failed); empty when
  // there are none.
  std::string GetDiagnostics() const;
  // Writes `extra` (if given) and then one line per diagnostic record
  // ("%s, %d, %s, %d": state, native code, message, 1024) to the critical
  // error log. Returns the first read result that is not a success (normally
  // SQL_NO_DATA after the last record), 0 after nine records, or 0 with
  // "Statement Handle Not Ready" logged when there is no statement.
  SQLRETURN LogErrors(const char* source, int line, const char* extra);

  // Drops the statement and disconnects the borrowed session; the session is
  // still given back by the destructor, which sends it to be reconnected.
  void Invalidate();

 private:
  SQLRETURN ExecuteOnce(const char* sql);

  const std::string name_;
  std::string call_;
  // Set when the connection was lost under the last call: why it failed.
  std::string lost_error_;
  bool repeatable_ = false;
  SQLBIGINT request_id_ = 0;
  NODBCSessionObject* session_ = nullptr;
  // Borrowed from NODBCSessionMgr, so given back at the end.
  bool pooled_ = true;
  // True from borrowing a session until Invalidate(): statement calls are
  // possible. The handle itself is made (or borrowed from the session's
  // prepared calls) by ExecDirect.
  bool has_statement_ = false;
  NODBCStatement statement_;
};
