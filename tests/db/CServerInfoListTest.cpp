// The server list as loaded from the global database. The lookup cases run on
// a temporary serverinfo table that shadows the real one inside the test's
// only connection, so they can hold rows the real table refuses (kind 0)
// without touching data other tests read.
#include "db/CServerInfoList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbLayerFixture.h"
#include "framework/platform/Socket.h"
#include "shell/BoxRecorder.h"
#include "sql/DbCall.h"

namespace {

uint32_t Ip(const char* text) { return platform::Socket::AddressFromText(text); }

class CServerInfoListTest : public testdb::DbLayerFixture {
 protected:
  void SetUp() override { OpenPools({{"global", {"global", 1}}}); }
  void TearDown() override {
    CServerInfoList::DestroyInstance();
    DbLayerFixture::TearDown();
  }
};

TEST_F(CServerInfoListTest, LookupsByAddressKindIdAndOwner) {
  ASSERT_TRUE(testdb::Run("global",
                          "CREATE TEMP TABLE serverinfo (sid int, kind int, ip varchar(19), port int, "
                          "owner int, flags int, name varchar(19), ip2 varchar(19), port2 int)"));
  ASSERT_TRUE(testdb::Run("global",
                          "INSERT INTO serverinfo VALUES "
                          "(10, 2, '10.0.0.5', 7002, 1, 0, 'CharA', '', 0),"
                          "(11, 0, '10.0.0.5', 7010, 1, 0, 'AnyKind', '', 0),"
                          "(12, 3, '10.0.0.7', 7004, 11, 0, 'ZoneOwn1', '', 0),"
                          "(13, 3, '10.0.0.8', 7005, 10, 0, 'ZoneOther', '', 0),"
                          "(14, 2, '10.0.0.9', 7006, 1, 5, 'CharB', '192.168.1.9', 7007),"
                          "(15, 3, '10.0.0.7', 7008, 11, 0, 'ZoneOwn2', NULL, NULL),"
                          "(16, 1, '10.0.0.1', 7000, 0, 0, 'Account', '10.0.0.2', 7001)"));
  ASSERT_TRUE(CServerInfoList::CreateInstance());
  const CServerInfoList& list = *InstanceCServerInfoList();
  ASSERT_EQ(list.rows().size(), 7u);

  const struct {
    const char* ip;
    int32_t type;
    int32_t sid;
  } own_ids[] = {
      {"10.0.0.5", 2, 11},     // kinds 2 and 0 on one address: the later row wins
      {"10.0.0.5", 3, 11},     // kind 0 matches any kind
      {"192.168.1.9", 2, 14},  // the second address counts too
      {"10.0.0.9", 3, 0},      // address right, kind wrong
      {"10.9.9.9", 2, 0},
  };
  for (const auto& c : own_ids) {
    EXPECT_EQ(list.GetLocalSID(Ip(c.ip), c.type), c.sid) << c.ip << " kind " << c.type;
  }

  const struct {
    int32_t type, owner;
    std::vector<std::string> names;
  } children[] = {
      {3, 11, {"ZoneOwn1", "ZoneOwn2"}},  // a zone of another owner is not listed
      {3, 10, {"ZoneOther"}},
      {2, 1, {"CharA", "CharB"}},
      {3, 99, {}},
  };
  for (const auto& c : children) {
    std::vector<std::string> names;
    for (const SERVERINFO& row : list.GetServerInfoList(c.type, c.owner)) names.push_back(row.name);
    EXPECT_EQ(names, c.names) << "kind " << c.type << " owner " << c.owner;
  }

  const std::optional<SERVERINFO> own = list.GetServerInfo(14);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->type, 2);
  EXPECT_EQ(own->ip, Ip("10.0.0.9"));
  EXPECT_STREQ(own->ipText, "10.0.0.9");
  EXPECT_EQ(own->port, 7006);
  EXPECT_EQ(own->parentSID, 1);
  EXPECT_EQ(own->column6, 5);
  EXPECT_STREQ(own->name, "CharB");
  EXPECT_EQ(own->ip2, Ip("192.168.1.9"));
  EXPECT_STREQ(own->ip2Text, "192.168.1.9");
  EXPECT_EQ(own->port2, 7007);
  // An empty or NULL second address is 0; NULL numbers read as 0.
  EXPECT_EQ(list.GetServerInfo(10)->ip2, 0u);
  EXPECT_EQ(list.GetServerInfo(15)->ip2, 0u);
  EXPECT_EQ(list.GetServerInfo(15)->port2, 0);
  EXPECT_FALSE(list.GetServerInfo(99).has_value());
}

TEST_F(CServerInfoListTest, SeededCharacterServerRowLoads) {
  ASSERT_TRUE(CServerInfoList::CreateInstance());
  const std::optional<SERVERINFO> row = InstanceCServerInfoList()->GetServerInfo(2);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->type, 2);
  EXPECT_STREQ(row->ipText, "127.0.0.1");
  EXPECT_EQ(row->port, 7002);
  EXPECT_EQ(row->parentSID, 1);
  EXPECT_STREQ(row->ip2Text, "127.0.0.1");
  EXPECT_EQ(row->port2, 7003);
}

TEST_F(CServerInfoListTest, FailedLoadShowsTheErrorAndRefusesCreation) {
  TearDown();
  // A database without the server list, opened under the name "global".
  OpenPools({{"global", {"ipinfo", 1}}});
  BoxRecorder boxes;
  EXPECT_FALSE(CServerInfoList::CreateInstance());
  EXPECT_EQ(CServerInfoList::GetInstance(), nullptr);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].title, "serverinfo init fail");
  EXPECT_NE(boxes.boxes()[0].text.find("getserverinfo2"), std::string::npos)
      << boxes.boxes()[0].text;
}

}  // namespace
