/*
 * Checks the two formatting helpers of the logs: one reduces a source path to its file name and
 * line, the other formats into a buffer that belongs to the calling thread and cuts what does not
 * fit.
 */
#include "shell/log/TextFormat.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(TextFormatTest, SourceLocationKeepsTheBareFileName) {
  EXPECT_STREQ(FormatSourceLocation("/src/shell/Character.cpp", 12), "Character.cpp(12)");
  EXPECT_STREQ(FormatSourceLocation("C:\\Server\\Zone.cpp", 3), "Zone.cpp(3)");
  EXPECT_STREQ(FormatSourceLocation("InfoScript", 0), "InfoScript(0)");
}

TEST(TextFormatTest, CutsAt2047Characters) {
  const std::string long_text(5000, 'x');
  EXPECT_EQ(std::string(FormatText("%s", long_text.c_str())), std::string(2047, 'x'));
}

TEST(TextFormatTest, EachThreadHasItsOwnBuffer) {
  const char* mine = FormatText("main %d", 1);
  std::string other;
  // join() comes before the checks, so the worker has finished and its text is already copied into
  // a string.
  std::thread([&other] { other = FormatText("worker %d", 2); }).join();
  EXPECT_STREQ(mine, "main 1");  // not overwritten by the other thread
  EXPECT_EQ(other, "worker 2");
}

}  // namespace
