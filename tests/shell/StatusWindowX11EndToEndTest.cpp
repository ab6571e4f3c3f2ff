// The real CharacterServer with its status window on a virtual X display
// (Xvfb): the texts where the status window puts them, clicks that flip the
// switches (the address check through its Yes/No box), and the window
// manager's close as a clean stop. Also the command line it is started with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/platform/ChildProcess.h"
#include "framework/platform/X11WindowBackend.h"
#include "support/ServerUnderTest.h"
#include "support/TempDir.h"
#include "support/VirtualDisplay.h"
#include "support/XDisplayClient.h"

namespace {

// The status window's layout: buttons 160 x 21 at x 458 from y 26, 22 apart;
// each button's "yes"/"no" 5 pixels right of it; the header at (5, 5), the
// newest notice at (10, 300), the status line at (10, 356). Letters of the
// core font are 6 pixels wide and 13 high.
constexpr int kButtonX = 458;
constexpr int kMarkX = 458 + 160 + 5;
constexpr int kLetter = 6;
constexpr int kRow = 13;
int ButtonY(int index) { return 26 + 22 * index; }

// Whether the mark beside button `index` reads "yes" (its third letter has ink).
bool MarkIsYes(const XDisplayClient::Image& image, int index) {
  return image.InkIn(kMarkX + 2 * kLetter, ButtonY(index), kLetter, kRow) > 0;
}

class StatusWindowX11EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!display_.Start(&why)) GTEST_SKIP() << "no virtual X display: " << why;
    ASSERT_TRUE(client_.Open(display_.name()));
  }

  // Takes screenshots of `window` until `done` holds for one (at most 20 s).
  template <class Done>
  XDisplayClient::Image CaptureWhen(::Window window, Done done) {
    XDisplayClient::Image image;
    for (int i = 0; i < 1000; ++i) {
      image = client_.Capture(window);
      if (done(image)) break;
      platform::SleepMs(20);
    }
    return image;
  }

  VirtualDisplay display_;
  XDisplayClient client_;
};

TEST_F(StatusWindowX11EndToEndTest, WindowShowsTheStateClicksFlipSwitchesAndCloseStopsCleanly) {
  ServerUnderTest server(HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT, HSVR_SOURCE_DIR, HSVR_DB_DIR);
  std::string error;
  ASSERT_TRUE(server.Prepare(&error)) << error;
  server.SetLaunch({"--view=x11"}, {{"DISPLAY", display_.name()}});
  ASSERT_TRUE(server.Start(&error)) << error;
  const ::Window window = client_.WaitForWindow("CHR - INTERNATIONAL SC14.2");
  ASSERT_NE(window, 0u) << server.Output();

  XDisplayClient::Image image = CaptureWhen(window, [](const XDisplayClient::Image& shot) {
    return shot.InkIn(5, 5, 300, kRow) > 0 && shot.InkIn(10, 300, 300, kRow) > 0 &&
           shot.InkIn(10, 356, 500, kRow) > 0;
  });
  if (const char* keep = std::getenv("HSVR_STATUS_WINDOW_SHOT")) image.SavePpm(keep);
  ASSERT_EQ(image.width, 700);
  ASSERT_EQ(image.height, 450);
  EXPECT_GT(image.InkIn(5, 5, 300, kRow), 0) << "header line";
  EXPECT_GT(image.InkIn(10, 300, 300, kRow), 0) << "newest notice";
  EXPECT_GT(image.InkIn(10, 356, 500, kRow), 0) << "status line";
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(image.InkIn(kButtonX, ButtonY(i), 160, 21), 0) << "button " << i;
    EXPECT_GT(image.InkIn(kMarkX, ButtonY(i), 2 * kLetter, kRow), 0) << "mark " << i;
  }
  struct Empty {
    const char* what;
    int x, y, width, height;
  };
  for (const Empty& empty : {Empty{"below the header", 0, 19, 450, 57},
                             Empty{"between the notices and the status line", 0, 314, 700, 42},
                             Empty{"below the status line", 0, 370, 700, 80}}) {
    EXPECT_EQ(image.InkIn(empty.x, empty.y, empty.width, empty.height), 0) << empty.what;
  }

  // CriticalErrorLog flips with each click.
  const bool log_on = MarkIsYes(image, 0);
  for (bool expected : {!log_on, log_on}) {
    client_.Click(window, kButtonX + 80, ButtonY(0) + 10);
    image = CaptureWhen(window, [&](const auto& shot) { return MarkIsYes(shot, 0) == expected; });
    EXPECT_EQ(MarkIsYes(image, 0), expected);
  }

  // PermissionIP asks first; Yes flips it.
  const bool check_on = MarkIsYes(image, 2);
  client_.Click(window, kButtonX + 80, ButtonY(2) + 10);
  const ::Window box = client_.WaitForWindow("Warnning");
  ASSERT_NE(box, 0u) << "no question box";
  const auto& yes = platform::X11WindowBackend::kYesButton;
  client_.Click(box, yes.x + yes.width / 2, yes.y + yes.height / 2);
  image = CaptureWhen(window, [&](const auto& shot) { return MarkIsYes(shot, 2) != check_on; });
  EXPECT_NE(MarkIsYes(image, 2), check_on);
  EXPECT_TRUE(client_.WaitForNoWindow("Warnning"));

  client_.SendClose(window);
  ASSERT_TRUE(server.WaitForExit(20000)) << "closing the window did not stop the server";
  EXPECT_EQ(server.exit_code(), 0) << server.Output();
  EXPECT_NE(server.MainLog().find("server terminated"), std::string::npos);
}

TEST_F(StatusWindowX11EndToEndTest, CommandLineIsCheckedBeforeAnythingStarts) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string output;
  };
  const Case cases[] = {
      {{"--help"}, 0, "--view x11|terminal|headless"},
      {{"--verbose"}, 1, "unknown option \"--verbose\""},
      {{"--view=window"}, 1, "unknown view \"window\""},
      {{"--view=x11"}, 1, "--view=x11: cannot open the X display \":65000\""},
      {{"--view=terminal"}, 1, "--view=terminal: standard input and output are not a terminal"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    platform::ChildProcess server;
    ASSERT_TRUE(server.Start(HSVR_CHARACTER_SERVER, c.arguments, dir.path(),
                             {{"DISPLAY", ":65000"}, {"HSVR_TEST_LOCK_DIR", dir.path()}},
                             dir.File("output.txt")));
    ASSERT_TRUE(server.Wait(20000));
    const std::string output = ReadFile(dir.File("output.txt"));
    EXPECT_EQ(server.exit_code(), c.exit_code) << c.arguments[0] << ": " << output;
    EXPECT_NE(output.find(c.output), std::string::npos) << c.arguments[0] << ": " << output;
    EXPECT_FALSE(std::filesystem::exists(dir.File("logs"))) << c.arguments[0];
  }
}

}  // namespace
