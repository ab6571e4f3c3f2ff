/*
 * Checks the table of logins that wait for the account server's answer, keyed by account id. An
 * account has at most one entry: registering again replaces it, taking it hands it out once, and a
 * connection's end removes it only if that connection registered it. The fixture creates the
 * single instance before each test and destroys it afterwards, so no entry carries over.
 */
#include "process/CUserAuthenticate.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "process/CUserProcess.h"

namespace {

class CUserAuthenticateTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CUserAuthenticate::CreateInstance()); }
  void TearDown() override { CUserAuthenticate::DestroyInstance(); }

  static PendingLogin Entry(int32_t key, uint32_t code) {
    PendingLogin entry;
    entry.connection_key = key;
    entry.auth_code = code;
    entry.client_address = 0x0100007F;
    return entry;
  }

  CUserAuthenticate& table() { return *InstanceCUserAuthenticate(); }
};

TEST_F(CUserAuthenticateTest, SecondRegisterReplacesTheFirstAndTakeErases) {
  EXPECT_FALSE(CUserAuthenticate::CreateInstance());  // one instance only
  table().Register(2001, Entry(7, 111));
  table().Register(2001, Entry(8, 222));
  table().Register(2002, Entry(9, 333));
  // Three registrations but two accounts: the second one for 2001 overwrote key 7 and code 111
  // instead of adding an entry.
  EXPECT_EQ(table().GetCount(), 2u);

  const std::optional<PendingLogin> taken = table().Take(2001);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->connection_key, 8);
  EXPECT_EQ(taken->auth_code, 222u);
  EXPECT_EQ(taken->client_address, 0x0100007Fu);
  EXPECT_FALSE(table().Contains(2001));
  EXPECT_FALSE(table().Take(2001).has_value());  // a second answer finds nothing
  EXPECT_TRUE(table().Contains(2002));
  EXPECT_EQ(table().GetCount(), 1u);
}

TEST_F(CUserAuthenticateTest, OnlyAccountIdsFromOneTo299999998AreRegistered) {
  const struct {
    uint32_t aid;
    // Both sides of each bound, plus the largest 32-bit value.
    bool kept;
  } cases[] = {{0, false}, {1, true}, {299999998, true}, {299999999, false}, {0xFFFFFFFF, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aid);
    table().Register(c.aid, Entry(1, 1));
    EXPECT_EQ(table().Contains(c.aid), c.kept);
    // Take also empties the table again, which the final count of 0 relies on.
    EXPECT_EQ(table().Take(c.aid).has_value(), c.kept);
  }
  EXPECT_EQ(table().GetCount(), 0u);
}

// Regression: the entry of a client that left before the answer stayed for
// ever. The connection's end forgets only the entry it registered itself.
TEST_F(CUserAuthenticateTest, ForgetErasesOnlyTheEntryOfThatHandlerAndConnection) {
  CUserProcess mine_handler;
  CUserProcess other_handler;
  CUserProcess* const mine = &mine_handler;
  CUserProcess* const other = &other_handler;
  const struct {
    const char* what;
    CUserProcess* registered_by;
    int32_t registered_key;
    bool forgotten;
  } cases[] = {{"its own entry", mine, 7, true},
               {"the account asked again on another connection", mine, 8, false},
               {"another handler asked for the account", other, 7, false}};
  // Forget is always asked for handler `mine` with key 7. The second case differs only in the key
  // (8) and the third only in the handler, so a match on just one of them would fail here.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PendingLogin entry = Entry(c.registered_key, 1);
    entry.process = c.registered_by;
    table().Register(2001, entry);
    EXPECT_EQ(table().Forget(2001, ClientRef(mine, 7)), c.forgotten);
    EXPECT_EQ(table().Contains(2001), !c.forgotten);
    // Clears the entry Forget left in place, so the next case and the last check start from an
    // empty table.
    table().Take(2001);
  }
  EXPECT_FALSE(table().Forget(2001, ClientRef(mine, 7)));  // nothing registered
}

}  // namespace
