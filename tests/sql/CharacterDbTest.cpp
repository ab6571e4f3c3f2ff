// The game database's functions, called as the character server calls them.
// Each test owns the account ids of its TestIds block and the names derived
// from them, so tests may share the cluster and run again and again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DatabaseFixture.h"
#include "DbCall.h"
#include "support/TestIds.h"

namespace {

using testdb::DbCall;

// One row of usp_hsvr_chr_get3 in the types the server binds.
struct CharRow {
  // 52 entries let the ODBC column numbers 1 to 51 serve as indexes directly; entry 0 stays unused
  // here and in the indicators.
  SQLINTEGER ints[52] = {0};  // by column number; unused for the other types
  // The text buffers include room for the terminating zero. ODBC answers a longer value with
  // SQL_SUCCESS_WITH_INFO, which the fetch loop reports as a failure.
  char name[26] = {0};
  SQLBIGINT col6 = 0;
  char last_map[18] = {0};
  SQLBIGINT col26 = 0;
  char restart_map[18] = {0};
  SQL_TIMESTAMP_STRUCT delete_time{};
  SQLSCHAR make_flag = 0;
  // Filled by the driver with the length of each value or SQL_NULL_DATA, the only way to tell a
  // NULL from a zero.
  SQLLEN indicators[52] = {0};
};

// Binds the 51 columns to a single row buffer, then fetches into it and copies it out row by row.
// A failed call returns an empty list, just like an account without characters, so a caller that
// must tell them apart passes exec_rc.
std::vector<CharRow> ListCharacters(SQLINTEGER aid, SQLRETURN* exec_rc = nullptr) {
  DbCall call("character");
  call.Int(aid);
  const SQLRETURN rc = call.Exec("{call usp_hsvr_chr_get3( ? ) }");
  if (exec_rc != nullptr) *exec_rc = rc;
  std::vector<CharRow> rows;
  if (rc != SQL_SUCCESS) return rows;
  // The driver keeps the addresses bound below, so this one object has to stay in place until the
  // last fetch.
  CharRow row;
  NODBCSessionHandler& h = call.handler();
  for (SQLUSMALLINT col = 1; col <= 51; ++col) {
    SQLLEN* ind = &row.indicators[col];
    switch (col) {
      case 2: h.BindCol(col, SQL_C_CHAR, row.name, sizeof row.name, ind); break;
      case 6: h.BindCol(col, SQL_C_SBIGINT, &row.col6, 0, ind); break;
      case 19: h.BindCol(col, SQL_C_CHAR, row.last_map, sizeof row.last_map, ind); break;
      case 26: h.BindCol(col, SQL_C_SBIGINT, &row.col26, 0, ind); break;
      case 35: h.BindCol(col, SQL_C_CHAR, row.restart_map, sizeof row.restart_map, ind); break;
      case 45:
        h.BindCol(col, SQL_C_TYPE_TIMESTAMP, &row.delete_time, sizeof row.delete_time, ind);
        break;
      case 50: h.BindCol(col, SQL_C_STINYINT, &row.make_flag, 0, ind); break;
      default: h.BindCol(col, SQL_C_SLONG, &row.ints[col], 0, ind); break;
    }
  }
  for (;;) {
    // Assigning keeps the bound addresses valid while it wipes the previous row. ODBC leaves the
    // buffer of a NULL column untouched, so without this an old value could show up in the next
    // row.
    row = CharRow{};
    const SQLRETURN fetch = h.Fetch();
    if (fetch == SQL_NO_DATA) break;
    EXPECT_EQ(fetch, SQL_SUCCESS);
    if (fetch != SQL_SUCCESS) break;
    rows.push_back(row);
  }
  return rows;
}

// Tests fill this with braces, so the order of the fields matters: name, account, slot, then
// optionally job and flag.
struct MakeArgs {
  std::string name;
  SQLINTEGER aid;
  SQLINTEGER slot;
  SQLINTEGER job = 4218;
  SQLINTEGER make_flag = 1;
};

// Returns the procedure's return value, or -1000 - rc when the call failed.
SQLINTEGER MakeCharacter(const MakeArgs& args) {
  DbCall call("character");
  // Bound in the order of the question marks: the return value first, then 13 arguments. 53 and
  // 111 are the position on field01, 54 and 112 the one on town01; later tests expect exactly
  // these numbers back.
  call.Returns()
      .Text(args.name, 24)
      .Int(args.aid)
      .Text("field01", 16)
      .Int(53)
      .Int(111)
      .Int(args.slot)
      .Int(54)
      .Int(112)
      .Text("town01", 16)
      .Int(7)   // makeChoice2
      .Int(3)   // makeChoice1
      .Int(args.job)
      .Int(args.make_flag);
  const SQLRETURN rc = call.Exec("{ ? = call usp_MakeCharInfo_Tribe( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,?,? )}");
  // Keeps a failed call apart from the procedure's own refusals 0, -1 and -2: SQL_ERROR is -1 and
  // gives -999, SQL_NO_DATA is 100 and gives -1100.
  if (rc != SQL_SUCCESS) return -1000 - rc;
  // ODBC guarantees the return value only once all results have been consumed, so it is read after
  // this loop.
  while (call.handler().MoreResults() == SQL_SUCCESS) {
  }
  return call.return_value();
}

class CharacterDbTest : public testdb::DatabaseFixture {
 protected:
  // Puts the account id into the name, as in "t500a" for account 500, so that tests with different
  // ids do not collide on names.
  static std::string Name(int aid, const char* suffix) { return "t" + std::to_string(aid) + suffix; }

  testdb::TestIds ids_;
};

TEST_F(CharacterDbTest, MadeCharactersListWithAll51ColumnsInSlotOrder) {
  const int aid = ids_.aid();
  // The character for slot 2 is made before the one for slot 0, so a list in order of creation
  // would fail the checks below.
  const SQLINTEGER second = MakeCharacter({Name(aid, "b"), aid, 2, 4218, 1});
  const SQLINTEGER first = MakeCharacter({Name(aid, "a"), aid, 0, 0, 0});
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);

  const std::vector<CharRow> rows = ListCharacters(aid);
  ASSERT_EQ(rows.size(), 2u);
  const CharRow& row = rows[0];
  // A positive result of MakeCharacter is the new character's id, the same number as column 1.
  EXPECT_EQ(row.ints[1], first);
  EXPECT_STREQ(row.name, Name(aid, "a").c_str());
  EXPECT_EQ(row.ints[3], 0);  // job
  for (int attr = 8; attr <= 13; ++attr) EXPECT_EQ(row.ints[attr], 1) << attr;
  EXPECT_GT(row.ints[15], 0);  // maxHp
  EXPECT_EQ(row.ints[18], aid);
  EXPECT_STREQ(row.last_map, "field01");
  EXPECT_EQ(row.ints[20], 53);
  EXPECT_EQ(row.ints[21], 111);
  EXPECT_EQ(row.ints[22], 0);  // deleteLock
  EXPECT_EQ(row.ints[23], 0);  // slot
  EXPECT_EQ(row.ints[33], 54);
  EXPECT_EQ(row.ints[34], 112);
  EXPECT_STREQ(row.restart_map, "town01");
  EXPECT_EQ(row.ints[37], 7);  // makeChoice2
  EXPECT_EQ(row.ints[40], 3);  // makeChoice1
  // No deletion reserved: the epoch, never NULL.
  EXPECT_NE(row.indicators[45], SQL_NULL_DATA);
  EXPECT_EQ(row.delete_time.year, 1970);
  EXPECT_EQ(row.delete_time.month, 1);
  EXPECT_EQ(row.delete_time.day, 1);
  EXPECT_EQ(row.delete_time.hour, 0);
  EXPECT_EQ(row.make_flag, 0);
  EXPECT_EQ(row.ints[51], -1);  // instanceZoneSID
  // A NULL would leave its buffer at zero and could pass for a real 0, such as the job or the slot
  // above, so the indicators are checked as well.
  for (int col = 1; col <= 51; ++col) EXPECT_NE(row.indicators[col], SQL_NULL_DATA) << col;

  EXPECT_EQ(rows[1].ints[1], second);
  EXPECT_EQ(rows[1].ints[23], 2);
  EXPECT_EQ(rows[1].ints[3], 4218);
  EXPECT_EQ(rows[1].make_flag, 1);
}

TEST_F(CharacterDbTest, AnAccountWithoutCharactersListsNothing) {
  // Starts as an error so that the check below passes only if the call really ran and succeeded.
  SQLRETURN rc = SQL_ERROR;
  EXPECT_TRUE(ListCharacters(ids_.aid(), &rc).empty());
  EXPECT_EQ(rc, SQL_SUCCESS);
}

TEST_F(CharacterDbTest, MakeRefusesTakenNamesTakenSlotsAndBadArguments) {
  const int aid = ids_.aid();
  const int other = ids_.aid(1);
  ASSERT_GT(MakeCharacter({Name(aid, "x"), aid, 0}), 0);
  struct Case {
    MakeArgs args;
    SQLINTEGER expected;
  };
  // Each case breaks one rule: 0 answers a taken name, -1 a taken slot, -2 a bad argument. The
  // first case uses the other account, where slot 0 is free, so only the name can be the reason.
  const Case cases[] = {
      {{Name(aid, "X"), other, 0}, 0},     // name taken, whatever the letter case
      {{Name(aid, "y"), aid, 0}, -1},      // slot taken
      {{"", aid, 1}, -2},                  // empty name
      {{Name(aid, "z"), aid, -1}, -2},     // negative slot
      {{Name(aid, "w"), aid, 1, 0, 2}, -2},  // flag neither 0 nor 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeCharacter(c.args), c.expected) << c.args.name << " slot " << c.args.slot;
  }
  // The refusals must leave nothing behind: only the character made before the table exists.
  EXPECT_EQ(ListCharacters(aid).size(), 1u);
  EXPECT_TRUE(ListCharacters(other).empty());
}

// Names are data: quotes, semicolons and comment marks are stored and read
// back byte for byte, and never reach the SQL text.
TEST_F(CharacterDbTest, ANameFullOfQuotesAndSemicolonsRoundTrips) {
  const int aid = ids_.aid();
  const std::string name = "o'n\";--);x";
  // This name contains no account id, so a row left by an earlier run would make it count as
  // taken. The doubled quote is SQL's way of writing a single one inside a literal.
  ASSERT_TRUE(testdb::Run("character", "DELETE FROM charinfo WHERE name = 'o''n\";--);x'"));
  ASSERT_GT(MakeCharacter({name, aid, 0}), 0);
  const std::vector<CharRow> rows = ListCharacters(aid);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::string(rows[0].name), name);
}

TEST_F(CharacterDbTest, RenameAnswersItsCodes) {
  const int aid = ids_.aid();
  const SQLINTEGER gid = MakeCharacter({Name(aid, "a"), aid, 0});
  const SQLINTEGER other = MakeCharacter({Name(aid, "b"), aid, 1});
  ASSERT_GT(gid, 0);
  ASSERT_GT(other, 0);
  struct Case {
    SQLINTEGER gid;
    std::string name;
    SQLINTEGER expected;
  };
  // Run in order against the same character. The refused attempts come first and must not use up
  // its single rename; after the success with "r", even the valid name "s" gets 5.
  const Case cases[] = {
      {gid, Name(aid, "B"), 2},         // taken (letter case ignored)
      {gid, "", 3},                     // invalid
      {gid, Name(aid, "a"), 3},         // unchanged
      {gid, std::string(24, 'n'), 3},   // too long
      {999999999, Name(aid, "q"), 4},   // no such character
      {gid, Name(aid, "r"), 1},         // renamed, its one rename used
      {gid, Name(aid, "s"), 5},         // no rename left
  };
  for (const Case& c : cases) {
    DbCall call("character");
    call.Returns().Int(c.gid).Text(c.name);
    ASSERT_EQ(call.Exec("{?=call usp_chr_update_charname( ?, ? )}"), SQL_SUCCESS) << c.name;
    EXPECT_EQ(call.return_value(), c.expected) << c.name;
  }
  // Slot 0 lists first, so this is the renamed character; it must carry the name from the one
  // accepted case.
  EXPECT_STREQ(ListCharacters(aid)[0].name, Name(aid, "r").c_str());
}

SQL_TIMESTAMP_STRUCT Timestamp(int year, int month, int day, int hour, int minute, int second) {
  // Zeroed first, so the fraction, which has no parameter here, is 0.
  SQL_TIMESTAMP_STRUCT t{};
  t.year = static_cast<SQLSMALLINT>(year);
  t.month = static_cast<SQLUSMALLINT>(month);
  t.day = static_cast<SQLUSMALLINT>(day);
  t.hour = static_cast<SQLUSMALLINT>(hour);
  t.minute = static_cast<SQLUSMALLINT>(minute);
  t.second = static_cast<SQLUSMALLINT>(second);
  return t;
}

// Returns the procedure's code: 0 stored, 1 no such character in that account, 2 locked, 3 in a
// group. A failed call is reported here and yields -1000, which no test expects.
SQLINTEGER ReserveDeletion(SQLINTEGER aid, SQLINTEGER gid, const SQL_TIMESTAMP_STRUCT& when) {
  DbCall call("character");
  call.Returns().Int(aid).Int(gid).Time(when);
  const SQLRETURN rc = call.Exec("{ ? = call usp_chr_update_delrevdate_kor2( ?, ?, ? ) }");
  EXPECT_EQ(rc, SQL_SUCCESS);
  return rc == SQL_SUCCESS ? call.return_value() : -1000;
}

TEST_F(CharacterDbTest, DeletionIsReservedCancelledOrRefusedWithItsCode) {
  const int aid = ids_.aid();
  const SQLINTEGER gid = MakeCharacter({Name(aid, "a"), aid, 0});
  const SQLINTEGER locked = MakeCharacter({Name(aid, "l"), aid, 1});
  const SQLINTEGER grouped = MakeCharacter({Name(aid, "g"), aid, 2});
  // The lock and the group are set by direct SQL so that each character has exactly one reason to
  // be refused.
  ASSERT_TRUE(testdb::Run("character", "UPDATE charinfo SET delete_lock = 1 WHERE gid = " + std::to_string(locked)));
  ASSERT_TRUE(testdb::Run("character", "UPDATE charinfo SET group_id = 77 WHERE gid = " + std::to_string(grouped)));
  const SQL_TIMESTAMP_STRUCT when = Timestamp(2026, 3, 4, 5, 6, 7);

  EXPECT_EQ(ReserveDeletion(aid, gid, when), 0);
  SQL_TIMESTAMP_STRUCT stored = ListCharacters(aid)[0].delete_time;
  EXPECT_EQ(stored.year, 2026);
  EXPECT_EQ(stored.hour, 5);
  EXPECT_EQ(stored.second, 7);
  EXPECT_EQ(ReserveDeletion(aid + 1, gid, when), 1);  // another account's character
  EXPECT_EQ(ReserveDeletion(aid, 999999999, when), 1);
  EXPECT_EQ(ReserveDeletion(aid, locked, when), 2);
  EXPECT_EQ(ReserveDeletion(aid, grouped, when), 3);

  // Cancelling writes the epoch, which reads back as "none reserved".
  EXPECT_EQ(ReserveDeletion(aid, gid, Timestamp(1970, 1, 1, 0, 0, 0)), 0);
  // The lock stops a reservation but not a cancellation: the same character was refused with 2
  // above.
  EXPECT_EQ(ReserveDeletion(aid, locked, Timestamp(1970, 1, 1, 0, 0, 0)), 0);
  stored = ListCharacters(aid)[0].delete_time;
  EXPECT_EQ(stored.year, 1970);
  EXPECT_EQ(stored.hour, 0);

  // Regression: a server east of UTC wrote its local epoch (09:00 in Seoul)
  // to cancel and the function stored it as a reservation. Any time of the
  // first day of 1970 cancels, also for a locked character, and such a value
  // left in a row lists as the epoch itself.
  for (const SQL_TIMESTAMP_STRUCT& local_epoch :
       {Timestamp(1970, 1, 1, 9, 0, 0), Timestamp(1970, 1, 1, 14, 0, 0)}) {
    // Reserved anew in each round, so that the cancellation has something to clear and a call that
    // changed nothing would be noticed.
    ASSERT_EQ(ReserveDeletion(aid, gid, when), 0);
    EXPECT_EQ(ReserveDeletion(aid, gid, local_epoch), 0);
    EXPECT_EQ(ReserveDeletion(aid, locked, local_epoch), 0);
    // Reads the column directly, because the list function turns times of that day into the epoch
    // itself and would hide a wrongly stored value.
    EXPECT_EQ(testdb::QueryText("character", "SELECT delete_reserve_time FROM charinfo WHERE gid = " +
                                                 std::to_string(gid)),
              "1970-01-01 00:00:00");
  }
  // Writes the odd value past the procedure, which would have stored the epoch, to test the list
  // function's own conversion.
  ASSERT_TRUE(testdb::Run("character",
                          "UPDATE charinfo SET delete_reserve_time = '1970-01-01 23:59:59' WHERE gid = " +
                              std::to_string(gid)));
  stored = ListCharacters(aid)[0].delete_time;
  EXPECT_EQ(stored.day, 1);
  EXPECT_EQ(stored.hour, 0);
  EXPECT_EQ(stored.second, 0);
  // The first moment of the second day is a reservation again.
  EXPECT_EQ(ReserveDeletion(aid, gid, Timestamp(1970, 1, 2, 0, 0, 0)), 0);
  EXPECT_EQ(ListCharacters(aid)[0].delete_time.day, 2);
}

// Runs a statement whose only argument is a character id and hands back the raw result, so that a
// test can expect an error as well as a success.
SQLRETURN CallWithGid(const char* sql, SQLINTEGER gid) {
  DbCall call("character");
  call.Int(gid);
  const SQLRETURN rc = call.Exec(sql);
  if (rc == SQL_ERROR) call.handler().Invalidate();
  return rc;
}

TEST_F(CharacterDbTest, DeleteRemovesTheCharacterAndKeepsACopy) {
  const int aid = ids_.aid();
  const SQLINTEGER gid = MakeCharacter({Name(aid, "a"), aid, 0});
  ASSERT_GT(gid, 0);
  EXPECT_EQ(CallWithGid("{call DeleteCharInfo( ? )}", gid), SQL_SUCCESS);
  EXPECT_TRUE(ListCharacters(aid).empty());
  // The copy is found under the same id as the deleted row.
  EXPECT_EQ(testdb::QueryText("character", "SELECT name FROM charinfo_deleted WHERE gid = " + std::to_string(gid)),
            Name(aid, "a"));
  // Deleting what is not there is an error the server logs.
  EXPECT_EQ(CallWithGid("{call DeleteCharInfo( ? )}", gid), SQL_ERROR);
}

TEST_F(CharacterDbTest, PositionUpdatesChangeOneCharacterAndFailForAnUnknownOne) {
  const int aid = ids_.aid();
  const SQLINTEGER gid = MakeCharacter({Name(aid, "a"), aid, 0});
  const SQLINTEGER other = MakeCharacter({Name(aid, "b"), aid, 1});
  ASSERT_GT(other, 0);
  {
    DbCall call("character");
    call.Int(gid).Text("jail01", 16);
    EXPECT_EQ(call.Exec("{call UpdateMapName( ?, ? )}"), SQL_SUCCESS);
  }
  CharRow row = ListCharacters(aid)[0];
  EXPECT_STREQ(row.last_map, "jail01");
  EXPECT_EQ(row.ints[20], 53);  // position kept
  // Takes the character to its restart map: town01 at 54, 112, as given when it was made.
  EXPECT_EQ(CallWithGid("{call UpdateCharStartMap( ? )}", gid), SQL_SUCCESS);
  row = ListCharacters(aid)[0];
  EXPECT_STREQ(row.last_map, "town01");
  EXPECT_EQ(row.ints[20], 54);
  EXPECT_EQ(row.ints[21], 112);
  {
    DbCall call("character");
    call.Int(gid).Text("field02", 16).Int(9).Int(10);
    EXPECT_EQ(call.Exec("{call usp_chr_UpdateAccessibleMapInfo( ?, ?, ?, ? )}"), SQL_SUCCESS);
  }
  row = ListCharacters(aid)[0];
  EXPECT_STREQ(row.last_map, "field02");
  EXPECT_EQ(row.ints[20], 9);
  EXPECT_EQ(row.ints[21], 10);
  {
    DbCall call("character");
    call.Int(gid).Int(5);
    EXPECT_EQ(call.Exec("{call UpdateCharNum( ?, ? )}"), SQL_SUCCESS);
  }
  // Moving from slot 0 to 5 puts this character behind the other one in slot 1, so it is now the
  // second row.
  EXPECT_EQ(ListCharacters(aid)[1].ints[23], 5);
  {
    // A taken slot is refused: one character per slot.
    DbCall call("character");
    call.Int(other).Int(5);
    EXPECT_EQ(call.Exec("{call UpdateCharNum( ?, ? )}"), SQL_ERROR);
    // The text must name the rule for account and slot, which shows that the call failed for this
    // reason and not another. It is read before the handler is invalidated.
    EXPECT_NE(call.handler().GetErrorText().find("charinfo_account_slot"), std::string::npos);
    call.handler().Invalidate();
  }
  // An update that matches no character has to fail, not succeed quietly with nothing changed.
  EXPECT_EQ(CallWithGid("{call UpdateCharStartMap( ? )}", 999999999), SQL_ERROR);
  {
    DbCall call("character");
    call.Int(999999999).Text("x", 16);
    EXPECT_EQ(call.Exec("{call UpdateMapName( ?, ? )}"), SQL_ERROR);
    call.handler().Invalidate();
  }
}

TEST_F(CharacterDbTest, GroupCheckAnswersTheGroupOrNoData) {
  const int aid = ids_.aid();
  const SQLINTEGER gid = MakeCharacter({Name(aid, "a"), aid, 0});
  ASSERT_TRUE(testdb::Run("character", "UPDATE charinfo SET group_id = 12 WHERE gid = " + std::to_string(gid)));
  // For an unknown id the call itself answers SQL_NO_DATA, and the return value is not looked at.
  for (const auto& [probe, rc, value] :
       {std::tuple<SQLINTEGER, SQLRETURN, SQLINTEGER>{gid, SQL_SUCCESS, 12},
        {999999999, SQL_NO_DATA, 0}}) {
    DbCall call("character");
    call.Returns().Int(probe);
    EXPECT_EQ(call.Exec("{ ? = call usp_chr_get_grid( ? )}"), rc);
    if (rc == SQL_SUCCESS) {
      EXPECT_EQ(call.return_value(), value);
    }
  }
}

// (result rows) of CheckCharacterPassword / UpdateCharacterPassword.
std::vector<std::vector<SQLINTEGER>> CheckPassword(SQLINTEGER gid, SQLINTEGER value) {
  // The answer comes as a result row with one number, 1 for a match and 0 otherwise. The value -1
  // asks only whether a password is set.
  DbCall call("character");
  call.Int(gid).Int(value);
  EXPECT_EQ(call.Exec("{call CheckCharacterPassword( ?, ? )}"), SQL_SUCCESS);
  return call.IntRows(1);
}
std::vector<std::vector<SQLINTEGER>> SetPassword(SQLINTEGER gid, SQLINTEGER old_value,
                                                 SQLINTEGER new_value) {
  // Answers 1 when the password was changed and 0 when it was refused. The first password is set
  // with 0 as the old value.
  DbCall call("character");
  call.Int(gid).Int(old_value).Int(new_value);
  EXPECT_EQ(call.Exec("{call UpdateCharacterPassword( ?, ?, ? )}"), SQL_SUCCESS);
  return call.IntRows(1);
}
using Rows = std::vector<std::vector<SQLINTEGER>>;

TEST_F(CharacterDbTest, CharacterPasswordIsStoredHashedAndComparedInside) {
  const int aid = ids_.aid();
  const SQLINTEGER gid = MakeCharacter({Name(aid, "a"), aid, 0});
  EXPECT_EQ(CheckPassword(gid, -1), Rows{{0}});   // none set
  EXPECT_EQ(CheckPassword(gid, 512345678), Rows{{0}});
  // The two refused values lie just outside the range: 899999999 is accepted further down, while
  // 900000000 is not.
  EXPECT_EQ(SetPassword(gid, 0, 399999999), Rows{{0}});  // out of range
  EXPECT_EQ(SetPassword(gid, 0, 900000000), Rows{{0}});
  EXPECT_EQ(SetPassword(gid, 0, 512345678), Rows{{1}});
  EXPECT_EQ(CheckPassword(gid, -1), Rows{{1}});
  EXPECT_EQ(CheckPassword(gid, 512345678), Rows{{1}});
  EXPECT_EQ(CheckPassword(gid, 512345679), Rows{{0}});
  EXPECT_EQ(SetPassword(gid, 400000000, 600000000), Rows{{0}});  // wrong old value
  // Succeeds with 512345678 as the old value, which also shows that the refused attempt before it
  // changed nothing.
  EXPECT_EQ(SetPassword(gid, 512345678, 899999999), Rows{{1}});
  EXPECT_EQ(CheckPassword(gid, 899999999), Rows{{1}});
  // No row for an unknown character.
  EXPECT_EQ(CheckPassword(999999999, -1), Rows{});
  EXPECT_EQ(SetPassword(999999999, 0, 512345678), Rows{});
  // What is stored is a salted hash, not the value.
  const std::string stored = testdb::QueryText(
      "character", "SELECT \"CharPassword\" FROM charinfo WHERE gid = " + std::to_string(gid));
  // Searching backwards from position 0 can match only at the start, so this tests the prefix;
  // "$2a$" marks a bcrypt hash.
  EXPECT_EQ(stored.rfind("$2a$", 0), 0u) << stored;
  EXPECT_EQ(stored.find("899999999"), std::string::npos);
}

// A target of 0 claims that the slot named by "to" is empty; otherwise it is the id of the
// character there, to be swapped. The result is 1 for done, 0 when the claims do not match the
// rows, -1 for a bad slot count or slot, and -2 when a character belongs to another account.
SQLINTEGER ChangeSlot(SQLINTEGER aid, SQLINTEGER gid, SQLINTEGER target, SQLINTEGER count,
                      SQLINTEGER from, SQLINTEGER to) {
  DbCall call("character");
  call.Returns().Int(aid).Int(gid).Int(target).Int(count).Int(from).Int(to);
  const SQLRETURN rc = call.Exec("{ ? = call usp_change_char_slot( ?, ?, ?, ?, ?, ? ) }");
  EXPECT_EQ(rc, SQL_SUCCESS);
  return rc == SQL_SUCCESS ? call.return_value() : -1000;
}

TEST_F(CharacterDbTest, SlotChangeMovesOrSwapsInOneTransaction) {
  const int aid = ids_.aid();
  const SQLINTEGER a = MakeCharacter({Name(aid, "a"), aid, 0});
  const SQLINTEGER b = MakeCharacter({Name(aid, "b"), aid, 1});
  // Named after this test's account but owned by the next one, so that it exists and is still
  // foreign.
  const SQLINTEGER stranger = MakeCharacter({Name(aid, "s"), aid + 1, 4});
  EXPECT_EQ(ChangeSlot(aid, a, 0, 9, 0, 5), 1);  // to an empty slot
  // a has just moved from 0 to 5 and b sits in 1; after the swap a is in 1 and b in 5, so a lists
  // first.
  EXPECT_EQ(ChangeSlot(aid, a, b, 9, 5, 1), 1);  // swap
  std::vector<CharRow> rows = ListCharacters(aid);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ints[1], a);
  EXPECT_EQ(rows[0].ints[23], 1);
  EXPECT_EQ(rows[1].ints[1], b);
  EXPECT_EQ(rows[1].ints[23], 5);

  EXPECT_EQ(ChangeSlot(aid, 999999999, 0, 9, 1, 2), 0);  // no such character
  EXPECT_EQ(ChangeSlot(aid, a, 0, 9, 3, 2), 0);           // not in the from slot
  EXPECT_EQ(ChangeSlot(aid, a, 0, 9, 1, 5), 0);           // "empty" target is taken
  EXPECT_EQ(ChangeSlot(aid, a, 0, 1, 1, 2), -1);          // slot count below the characters
  // With a count of 9 the slots run from 0 to 8, so 9 is the first one outside.
  EXPECT_EQ(ChangeSlot(aid, a, 0, 9, 1, 9), -1);          // beyond the slot count
  EXPECT_EQ(ChangeSlot(aid, stranger, 0, 9, 4, 2), -2);   // another account's character
  EXPECT_EQ(ChangeSlot(aid, a, stranger, 9, 1, 4), -2);
  // None of the refused calls may leave half a move behind: both characters are still where the
  // swap put them.
  rows = ListCharacters(aid);
  EXPECT_EQ(rows[0].ints[23], 1);
  EXPECT_EQ(rows[1].ints[23], 5);
}

// The character-password switch: the catalogue shows the "CharPassword"
// column of charinfo, and nothing for a column that is not there.
TEST_F(CharacterDbTest, CatalogueShowsTheCharacterPasswordColumn) {
  for (const auto& [column, rows] : {std::pair<const char*, int>{"CharPassword", 1},
                                     {"NoSuchColumn", 0}}) {
    NODBCSessionHandler handler("character");
    // Asks the ODBC catalogue, so a missing column is a successful call with no rows, not an
    // error.
    ASSERT_EQ(handler.Columns("charinfo", column), SQL_SUCCESS);
    int found = 0;
    while (handler.Fetch() == SQL_SUCCESS) ++found;
    EXPECT_EQ(found, rows) << column;
  }
}

}  // namespace
