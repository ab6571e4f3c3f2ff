// Fixture of the database layer's tests: the message manager and the four
// ODBC pools on the private cluster, with a chosen number of connections, and
// a capture of the critical error log that records whether each line was
// written past the output switch.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/NLogWriter.h"
#include "framework/core/NMessageMgr.h"
#include "framework/odbc/NODBCSessionMgr.h"
#include "support/TestDatabase.h"

namespace testdb {

class AlwaysLog : public NLogWriter {
 public:
  struct Line {
    bool always;
    std::string source;
    std::string text;
  };
  AlwaysLog() { SetCriticalLogWriter(this); }
  ~AlwaysLog() override { SetCriticalLogWriter(nullptr); }
  void WriteLine(bool always, const char* source, int, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back({always, source, text});
  }
  // The switch is off, as in a running server.
  bool IsOutputEnabled() const override { return false; }
  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<Line> lines_;
};

class DbLayerFixture : public ::testing::Test {
 protected:
  // Pool name -> (database whose .dsn it opens, connections). A test that
  // shadows a table with a temporary one gives that pool one connection, so
  // that every call of the test reaches the same session.
  using Pools = std::map<std::string, std::pair<std::string, int>>;

  void OpenPools(const Pools& pools) {
    ASSERT_TRUE(NMessageMgr::CreateInstance());
    ASSERT_TRUE(NODBCSessionMgr::CreateInstance(nullptr));
    ASSERT_TRUE(InstanceNODBCSessionMgr()->Start());
    for (const auto& [name, source] : pools) {
      ASSERT_TRUE(InstanceNODBCSessionMgr()
                      ->AddSession(name, ConnectionString(source.first), source.second)
                      .ok)
          << name;
    }
  }
  void SetUp() override {
    OpenPools({{"global", {"global", 2}},
               {"ipinfo", {"ipinfo", 2}},
               {"characterlog", {"characterlog", 2}},
               {"character", {"character", 2}}});
  }
  void TearDown() override {
    if (InstanceNODBCSessionMgr() != nullptr) InstanceNODBCSessionMgr()->Stop();
    NODBCSessionMgr::DestroyInstance();
    NMessageMgr::DestroyInstance();
  }

  AlwaysLog log_;
};

}  // namespace testdb
