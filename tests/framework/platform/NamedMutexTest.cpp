#include "framework/platform/NamedMutex.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace platform {
namespace {

class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    had_tmpdir_ = old != nullptr;
    if (had_tmpdir_) old_tmpdir_ = old;
    setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (had_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  TempDir dir_;
  bool had_tmpdir_ = false;
  std::string old_tmpdir_;
};

TEST_F(NamedMutexTest, SecondHolderOfANameIsRefusedUntilTheFirstLetsGo) {
  NamedMutex first;
  NamedMutex second;
  ASSERT_EQ(first.Create("CharacterServerMutexOnlyOne"), NamedMutex::Result::kAcquired);
  EXPECT_EQ(second.Create("CharacterServerMutexOnlyOne"), NamedMutex::Result::kAlreadyExists);
  EXPECT_EQ(second.Create("AnotherName"), NamedMutex::Result::kAcquired);

  first.Close();
  NamedMutex third;
  EXPECT_EQ(third.Create("CharacterServerMutexOnlyOne"), NamedMutex::Result::kAcquired);
}

TEST_F(NamedMutexTest, LockFileStaysInsideTheTempDirectory) {
  EXPECT_EQ(NamedMutex::LockFilePath("../../etc/x"), dir_.path() + "/.._.._etc_x.lock");
}

}  // namespace
}  // namespace platform
