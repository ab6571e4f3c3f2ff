// The map table loaded from the IP-information database and its lookups. The
// lookup cases run on a temporary MapInfo table that shadows the real one in
// the test's only connection, so it can hold names the real table refuses.
#include "db/CIPInfoDB.h"

#include <gtest/gtest.h>

#include "DbLayerFixture.h"
#include "db/CMapInfoList.h"
#include "sql/DbCall.h"

namespace {

class CIPInfoDBTest : public testdb::DbLayerFixture {
 protected:
  void SetUp() override {
    OpenPools({{"ipinfo", {"ipinfo", 1}}});
    InstanceCMapInfoList().ClearForTest();
    ASSERT_TRUE(CIPInfoDB::CreateInstance());
  }
  void TearDown() override {
    CIPInfoDB::DestroyInstance();
    InstanceCMapInfoList().ClearForTest();
    DbLayerFixture::TearDown();
  }
};

TEST_F(CIPInfoDBTest, MapsAreFoundWithoutRegardToCaseAndNamesCutTo15) {
  ASSERT_TRUE(testdb::Run("ipinfo",
                          "CREATE TEMP TABLE MapInfo (zsid int, mapname varchar, map_no int, "
                          "map_type int)"));
  ASSERT_TRUE(testdb::Run("ipinfo",
                          "INSERT INTO MapInfo VALUES (3, 'Town01', 1, 0), "
                          "(4, 'abcdefghijklmnop', 2, 0), (5, '0001@cave', 3, 0), "
                          "(6, 'jail01', 4, 8), (7, 'TOWN01', 5, 8), (8, NULL, NULL, NULL)"));
  ASSERT_TRUE(InstanceCIPInfoDB()->LoadMapInfo().ok());
  CMapInfoList& maps = InstanceCMapInfoList();
  EXPECT_EQ(maps.GetCount(), 6u);

  const struct {
    const char* name;
    int32_t instance_zsid;
    int32_t zsid;
    int32_t type;
  } cases[] = {
      {"town01", -1, 3, 0},             // the first of two names differing in case
      {"TOWN01", -1, 3, 0},
      {"tOwN01", 9, 3, 0},              // not an instance name: the table decides
      {"abcdefghijklmnop", -1, -1, -1},  // 16 characters were cut to 15
      {"abcdefghijklmno", -1, 4, 0},
      {"0001@cave", 9, 9, 0},           // instance name: the character's instance zone
      {"0001@cave", -1, 5, 0},
      {"0001@ca", 9, -1, -1},           // too short to be an instance name
      {"001@cave1", 9, -1, -1},         // '@' not fifth
      {"jail01", -1, 6, 8},
      {"nowhere", -1, -1, -1},
      {"", -1, 8, 0},                   // NULL columns read as empty and 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maps.GetZSID(c.name, c.instance_zsid), c.zsid) << c.name << " " << c.instance_zsid;
    EXPECT_EQ(maps.GetMapType(c.name), c.type) << c.name;
  }
  EXPECT_EQ(log_.Lines().size(), 0u);
}

TEST_F(CIPInfoDBTest, SeededMapTableLoads) {
  ASSERT_TRUE(InstanceCIPInfoDB()->LoadMapInfo().ok());
  EXPECT_EQ(InstanceCMapInfoList().GetMapType("JAIL01"), 8);
  EXPECT_EQ(InstanceCMapInfoList().GetZSID("town01", -1), 3);
}

TEST_F(CIPInfoDBTest, FailedLoadIsLoggedAndLeavesTheTableEmpty) {
  TearDown();
  // A database without the map table, opened under the name "ipinfo".
  OpenPools({{"ipinfo", {"global", 1}}});
  ASSERT_TRUE(CIPInfoDB::CreateInstance());
  EXPECT_FALSE(InstanceCIPInfoDB()->LoadMapInfo().ok());
  EXPECT_EQ(InstanceCMapInfoList().GetCount(), 0u);
  EXPECT_EQ(InstanceCMapInfoList().GetZSID("town01", -1), -1);
  ASSERT_EQ(log_.Lines().size(), 1u);
  EXPECT_TRUE(log_.Lines()[0].always);
  EXPECT_NE(log_.Lines()[0].text.find("mapinfo"), std::string::npos) << log_.Lines()[0].text;
}

}  // namespace
