#include "framework/odbc/NODBCSessionMgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/NMessageMgr.h"
#include "framework/odbc/NODBCSessionHandler.h"
#include "support/DatabaseProxy.h"
#include "support/OdbcScope.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace {

std::mutex g_log_mutex;
std::vector<std::string> g_log_lines;

void CaptureLog(const char* source, int line, const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_lines.push_back(std::string(source) + "(" + std::to_string(line) + ") " + text);
}

std::vector<std::string> LogLines() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return g_log_lines;
}

// Calls GetSession until it yields a session or `seconds` pass.
NODBCSessionObject* WaitForSession(NODBCSessionMgr& manager, const std::string& name,
                                   int seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (NODBCSessionObject* session = manager.GetSession(name)) return session;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

class NODBCSessionMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(g_log_mutex);
      g_log_lines.clear();
    }
    ASSERT_TRUE(NMessageMgr::CreateInstance());
    ASSERT_TRUE(NODBCSessionMgr::CreateInstance(&CaptureLog));
    manager_ = InstanceNODBCSessionMgr();
  }
  void TearDown() override {
    if (manager_ != nullptr) manager_->Stop();
    NODBCSessionMgr::DestroyInstance();
    NMessageMgr::DestroyInstance();
  }

  NODBCSessionMgr* manager_ = nullptr;
};

TEST_F(NODBCSessionMgrTest, RefusesASecondInstance) {
  EXPECT_FALSE(NODBCSessionMgr::CreateInstance(&CaptureLog));
  EXPECT_EQ(InstanceNODBCSessionMgr(), manager_);
}

TEST_F(NODBCSessionMgrTest, RegisteringANameTwiceFails) {
  ASSERT_TRUE(manager_->Start());
  ASSERT_TRUE(manager_->AddSession("character", testdb::ConnectionString("character"), 1).ok);
  const StartupResult again = manager_->AddSession("character", "unused", 1);
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.text, "m_SessionMap.insert()");
  EXPECT_EQ(manager_->GetPoolCountsForTest("character").all, 1u);
}

TEST_F(NODBCSessionMgrTest, AFailedConnectNamesTheDatabaseAndHidesNoSecret) {
  const std::string wrong = "FILEDSN=" + testdb::DsnFile("character") + ";PWD=wrong-secret;";
  const StartupResult result = manager_->AddSession("character", wrong, 2);
  ASSERT_FALSE(result.ok);
  EXPECT_EQ(result.text.rfind("character\n", 0), 0u) << result.text;
  EXPECT_EQ(result.text.find("wrong-secret"), std::string::npos);
  // The first connect failed: nothing is idle, both objects exist unconnected.
  EXPECT_EQ(manager_->GetPoolCountsForTest("character").all, 2u);
  EXPECT_EQ(manager_->GetPoolCountsForTest("character").idle, 0u);
}

TEST_F(NODBCSessionMgrTest, ExhaustedPoolStartsOneBackgroundConnectionAtATime) {
  ASSERT_TRUE(manager_->AddSession("character", testdb::ConnectionString("character"), 10).ok);
  std::vector<NODBCSessionObject*> borrowed;
  for (int i = 0; i < 10; ++i) {
    NODBCSessionObject* session = manager_->GetSession("character");
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->IsConnected());
    borrowed.push_back(session);
  }
  // The session thread is not started yet, so the new connection cannot
  // finish while the twelfth request is made.
  EXPECT_EQ(manager_->GetSession("character"), nullptr);
  NODBCSessionMgr::PoolCounts counts = manager_->GetPoolCountsForTest("character");
  EXPECT_EQ(counts.all, 11u);
  EXPECT_EQ(counts.reconnecting, 1u);
  EXPECT_EQ(manager_->GetSession("character"), nullptr);
  counts = manager_->GetPoolCountsForTest("character");
  EXPECT_EQ(counts.all, 11u);
  EXPECT_EQ(counts.reconnecting, 1u);

  // Once the thread runs, the request that takes in its report gets the
  // eleventh at once.
  ASSERT_TRUE(manager_->Start());
  NODBCSessionObject* eleventh = WaitForSession(*manager_, "character");
  ASSERT_NE(eleventh, nullptr);
  EXPECT_TRUE(eleventh->IsConnected());
  for (NODBCSessionObject* session : borrowed) EXPECT_NE(session, eleventh);
  for (NODBCSessionObject* session : borrowed) manager_->ReleaseSession(session);
  manager_->ReleaseSession(eleventh);
  // Nothing more was started: the request that found the eleventh did not
  // come away empty.
  counts = manager_->GetPoolCountsForTest("character");
  EXPECT_EQ(counts.idle, 11u);
  EXPECT_EQ(counts.reconnecting, 0u);
  EXPECT_EQ(counts.all, 11u);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(NODBCSessionMgrTest, ReleasedSessionsAreReusedLongestIdleFirst) {
  ASSERT_TRUE(manager_->AddSession("global", testdb::ConnectionString("global"), 2).ok);
  NODBCSessionObject* first = manager_->GetSession("global");
  NODBCSessionObject* second = manager_->GetSession("global");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  manager_->ReleaseSession(second);
  manager_->ReleaseSession(first);
  EXPECT_EQ(manager_->GetSession("global"), second);
  EXPECT_EQ(manager_->GetSession("global"), first);
  manager_->ReleaseSession(first);
  manager_->ReleaseSession(second);
  // Unknown names and foreign objects are ignored.
  EXPECT_EQ(manager_->GetSession("nosuchdb"), nullptr);
  NODBCSessionObject foreign("global", "unused");
  manager_->ReleaseSession(&foreign);
  manager_->ReleaseSession(nullptr);
  EXPECT_EQ(manager_->GetPoolCountsForTest("global").idle, 2u);
}

TEST_F(NODBCSessionMgrTest, InvalidatedSessionComesBackOnlyAfterTheThreadReconnectedIt) {
  ASSERT_TRUE(manager_->AddSession("global", testdb::ConnectionString("global"), 1).ok);
  NODBCSessionObject* dropped = nullptr;
  {
    NODBCSessionHandler handler("global");
    ASSERT_TRUE(handler.HasSession());
    handler.Invalidate();
  }
  NODBCSessionMgr::PoolCounts counts = manager_->GetPoolCountsForTest("global");
  EXPECT_EQ(counts.idle, 0u);
  EXPECT_EQ(counts.reconnecting, 1u);
  // Without the thread the session stays away, and no second one is started.
  EXPECT_EQ(manager_->GetSession("global"), nullptr);
  EXPECT_EQ(manager_->GetPoolCountsForTest("global").all, 1u);

  ASSERT_TRUE(manager_->Start());
  dropped = WaitForSession(*manager_, "global");
  ASSERT_NE(dropped, nullptr);
  EXPECT_TRUE(dropped->IsConnected());
  // The request that took it back in handed it out; none was added.
  EXPECT_EQ(manager_->GetPoolCountsForTest("global").all, 1u);
  manager_->ReleaseSession(dropped);
}

// Waits up to 20 s for `done`; false when it never came.
template <class Done>
bool WaitUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST_F(NODBCSessionMgrTest, FailedBackgroundConnectIsLoggedMaskedAndNotOverAndOver) {
  ASSERT_TRUE(manager_->Start());
  const std::string wrong = "FILEDSN=" + testdb::DsnFile("global") + ";PWD=wrong-secret;";
  ASSERT_TRUE(manager_->AddSession("broken", wrong, 0).ok);
  EXPECT_EQ(manager_->GetSession("broken"), nullptr);
  ASSERT_TRUE(WaitUntil([] { return !LogLines().empty(); }));
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("NODBCSessionThread.cpp("), std::string::npos) << lines[0];
  // The pool's name first, and the driver's text folded onto the same line.
  EXPECT_NE(lines[0].find("broken connection to server"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find('\n'), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("wrong-secret"), std::string::npos);
  // The failed connection waits for the next attempt of the background and
  // no request adds another; the attempts repeat without a line each.
  EXPECT_EQ(manager_->GetSession("broken"), nullptr);
  EXPECT_EQ(manager_->GetPoolCountsForTest("broken").all, 1u);
  EXPECT_EQ(manager_->GetPoolCountsForTest("broken").reconnecting, 1u);
  std::this_thread::sleep_for(
      std::chrono::milliseconds(NODBCSessionMgr::kRetryIntervalMs * 4));
  EXPECT_EQ(LogLines().size(), 1u);
}

// Connections of an idle pool whose backends all ended used to stay dead
// until each failed a call. The session thread tries the longest-idle one,
// finds it gone and then tries (and reopens) the others, with no request.
TEST_F(NODBCSessionMgrTest, IdleConnectionsWhoseBackendsEndedAreReopenedWithoutARequest) {
  constexpr int kCount = 3;
  ASSERT_TRUE(manager_->Start());
  ASSERT_TRUE(manager_->AddSession("character", testdb::ConnectionString("character"), kCount).ok);
  std::vector<NODBCSessionObject*> sessions;
  std::set<SQLINTEGER> before;
  for (int i = 0; i < kCount; ++i) {
    sessions.push_back(manager_->GetSession("character"));
    ASSERT_NE(sessions.back(), nullptr);
    before.insert(testdb::BackendPid(*sessions.back()));
  }
  for (NODBCSessionObject* session : sessions) manager_->ReleaseSession(session);
  for (SQLINTEGER pid : before) ASSERT_TRUE(testdb::TerminateBackend(pid)) << pid;

  EXPECT_TRUE(WaitUntil([&] {
    return manager_->GetPoolCountsForTest("character").reopened == static_cast<size_t>(kCount);
  }));
  const NODBCSessionMgr::PoolCounts counts = manager_->GetPoolCountsForTest("character");
  EXPECT_EQ(counts.all, static_cast<size_t>(kCount));
  EXPECT_EQ(counts.idle, static_cast<size_t>(kCount));
  sessions.clear();
  for (int i = 0; i < kCount; ++i) {
    sessions.push_back(WaitForSession(*manager_, "character"));
    ASSERT_NE(sessions.back(), nullptr);
    const SQLINTEGER pid = testdb::BackendPid(*sessions.back());
    EXPECT_GT(pid, 0);
    EXPECT_EQ(before.count(pid), 0u) << "still the ended backend " << pid;
  }
  for (NODBCSessionObject* session : sessions) manager_->ReleaseSession(session);
  EXPECT_TRUE(LogLines().empty());
}

// A database that goes away for a while (the relay refuses every
// connection) and comes back: the pool finds out in the background, keeps
// trying one connection, and once the database answers opens them all, again
// without a request.
TEST_F(NODBCSessionMgrTest, APoolWhoseDatabaseWentAwayIsReopenedOnceItAnswersAgain) {
  constexpr size_t kCount = 3;
  TempDir dir;
  const std::string relayed = dir.File("character.dsn");
  DatabaseProxy proxy;
  ASSERT_TRUE(proxy.StartForDataSource(testdb::DsnFile("character"), relayed));

  ASSERT_TRUE(manager_->Start());
  ASSERT_TRUE(manager_
                  ->AddSession("character", "FILEDSN=" + relayed + ";PWD=" + testdb::Password() + ";",
                               kCount)
                  .ok);
  proxy.Cut();
  // Every connection is found gone and waits for the database.
  EXPECT_TRUE(
      WaitUntil([&] { return manager_->GetPoolCountsForTest("character").reconnecting == kCount; }));
  EXPECT_EQ(manager_->GetSession("character"), nullptr);
  EXPECT_EQ(manager_->GetPoolCountsForTest("character").all, kCount) << "a request added one";
  // Each of them failed to connect at least once; the log has one line.
  EXPECT_EQ(LogLines().size(), 1u);

  proxy.Resume();
  EXPECT_TRUE(
      WaitUntil([&] { return manager_->GetPoolCountsForTest("character").idle == kCount; }));
  std::vector<NODBCSessionObject*> sessions;
  for (size_t i = 0; i < kCount; ++i) {
    sessions.push_back(manager_->GetSession("character"));
    ASSERT_NE(sessions.back(), nullptr);
    EXPECT_GT(testdb::BackendPid(*sessions.back()), 0);
  }
  for (NODBCSessionObject* session : sessions) manager_->ReleaseSession(session);
}

// A database that drops every connection must not take the pool with it:
// each call that meets a dropped connection reopens it and runs again, so no
// call fails.
TEST_F(NODBCSessionMgrTest, RecoversAfterTheServerTerminatesEveryBackend) {
  ASSERT_TRUE(manager_->Start());
  ASSERT_TRUE(manager_->AddSession("character", testdb::ConnectionString("character"), 3).ok);
  ASSERT_TRUE(manager_->AddSession("global", testdb::ConnectionString("global"), 1).ok);
  // The backends of this pool only: other test programs share the cluster.
  std::vector<SQLINTEGER> backends;
  {
    std::vector<std::unique_ptr<NODBCSessionHandler>> handlers;
    for (int i = 0; i < 3; ++i) {
      handlers.push_back(std::make_unique<NODBCSessionHandler>("character"));
      NODBCSessionHandler& handler = *handlers.back();
      ASSERT_TRUE(handler.HasSession());
      // Each connection also holds a prepared call from before the loss.
      SQLINTEGER aid = 2000000001;
      handler.BindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &aid, 0, nullptr);
      ASSERT_EQ(handler.ExecDirect("{call usp_hsvr_chr_get3( ? ) }"), SQL_SUCCESS);
      SQLINTEGER pid = 0;
      ASSERT_TRUE(NODBCSucceeded(handler.ExecDirect("SELECT pg_backend_pid()")));
      ASSERT_TRUE(NODBCSucceeded(handler.BindCol(1, SQL_C_SLONG, &pid, 0, nullptr)));
      ASSERT_TRUE(NODBCSucceeded(handler.Fetch()));
      backends.push_back(pid);
    }
  }
  for (SQLINTEGER pid : backends) {
    NODBCSessionHandler killer("global");
    ASSERT_TRUE(killer.HasSession());
    ASSERT_TRUE(NODBCSucceeded(
        killer.BindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &pid, 0, nullptr)));
    ASSERT_TRUE(NODBCSucceeded(killer.ExecDirect("SELECT pg_terminate_backend(?)")));
  }
  int failures = 0;
  int successes = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (successes < 10 && std::chrono::steady_clock::now() < deadline) {
    NODBCSessionHandler handler("character");
    if (!handler.HasSession()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    SQLINTEGER aid = 2000000001;
    handler.BindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &aid, 0, nullptr);
    handler.AllowRepeat();  // a read
    const SQLRETURN rc = handler.ExecDirect("{call usp_hsvr_chr_get3( ? ) }");
    if (rc == SQL_SUCCESS) {
      ++successes;
    } else {
      ++failures;
      handler.Invalidate();
    }
  }
  // A terminated connection used to fail its next call once; a read now
  // runs again on the connection, reopened on the spot.
  EXPECT_EQ(failures, 0) << "a call on a terminated connection failed";
  EXPECT_EQ(successes, 10);
  // No session object was lost: each one is idle or on its way back.
  const NODBCSessionMgr::PoolCounts counts = manager_->GetPoolCountsForTest("character");
  EXPECT_GE(counts.all, 3u);
  EXPECT_EQ(counts.idle + counts.reconnecting, counts.all);
}

}  // namespace
