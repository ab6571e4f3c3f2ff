/*
 * Checks both outlets of a message box, the hook and standard error, and the answers given with no
 * user present. Hook and echo setting outlive a single call, so the first test puts both back
 * before it ends.
 */
#include "framework/platform/MessageBox.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(MessageBoxTest, ReportsToTheHookAndAnswersWithoutWaiting) {
  std::vector<std::string> seen;
  MessageBox::SetEchoToStandardErrorForTest(false);
  // The hook holds `seen` by reference and must be removed before that vector goes out of scope.
  MessageBox::SetHook([&seen](const std::string& title, const std::string& text) {
    seen.push_back(title + "|" + text);
  });
  EXPECT_EQ(MessageBox::Show("database password fail", "Title"), MessageBox::Answer::kOk);
  EXPECT_EQ(MessageBox::Show("Need to Change?", "Warnning", MessageBox::Buttons::kYesNo),
            MessageBox::Answer::kNo);
  MessageBox::SetHook(nullptr);
  // With the hook gone this message must not be recorded, so `seen` stays at two entries.
  MessageBox::Show("after the hook", "Title");
  MessageBox::SetEchoToStandardErrorForTest(true);
  EXPECT_EQ(seen, (std::vector<std::string>{"Title|database password fail",
                                            "Warnning|Need to Change?"}));
}

TEST(MessageBoxTest, EchoesToStandardError) {
  ::testing::internal::CaptureStderr();
  // Needs the echo switched on, as the previous test leaves it.
  MessageBox::Show("text", "title");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[title] text\n");
}

}  // namespace
}  // namespace platform
