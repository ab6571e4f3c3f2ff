// The log database: the deletion log and the creation log rows.
#include <gtest/gtest.h>

#include <string>

#include "DatabaseFixture.h"
#include "DbCall.h"
#include "support/TestIds.h"

namespace {

class CharacterLogDbTest : public testdb::DatabaseFixture {
 protected:
  testdb::TestIds ids_;
};

TEST_F(CharacterLogDbTest, DeletionAndCreationRowsKeepTheirTextAsGiven) {
  const std::string name = "lo'g;\"name--";
  const SQLINTEGER gid = ids_.log_gid();
  const SQLINTEGER aid = ids_.aid();
  {
    testdb::DbCall call("characterlog");
    call.Int(gid).Int(aid).Text(name, 24).Text("10.1.2.3", 24);
    EXPECT_EQ(call.Exec("{call deleteCharLog( ?, ?, ?, ? )}"), SQL_SUCCESS);
  }
  {
    // The time is the low 32 bits of the seconds since 1970; 2040 does not fit
    // a signed 32-bit value and still reads back right.
    testdb::DbCall call("characterlog");
    const int64_t seconds = 2208988800;  // 2040-01-01 00:00:00 UTC
    call.Int(static_cast<SQLINTEGER>(static_cast<uint32_t>(seconds)))
        .Int(aid)
        .Int(gid)
        .Text(name, 24)
        .Text("10.1.2.3", 24);
    EXPECT_EQ(call.Exec("{call usp_character_create( ?, ?, ?, ?, ? )}"), SQL_SUCCESS);
  }
  EXPECT_EQ(testdb::QueryText("characterlog",
                              "SELECT name || '|' || aid || '|' || client_ip FROM char_delete_log "
                              "WHERE gid = " + std::to_string(gid)),
            name + "|" + std::to_string(aid) + "|10.1.2.3");
  EXPECT_EQ(testdb::QueryText("characterlog",
                              "SELECT name || '|' || made_at FROM char_create_log WHERE gid = " +
                                  std::to_string(gid)),
            name + "|2040-01-01 00:00:00");
}

}  // namespace
