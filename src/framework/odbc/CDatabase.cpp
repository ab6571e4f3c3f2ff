/*
 * Opens and closes one ODBC connection described by a DSN file. Connect builds up an environment
 * handle, then a connection handle, then the driver connection; Close takes them down in reverse
 * and also runs first in Connect and in the destructor. A failed Connect leaves the handles it
 * obtained in the members, for the next Close to free.
 */
#include "framework/odbc/CDatabase.h"

#include <sqlext.h>

#include <cstring>

#include "framework/core/NLogWriter.h"
#include "framework/core/StartupResult.h"
#include "framework/odbc/NODBCConnectionString.h"
#include "framework/odbc/NODBCStatement.h"

namespace {

void LogLine(int line, const char* text) {
  if (NLogWriter* log = GetCriticalLogWriter()) log->Write(SourceFileName(__FILE__), line, "%s", text);
}

}  // namespace

CDatabase::~CDatabase() { Close(); }

bool CDatabase::Connect(const std::string& dsn_file, const std::string& password) {
  // Makes a repeated Connect start from null handles instead of overwriting live ones.
  Close();
  file_name_ = dsn_file;
  if (!NODBCSucceeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_))) {
    // Close tests for the null handle, so a failed allocation must leave exactly that value.
    environment_ = SQL_NULL_HENV;
    LogLine(__LINE__, "CDatabase::CDatabase() - SQLAllocHandle() fail(SQL_HANDLE_ENV)");
    return false;
  }
  // ODBC requires the version to be set before a connection handle is allocated on the
  // environment.
  if (!NODBCSucceeded(SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION,
                                    reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER))) {
    LogLine(__LINE__, "CDatabase::CDatabase() - SQLSetEnvAttr() fail");
    return false;
  }
  if (!NODBCSucceeded(SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_))) {
    connection_ = SQL_NULL_HDBC;
    LogLine(__LINE__, "CDatabase::CDatabase() - SQLAllocHandle() fail(SQL_HANDLE_DBC)");
    return false;
  }
  const std::string connection_string = NODBCConnectionString::FileDsn(dsn_file, password);
  SQLCHAR out[256] = {0};
  SQLSMALLINT out_length = 0;
  const SQLRETURN rc =
      SQLDriverConnect(connection_, nullptr,
                       reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection_string.c_str())),
                       SQL_NTS, out, sizeof(out), &out_length, SQL_DRIVER_NOPROMPT);
  std::memset(out, 0, sizeof(out));
  if (!NODBCSucceeded(rc)) {
    std::string error;
    SQLCHAR state[6] = {0};
    SQLCHAR message[1024] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Diagnostic records count from 1 and are joined until none is left or the text reaches 2047
    // characters; the last one added may run past that.
    for (SQLSMALLINT record = 1;
         NODBCSucceeded(SQLGetDiagRec(SQL_HANDLE_DBC, connection_, record, state, &native, message,
                                      sizeof(message), &length)) &&
         error.size() < 2047;
         ++record) {
      error += reinterpret_cast<const char*>(message);
    }
    if (NLogWriter* log = GetCriticalLogWriter()) {
      // Both the connection string and the driver's own text pass through Mask before they are
      // logged.
      log->Write(SourceFileName(__FILE__), __LINE__, "%s - SQLDriverConnect() Fail!(%s) \n:%s",
                 "CDatabase::Connect", NODBCConnectionString::Mask(connection_string).c_str(),
                 NODBCConnectionString::Mask(error).c_str());
    }
    return false;
  }
  connected_ = true;
  return true;
}

void CDatabase::Close() {
  if (connection_ != SQL_NULL_HDBC) {
    // A handle that never connected is only freed; a connected one must be disconnected first, and
    // the environment can go only after its connection.
    if (connected_) SQLDisconnect(connection_);
    SQLFreeHandle(SQL_HANDLE_DBC, connection_);
    connection_ = SQL_NULL_HDBC;
  }
  connected_ = false;
  if (environment_ != SQL_NULL_HENV) {
    SQLFreeHandle(SQL_HANDLE_ENV, environment_);
    environment_ = SQL_NULL_HENV;
  }
}
