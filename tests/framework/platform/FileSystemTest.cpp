/*
 * Drives folder creation, prefix listing and deletion against real files in a temporary folder.
 * The steps form one chain: the files made first are what the listing filters and what the
 * deletion then removes.
 */
#include "framework/platform/FileSystem.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace platform {
namespace {

// The temporary stream closes at the end of the statement, so the one-byte file is complete on
// disk when this returns.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(FileSystemTest, CreatesListsByPrefixAndDeletes) {
  TempDir dir;
  const std::string logs = dir.File("logs");
  ASSERT_TRUE(FileSystem::CreateDirectory(logs));
  ASSERT_TRUE(FileSystem::CreateDirectory(logs));  // existing folder is fine
  // Only the last path level is created; the absent parent `missing` makes the call fail.
  EXPECT_FALSE(FileSystem::CreateDirectory(dir.File("missing/child")));

  Touch(logs + "/EnterTrace(20261215).txt");
  Touch(logs + "/CriticalErrorHSVR(20261215)-0001.txt");
  Touch(logs + "/CriticalErrorHSVR(20260901).txt");
  Touch(logs + "/Critical.txt");  // shorter than the prefix
  // A folder whose name carries the prefix must stay out of the listing, which holds files only.
  ASSERT_TRUE(FileSystem::CreateDirectory(logs + "/CriticalErrorHSVR(folder)"));

  // Exact comparison pins bare names in name order: 20260901 comes before 20261215 although it was
  // created last.
  EXPECT_EQ(FileSystem::ListFilesWithPrefix(logs, "CriticalErrorHSVR"),
            (std::vector<std::string>{"CriticalErrorHSVR(20260901).txt",
                                      "CriticalErrorHSVR(20261215)-0001.txt"}));
  EXPECT_TRUE(FileSystem::ListFilesWithPrefix(dir.File("nowhere"), "x").empty());

  EXPECT_TRUE(FileSystem::DeleteFile(logs + "/CriticalErrorHSVR(20260901).txt"));
  EXPECT_FALSE(FileSystem::DeleteFile(logs + "/CriticalErrorHSVR(20260901).txt"));
  EXPECT_FALSE(FileSystem::FileExists(logs + "/CriticalErrorHSVR(20260901).txt"));
  EXPECT_TRUE(FileSystem::FileExists(logs + "/Critical.txt"));
}

}  // namespace
}  // namespace platform
