/*
 * Runs typed calls against a live database and checks what arrives in the bound variables. A call
 * takes its connection when it is built, by pool name or from a CDatabase, and a missing
 * connection shows up as errors from the later steps. Parameters are bound before the statement is
 * executed, result columns after it and before the fetch. In the test of outcomes, braces end each
 * pooled call before the next one is made.
 */
#include "framework/odbc/NODBCCall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CharacterPoolFixture.h"
#include "framework/odbc/CDatabase.h"
#include "support/TestDatabase.h"

namespace {

// gtest names a suite after its fixture class, so a class of its own keeps these tests apart while
// the set-up stays shared.
class NODBCCallTest : public CharacterPoolFixture {};

// Every kind of parameter goes to the database and comes back in the column
// of its kind unchanged: the buffers the driver reads and writes are the ones
// bound, with the layout and lengths the binding says.
TEST_F(NODBCCallTest, EveryBoundKindComesBackUnchanged) {
  NODBCCall call("character");
  ASSERT_TRUE(call.HasSession());
  int32_t small = -123456789;
  int64_t big = -1234567890123456789;
  DBTimestamp when{2027, 1, 3, 23, 58, 59, 0};
  DBLength when_length = sizeof when;
  // Quote, semicolon, comment mark, double quote and backslash would change the statement if the
  // text were pasted into the SQL.
  char text[] = "a'; --\"\\ text";
  DBLength text_length = kDBNullTerminated;
  char chars[5] = "2468";
  // Counts the characters without the terminator: 4 of the 5 bytes in the array.
  DBLength chars_length = 4;
  ASSERT_TRUE(call.BindInput(1, &small).ok());
  ASSERT_TRUE(call.BindInput(2, &big).ok());
  ASSERT_TRUE(call.BindInput(3, &when, &when_length).ok());
  ASSERT_TRUE(call.BindInputText(4, text, 32, &text_length).ok());
  ASSERT_TRUE(call.BindInputChars(5, chars, 4, sizeof chars, &chars_length).ok());
  // The casts give each marker its type. The last two columns take no parameter: they supply a
  // negative number for a one-byte variable and a NULL.
  ASSERT_TRUE(call.Execute("SELECT CAST(? AS integer), CAST(? AS bigint), CAST(? AS timestamp), "
                           "CAST(? AS varchar), CAST(? AS char(4)), CAST(-7 AS smallint), "
                           "CAST(NULL AS integer)")
                  .ok());
  int32_t small_back = 0;
  int64_t big_back = 0;
  DBTimestamp when_back;
  char text_back[32] = {0};
  char chars_back[8] = {0};
  int8_t tiny_back = 0;
  // Starts away from zero, but the NULL is recognised by its indicator below, not by this value.
  int32_t null_back = 42;
  DBLength indicators[7] = {0};
  ASSERT_TRUE(call.BindColumn(1, &small_back, &indicators[0]).ok());
  ASSERT_TRUE(call.BindColumn(2, &big_back, &indicators[1]).ok());
  ASSERT_TRUE(call.BindColumn(3, &when_back, &indicators[2]).ok());
  ASSERT_TRUE(call.BindColumn(4, text_back, sizeof text_back, &indicators[3]).ok());
  ASSERT_TRUE(call.BindColumn(5, chars_back, sizeof chars_back, &indicators[4]).ok());
  ASSERT_TRUE(call.BindColumn(6, &tiny_back, &indicators[5]).ok());
  ASSERT_TRUE(call.BindColumn(7, &null_back, &indicators[6]).ok());
  ASSERT_TRUE(call.Fetch().ok()) << call.GetErrorText();
  EXPECT_EQ(small_back, small);
  EXPECT_EQ(big_back, big);
  EXPECT_EQ(std::memcmp(&when_back, &when, sizeof when), 0);
  EXPECT_STREQ(text_back, text);
  // For text, the indicator holds the length in bytes without the terminator.
  EXPECT_EQ(indicators[3], static_cast<DBLength>(std::strlen(text)));
  EXPECT_STREQ(chars_back, "2468");
  EXPECT_EQ(tiny_back, -7);
  EXPECT_EQ(indicators[6], kDBNullData);
  // The select yields one row and one result, so both the next row and the next result are no
  // data.
  EXPECT_TRUE(call.Fetch().IsNoData());
  EXPECT_TRUE(call.MoreResults().IsNoData());
}

// The outcomes: a return-value procedure with nothing to return is no data,
// a failed statement an error with the driver's text, and without a
// connection every step fails at once.
TEST_F(NODBCCallTest, OutcomesAreSuccessNoDataAndError) {
  {
    NODBCCall call("character");
    int32_t group = 5;
    int32_t gid = 3400999;
    // The first marker is the procedure's return value, hence an output; its argument is the
    // second marker.
    ASSERT_TRUE(call.BindOutput(1, &group).ok());
    ASSERT_TRUE(call.BindInput(2, &gid).ok());
    EXPECT_EQ(call.Execute("{ ? = call usp_chr_get_grid( ? )}").outcome(), DBOutcome::kNoData);
    EXPECT_EQ(call.GetLastCall(), "{ ? = call usp_chr_get_grid( ? )}");
  }
  {
    NODBCCall call("character");
    EXPECT_EQ(call.Execute("{call no_such_function( 1 )}").outcome(), DBOutcome::kError);
    EXPECT_NE(call.GetErrorText().find("no_such_function"), std::string::npos)
        << call.GetErrorText();
    call.Invalidate();
  }
  {
    NODBCCall call("character");
    // QueryText executes, binds and fetches by itself; the value or the error text comes back in
    // the result.
    const DBResult<std::string> text = call.QueryText("SELECT CAST('read back' AS varchar)");
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text.value(), "read back");
  }
  {
    NODBCCall call("character");
    const DBResult<std::string> text = call.QueryText("SELECT no_such_column FROM charinfo");
    EXPECT_TRUE(text.IsError());
    EXPECT_NE(text.error().find("no_such_column"), std::string::npos) << text.error();
  }
  // The fixture registers only "character", so this name finds no pool.
  NODBCCall none("not-registered");
  EXPECT_FALSE(none.HasSession());
  int32_t value = 0;
  EXPECT_TRUE(none.BindInput(1, &value).IsError());
  EXPECT_TRUE(none.Execute("SELECT 1").IsError());
  EXPECT_TRUE(none.BindColumn(1, &value, nullptr).IsError());
  EXPECT_TRUE(none.Fetch().IsError());
  EXPECT_EQ(none.GetErrorText(), "odbc statement handler null");
}

// On a CDatabase's dedicated connection the call runs the same way and
// speaks of a missing connection as that connection's holder does.
TEST_F(NODBCCallTest, RunsOnADedicatedConnection) {
  {
    CDatabase closed;
    NODBCCall call(closed);
    EXPECT_FALSE(call.HasSession());
    EXPECT_TRUE(call.Execute("SELECT 1").IsError());
    EXPECT_EQ(call.GetErrorText(), "unknown");
  }
  // Declared before the call and so destroyed after it: the connection outlives the statement that
  // runs on it.
  CDatabase database;
  ASSERT_TRUE(database.Connect(testdb::DsnFile("global"), testdb::Password()).ok());
  NODBCCall call(database);
  ASSERT_TRUE(call.HasSession());
  ASSERT_TRUE(call.Execute("SELECT 41 + 1").ok());
  int32_t answer = 0;
  // No indicator is needed here, since 41 + 1 cannot be NULL.
  ASSERT_TRUE(call.BindColumn(1, &answer, nullptr).ok());
  ASSERT_TRUE(call.Fetch().ok());
  EXPECT_EQ(answer, 42);
}

}  // namespace
