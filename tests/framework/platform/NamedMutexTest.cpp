#include "framework/platform/NamedMutex.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Points the test-only lock folder (and TMPDIR) at folders of the test's own.
class NamedMutexTest : public ::testing::Test {
 protected:
  // Both variables are saved before either is changed, so TearDown can put back the values from
  // before the test, even when a test sets them again itself.
  void SetUp() override {
    Save(NamedMutex::kTestLockDirectoryVariable, &had_lock_dir_, &old_lock_dir_);
    Save("TMPDIR", &had_tmpdir_, &old_tmpdir_);
    lock_dir_ = dir_.File("locks");
    setenv(NamedMutex::kTestLockDirectoryVariable, lock_dir_.c_str(), 1);
  }
  void TearDown() override {
    Restore(NamedMutex::kTestLockDirectoryVariable, had_lock_dir_, old_lock_dir_);
    Restore("TMPDIR", had_tmpdir_, old_tmpdir_);
  }
  // Keeps "unset" apart from "set to empty": `had` records whether the variable existed, and `old`
  // is written only if it did.
  static void Save(const char* name, bool* had, std::string* old) {
    const char* value = std::getenv(name);
    *had = value != nullptr;
    if (*had) *old = value;
  }
  static void Restore(const char* name, bool had, const std::string& old) {
    if (had) {
      setenv(name, old.c_str(), 1);
    } else {
      // A variable that was absent is removed again, since setting it to an empty string would
      // leave it defined.
      unsetenv(name);
    }
  }

  TempDir dir_;
  std::string lock_dir_;
  bool had_lock_dir_ = false;
  bool had_tmpdir_ = false;
  std::string old_lock_dir_;
  std::string old_tmpdir_;
};

TEST_F(NamedMutexTest, SecondHolderOfANameIsRefusedUntilTheFirstLetsGo) {
  NamedMutex first;
  NamedMutex second;
  ASSERT_EQ(first.Create("CharacterServerMutexOnlyOne"), NamedMutex::Result::kAcquired);
  EXPECT_EQ(second.Create("CharacterServerMutexOnlyOne"), NamedMutex::Result::kAlreadyExists);
  // The refused object is still usable, and holding one name does not block another.
  EXPECT_EQ(second.Create("AnotherName"), NamedMutex::Result::kAcquired);

  first.Close();
  NamedMutex third;
  // `second` is still alive here, so this also shows that its refused attempt left no claim on the
  // name.
  EXPECT_EQ(third.Create("CharacterServerMutexOnlyOne"), NamedMutex::Result::kAcquired);
}

// A folder the caller names holds names of its own, apart from the machine's
// folder and from every other folder (the tests' id claims, one folder per
// database cluster).
TEST_F(NamedMutexTest, AFolderOfTheCallersChoiceHoldsItsOwnNames) {
  NamedMutex machine;
  NamedMutex mine;
  NamedMutex again;
  NamedMutex elsewhere;
  ASSERT_EQ(machine.Create("Block7"), NamedMutex::Result::kAcquired);
  EXPECT_EQ(mine.CreateIn(dir_.File("cluster-a"), "Block7"), NamedMutex::Result::kAcquired);
  EXPECT_EQ(again.CreateIn(dir_.File("cluster-a"), "Block7"), NamedMutex::Result::kAlreadyExists);
  EXPECT_EQ(elsewhere.CreateIn(dir_.File("cluster-b"), "Block7"), NamedMutex::Result::kAcquired);
  EXPECT_TRUE(fs::exists(dir_.File("cluster-a") + "/Block7.lock"));
  mine.Close();
  EXPECT_EQ(again.CreateIn(dir_.File("cluster-a"), "Block7"), NamedMutex::Result::kAcquired);
}

// Regression: the lock lived in $TMPDIR, so two servers started with
// different temporary folders both ran.
TEST_F(NamedMutexTest, TheTemporaryFolderDoesNotChooseTheLock) {
  setenv("TMPDIR", dir_.File("a").c_str(), 1);
  NamedMutex first;
  ASSERT_EQ(first.Create("OnlyOne"), NamedMutex::Result::kAcquired);
  setenv("TMPDIR", dir_.File("b").c_str(), 1);
  NamedMutex second;
  EXPECT_EQ(second.Create("OnlyOne"), NamedMutex::Result::kAlreadyExists);
  // The path is the lock folder, the name and `.lock`, with no part taken from TMPDIR.
  EXPECT_EQ(NamedMutex::LockFilePath("OnlyOne"), lock_dir_ + "/OnlyOne.lock");
}

// Slashes in the name become underscores while dots stay, so `../../etc/x` yields the single file
// name `.._.._etc_x.lock` and cannot climb out of the folder.
TEST_F(NamedMutexTest, LockFileStaysInsideTheLockFolder) {
  EXPECT_EQ(NamedMutex::LockFilePath("../../etc/x"), lock_dir_ + "/.._.._etc_x.lock");
}

// Regression: any local user could create or hold the lock file. A folder
// another user owns or may write, or a lock file planted as a link, is refused.
TEST_F(NamedMutexTest, FolderOrLockFileAnotherUserControlsIsRefused) {
  struct Case {
    const char* what;
    // Prepares the refused condition in the given folder. The lambdas below capture nothing, which
    // lets them convert to this plain function pointer.
    void (*plant)(const std::string& dir);
    bool needs_root;
  };
  const Case cases[] = {
      {"folder writable by everyone",
       [](const std::string& dir) {
         // The mode is set by a separate chmod because the mode of a newly created folder is cut
         // down by the process umask. The sticky bit in 01777 does not make the folder acceptable.
         fs::create_directories(dir);
         ::chmod(dir.c_str(), 01777);
       },
       false},
      {"folder writable by the group",
       [](const std::string& dir) {
         fs::create_directories(dir);
         ::chmod(dir.c_str(), 0775);
       },
       false},
      {"lock file planted as a link",
       [](const std::string& dir) {
         fs::create_directories(dir);
         std::ofstream(dir + "/target");
         // The link carries the very name that Create("OnlyOne") uses and points to an existing
         // file, so it is not a dangling link.
         fs::create_symlink(dir + "/target", dir + "/OnlyOne.lock");
       },
       false},
      {"folder owned by another user",
       [](const std::string& dir) {
         fs::create_directories(dir);
         if (::chown(dir.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
       },
       true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && ::geteuid() != 0) continue;  // only root can hand a folder to another user
    // A fresh folder for each case keeps one planted condition from causing the refusal expected
    // of the next.
    const std::string dir = dir_.File("planted" + std::to_string(index++));
    c.plant(dir);
    setenv(NamedMutex::kTestLockDirectoryVariable, dir.c_str(), 1);
    NamedMutex mutex;
    EXPECT_EQ(mutex.Create("OnlyOne"), NamedMutex::Result::kFailed);
    // The failure text has to name the folder concerned.
    EXPECT_NE(mutex.failure().find(dir), std::string::npos) << mutex.failure();
  }
}

// SetUp only chooses the folder's path, so Create has to make the folder before it can place the
// lock file.
TEST_F(NamedMutexTest, MissingFolderIsCreatedForThisUserAlone) {
  NamedMutex mutex;
  ASSERT_EQ(mutex.Create("OnlyOne"), NamedMutex::Result::kAcquired) << mutex.failure();
  struct stat folder {};
  ASSERT_EQ(::stat(lock_dir_.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_uid, ::geteuid());
  // The mask 022 joins the group and other write bits: mode 0755 gives 0 and passes, while 0775
  // gives 020 and fails.
  EXPECT_EQ(folder.st_mode & 022, 0u);  // neither the group nor others may write
}

}  // namespace
}  // namespace platform
