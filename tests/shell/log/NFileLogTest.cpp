/*
 * Drives NFileLog against real files in a temporary folder, from the layout of a line to the
 * choice, roll-over, ageing and loss of files. The date given to the constructor fixes the file
 * name and the age limit, while the stamps inside the lines are matched only by pattern. Files
 * that should influence the start must be prepared before the log is opened, because the
 * constructor picks the file index and deletes old files. After that the tests write lines and
 * compare the files with the index and size the log reports.
 */
#include "shell/log/NFileLog.h"

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/ShellFiles.h"
#include "support/DescriptorFill.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A fixed start date keeps file names and the ninety-day limit independent of the day the tests
// run. Fields not set here keep their defaults.
platform::LocalTime Date(int year, int month, int day) {
  platform::LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = 12;
  return t;
}

class NFileLogTest : public ::testing::Test {
 protected:
  // The suffix carries the index: ".txt" is file 0 and "-0001.txt" is file 1. The date in this
  // name must match the one passed in Open, or the helpers would look at files the log does not
  // use.
  std::string LogFile(const std::string& suffix) const {
    return dir_.path() + "/logs/Trail(20261215)" + suffix;
  }
  // Sets the size by resizing, so a file of several mebibytes needs no content to be written.
  void MakeFile(const std::string& suffix, uintmax_t size) {
    fs::create_directories(dir_.path() + "/logs");
    WriteFile(LogFile(suffix), "");
    fs::resize_file(LogFile(suffix), size);
  }
  std::unique_ptr<NFileLog> Open(bool output = true) {
    return std::make_unique<NFileLog>(dir_.path(), "logs", "Trail", output, Date(2026, 12, 15));
  }

  TempDir dir_;
};

// The location is padded to 33 columns and followed by one space. "Character.cpp(42)" has 17
// characters and gets 16 spaces; "Zone.cpp(7)" has 11 and gets 22. The folder is cut off for both
// slash and backslash paths.
TEST_F(NFileLogTest, WritesOneLineWithTheLocationInThirtyThreeColumns) {
  auto log = Open();
  ASSERT_TRUE(log->IsOk());
  log->WriteAlways("/home/build/src/shell/Character.cpp", 42, "hello %s %d", "world", 7);
  log->WriteAlways("C:\\src\\Zone.cpp", 7, "second");

  const std::string content = ReadFile(LogFile(".txt"));
  const std::regex line(
      "Character\\.cpp\\(42\\) {16} \\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\] "
      "hello world 7\n"
      "Zone\\.cpp\\(7\\) {22} \\[[^\\]]+\\] second\n");
  EXPECT_TRUE(std::regex_match(content, line)) << content;
  // The log's own byte count must agree with the file, since roll-over depends on it.
  EXPECT_EQ(log->FileSizeForTest(), static_cast<int32_t>(content.size()));
}

TEST_F(NFileLogTest, WriteFollowsTheSwitchWriteAlwaysDoesNot) {
  auto log = Open(/*output=*/false);
  log->Write("a.cpp", 1, "switched");
  LogWrite(log.get(), "a.cpp", 2, "switched too");
  // With output off, not even an empty file may appear.
  EXPECT_FALSE(fs::exists(LogFile(".txt")));
  log->WriteAlways("a.cpp", 3, "always");
  LogWriteAlways(nullptr, "a.cpp", 4, "no log: nothing happens");
  log->SetOutputEnabled(true);
  log->Write("a.cpp", 5, "now on");
  const std::string content = ReadFile(LogFile(".txt"));
  EXPECT_EQ(content.find("switched"), std::string::npos);
  EXPECT_NE(content.find("always"), std::string::npos);
  EXPECT_NE(content.find("now on"), std::string::npos);
}

TEST_F(NFileLogTest, ChoosesTheFileIndexAtStart) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, uintmax_t>> files;
    int32_t index;
    int32_t size;
  };
  // The limit 0x300000 is 3145728 bytes: a file of exactly that size is full, one byte less is
  // continued. Only the last file decides. In the five-file case "-0002.txt" has room with 9
  // bytes, yet the log continues index 4 at 55 bytes.
  const Case cases[] = {
      {"no file yet", {}, 0, 0},
      {"first file small", {{".txt", 100}}, 0, 100},
      {"first file one byte short", {{".txt", 0x2FFFFF}}, 0, 0x2FFFFF},
      {"first file full", {{".txt", 0x300000}}, 1, 0},
      {"five files, last small",
       {{".txt", 0x300000}, {"-0001.txt", 0x300000}, {"-0002.txt", 9}, {"-0003.txt", 0x300100},
        {"-0004.txt", 55}},
       4, 55},
      {"three files, last full", {{".txt", 1}, {"-0001.txt", 1}, {"-0002.txt", 0x300000}}, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files left from the previous case would change the index chosen in this one.
    fs::remove_all(dir_.path() + "/logs");
    for (const auto& [suffix, size] : c.files) MakeFile(suffix, size);
    auto log = Open();
    EXPECT_TRUE(log->IsOk());
    EXPECT_EQ(log->FileIndexForTest(), c.index);
    EXPECT_EQ(log->FileSizeForTest(), c.size);
  }
}

TEST_F(NFileLogTest, TenThousandFilesOfOneDayFailTheSetUp) {
  // Creates the folder and file 0; the loop adds files 1 to 9999, which makes ten thousand.
  MakeFile(".txt", 1);
  for (int i = 1; i <= 9999; ++i) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%04d.txt", i);
    WriteFile(LogFile(suffix), "x");
  }
  // Files 0..9999 exist and the last has room: it is continued.
  EXPECT_EQ(Open()->FileIndexForTest(), 9999);
  // Once it is full the next index would be 10000.
  MakeFile("-9999.txt", NFileLog::kRollOverBytes);
  EXPECT_FALSE(Open()->IsOk());
}

TEST_F(NFileLogTest, RollsOverOnceTheSizePassesThreeMebibytes) {
  // Ten bytes short of the limit, so the file is still continued at start, and any line overshoots
  // because its location column alone takes 33 characters.
  MakeFile(".txt", NFileLog::kRollOverBytes - 10);
  auto log = Open();
  ASSERT_EQ(log->FileIndexForTest(), 0);
  log->WriteAlways("a.cpp", 1, "this line takes the file past the limit");
  EXPECT_EQ(log->FileIndexForTest(), 1);
  EXPECT_EQ(log->FileSizeForTest(), 0);
  log->WriteAlways("a.cpp", 2, "next file");
  // The size is checked after writing: the line that crosses the limit stays whole in the old
  // file, and only the next one goes to the new file.
  EXPECT_GT(fs::file_size(LogFile(".txt")), uintmax_t{NFileLog::kRollOverBytes});
  EXPECT_NE(ReadFile(LogFile("-0001.txt")).find("next file"), std::string::npos);
}

TEST_F(NFileLogTest, DeletesFilesOlderThanNinetyDaysAtStart) {
  // 90 days before 2026-03-31 is 2025-12-31.
  const std::string logs = dir_.path() + "/logs";
  fs::create_directories(logs);
  // All files are written just now, so their age can come only from their names. "Trail 1999.txt"
  // goes although it has no bracketed date, and "TrailX(20200101).txt" stays despite the shared
  // beginning. Both results fit a plain comparison with "Trail(20251231)", where a space sorts
  // before the bracket and an X after it.
  const std::vector<std::string> old_files = {"Trail(20251230).txt", "Trail(20251230)-0001.txt",
                                              "Trail(20240101).txt", "Trail 1999.txt"};
  const std::vector<std::string> kept_files = {"Trail(20251231).txt", "Trail(20251231)-0003.txt",
                                               "Trail(20260330).txt", "TrailX(20200101).txt",
                                               "Other(20200101).txt"};
  for (const auto& name : old_files) WriteFile(logs + "/" + name, "x");
  for (const auto& name : kept_files) WriteFile(logs + "/" + name, "x");

  NFileLog log(dir_.path(), "logs", "Trail", true, Date(2026, 3, 31));
  for (const auto& name : old_files) EXPECT_FALSE(fs::exists(logs + "/" + name)) << name;
  for (const auto& name : kept_files) EXPECT_TRUE(fs::exists(logs + "/" + name)) << name;
}

TEST_F(NFileLogTest, RemovedFolderComesBackAfterOneLostLine) {
  auto log = Open();
  log->WriteAlways("a.cpp", 1, "first");
  fs::remove_all(dir_.path() + "/logs");
  // The failing write puts the folder back but does not repeat its own line, so only the third
  // line reaches a file.
  log->WriteAlways("a.cpp", 2, "lost");
  EXPECT_TRUE(fs::is_directory(dir_.path() + "/logs"));
  log->WriteAlways("a.cpp", 3, "written");
  const std::string content = ReadFile(LogFile(".txt"));
  EXPECT_EQ(content.find("lost"), std::string::npos);
  EXPECT_NE(content.find("written"), std::string::npos);
}

// A line written while the process has no descriptor to spare (the log
// used to open its file for each line, and lost exactly the line saying so).
TEST_F(NFileLogTest, ALineIsWrittenWhenNoDescriptorIsFree) {
  auto log = Open();
  // This first line lets the log open its file while descriptors are still free.
  log->WriteAlways("a.cpp", 1, "before");
  DescriptorFill fill;
  const size_t taken = fill.count();
  log->WriteAlways("a.cpp", 2, "at the limit");
  // Must come before ReadFile, which needs a descriptor of its own.
  fill.Release();
  // If the fill had taken nothing, the test would pass without having reached the limit.
  ASSERT_GT(taken, 0u);
  EXPECT_NE(ReadFile(LogFile(".txt")).find("at the limit"), std::string::npos);
}

// A file deleted or moved away under the open log: the next line starts a
// new file at the name, none is lost into the old one.
TEST_F(NFileLogTest, AFileDeletedOrMovedAwayIsStartedAgainAtItsName) {
  const std::string moved = dir_.path() + "/moved.txt";
  for (const bool rename : {false, true}) {
    SCOPED_TRACE(rename ? "moved" : "deleted");
    auto log = Open();
    log->WriteAlways("a.cpp", 1, "first");
    // On POSIX systems an open descriptor stays attached to a file that is renamed or removed, so
    // a log that did not look at the name again would keep writing into the old file.
    if (rename) {
      fs::rename(LogFile(".txt"), moved);
    } else {
      fs::remove(LogFile(".txt"));
    }
    log->WriteAlways("a.cpp", 2, "second");
    const std::string content = ReadFile(LogFile(".txt"));
    EXPECT_EQ(content.find("first"), std::string::npos) << content;
    EXPECT_NE(content.find("second"), std::string::npos) << content;
    // The count must restart with the new file: it covers the second line only.
    EXPECT_EQ(log->FileSizeForTest(), static_cast<int32_t>(content.size()));
    // Clears the name so that the next round starts from an empty file 0.
    fs::remove(LogFile(".txt"));
  }
  EXPECT_EQ(ReadFile(moved).find("second"), std::string::npos);
}

}  // namespace
