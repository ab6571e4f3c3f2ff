// The message manager and a started NODBCSessionMgr for the length of one
// test, for tests of the ODBC layer that need the pools' machinery but no
// pool of their own. Owned by the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <sql.h>

#include <string>

#include "framework/core/NMessageMgr.h"
#include "framework/odbc/NODBCSessionMgr.h"
#include "framework/odbc/NODBCSessionObject.h"
#include "framework/odbc/NODBCStatement.h"
#include "support/TestDatabase.h"

namespace testdb {

class OdbcScope {
 public:
  OdbcScope() {
    EXPECT_TRUE(NMessageMgr::CreateInstance());
    EXPECT_TRUE(NODBCSessionMgr::CreateInstance(nullptr));
    ok_ = InstanceNODBCSessionMgr() != nullptr && InstanceNODBCSessionMgr()->Start();
    EXPECT_TRUE(ok_);
  }
  ~OdbcScope() {
    if (InstanceNODBCSessionMgr() != nullptr) InstanceNODBCSessionMgr()->Stop();
    NODBCSessionMgr::DestroyInstance();
    NMessageMgr::DestroyInstance();
  }
  OdbcScope(const OdbcScope&) = delete;
  OdbcScope& operator=(const OdbcScope&) = delete;

  bool ok() const { return ok_; }
  NODBCSessionMgr& manager() { return *InstanceNODBCSessionMgr(); }

 private:
  bool ok_ = false;
};

// The backend process id of `session`'s connection, asked on it directly
// (nothing is reopened); -1 when the statement fails (the connection is gone).
inline SQLINTEGER BackendPid(NODBCSessionObject& session) {
  NODBCStatement statement;
  SQLINTEGER pid = -1;
  if (!statement.Open(session.GetConnectionHandle()) ||
      !NODBCSucceeded(statement.Execute("SELECT pg_backend_pid()")) ||
      !NODBCSucceeded(statement.BindCol(1, SQL_C_SLONG, &pid, 0, nullptr)) ||
      !NODBCSucceeded(statement.Fetch())) {
    return -1;
  }
  return pid;
}

// Ends the backend `pid` of the cluster (pg_terminate_backend) through a
// connection of its own. False when that could not be asked.
inline bool TerminateBackend(SQLINTEGER pid) {
  NODBCSessionObject killer("terminate", ConnectionString("global"));
  if (!killer.IsOk() || !killer.Connect().ok) return false;
  NODBCStatement statement;
  SQLINTEGER value = pid;
  return statement.Open(killer.GetConnectionHandle()) &&
         NODBCSucceeded(statement.BindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                                0, &value, 0, nullptr)) &&
         NODBCSucceeded(statement.Execute("SELECT pg_terminate_backend(?)"));
}

}  // namespace testdb
