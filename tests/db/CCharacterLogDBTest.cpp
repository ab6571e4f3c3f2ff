// The deletion log row, written at once on the calling thread.
#include "db/CCharacterLogDB.h"

#include <gtest/gtest.h>

#include <string>

#include "DbLayerFixture.h"
#include "framework/platform/Socket.h"
#include "sql/DbCall.h"
#include "support/TestIds.h"

namespace {

class CCharacterLogDBTest : public testdb::DbLayerFixture {
 protected:
  void SetUp() override {
    OpenPools({{"characterlog", {"characterlog", 2}}});
    ASSERT_TRUE(CCharacterLogDB::CreateInstance());
  }
  void TearDown() override {
    CCharacterLogDB::DestroyInstance();
    DbLayerFixture::TearDown();
  }
};

TEST_F(CCharacterLogDBTest, RowHoldsTheCharacterAccountNameAndDottedAddress) {
  const testdb::TestIds ids;
  // Quotes and semicolons are data; the name is cut to 23 characters.
  EXPECT_TRUE(InstanceCCharacterLogDB()->DeleteCharLog(ids.log_gid(), ids.aid(),
                                                       "o'n;e\"--abcdefghijklmnopqrstu",
                                                       platform::Socket::AddressFromText("10.1.2.3"))
                  .ok());
  EXPECT_EQ(testdb::QueryText("characterlog",
                              "SELECT name || '|' || aid || '|' || client_ip FROM char_delete_log "
                              "WHERE gid = " + std::to_string(ids.log_gid())),
            "o'n;e\"--abcdefghijklmno|" + std::to_string(ids.aid()) + "|10.1.2.3");
  EXPECT_EQ(log_.Lines().size(), 0u);
}

TEST_F(CCharacterLogDBTest, FailureIsLoggedUnderTheLogsSourceAndReported) {
  TearDown();
  // A database without the log function, opened under the name "characterlog".
  OpenPools({{"characterlog", {"ipinfo", 1}}});
  ASSERT_TRUE(CCharacterLogDB::CreateInstance());
  EXPECT_FALSE(InstanceCCharacterLogDB()->DeleteCharLog(3400901, 3400001, "x", 0).ok());
  ASSERT_EQ(log_.Lines().size(), 1u);
  EXPECT_TRUE(log_.Lines()[0].always);
  EXPECT_EQ(log_.Lines()[0].source, "CharacterLogDB.cpp");
  EXPECT_NE(log_.Lines()[0].text.find("deletecharlog"), std::string::npos) << log_.Lines()[0].text;
}

}  // namespace
