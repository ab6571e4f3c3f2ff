/*
 * Runs FatalError in child processes, since it ends the process, and checks the exit code and the
 * text on standard error. With a log it also leaves a line in the log file, which the parent reads
 * once the child is gone; without one only the box text remains.
 */
#include "shell/log/FatalError.h"

#include <gtest/gtest.h>

#include "shell/ShellFiles.h"
#include "shell/log/CCriticalErrorLog.h"
#include "support/TempDir.h"

namespace {

TEST(FatalErrorTest, ShowsTheBoxLogsAndEndsWithAFailureCode) {
  TempDir dir;
  CCriticalErrorLog log(dir.path(), platform::LocalTime::Now());
  log.SetOutputEnabled(true);
  // The box goes to standard error in the headless back end.
  EXPECT_EXIT(FatalError(&log, "InfoScript", 12, "%s open failed!", "character.config.txt"),
              ::testing::ExitedWithCode(kFatalExitCode),
              "\\[FatalError\\(\\) - [0-9]{2}:[0-9]{2}:[0-9]{2}\\] [0-9]{2}:[0-9]{2}:[0-9]{2} - "
              "character.config.txt open failed!");
  // The child's copy of the log wrote to the same path, so its line is visible here although the
  // parent's object wrote nothing.
  const std::string content = ReadFile(log.FileName(0));
  EXPECT_NE(content.find("InfoScript(12)"), std::string::npos) << content;
  EXPECT_NE(content.find(" : "), std::string::npos);
  EXPECT_NE(content.find("character.config.txt open failed!\n"), std::string::npos);
}

TEST(FatalErrorTest, WorksWithoutALog) {
  EXPECT_EXIT(FatalError(nullptr, "x.cpp", 1, "stop"), ::testing::ExitedWithCode(kFatalExitCode),
              "stop");
}

}  // namespace
