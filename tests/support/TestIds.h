// The ids a database test owns: a block of account ids, and of character ids
// for log rows that need no character, that no other test running at the
// same time holds. Owned by the test's thread, for the length of one test.
//
// The block is derived from the running test's full name, so a test keeps
// its ids from run to run. It is held by a lock file in the cluster's state
// folder while the object lives (the kernel lets go when the process dies);
// a block another test holds (two names that fall on one block) makes the
// next one tried. Claiming and letting go delete the rows on the block's ids
// in the databases (what a killed holder left too), so a test starts on
// empty accounts and leaves none behind.
// Names derived from the ids (Name) are the test's own too.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "framework/odbc/CDatabase.h"
#include "framework/odbc/NODBCHandler.h"
#include "framework/platform/NamedMutex.h"
#include "support/TestDatabase.h"

namespace testdb {

class TestIds {
 public:
  static constexpr int32_t kBlockSize = 100;
  static constexpr int32_t kBlocks = 100000;
  // Account ids 10000000 to 19999999: above the seeded accounts and the fixed
  // ids of the tests that run alone, below the highest id a client may log
  // in with.
  static constexpr int32_t kFirstAid = 10000000;
  // Character ids of log rows 1500000000 to 1509999999: far above the ids the
  // character table hands out.
  static constexpr int32_t kFirstLogGid = 1500000000;

  // Claims the block of the running test; a failure to claim or clean fails it.
  TestIds() : TestIds(RunningTestName()) {}
  explicit TestIds(const std::string& name) {
    const uint32_t first = static_cast<uint32_t>(Hash(name) % kBlocks);
    const std::string folder = StateDir() + "/test-ids";
    for (uint32_t i = 0; i < kTries; ++i) {
      const uint32_t block = (first + i) % kBlocks;
      const platform::NamedMutex::Result claim =
          lock_.CreateIn(folder, "block-" + std::to_string(block));
      if (claim == platform::NamedMutex::Result::kAlreadyExists) continue;
      if (claim != platform::NamedMutex::Result::kAcquired) {
        ADD_FAILURE() << "claiming test ids failed: " << lock_.failure();
        return;
      }
      block_ = static_cast<int32_t>(block);
      claimed_ = true;
      EmptyTheBlock();
      return;
    }
    ADD_FAILURE() << "every test-id block from " << first << " on is held";
  }
  // Lets go of the block, emptied again: no test's rows outlive it.
  ~TestIds() {
    if (claimed_) EmptyTheBlock();
  }
  TestIds(const TestIds&) = delete;
  TestIds& operator=(const TestIds&) = delete;

  // The i-th account id of the block. REQUIRES: 0 <= i < kBlockSize.
  int32_t aid(int i = 0) const { return kFirstAid + block_ * kBlockSize + Checked(i); }
  // The i-th character id for log rows. REQUIRES: 0 <= i < kBlockSize.
  int32_t log_gid(int i = 0) const { return kFirstLogGid + block_ * kBlockSize + Checked(i); }
  // A character name no other test uses: a letter, the i-th account id and
  // `suffix` (at most 23 characters with a suffix of up to 14).
  std::string Name(int i, const std::string& suffix = "") const {
    return "t" + std::to_string(aid(i)) + suffix;
  }
  int32_t block() const { return block_; }

  static std::string RunningTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info == nullptr ? "" : std::string(info->test_suite_name()) + "." + info->name();
  }

 private:
  static constexpr uint32_t kTries = 1000;

  static uint64_t Hash(const std::string& text) {  // FNV-1a
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
    return hash;
  }
  static int Checked(int i) {
    EXPECT_TRUE(i >= 0 && i < kBlockSize) << "test id " << i << " outside the block";
    return i;
  }

  void EmptyTheBlock() {
    const std::string aids = Range(aid(0), aid(kBlockSize - 1));
    const std::string gids = Range(log_gid(0), log_gid(kBlockSize - 1));
    Run("character", {"DELETE FROM charinfo WHERE aid " + aids,
                      "DELETE FROM charinfo_deleted WHERE aid " + aids});
    Run("global", {"DELETE FROM secondpw WHERE aid " + aids});
    Run("characterlog", {"DELETE FROM char_create_log WHERE aid " + aids + " OR gid " + gids,
                         "DELETE FROM char_delete_log WHERE aid " + aids + " OR gid " + gids});
  }
  static std::string Range(int32_t low, int32_t high) {
    return "BETWEEN " + std::to_string(low) + " AND " + std::to_string(high);
  }
  // On a connection of its own: the test's pools may not be open yet.
  static void Run(const std::string& database, std::initializer_list<std::string> statements) {
    CDatabase connection;
    if (!connection.Connect(DsnFile(database), Password()).ok()) {
      ADD_FAILURE() << "cannot connect to " << database << " to empty the test's ids";
      return;
    }
    for (const std::string& sql : statements) {
      NODBCHandler handler(connection);
      const SQLRETURN rc = handler.ExecDirect(sql.c_str());
      EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << sql << ": " << handler.GetErrorText();
    }
  }

  platform::NamedMutex lock_;
  int32_t block_ = 0;
  bool claimed_ = false;
};

}  // namespace testdb
