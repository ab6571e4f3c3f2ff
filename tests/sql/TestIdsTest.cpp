// The ids a database test owns: one block per holder at a time, the same
// block for a name from run to run, and empty whenever it is claimed.
#include "support/TestIds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DatabaseFixture.h"
#include "DbCall.h"

namespace {

using testdb::TestIds;

// Checks how TestIds hands out blocks of ids, using real rows in the character, global and log
// databases. Leave puts a known set of rows on one id of a block and RowsOn counts them as one
// string, so a filled id reads "1,1,1,2" and an emptied one "0,0,0,0". The tests control when a
// block is held through the lifetime of the TestIds objects, so the scopes and resets are part of
// what is tested.
class TestIdsTest : public testdb::DatabaseFixture {
 protected:
  // The rows on `aid` in each table the claim empties, as "charinfo,deleted,secondpw,logs".
  static std::string RowsOn(int32_t aid, int32_t log_gid) {
    const std::string a = std::to_string(aid);
    const std::string g = std::to_string(log_gid);
    // The log tables are searched by gid and the others by aid. The two log counts are added up,
    // so one creation row and one deletion row give 2.
    return testdb::QueryText("character", "SELECT count(*) FROM charinfo WHERE aid = " + a) + "," +
           testdb::QueryText("character", "SELECT count(*) FROM charinfo_deleted WHERE aid = " + a) +
           "," + testdb::QueryText("global", "SELECT count(*) FROM secondpw WHERE aid = " + a) + "," +
           testdb::QueryText("characterlog", "SELECT (SELECT count(*) FROM char_create_log WHERE gid = " +
                                                 g + ") + (SELECT count(*) FROM char_delete_log WHERE gid = " +
                                                 g + ")");
  }
  static void Leave(const TestIds& ids, int i) {
    const std::string aid = std::to_string(ids.aid(i));
    const std::string gid = std::to_string(ids.log_gid(i));
    ASSERT_TRUE(testdb::Run("character", "SELECT admin_add_character(" + aid + ", 0, '" +
                                             ids.Name(i, "a") + "', 0, 'town01', 1, 1)"));
    // A second character, made only to be deleted below: "a" remains the one row in charinfo and
    // "b" becomes the one in charinfo_deleted.
    ASSERT_TRUE(testdb::Run("character", "SELECT admin_add_character(" + aid + ", 1, '" +
                                             ids.Name(i, "b") + "', 0, 'town01', 1, 1)"));
    ASSERT_TRUE(testdb::Run("character", "SELECT DeleteCharInfo(gid) FROM charinfo WHERE name = '" +
                                             ids.Name(i, "b") + "'"));
    ASSERT_TRUE(testdb::Run("global", "SELECT admin_add_account(" + aid + ", '1234')"));
    // The argument order differs between the two log functions: this one takes the gid before the
    // aid, usp_character_create the aid before the gid.
    ASSERT_TRUE(testdb::Run("characterlog", "SELECT deleteCharLog(" + gid + ", " + aid + ", 'x', '')"));
    ASSERT_TRUE(testdb::Run("characterlog",
                            "SELECT usp_character_create(0, " + aid + ", " + gid + ", 'x', '')"));
  }
};

TEST_F(TestIdsTest, HoldersOfOneNameGetApartBlocksAndTheFirstComesBackWhenFree) {
  const std::string name = TestIds::RunningTestName();
  // Held by pointer so that the block can be let go in the middle of the test.
  auto first = std::make_unique<TestIds>(name);
  const int32_t block = first->block();
  {
    const TestIds second(name);
    EXPECT_NE(second.block(), block);
    // Different block numbers alone would not rule out shared ids, so the ranges are compared: one
    // block must end before the other begins.
    EXPECT_TRUE(second.aid(0) > first->aid(TestIds::kBlockSize - 1) ||
                second.aid(TestIds::kBlockSize - 1) < first->aid(0));
    EXPECT_NE(second.Name(0), first->Name(0));
  }
  first.reset();
  // Each temporary gives its block back at the end of its statement, so on the next line the first
  // block is free again and only the different name can lead elsewhere.
  EXPECT_EQ(TestIds(name).block(), block);
  EXPECT_NE(TestIds(name + "x").block(), block);
}

TEST_F(TestIdsTest, ClaimingAndLettingGoEmptyTheBlockAndOnlyIt) {
  const std::string name = TestIds::RunningTestName();
  auto mine = std::make_unique<TestIds>(name);
  // The same name, but claimed while `mine` is held, so it gets another block.
  const TestIds neighbour(name);  // held throughout: another test's block
  Leave(*mine, 0);
  // The first and last index are both filled, so that emptying a range one id too short would
  // show.
  Leave(*mine, TestIds::kBlockSize - 1);
  Leave(neighbour, 0);
  // Copied out because the rows are still counted after `mine` is gone.
  const int32_t first = mine->aid(0);
  const int32_t last = mine->aid(TestIds::kBlockSize - 1);
  const int32_t first_gid = mine->log_gid(0);
  const int32_t last_gid = mine->log_gid(TestIds::kBlockSize - 1);
  ASSERT_EQ(RowsOn(first, first_gid), "1,1,1,2");
  ASSERT_EQ(RowsOn(last, last_gid), "1,1,1,2");

  // Letting go empties the block; a holder killed before that is emptied by
  // the next claim (rows left while nobody held the block).
  mine.reset();
  EXPECT_EQ(RowsOn(first, first_gid), "0,0,0,0");
  EXPECT_EQ(RowsOn(last, last_gid), "0,0,0,0");
  {
    const TestIds again(name);
    // The rest of the test relies on the name leading back to this block; otherwise the row added
    // below would lie outside the block claimed next.
    ASSERT_EQ(again.aid(0), first);
    Leave(again, 5);
  }
  // Added while nobody holds the block, as a killed holder would leave it.
  ASSERT_TRUE(testdb::Run("character", "SELECT admin_add_character(" + std::to_string(first) +
                                           ", 0, 'left" + std::to_string(first) + "', 0, 'town01', 1, 1)"));
  {
    const TestIds again(name);
    // Counted while the block is still held, so it is the claim that removed the row and not the
    // release.
    EXPECT_EQ(RowsOn(first, first_gid), "0,0,0,0");
  }
  // The neighbour's rows must have outlasted every claim and release of the other block above.
  EXPECT_EQ(RowsOn(neighbour.aid(0), neighbour.log_gid(0)), "1,1,1,2");
}

}  // namespace
