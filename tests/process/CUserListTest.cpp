/*
 * Exercises the list of user records keyed by account id, which hands out copies rather than
 * references. A caller changes a record by reading it with Get, editing the copy and storing it
 * again with Put; Take and Remove erase it. The list is a single shared instance that the fixture
 * creates and destroys around each test.
 */
#include "process/CUserList.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace {

class CUserListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CUserList::CreateInstance()); }
  void TearDown() override { CUserList::DestroyInstance(); }

  static UserRecord Record(uint32_t aid, const char* name) {
    UserRecord record;
    record.aid = aid;
    std::strncpy(record.account_name, name, sizeof(record.account_name) - 1);
    // Byte i holds i + 1, so index 39 must read 40; a shifted or shortened copy would show up
    // there.
    for (size_t i = 0; i < sizeof(record.account_block); ++i) {
      record.account_block[i] = static_cast<uint8_t>(i + 1);
    }
    // Seven bytes are the six digits and the terminating zero, which lets the tests compare the
    // block as a string.
    std::memcpy(record.birth_block, "990101", 7);
    record.auth_code = 0xCAFE;
    return record;
  }

  CUserList& users() { return *InstanceCUserList(); }
};

TEST_F(CUserListTest, RecordsAreCopiedInAndOutWhole) {
  users().Put(42, Record(42, "alice"));
  std::optional<UserRecord> copy = users().Get(42);
  ASSERT_TRUE(copy.has_value());
  // Record() never sets this field, so -1 is the value a new UserRecord starts with.
  EXPECT_EQ(copy->zone_server_id, -1);
  EXPECT_STREQ(copy->account_name, "alice");
  EXPECT_STREQ(reinterpret_cast<const char*>(copy->birth_block), "990101");
  EXPECT_EQ(copy->account_block[39], 40);

  // A changed copy reaches the list only through Put; the other fields stay.
  copy->zone_server_id = 7;
  copy->zone_reported = 1;
  // The copy already says 7, yet a fresh Get still gives -1 until Put stores the change.
  EXPECT_EQ(users().Get(42)->zone_server_id, -1);
  users().Put(42, *copy);
  const UserRecord stored = *users().Get(42);
  EXPECT_EQ(stored.zone_server_id, 7);
  EXPECT_EQ(stored.zone_reported, 1);
  EXPECT_EQ(stored.auth_code, 0xCAFEu);
  EXPECT_STREQ(stored.account_name, "alice");
}

TEST_F(CUserListTest, PutReplacesTakeAndRemoveErase) {
  users().Put(1, Record(1, "first"));
  users().Put(1, Record(1, "again"));
  users().Put(2, Record(2, "second"));
  users().Put(3, Record(3, "third"));
  // Four puts give three records because the second one for id 1 replaced the first.
  EXPECT_EQ(users().GetCount(), 3u);

  const std::optional<UserRecord> taken = users().Take(1);
  ASSERT_TRUE(taken.has_value());
  EXPECT_STREQ(taken->account_name, "again");
  EXPECT_FALSE(users().Get(1).has_value());
  EXPECT_FALSE(users().Take(1).has_value());

  users().Remove(2);
  users().Remove(2);  // absent: nothing happens
  EXPECT_FALSE(users().Get(2).has_value());
  EXPECT_TRUE(users().Get(3).has_value());
  EXPECT_EQ(users().GetCount(), 1u);
}

TEST_F(CUserListTest, OnlyAccountIdsFromOneTo299999998AreListed) {
  const struct {
    uint32_t aid;
    bool kept;
  } cases[] = {{0, false}, {1, true}, {299999998, true}, {299999999, false}, {0xFFFFFFFF, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aid);
    users().Put(c.aid, Record(c.aid, "edge"));
    EXPECT_EQ(users().Get(c.aid).has_value(), c.kept);
    // Take also removes the accepted ids, which is why the count after the loop is 0.
    EXPECT_EQ(users().Take(c.aid).has_value(), c.kept);
  }
  EXPECT_EQ(users().GetCount(), 0u);
}

}  // namespace
