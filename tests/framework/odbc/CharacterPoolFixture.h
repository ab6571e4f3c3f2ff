// The set-up the ODBC layer's pool tests share: the message manager and a
// started session manager with a "character" pool of two connections on the
// private cluster, and the critical log captured. One per test, on the test's
// thread.
#pragma once

#include <gtest/gtest.h>

#include "framework/core/NMessageMgr.h"
#include "framework/odbc/NODBCSessionMgr.h"
#include "support/TestDatabase.h"

class CharacterPoolFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(NMessageMgr::CreateInstance());
    ASSERT_TRUE(NODBCSessionMgr::CreateInstance(nullptr));
    ASSERT_TRUE(InstanceNODBCSessionMgr()->Start());
    ASSERT_TRUE(InstanceNODBCSessionMgr()
                    ->AddSession("character", testdb::ConnectionString("character"), 2)
                    .ok);
  }
  void TearDown() override {
    if (InstanceNODBCSessionMgr() != nullptr) InstanceNODBCSessionMgr()->Stop();
    NODBCSessionMgr::DestroyInstance();
    NMessageMgr::DestroyInstance();
  }

  testdb::CapturedLog log_;
};
