/*
 * Opens one database connection by one of two routes and gives it up again. Connect asks for the
 * session manager at that moment: with one, the connection is a named session there and
 * session_name_ is the only hold on it; without one, own_ holds the session object. Connect closes
 * first and sets either field only after success, so at most one is set and a failed connect
 * leaves both empty.
 */
#include "framework/odbc/CDatabase.h"

#include <atomic>

#include "framework/core/NLogWriter.h"
#include "framework/core/StartupResult.h"
#include "framework/odbc/NODBCConnectionString.h"
#include "framework/odbc/NODBCSessionMgr.h"
#include "framework/odbc/NODBCSessionObject.h"

namespace {

void LogLine(int line, const char* text) {
  if (NLogWriter* log = GetCriticalLogWriter()) log->Write(SourceFileName(__FILE__), line, "%s", text);
}

// Session names of dedicated connections are never reused, so a name closed
// by one CDatabase cannot be met by another.
std::atomic<unsigned> g_dedicated_count{0};

}  // namespace

CDatabase::CDatabase() = default;

CDatabase::~CDatabase() { Close(); }

DBStatus CDatabase::Connect(const std::string& dsn_file, const std::string& password) {
  Close();
  file_name_ = dsn_file;
  const std::string connection_string = NODBCConnectionString::FileDsn(dsn_file, password);
  NODBCSessionMgr* manager = InstanceNODBCSessionMgr();
  if (manager == nullptr) {
    auto own = std::make_unique<NODBCSessionObject>(dsn_file, connection_string);
    const StartupResult result = own->IsOk() ? own->Connect() : STARTUP_FAIL("cpSessionObject->isOK()");
    if (!result.ok) {
      LogConnectFailure(result, connection_string);
      return DBStatus::Error(result.text);
    }
    own_ = std::move(own);
    return DBStatus::Success();
  }
  // The count rises on each attempt through the manager, failed ones included; the first in the
  // process for "a.dsn" gives "a.dsn (dedicated 1)".
  const std::string name = dsn_file + " (dedicated " + std::to_string(++g_dedicated_count) + ")";
  const StartupResult result = manager->AddDedicatedSession(name, connection_string);
  if (!result.ok) {
    // session_name_ is not set yet, so a later Close() would not reach this name; it has to be
    // closed here.
    manager->CloseSession(name);
    LogConnectFailure(result, connection_string);
    return DBStatus::Error(result.text);
  }
  session_name_ = name;
  return DBStatus::Success();
}

void CDatabase::LogConnectFailure(const StartupResult& result,
                                  const std::string& connection_string) {
  // The failed step is recognised by its exact text, so this literal must stay equal to the one in
  // Connect.
  if (result.text == "cpSessionObject->isOK()") {
    LogLine(__LINE__, "CDatabase::CDatabase() - SQLAllocHandle() fail(SQL_HANDLE_ENV)");
  } else if (result.text == "SQLAllocHandle") {
    LogLine(__LINE__, "CDatabase::CDatabase() - SQLAllocHandle() fail(SQL_HANDLE_DBC)");
  } else if (NLogWriter* log = GetCriticalLogWriter()) {
    // The failed connect's text is "<session name>\n<driver message>".
    const size_t newline = result.text.find('\n');
    const std::string error =
        newline == std::string::npos ? result.text : result.text.substr(newline + 1);
    log->Write(SourceFileName(__FILE__), __LINE__, "%s - SQLDriverConnect() Fail!(%s) \n:%s",
               "CDatabase::Connect", NODBCConnectionString::Mask(connection_string).c_str(),
               NODBCConnectionString::Mask(error).c_str());
  }
}

void CDatabase::Close() {
  own_.reset();
  if (session_name_.empty()) return;
  // The manager is looked up again because it may have gone since Connect; then only the name is
  // cleared.
  if (NODBCSessionMgr* manager = InstanceNODBCSessionMgr()) manager->CloseSession(session_name_);
  session_name_.clear();
}
