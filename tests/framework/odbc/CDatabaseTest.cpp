#include "framework/odbc/CDatabase.h"

#include <gtest/gtest.h>

#include "framework/odbc/NODBCHandler.h"
#include "framework/platform/Clock.h"
#include "support/OdbcScope.h"
#include "support/TestDatabase.h"

namespace {

class CDatabaseTest : public ::testing::Test {
 protected:
  testdb::OdbcScope odbc_;
};

// The backend of `database`'s connection, asked through the owner's own
// handler; -1 when the call failed.
SQLINTEGER BackendPid(CDatabase& database) {
  NODBCHandler handler(database);
  SQLINTEGER pid = -1;
  if (handler.ExecDirect("SELECT pg_backend_pid()") != SQL_SUCCESS ||
      handler.BindCol(1, SQL_C_SLONG, &pid, 0, nullptr) != SQL_SUCCESS ||
      handler.Fetch() != SQL_SUCCESS) {
    return -1;
  }
  return pid;
}

TEST_F(CDatabaseTest, ConnectsToAFileDataSource) {
  testdb::CapturedLog log;
  CDatabase database;
  ASSERT_TRUE(database.Connect(testdb::DsnFile("global"), testdb::Password()).ok());
  EXPECT_TRUE(database.IsConnected());
  EXPECT_EQ(database.GetFileName(), testdb::DsnFile("global"));
  EXPECT_GT(BackendPid(database), 0);
  const std::string name = database.GetSessionName();
  database.Close();
  database.Close();
  EXPECT_FALSE(database.IsConnected());
  NODBCHandler closed(database);
  EXPECT_FALSE(closed.IsOk());
  EXPECT_EQ(odbc_.manager().GetSession(name), nullptr);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(CDatabaseTest, AFailedConnectIsLoggedWithThePasswordHidden) {
  testdb::CapturedLog log;
  CDatabase database;
  EXPECT_FALSE(database.Connect(testdb::DsnFile("global"), "not-the-password").ok());
  EXPECT_FALSE(database.IsConnected());
  const std::string all = log.All();
  // The data source's settings are handed over inline (see NODBCConnectionString).
  EXPECT_NE(all.find("CDatabase::Connect - SQLDriverConnect() Fail!(Driver=PostgreSQL ANSI;"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find(";PWD=XXX;"), std::string::npos) << all;
  EXPECT_NE(all.find("password authentication failed"), std::string::npos) << all;
  EXPECT_EQ(all.find("not-the-password"), std::string::npos) << all;
}

// The dedicated connection used to stay dead after its backend ended, so
// every later call of its owner failed until the server was restarted. Now
// the session thread finds it gone while nobody uses it and opens it again.
TEST_F(CDatabaseTest, AConnectionWhoseBackendEndedIsReopenedInTheBackground) {
  CDatabase database;
  ASSERT_TRUE(database.Connect(testdb::DsnFile("global"), testdb::Password()).ok());
  const SQLINTEGER before = BackendPid(database);
  ASSERT_GT(before, 0);
  ASSERT_TRUE(testdb::TerminateBackend(before));
  // Nothing uses the connection meanwhile: only the background can notice.
  const uint32_t started = platform::timeGetTime();
  while (odbc_.manager().GetPoolCountsForTest(database.GetSessionName()).reopened == 0 &&
         platform::timeGetTime() - started < 20000) {
    platform::SleepMs(20);
  }
  EXPECT_EQ(odbc_.manager().GetPoolCountsForTest(database.GetSessionName()).reopened, 1u);
  const SQLINTEGER after = BackendPid(database);
  EXPECT_GT(after, 0);
  EXPECT_NE(after, before);
}

// Tools and test set-up connect before (or without) the pools: the
// connection is then held by the object itself.
TEST(CDatabaseWithoutPoolsTest, HoldsItsOwnConnection) {
  ASSERT_EQ(InstanceNODBCSessionMgr(), nullptr);
  CDatabase database;
  ASSERT_TRUE(database.Connect(testdb::DsnFile("global"), testdb::Password()).ok());
  EXPECT_TRUE(database.IsConnected());
  EXPECT_NE(database.GetOwnSession(), nullptr);
  const SQLINTEGER pid = BackendPid(database);
  EXPECT_GT(pid, 0);
  EXPECT_EQ(BackendPid(database), pid) << "one connection for every call";
  database.Close();
  EXPECT_FALSE(database.IsConnected());
  EXPECT_FALSE(NODBCHandler(database).IsOk());
}

}  // namespace
