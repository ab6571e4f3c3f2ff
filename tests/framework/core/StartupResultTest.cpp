/*
 * Checks that a startup result carries success or a failure with its source position, and that
 * source paths are cut to the file name.
 */
#include "framework/core/StartupResult.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupResultTest, GoodAndLocatedFailure) {
  EXPECT_TRUE(StartupResult::Good().ok);
  EXPECT_EQ(StartupResult::Good().text, "good");

  const StartupResult failed = STARTUP_FAIL("InstanceCAsyncDBLogMgr()->Start()");
  // Must stay directly below the STARTUP_FAIL line: the macro records its own line, and
  // subtracting 1 gives that same number.
  const int line = __LINE__ - 1;
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.source, "StartupResultTest.cpp");
  EXPECT_EQ(failed.line, line);
  EXPECT_EQ(FormatErrorRecord(failed), "InstanceCAsyncDBLogMgr()->Start()\nStartupResultTest.cpp(" +
                                           std::to_string(line) + ")");
}

TEST(StartupResultTest, SourceFileNameKeepsTheLastPathPart) {
  EXPECT_STREQ(SourceFileName("/src/shell/Character.cpp"), "Character.cpp");
  EXPECT_STREQ(SourceFileName("Character.cpp"), "Character.cpp");
  EXPECT_STREQ(SourceFileName(""), "");
}

}  // namespace
