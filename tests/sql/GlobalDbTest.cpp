// The global database: the server list and the second-password functions,
// the latter on a dedicated connection as the second-password manager uses it.
#include <gtest/gtest.h>

#include <string>

#include "DatabaseFixture.h"
#include "DbCall.h"
#include "framework/odbc/CDatabase.h"
#include "framework/odbc/NODBCHandler.h"
#include "support/TestIds.h"

namespace {

// Checks the global database's contract through two routes. The server list and the connection
// settings are read over the pools that DatabaseFixture registers, while the second-password
// functions run over one CDatabase connection that SecondPasswordTest opens itself. Its calls go
// through one helper that returns both the execution code and the function's return value, because
// a refused code is an ordinary return value of 0 and not a failed statement. The account id stays
// the same within a test, so each call builds on the state the calls before it left.
class GlobalDbTest : public testdb::DatabaseFixture {};

TEST_F(GlobalDbTest, ServerListHasTheSeededServersInTheBoundTypes) {
  NODBCSessionHandler handler("global");
  ASSERT_EQ(handler.ExecDirect("{call GetServerInfo2}"), SQL_SUCCESS);
  SQLINTEGER ints[10] = {0};
  char ip[50] = {0};
  char name[20] = {0};
  char ip2[50] = {0};
  // Each integer column is bound to the element with its own number, so column 9 needs an array of
  // ten and the elements of the text columns stay unused. Every Fetch overwrites these same
  // buffers, so a row must be used before the next one is fetched.
  for (SQLUSMALLINT col : {1, 2, 4, 5, 6, 9}) {
    ASSERT_EQ(handler.BindCol(col, SQL_C_SLONG, &ints[col], 0, nullptr), SQL_SUCCESS);
  }
  handler.BindCol(3, SQL_C_CHAR, ip, sizeof ip, nullptr);
  handler.BindCol(7, SQL_C_CHAR, name, sizeof name, nullptr);
  handler.BindCol(8, SQL_C_CHAR, ip2, sizeof ip2, nullptr);
  int kinds_seen[4] = {0};
  std::string character_row;
  while (handler.Fetch() == SQL_SUCCESS) {
    // The range check keeps the value inside kinds_seen, whose element 0 is unused.
    if (ints[2] >= 1 && ints[2] <= 3) ++kinds_seen[ints[2]];
    if (ints[1] == 2) {
      character_row = std::string(ip) + ":" + std::to_string(ints[4]) + " owner " +
                      std::to_string(ints[5]) + " " + name + " " + ip2 + ":" +
                      std::to_string(ints[9]);
    }
  }
  // Lower bounds, so further servers of a kind do not fail the test; the row with 2 in its first
  // column is compared exactly.
  EXPECT_GE(kinds_seen[1], 1);
  EXPECT_GE(kinds_seen[2], 1);
  EXPECT_GE(kinds_seen[3], 1);
  EXPECT_EQ(character_row, "127.0.0.1:7002 owner 1 Lobby 127.0.0.1:7003");
}

// Regression: a statement on a stalled database held its thread for ever; the
// data sources the cluster script writes bound every statement. They also
// speak the clients' code page, which the driver would otherwise replace by
// the encoding of the process's locale.
TEST_F(GlobalDbTest, EveryDataSourceBoundsItsStatementsAndSpeaksCodePage949) {
  for (const char* name : {"global", "ipinfo", "characterlog", "character"}) {
    EXPECT_EQ(testdb::QueryText(name, "SHOW statement_timeout"), "30s") << name;
    // UHC is PostgreSQL's name for code page 949. A failed query reads as "<error>" and so fails
    // the comparison as well.
    EXPECT_EQ(testdb::QueryText(name, "SHOW client_encoding"), "UHC") << name;
  }
}

class SecondPasswordTest : public testdb::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    ASSERT_TRUE(database_.Connect(testdb::DsnFile("global"), testdb::Password()).ok());
  }

  // (return code of the execution, return value).
  std::pair<SQLRETURN, SQLINTEGER> Call(const char* sql, const char* code = nullptr) {
    NODBCHandler handler(database_);
    // A value none of the functions is expected to return, so an output parameter that was never
    // written cannot pass for a 0 or 1.
    SQLINTEGER result = -12345;
    SQLINTEGER aid = ids_.aid();
    // Bound by address below and read only when the statement executes, so it must live until
    // then, like aid and result. For "1234" it is 4, which serves as column size, buffer length
    // and indicator alike.
    SQLLEN length = code ? static_cast<SQLLEN>(std::strlen(code)) : 0;
    handler.BindParameter(1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &result, 0, nullptr);
    handler.BindParameter(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &aid, 0, nullptr);
    // Without a code only two parameters are bound, so the statement must then hold exactly two
    // markers, the return value and the account id.
    if (code != nullptr) {
      handler.BindParameter(3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, static_cast<SQLULEN>(length),
                            0, const_cast<char*>(code), length, &length);
    }
    const SQLRETURN rc = handler.ExecDirect(sql);
    return {rc, result};
  }
  SQLINTEGER Status() {
    auto [rc, status] = Call("{ ? = call usp_get_user_status_info(?) }");
    // Both negative values lie apart from the statuses the tests expect (0, 1 and 3): -1 means the
    // call gave no data, -1000 that it failed.
    return rc == SQL_NO_DATA ? -1 : (rc == SQL_SUCCESS ? status : -1000);
  }

  testdb::TestIds ids_;
  CDatabase database_;
};

TEST_F(SecondPasswordTest, ACodeIsMadeConfirmedChangedSuspendedAndRemoved) {
  using Result = std::pair<SQLRETURN, SQLINTEGER>;
  EXPECT_EQ(Status(), -1);  // never seen: no data
  EXPECT_EQ(Call("{ ? = call usp_secondpw_confirm( ?, ? ) }", "1234"), Result(SQL_SUCCESS, 0));
  // A code with a letter is refused and nothing is kept of it, since the next call can still make
  // the first code.
  EXPECT_EQ(Call("{ ? = call usp_make_secondpw( ?, ? ) }", "12a4"), Result(SQL_SUCCESS, 0));
  EXPECT_EQ(Call("{ ? = call usp_make_secondpw( ?, ? ) }", "1234"), Result(SQL_SUCCESS, 1));
  EXPECT_EQ(Status(), 1);
  // Making a second code over an existing one is refused; the confirmation of "1234" that follows
  // shows the old code was left in place.
  EXPECT_EQ(Call("{ ? = call usp_make_secondpw( ?, ? ) }", "5678"), Result(SQL_SUCCESS, 0));
  EXPECT_EQ(Call("{ ? = call usp_secondpw_confirm( ?, ? ) }", "1234"), Result(SQL_SUCCESS, 1));
  EXPECT_EQ(Call("{ ? = call usp_secondpw_confirm( ?, ? ) }", "1235"), Result(SQL_SUCCESS, 0));

  // Only the new code is passed. The two confirmations after it show that the old code stops
  // working at once.
  EXPECT_EQ(Call("{ ? = call usp_edit_secondpw( ?, ? ) }", "9876"), Result(SQL_SUCCESS, 1));
  EXPECT_EQ(Call("{ ? = call usp_secondpw_confirm( ?, ? ) }", "1234"), Result(SQL_SUCCESS, 0));
  EXPECT_EQ(Call("{ ? = call usp_secondpw_confirm( ?, ? ) }", "9876"), Result(SQL_SUCCESS, 1));

  // Suspending needs the current code, so the wrong one returns 0; lifting the suspension below
  // takes the account id alone.
  EXPECT_EQ(Call("{ ? = call usp_not_avail_secondpw( ?, ? ) }", "1111"), Result(SQL_SUCCESS, 0));
  EXPECT_EQ(Call("{ ? = call usp_not_avail_secondpw( ?, ? ) }", "9876"), Result(SQL_SUCCESS, 1));
  EXPECT_EQ(Status(), 3);
  EXPECT_EQ(Call("{ ? = call usp_avail_secondpw( ? ) }"), Result(SQL_SUCCESS, 1));
  EXPECT_EQ(Status(), 1);

  EXPECT_EQ(Call("{ ? = call usp_delete_secondpw( ?, ? ) }", "1111"), Result(SQL_SUCCESS, 0));
  EXPECT_EQ(Call("{ ? = call usp_delete_secondpw( ?, ? ) }", "9876"), Result(SQL_SUCCESS, 1));
  // Status 0 and not -1: after removal the account still gives a status, unlike one never seen.
  // Changing a code that no longer exists is then refused.
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(Call("{ ? = call usp_edit_secondpw( ?, ? ) }", "4444"), Result(SQL_SUCCESS, 0));
}

TEST_F(SecondPasswordTest, TheCodeIsStoredAsASaltedHash) {
  // Fatal on failure, because the query below needs the stored row.
  ASSERT_EQ(Call("{ ? = call usp_make_secondpw( ?, ? ) }", "2468").second, 1);
  NODBCHandler handler(database_);
  const std::string query = "SELECT code_hash FROM secondpw WHERE aid = " + std::to_string(ids_.aid());
  ASSERT_EQ(handler.ExecDirect(query.c_str()), SQL_SUCCESS);
  char hash[128] = {0};
  handler.BindCol(1, SQL_C_CHAR, hash, sizeof hash, nullptr);
  ASSERT_EQ(handler.Fetch(), SQL_SUCCESS);
  // rfind from position 0 can match only at the start, so this is a prefix test; "$2a$" marks a
  // bcrypt hash.
  EXPECT_EQ(std::string(hash).rfind("$2a$", 0), 0u) << hash;
  EXPECT_EQ(std::string(hash).find("2468"), std::string::npos);
}

}  // namespace
