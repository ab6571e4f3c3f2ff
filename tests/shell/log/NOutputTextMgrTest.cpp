/*
 * Checks the in-memory list of recent notices: Print stamps and appends a line, GetLine finds it
 * by its running number starting at 1, and numbers outside the kept range give an empty string.
 */
#include "shell/log/NOutputTextMgr.h"

#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(NOutputTextMgrTest, KeepsTheNewestFiftyLines) {
  NOutputTextMgr text;
  EXPECT_EQ(text.GetCount(), 0);
  EXPECT_EQ(text.GetLine(0), "");
  for (int i = 1; i <= 60; ++i) text.Print("notice %d", i);
  EXPECT_EQ(text.GetCount(), 60);
  // After 60 notices the 50 kept ones are 11 to 60. GetCount() still says 60, as it counts all
  // that were printed.
  EXPECT_EQ(text.GetLine(10), "");  // dropped
  EXPECT_EQ(text.GetLine(61), "");  // not written yet
  EXPECT_TRUE(std::regex_match(text.GetLine(11), std::regex("\\[\\d{2}:\\d{2}:\\d{2}:\\d{4}\\] notice 11")))
      << text.GetLine(11);
  EXPECT_NE(text.GetLine(60).find("] notice 60"), std::string::npos);
}

TEST(NOutputTextMgrTest, LongNoticesAreCut) {
  NOutputTextMgr text;
  text.Print("%s", std::string(5000, 'x').c_str());
  const std::string line = text.GetLine(1);
  // The cut applies to the message alone: 16 characters of stamp plus 2047 of text make 2063.
  EXPECT_EQ(line.size(), std::string("[00:00:00:0000] ").size() + 2047);
}

}  // namespace
