/*
 * Checks the statement wrapper that works on a CDatabase's own connection: its answers without a
 * connection, after a success and after a failure. One connection serves several handlers in turn,
 * each running a single statement.
 */
#include "framework/odbc/NODBCHandler.h"

#include <gtest/gtest.h>

#include "framework/odbc/CDatabase.h"
#include "support/OdbcScope.h"
#include "support/TestDatabase.h"

namespace {

class NODBCHandlerTest : public ::testing::Test {
 protected:
  // As a member it is built before the test body runs and outlasts the databases created there.
  testdb::OdbcScope odbc_;
};

TEST_F(NODBCHandlerTest, WithoutAConnectionItIsNotOk) {
  CDatabase database;
  NODBCHandler handler(database);
  EXPECT_FALSE(handler.IsOk());
  EXPECT_EQ(handler.ExecDirect("SELECT 1"), SQL_INVALID_HANDLE);
  EXPECT_EQ(handler.GetErrorText(), "unknown");
}

TEST_F(NODBCHandlerTest, RunsStatementsAndKeepsTheConnectionAfterAnError) {
  CDatabase database;
  ASSERT_TRUE(database.Connect(testdb::DsnFile("global"), testdb::Password()).ok());
  {
    NODBCHandler handler(database);
    ASSERT_TRUE(handler.IsOk());
    ASSERT_EQ(handler.ExecDirect("SELECT 1"), SQL_SUCCESS);
    EXPECT_EQ(handler.GetErrorText(), "");
  }
  {
    NODBCHandler handler(database);
    EXPECT_EQ(handler.ExecDirect("{call no_such_function}"), SQL_ERROR);
    EXPECT_NE(handler.GetErrorText().find("no_such_function"), std::string::npos);
  }
  // Runs on the connection whose last statement failed, so reaching a procedure's outcome here
  // shows that the error did not cost the connection.
  NODBCHandler handler(database);
  SQLINTEGER status = 0;
  SQLINTEGER aid = 2000000000;
  handler.BindParameter(1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &status, 0, nullptr);
  handler.BindParameter(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &aid, 0, nullptr);
  EXPECT_EQ(handler.ExecDirect("{ ? = call usp_get_user_status_info(?) }"), SQL_NO_DATA);
}

}  // namespace
