/*
 * Checks the critical error log in three roles: the log that framework code reaches through
 * GetCriticalLogWriter, the process-wide instance that records message boxes, and the writer of
 * separately named hourly files. The tests build their log inside the fixture's temporary folder
 * and judge it by reading the files back. Lifetime matters as much as content: a log is the
 * framework's log only while it exists, so two tests end it on purpose and check what happens
 * afterwards.
 */
#include "shell/log/CCriticalErrorLog.h"

#include <filesystem>
#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "shell/ShellFiles.h"
#include "framework/platform/MessageBox.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class CCriticalErrorLogTest : public ::testing::Test {
 protected:
  // Returns bare file names in whatever order the directory iterator gives. The iterator throws
  // when the folder does not exist, so an hourly line has to be written before this is called.
  std::vector<std::string> HourlyFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path() + "/logs/logfiles")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TempDir dir_;
};

TEST_F(CCriticalErrorLogTest, IsTheFrameworkLogWhileItExists) {
  {
    CCriticalErrorLog log(dir_.path(), platform::LocalTime::Now());
    ASSERT_TRUE(log.IsOk());
    EXPECT_FALSE(log.IsOutputEnabled());  // off until start-up turns it on
    ASSERT_EQ(GetCriticalLogWriter(), &log);
    // Writes through the framework's pointer instead of the log object, and gets through although
    // output is still switched off.
    GetCriticalLogWriter()->WriteAlways("NODBCSession.cpp", 9, "from below");
    EXPECT_NE(ReadFile(log.FileName(0)).find("from below"), std::string::npos);
    EXPECT_NE(log.FileName(0).find("/logs/CriticalErrorHSVR("), std::string::npos);
  }
  // The log went out of scope above, so its end must have withdrawn the pointer; otherwise later
  // framework writes would use a destroyed object.
  EXPECT_EQ(GetCriticalLogWriter(), nullptr);
}

TEST_F(CCriticalErrorLogTest, TheInstanceRecordsMessageBoxes) {
  // The echo switch is shared by the whole process, so it is turned back on below for the tests
  // that follow.
  platform::MessageBox::SetEchoToStandardErrorForTest(false);
  ASSERT_TRUE(CCriticalErrorLog::CreateInstanceAt(dir_.path(), platform::LocalTime::Now()));
  platform::MessageBox::Show("No MapData on ipinfo DB", "Need to Check");
  // The file name must be fetched while the instance still exists; the file itself is read after
  // the instance is destroyed.
  const std::string file = InstanceCCriticalErrorLog()->FileName(0);
  CCriticalErrorLog::DestroyInstance();
  platform::MessageBox::Show("after the log is gone", "Title");  // must not touch the old log
  platform::MessageBox::SetEchoToStandardErrorForTest(true);

  const std::string content = ReadFile(file);
  EXPECT_NE(content.find("MessageBox(0)"), std::string::npos) << content;
  EXPECT_NE(content.find("[Need to Check] No MapData on ipinfo DB\n"), std::string::npos);
  EXPECT_EQ(content.find("after the log is gone"), std::string::npos);
}

TEST_F(CCriticalErrorLogTest, WritesHourlyNamedFilesWhateverTheSwitch) {
  CCriticalErrorLog log(dir_.path(), platform::LocalTime::Now());
  log.WriteNamedHourly("rename.txt", "old %s new %s", "Alpha", "Beta");
  log.WriteNamedHourly("rename.txt", "ends with a break\n");
  log.WriteNamedHourly("rename.txt", "%s", "");  // an empty message is still written
  // An empty format is reported. It is made at run time on purpose (a literal
  // "" is refused by the compilers' format checks), so their check of a
  // format that is not a literal is off for this one call.
  const std::string empty_format;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
  log.WriteNamedHourly("rename.txt", empty_format.c_str());
#pragma GCC diagnostic pop

  const std::vector<std::string> files = HourlyFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0], std::regex("\\d{4}-\\d{2}-\\d{2}\\(\\d{2}\\)_rename\\.txt")))
      << files[0];
  const std::string stamp = "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}";
  // The pattern covers the whole file, so order and line breaks count. A message that ends with a
  // break gets no second one, the empty message leaves the stamp, a space and a break, and the
  // empty format leaves the error text with length 0.
  const std::regex lines(stamp + " old Alpha new Beta\n" + stamp + " ends with a break\n" + stamp +
                         " \n" + stamp + "  error strlenXXXX \\[0\\]\n");
  const std::string content = ReadFile(dir_.path() + "/logs/logfiles/" + files[0]);
  EXPECT_TRUE(std::regex_match(content, lines)) << content;
}

}  // namespace
