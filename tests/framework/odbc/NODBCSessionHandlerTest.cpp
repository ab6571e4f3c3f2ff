/*
 * Checks the raw ODBC calls made through a session borrowed from the "character" pool, from
 * binding and executing to fetching, error text and logging. A handler borrows its session when
 * built and gives it back when destroyed, so inner scopes and loop bodies decide when a connection
 * is free again. Several tests rely on the pool holding just two connections: they count them
 * afterwards or expect a later handler to meet a connection used before.
 */
#include "framework/odbc/NODBCSessionHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CharacterPoolFixture.h"
#include "framework/odbc/NODBCSessionMgr.h"
#include "support/TestDatabase.h"
#include "support/TestIds.h"

namespace {

class NODBCSessionHandlerTest : public CharacterPoolFixture {};

// An unknown pool name leaves the handler without a session. It can still be used: the ODBC calls
// answer SQL_INVALID_HANDLE, and logging and Invalidate work too.
TEST_F(NODBCSessionHandlerTest, WithoutASessionEveryCallFailsAtOnce) {
  NODBCSessionHandler handler("not-registered");
  EXPECT_FALSE(handler.HasSession());
  SQLINTEGER value = 0;
  EXPECT_EQ(handler.BindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0,
                                  nullptr),
            SQL_INVALID_HANDLE);
  EXPECT_EQ(handler.ExecDirect("SELECT 1"), SQL_INVALID_HANDLE);
  EXPECT_EQ(handler.BindCol(1, SQL_C_SLONG, &value, 0, nullptr), SQL_INVALID_HANDLE);
  EXPECT_EQ(handler.Fetch(), SQL_INVALID_HANDLE);
  EXPECT_EQ(handler.MoreResults(), SQL_INVALID_HANDLE);
  EXPECT_EQ(handler.GetErrorText(), "odbc statement handler null");
  EXPECT_EQ(handler.LogErrors("here.cpp", 7, "extra text"), 0);
  // The caller's extra text comes first, then a fixed line in place of the driver's diagnostics.
  EXPECT_EQ(log_.All(), "extra text\nStatement Handle Not Ready\n");
  handler.Invalidate();  // nothing to drop
}

// After a success there is no diagnostic to read, so the text is "unknown" and nothing is logged.
// NODBCHandler answers an empty text in the same situation.
TEST_F(NODBCSessionHandlerTest, ErrorTextWithoutDiagnosticsIsUnknown) {
  NODBCSessionHandler handler("character");
  ASSERT_TRUE(handler.HasSession());
  ASSERT_EQ(handler.ExecDirect("SELECT 1"), SQL_SUCCESS);
  EXPECT_EQ(handler.GetErrorText(), "unknown");
  EXPECT_EQ(handler.LogErrors("here.cpp", 7, nullptr), SQL_NO_DATA);
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(NODBCSessionHandlerTest, AFailedStatementIsLoggedWithItsState) {
  NODBCSessionHandler handler("character");
  ASSERT_EQ(handler.ExecDirect("{call no_such_function( 1 )}"), SQL_ERROR);
  EXPECT_NE(handler.GetErrorText().find("no_such_function"), std::string::npos);
  // The same return value as without any diagnostics, so it does not tell whether something was
  // logged; the captured lines do.
  EXPECT_EQ(handler.LogErrors("here.cpp", 9, nullptr), SQL_NO_DATA);
  const auto lines = log_.Lines();
  ASSERT_FALSE(lines.empty());
  // Searching backwards from position 0 can match only at the start, so the line has to begin with
  // the SQLSTATE.
  EXPECT_EQ(lines[0].rfind("42883, ", 0), 0u) << lines[0];  // undefined function
  EXPECT_NE(lines[0].find(", 1024"), std::string::npos);
}

// A procedure in the return-value form that has nothing to return answers
// NULL; callers must see "no data", and the connection stays usable.
TEST_F(NODBCSessionHandlerTest, NullReturnValueIsNoData) {
  const testdb::TestIds ids;
  SQLINTEGER gid = 0;
  {
    // This scope gives the session back before the probes below borrow theirs.
    NODBCSessionHandler setup("character");
    const std::string add = "SELECT admin_add_character(" + std::to_string(ids.aid()) + ", 0, '" +
                            ids.Name(0) + "', 0, 'town01', 1, 1)";
    ASSERT_EQ(setup.ExecDirect(add.c_str()), SQL_SUCCESS);
    ASSERT_EQ(setup.BindCol(1, SQL_C_SLONG, &gid, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(setup.Fetch(), SQL_SUCCESS);
  }
  // The new character's gid gives a real return value of 0; the second number is expected to match
  // nothing and give no data.
  for (SQLINTEGER probe : {gid, 2000000000}) {
    NODBCSessionHandler handler("character");
    // Starts at a value the procedure is not expected to return, so the 0 checked below must have
    // been written by the call.
    SQLINTEGER result = -5;
    ASSERT_EQ(handler.BindParameter(1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &result,
                                    0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(handler.BindParameter(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &probe, 0,
                                    nullptr),
              SQL_SUCCESS);
    const SQLRETURN rc = handler.ExecDirect("{ ? = call usp_chr_get_grid( ? )}");
    if (probe == gid) {
      EXPECT_EQ(rc, SQL_SUCCESS);
      EXPECT_EQ(result, 0);
    } else {
      EXPECT_EQ(rc, SQL_NO_DATA);
    }
  }
  // Both connections are idle again, so the NULL return value did not cause one to be dropped.
  EXPECT_EQ(InstanceNODBCSessionMgr()->GetPoolCountsForTest("character").idle, 2u);
}

// A procedure call runs on the statement its session prepared the first time;
// the next borrower of that statement starts from clean parameters and columns.
TEST_F(NODBCSessionHandlerTest, PreparedCallsAreReusedWithTheirOwnParameters) {
  // The pool lends the longest-idle session first. With two connections the first two turns use
  // one each, and the third meets the first one's prepared statement again, with a new binding.
  for (SQLINTEGER aid : {2000000001, 2000000002, 2000000001}) {
    NODBCSessionHandler handler("character");
    ASSERT_EQ(handler.BindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &aid, 0,
                                    nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(handler.ExecDirect("{call usp_hsvr_chr_get3( ? ) }"), SQL_SUCCESS);
    EXPECT_EQ(handler.Fetch(), SQL_NO_DATA);
  }
  // Binds nothing on a connection that has already run this call. A parameter left over from the
  // earlier borrower would let it succeed, so the error shows that the bindings were cleared.
  NODBCSessionHandler unbound("character");
  EXPECT_EQ(unbound.ExecDirect("{call usp_hsvr_chr_get3( ? ) }"), SQL_ERROR);
  EXPECT_FALSE(unbound.GetErrorText().empty());
}

// After Invalidate the handler behaves as if it had never had a session. The session itself is not
// lost: it still counts in the pool, but as reconnecting.
TEST_F(NODBCSessionHandlerTest, InvalidateSendsTheSessionToBeReconnected) {
  {
    NODBCSessionHandler handler("character");
    ASSERT_TRUE(handler.HasSession());
    handler.Invalidate();
    EXPECT_EQ(handler.ExecDirect("SELECT 1"), SQL_INVALID_HANDLE);
    EXPECT_EQ(handler.GetErrorText(), "odbc statement handler null");
  }
  const auto counts = InstanceNODBCSessionMgr()->GetPoolCountsForTest("character");
  EXPECT_EQ(counts.idle + counts.reconnecting, 2u);
  // The idle one is the connection this handler did not hold.
  EXPECT_EQ(counts.idle, 1u);
}

// Text is always bound: quotes, semicolons and comment marks arrive as data.
TEST_F(NODBCSessionHandlerTest, BoundTextTravelsByteForByte) {
  const char text[] = "a'; DROP TABLE charinfo; --\"\\";
  NODBCSessionHandler handler("character");
  // SQL_NTS makes the driver look for the terminating zero. ODBC reads both the text and this
  // length at execution, so they must still exist then.
  SQLLEN length = SQL_NTS;
  ASSERT_EQ(handler.BindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 64, 0,
                                  const_cast<char*>(text), 0, &length),
            SQL_SUCCESS);
  ASSERT_TRUE(NODBCSucceeded(handler.ExecDirect("SELECT CAST(? AS varchar)")));
  char back[64] = {0};
  SQLLEN back_length = 0;
  ASSERT_EQ(handler.BindCol(1, SQL_C_CHAR, back, sizeof back, &back_length), SQL_SUCCESS);
  ASSERT_EQ(handler.Fetch(), SQL_SUCCESS);
  EXPECT_STREQ(back, text);
  EXPECT_EQ(handler.Fetch(), SQL_NO_DATA);
}

// One text read: the first column of the first row, nothing for a failed
// call, no row or NULL (the value is left as it was).
TEST_F(NODBCSessionHandlerTest, QueryTextReadsOneValueOrNothing) {
  // The first case has two columns and two rows to show that only the first value is taken. In the
  // cases that read nothing, the expected value is the one set before the call.
  const struct {
    const char* sql;
    bool read;
    const char* value;
  } cases[] = {
      {"SELECT CAST('first' AS varchar), 'second' UNION ALL SELECT 'third', 'fourth'", true,
       "first"},
      {"SHOW client_encoding", true, "UHC"},
      {"SELECT 'none' WHERE false", false, "unchanged"},
      {"SELECT CAST(NULL AS varchar)", false, "unchanged"},
      {"SHOW no_such_setting", false, "unchanged"},
  };
  for (const auto& c : cases) {
    NODBCSessionHandler handler("character");
    std::string value = "unchanged";
    EXPECT_EQ(handler.QueryText(c.sql, &value), c.read) << c.sql;
    EXPECT_EQ(value, c.value) << c.sql;
  }
  // The error text belongs to the handler whose call failed, so it is read while that handler
  // still exists.
  NODBCSessionHandler failed("character");
  std::string value;
  ASSERT_FALSE(failed.QueryText("SHOW no_such_setting", &value));
  EXPECT_NE(failed.GetErrorText().find("no_such_setting"), std::string::npos)
      << failed.GetErrorText();
}

}  // namespace
