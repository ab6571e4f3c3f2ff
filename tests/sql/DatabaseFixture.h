// Base fixture of the contract tests: the message manager and the ODBC pools
// of the four databases, as the server registers them at start-up.
#pragma once

#include <gtest/gtest.h>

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
      ASSERT_TRUE(InstanceNODBCSessionMgr()->AddSession(name, ConnectionString(name), 4).ok)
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
