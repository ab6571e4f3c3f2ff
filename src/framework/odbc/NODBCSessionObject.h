// One pooled ODBC connection of a database name. Owns its environment and
// connection handles. At any time it is used by exactly one party: idle in
// NODBCSessionMgr's pool, borrowed by one NODBCSessionHandler on the caller's
// thread, or being connected by the session thread; the manager's messages
// hand it between them.
#pragma once

#include <sql.h>

#include <string>
#include <unordered_map>

#include "framework/core/StartupResult.h"

class NODBCSessionObject {
 public:
  // Allocates the environment and asks for ODBC 3; IsOk() tells whether both worked.
  NODBCSessionObject(std::string name, std::string connection_string);
  virtual ~NODBCSessionObject();
  NODBCSessionObject(const NODBCSessionObject&) = delete;
  NODBCSessionObject& operator=(const NODBCSessionObject&) = delete;

  bool IsOk() const { return ok_; }
  // Opens the connection. A failure's text is "<name>\n<driver message>".
  StartupResult Connect();
  // Closes and frees the connection; nothing when not connected.
  void Disconnect();
  bool IsConnected() const { return connection_ != SQL_NULL_HDBC; }
  // Whether the driver knows the open connection is gone
  // (SQL_ATTR_CONNECTION_DEAD): the database restarted or the link broke.
  bool IsConnectionDead() const;
  // Runs a statement that touches nothing ("SELECT 1") on the open
  // connection: false when that fails or nothing is open. A pooled connection
  // learns that its database went away only when it is used; this is how the
  // session thread uses it while nobody else does.
  bool Probe();

  const std::string& GetName() const { return name_; }
  SQLHDBC GetConnectionHandle() const { return connection_; }

  // A statement with `sql` prepared on this connection. Procedure calls
  // ("{call ...}") are prepared once per connection and reused, so the database plans each call
  // once instead of on every execution. *cached is false when the statement
  // could not be prepared: it is handed over for its diagnostics and the
  // caller frees it. Null (and SQL_INVALID_HANDLE) when not connected.
  // REQUIRES: the caller borrowed this session and holds no other statement
  // of this cache.
  SQLHSTMT AcquirePrepared(const std::string& sql, SQLRETURN* rc, bool* cached);

 private:
  // More distinct calls than the server makes; past it the cache starts over.
  static constexpr size_t kMaxPrepared = 64;
  void FreePrepared();

  const std::string name_;
  const std::string connection_string_;
  bool ok_ = false;
  SQLHENV environment_ = SQL_NULL_HENV;
  SQLHDBC connection_ = SQL_NULL_HDBC;
  // Prepared statements of this connection by text (owned; freed on disconnect).
  std::unordered_map<std::string, SQLHSTMT> prepared_;
};
