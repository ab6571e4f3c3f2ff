/*
 * Opens real connections through a data source file and checks the connection state and what gets
 * logged, on success and on a refused password.
 */
#include "framework/odbc/CDatabase.h"

#include <gtest/gtest.h>

#include "framework/odbc/NODBCHandler.h"
#include "support/TestDatabase.h"

namespace {

TEST(CDatabaseTest, ConnectsToAFileDataSource) {
  testdb::CapturedLog log;
  CDatabase database;
  ASSERT_TRUE(database.Connect(testdb::DsnFile("global"), testdb::Password()));
  EXPECT_TRUE(database.IsConnected());
  EXPECT_EQ(database.GetFileName(), testdb::DsnFile("global"));
  database.Close();
  // A second Close on a closed connection must do nothing and log nothing.
  database.Close();
  EXPECT_FALSE(database.IsConnected());
  EXPECT_TRUE(log.Lines().empty());
}

TEST(CDatabaseTest, AFailedConnectIsLoggedWithThePasswordHidden) {
  testdb::CapturedLog log;
  CDatabase database;
  // The password is wrong on purpose, and distinctive enough that searching the log for it proves
  // it was masked.
  EXPECT_FALSE(database.Connect(testdb::DsnFile("global"), "not-the-password"));
  EXPECT_FALSE(database.IsConnected());
  const std::string all = log.All();
  // The data source's settings are handed over inline (see NODBCConnectionString).
  EXPECT_NE(all.find("CDatabase::Connect - SQLDriverConnect() Fail!(Driver=PostgreSQL ANSI;"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find(";PWD=XXX;"), std::string::npos) << all;
  EXPECT_EQ(all.find("not-the-password"), std::string::npos) << all;
}

}  // namespace
