// The creation log written in the background: a work taken from its pool,
// executed once by a database-log work thread, completed on the draining
// thread and returned to its pool.
#include "db/CAsyncDBLogMgr.h"

#include <gtest/gtest.h>

#include <string>

#include "DbLayerFixture.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Socket.h"
#include "sql/DbCall.h"
#include "support/TestIds.h"

namespace {

class CAsyncDBLogMgrTest : public testdb::DbLayerFixture {
 protected:
  void SetUp() override {
    OpenPools({{"characterlog", {"characterlog", 2}}});
    ASSERT_TRUE(CAsyncDBLogMgr::CreateInstance(CAsyncDBLogMgr::kThreadCount));
    ASSERT_TRUE(InstanceCAsyncDBLogMgr()->Start().ok);
  }
  void TearDown() override {
    if (CAsyncDBLogMgr* manager = InstanceCAsyncDBLogMgr()) manager->Stop();
    CAsyncDBLogMgr::DestroyInstance();
    DbLayerFixture::TearDown();
  }

  // Completes finished works on this thread, as the process-manager loop
  // does, until the pool holds `free` works again (or a generous bound passes).
  static void DrainUntilFree(size_t free) {
    auto& pool = InstanceCAsyncDBLogMgr()->GetPoolMgr().GetCharacterCreatePool();
    for (int i = 0; i < 6000 && pool.GetFreeCount() < free; ++i) {
      InstanceCAsyncDBLogMgr()->ProcessResponses(CAsyncDBLogMgr::kResponsesPerPass);
      platform::SleepMs(10);
    }
  }
};

TEST_F(CAsyncDBLogMgrTest, RowIsWrittenByAWorkThreadAndTheWorkGoesBackToItsPool) {
  const testdb::TestIds ids;
  const int32_t aid = ids.aid();
  const std::string gids = std::to_string(ids.log_gid(0)) + ", " + std::to_string(ids.log_gid(1));
  EXPECT_EQ(InstanceCAsyncDBLogMgr()->GetThreadCount(), 10);
  auto& pool = InstanceCAsyncDBLogMgr()->GetPoolMgr().GetCharacterCreatePool();

  const uint32_t address = platform::Socket::AddressFromText("10.4.5.6");
  ASSERT_TRUE(InstanceCAsyncDBLogMgr()->LogCharacterCreate(aid, ids.log_gid(0), "Maker'1", address));
  ASSERT_TRUE(InstanceCAsyncDBLogMgr()->LogCharacterCreate(aid, ids.log_gid(1), "Maker2", address));
  EXPECT_EQ(pool.GetCreatedCount(), 2u);
  DrainUntilFree(2);
  EXPECT_EQ(pool.GetFreeCount(), 2u);
  EXPECT_EQ(pool.GetCreatedCount(), 2u);

  EXPECT_EQ(testdb::QueryText("characterlog",
                              "SELECT string_agg(name || '|' || aid || '|' || client_ip, ',' ORDER BY gid) "
                              "FROM char_create_log WHERE gid IN (" + gids + ")"),
            "Maker'1|" + std::to_string(aid) + "|10.4.5.6,Maker2|" + std::to_string(aid) +
                "|10.4.5.6");
  // The row's time is the moment the work was filled (seconds, UTC).
  EXPECT_EQ(testdb::QueryText("characterlog",
                              "SELECT CASE WHEN abs(extract(epoch FROM now() AT TIME ZONE 'UTC' - made_at)) "
                              "< 3600 THEN 'recent' ELSE made_at::text END "
                              "FROM char_create_log WHERE gid = " + std::to_string(ids.log_gid(0))),
            "recent");
  EXPECT_EQ(log_.Lines().size(), 0u);
}

TEST_F(CAsyncDBLogMgrTest, FailedRowIsLoggedOnceAndTheWorkStillReturns) {
  TearDown();
  // A database without the log function, opened under the name "characterlog".
  OpenPools({{"characterlog", {"ipinfo", 1}}});
  ASSERT_TRUE(CAsyncDBLogMgr::CreateInstance(1));
  ASSERT_TRUE(InstanceCAsyncDBLogMgr()->Start().ok);
  ASSERT_TRUE(InstanceCAsyncDBLogMgr()->LogCharacterCreate(3400001, 3400904, "x", 0));
  DrainUntilFree(1);
  EXPECT_EQ(InstanceCAsyncDBLogMgr()->GetPoolMgr().GetCharacterCreatePool().GetFreeCount(), 1u);
  ASSERT_EQ(log_.Lines().size(), 1u);
  EXPECT_TRUE(log_.Lines()[0].always);
  EXPECT_EQ(log_.Lines()[0].source, "AsyncDBLog/work/CAsyncDBLog_CharacterCreate.cpp");
}

}  // namespace
