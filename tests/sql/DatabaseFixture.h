// Base fixture of the contract tests: the message manager and the ODBC pools
// of the four databases, as the server registers them at start-up. Few
// connections each (CTest runs up to one test program per processor against
// one cluster, which takes 200): two, and four of the game database, where
// a test's provoked failures drop a connection each while it reconnects.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "framework/core/NMessageMgr.h"
#include "framework/odbc/NODBCSessionMgr.h"
#include "support/TestDatabase.h"

namespace testdb {

class DatabaseFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(NMessageMgr::CreateInstance());
    ASSERT_TRUE(NODBCSessionMgr::CreateInstance(nullptr));
    ASSERT_TRUE(InstanceNODBCSessionMgr()->Start());
    for (const char* name : {"global", "ipinfo", "characterlog", "character"}) {
      const int connections = std::string(name) == "character" ? 4 : 2;
      ASSERT_TRUE(InstanceNODBCSessionMgr()->AddSession(name, ConnectionString(name), connections).ok)
          << name;
    }
  }
  void TearDown() override {
    if (InstanceNODBCSessionMgr() != nullptr) InstanceNODBCSessionMgr()->Stop();
    NODBCSessionMgr::DestroyInstance();
    NMessageMgr::DestroyInstance();
  }
};

}  // namespace testdb
