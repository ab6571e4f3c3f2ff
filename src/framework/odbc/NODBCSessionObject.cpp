/*
 * Opens, closes and probes one ODBC connection and caches the statements prepared on it. The
 * environment handle lasts as long as the object, while the connection handle comes and goes with
 * Connect and Disconnect. Each cached statement belongs to the current connection, so closing it
 * empties the cache first. The code takes no lock and relies on one party using the object at a
 * time.
 */
#include "framework/odbc/NODBCSessionObject.h"

#include <sqlext.h>

#include <cstring>
#include <utility>

#include "framework/odbc/NODBCConnectionString.h"
#include "framework/odbc/NODBCStatement.h"

NODBCSessionObject::NODBCSessionObject(std::string name, std::string connection_string)
    : name_(std::move(name)), connection_string_(std::move(connection_string)) {
  // On failure the handle is set back to null, so the destructor frees nothing and Connect fails
  // with "SQLAllocHandle".
  if (!NODBCSucceeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_))) {
    environment_ = SQL_NULL_HENV;
    return;
  }
  // If only this step fails, the environment stays allocated and the destructor still frees it.
  ok_ = NODBCSucceeded(SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER));
}

NODBCSessionObject::~NODBCSessionObject() {
  Disconnect();
  if (environment_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, environment_);
}

StartupResult NODBCSessionObject::Connect() {
  // Makes Connect usable for reopening too: the old connection and its statements go first.
  Disconnect();
  // Kept in a local until the driver accepts it, so after a failed connect connection_ is still
  // null and IsConnected() is false.
  SQLHDBC connection = SQL_NULL_HDBC;
  if (environment_ == SQL_NULL_HENV ||
      !NODBCSucceeded(SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection))) {
    return STARTUP_FAIL("SQLAllocHandle");
  }
  char in[1024] = {0};
  std::strncpy(in, connection_string_.c_str(), sizeof(in) - 1);
  // The completed string the driver writes back holds the password in clear;
  // it is never kept or logged.
  SQLCHAR out[1024] = {0};
  SQLSMALLINT out_length = 0;
  const SQLRETURN rc = SQLDriverConnect(connection, nullptr, reinterpret_cast<SQLCHAR*>(in), SQL_NTS,
                                        out, sizeof(out), &out_length, SQL_DRIVER_NOPROMPT);
  std::memset(out, 0, sizeof(out));
  if (!NODBCSucceeded(rc)) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLCHAR message[1024] = "unknown";
    SQLSMALLINT length = 0;
    // The record has to be read before the handle is freed, because it goes with the handle. If
    // there is none, the text stays "unknown".
    SQLGetDiagRec(SQL_HANDLE_DBC, connection, 1, state, &native, message, sizeof(message), &length);
    SQLFreeHandle(SQL_HANDLE_DBC, connection);
    return STARTUP_FAIL(name_ + "\n" +
                        NODBCConnectionString::Mask(reinterpret_cast<const char*>(message)));
  }
  connection_ = connection;
  return StartupResult::Good();
}

void NODBCSessionObject::Disconnect() {
  if (connection_ == SQL_NULL_HDBC) return;
  // Statements go before the connection: SQLDisconnect frees those still open on it, which would
  // leave prepared_ with invalid handles.
  FreePrepared();
  SQLDisconnect(connection_);
  SQLFreeHandle(SQL_HANDLE_DBC, connection_);
  connection_ = SQL_NULL_HDBC;
}

SQLHSTMT NODBCSessionObject::AcquirePrepared(const std::string& sql, SQLRETURN* rc, bool* cached) {
  *cached = false;
  if (connection_ == SQL_NULL_HDBC) {
    *rc = SQL_INVALID_HANDLE;
    return SQL_NULL_HSTMT;
  }
  const auto found = prepared_.find(sql);
  if (found != prepared_.end()) {
    *rc = SQL_SUCCESS;
    *cached = true;
    return found->second;
  }
  SQLHSTMT statement = SQL_NULL_HSTMT;
  *rc = SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement);
  if (!NODBCSucceeded(*rc)) return SQL_NULL_HSTMT;
  *rc = SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  // A statement that failed to prepare never enters the cache, so the next call with the same text
  // prepares again.
  if (!NODBCSucceeded(*rc)) return statement;
  // With 64 texts cached, a 65th frees all 64 and is then stored alone. Clearing before the
  // emplace keeps the new handle out of the purge.
  if (prepared_.size() >= kMaxPrepared) FreePrepared();
  prepared_.emplace(sql, statement);
  *cached = true;
  return statement;
}

void NODBCSessionObject::FreePrepared() {
  for (auto& entry : prepared_) SQLFreeHandle(SQL_HANDLE_STMT, entry.second);
  prepared_.clear();
}

bool NODBCSessionObject::Probe() {
  if (connection_ == SQL_NULL_HDBC) return false;
  NODBCStatement statement;
  if (!statement.Open(connection_)) return false;
  return NODBCSucceeded(statement.Execute("SELECT 1"));
}

// False also when nothing is open, so false alone does not mean the connection is usable.
bool NODBCSessionObject::IsConnectionDead() const {
  if (connection_ == SQL_NULL_HDBC) return false;
  SQLUINTEGER dead = SQL_CD_FALSE;
  const SQLRETURN rc =
      SQLGetConnectAttr(connection_, SQL_ATTR_CONNECTION_DEAD, &dead, sizeof dead, nullptr);
  return (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) && dead == SQL_CD_TRUE;
}
