/*
 * Runs the status window's procedure in a platform window under a manual clock and reads the
 * painted texts back by pixel position. A test posts input or advances the clock, then calls
 * PumpMessages(0) to have it handled before it looks at the canvas. The notices and the permission
 * switch live outside the window, so the fixture creates or resets them around each test.
 */
#include "shell/CStatusWindow.h"

#include <string>

#include <gtest/gtest.h>

#include "framework/platform/ManualClock.h"
#include "framework/platform/MessageBox.h"
#include "framework/platform/Window.h"
#include "shell/filter/CPermissionIpList.h"
#include "shell/log/NOutputTextMgr.h"

namespace {

class CStatusWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MessageBox::SetEchoToStandardErrorForTest(false);
    ASSERT_TRUE(NOutputTextMgr::CreateInstance());
    ASSERT_TRUE(window_.Create("CHARACTER SERVER", 700, 450));
    window_.SetTimer(CStatusWindow::kRefreshTimer, 1000);
    window_.PumpMessages(0);  // first paint
  }
  // The permission switch and the echo setting outlast the fixture. Without the reset, a test that
  // turned the switch on would make the next one start at "yes".
  void TearDown() override {
    NOutputTextMgr::DestroyInstance();
    InstanceCPermissionIpList().SetCheckOn(false);
    platform::MessageBox::SetEchoToStandardErrorForTest(true);
  }

  // The yes/no text painted beside a button.
  std::string SwitchText(int command_id) {
    // Finds the button by command, so the tests do not depend on its place. The fallback text
    // equals neither "yes" nor "no", so a missing button fails the comparison.
    for (const platform::Button& button : window_.buttons()) {
      if (button.command_id == command_id) {
        return window_.canvas().TextAt(button.x + button.width + 5, button.y);
      }
    }
    return "<no button>";
  }

  // The order of these members matters: the window is built on the procedure and is destroyed
  // before it, and the manual clock covers the lifetime of both. Clock and procedure start from
  // the same 100000, so the running time begins at zero.
  platform::ScopedManualClock clock_{100000};
  CStatusWindow procedure_{100000};
  platform::Window window_{procedure_};
};

// Of 60 notices, 11 to 60 are kept and 46 to 60 are painted. The newest is at y 300 and each older
// one 16 pixels higher, so notice 46 is at 300 - 14 * 16 = 76.
TEST_F(CStatusWindowTest, ShowsTheNewestFifteenOfFiftyKeptNotices) {
  for (int i = 1; i <= 60; ++i) InstanceNOutputTextMgr()->Print("notice %d", i);
  EXPECT_EQ(InstanceNOutputTextMgr()->GetLine(10), "");  // only the newest 50 are kept
  EXPECT_NE(InstanceNOutputTextMgr()->GetLine(11), "");
  // A right click repaints at once, without waiting for the refresh timer.
  window_.PostRightButton();
  window_.PumpMessages(0);

  int notice_lines = 0;
  for (const platform::PaintedText& text : window_.canvas().texts()) {
    if (text.text.find("] notice ") != std::string::npos) ++notice_lines;
  }
  EXPECT_EQ(notice_lines, 15);
  EXPECT_NE(window_.canvas().TextAt(10, 300).find("] notice 60"), std::string::npos);
  EXPECT_NE(window_.canvas().TextAt(10, 76).find("] notice 46"), std::string::npos);
}

TEST_F(CStatusWindowTest, TimerRepaintsOnlyForNewNotices) {
  const int paints = window_.paint_count();
  // Exactly one timer period, so the timer is due, yet the paint count must stay the same.
  clock_.clock().Advance(1000);
  window_.PumpMessages(0);
  EXPECT_EQ(window_.paint_count(), paints);

  InstanceNOutputTextMgr()->Print("ProcessMgr Start...");
  clock_.clock().Advance(1000);
  window_.PumpMessages(0);
  EXPECT_EQ(window_.paint_count(), paints + 1);
  EXPECT_NE(window_.canvas().TextAt(10, 300).find("ProcessMgr Start..."), std::string::npos);
}

TEST_F(CStatusWindowTest, StatusLineShowsRunningTimeAndAbsentCountsAsZero) {
  clock_.clock().Advance(3600000);
  window_.PostRightButton();
  window_.PumpMessages(0);
  EXPECT_EQ(window_.canvas().TextAt(10, 356),
            "0001:00:00 [User Count: 0 ][ User Connected: 0 / 0 ]  [ Acc Connected: 0 ]  "
            "[ Zone Connected: 0 ]");
  // Part seconds are cut off, not rounded: 3599999 ms is 3599 whole seconds, or 59:59.
  EXPECT_EQ(CStatusWindow::FormatRunningTime(3599999), "0000:59:59");
  EXPECT_EQ(window_.canvas().TextAt(5, 5), "") << "no header without the configuration";
}

TEST_F(CStatusWindowTest, PermissionSwitchChangesOnlyAfterYes) {
  EXPECT_EQ(SwitchText(CStatusWindow::kPermissionIpButton), "no");
  window_.PostCommand(CStatusWindow::kPermissionIpButton);  // the headless box answers No
  window_.PumpMessages(0);
  EXPECT_FALSE(InstanceCPermissionIpList().IsCheckOn());
  EXPECT_EQ(SwitchText(CStatusWindow::kPermissionIpButton), "no");

  std::string asked;
  // Returning true answers Yes. The text is recorded too, which shows that the question was really
  // asked before the switch changed.
  window_.SetQuestionAnswerer([&](const std::string& text, const std::string& title) {
    asked = title + ": " + text;
    return true;
  });
  window_.PostCommand(CStatusWindow::kPermissionIpButton);
  window_.PumpMessages(0);
  EXPECT_EQ(asked, "Warnning: Need to Change?");
  EXPECT_TRUE(InstanceCPermissionIpList().IsCheckOn());
  EXPECT_EQ(SwitchText(CStatusWindow::kPermissionIpButton), "yes");
}

TEST_F(CStatusWindowTest, CloseEndsTheMessageLoopWithCodeZero) {
  window_.PostClose();
  // False means that the loop has ended; the exit code is read after that.
  EXPECT_FALSE(window_.PumpMessages(0));
  EXPECT_EQ(window_.exit_code(), 0);
}

}  // namespace
