// The X11 back end of the window layer on a virtual display (Xvfb), driven
// from the test's own X connection: what the window shows against its
// canvas, clicks, the window manager's close, the Yes/No box, a lost display.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform/MessageBox.h"
#include "framework/platform/Window.h"
#include "framework/platform/X11WindowBackend.h"
#include "support/VirtualDisplay.h"
#include "support/XDisplayClient.h"

namespace {

using platform::Window;

constexpr int kFirstLog = 20;
constexpr int kSentinel = 21;
constexpr int kAsk = 22;
constexpr int kLastLog = 24;

// Paints a status window's worth of texts and buttons; records what reaches it.
class RecordingProcedure : public platform::WindowProcedure {
 public:
  // The buttons start at y 26, 48, 70 and 92 and are 21 high, so row 47 belongs to none of them.
  // The click positions in the tests (x 538, y 36, 58, 80 and 102) rely on this layout.
  void OnCreate(Window& window) override {
    const int ids[] = {kFirstLog, kSentinel, kAsk, kLastLog};
    const char* texts[] = {"CriticalErrorLog", "EnterTraceLog", "PermissionIP",
                           "IdentifyEnterTraceLog"};
    for (int i = 0; i < 4; ++i) window.CreateButton(ids[i], texts[i], 458, 26 + 22 * i, 160, 21);
  }
  // Draws nine texts, counting one mark per button; the screen test checks that number. The last
  // one, at y 480, lies below the 450 pixel high window, so it is on the canvas but never on
  // screen.
  void OnPaint(Window& window, platform::Canvas& canvas) override {
    canvas.TextOut(5, 5, "/srv/character HSVR(3)");
    for (const platform::Button& button : window.buttons()) {
      canvas.TextOut(button.x + button.width + 5, button.y,
                     button.command_id == kAsk ? "yes" : "no");
    }
    canvas.TextOut(10, 284, "[11:59:59:0999] older notice");
    canvas.TextOut(10, 300, "[12:00:00:0001] newest notice");
    canvas.TextOut(10, 356, "0000:00:01 [User Count: 0 ][ User Connected: 0 / 0 ]");
    canvas.TextOut(10, 480, "beyond the window", platform::Canvas::kRed);
  }
  void OnTimer(Window& /*window*/, int /*timer_id*/) override {
    if (asking_ > 0) ++ticks_while_asking;
  }
  // Can be entered again before it returns, because AskYesNo keeps the message loop running. A
  // kAsk that arrives during an open question therefore runs nested and records its answer before
  // the outer one does.
  void OnCommand(Window& window, int command_id) override {
    commands.push_back(command_id);
    if (asking_ > 0 && command_id == kFirstLog) ++commands_while_asking;
    if (command_id == kSentinel) ++sentinels;
    if (command_id != kAsk) return;
    ++asking_;
    const bool yes = window.AskYesNo("Need to Change?", "Warnning");
    --asking_;
    answers.push_back(yes);
  }
  void OnRightButton(Window& /*window*/) override { ++right_buttons; }

  // Main thread only.
  std::vector<int> commands;
  // In the order the questions end, not the order they were asked.
  std::vector<bool> answers;
  int right_buttons = 0;
  int sentinels = 0;
  // Read by the test's helper thread.
  std::atomic<int> ticks_while_asking{0};
  std::atomic<int> commands_while_asking{0};

 private:
  // Number of AskYesNo calls now on the stack; 0 means no question is open.
  int asking_ = 0;
};

// Shares one virtual display among the tests of the suite, while each test gets its own window,
// procedure and client connection.
class X11WindowBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = new VirtualDisplay;
    // A null display_ afterwards marks the server as unavailable; SetUp then skips each test and
    // reports why_.
    if (!display_->Start(&why_)) {
      delete display_;
      display_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    if (display_ == nullptr) GTEST_SKIP() << "no virtual X display: " << why_;
    platform::MessageBox::SetEchoToStandardErrorForTest(false);
    // The hook captures this fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    platform::MessageBox::SetHook([this](const std::string& title, const std::string& text) {
      headless_boxes_.push_back(title + ": " + text);
    });
    Show(display_->name());
  }
  void TearDown() override {
    platform::MessageBox::SetHook(nullptr);
    platform::MessageBox::SetEchoToStandardErrorForTest(true);
  }

  // Opens the window on `display` and pumps until its paint is on screen.
  void Show(const std::string& display) {
    std::string error;
    std::unique_ptr<platform::X11WindowBackend> backend =
        platform::X11WindowBackend::Connect(display, &error);
    ASSERT_NE(backend, nullptr) << error;
    // Kept as a plain pointer for text measurements, since the next line moves ownership into the
    // window.
    backend_ = backend.get();
    window_ = std::make_unique<Window>(procedure_, std::move(backend));
    // The client finds the window by its title, so the counter is static to keep titles distinct
    // across tests on the shared display.
    title_ = "status window test " + std::to_string(++windows_);
    ASSERT_TRUE(window_->Create(title_, 700, 450));
    ASSERT_TRUE(client_.Open(display));
    xwindow_ = client_.WaitForWindow(title_);
    ASSERT_NE(xwindow_, 0u);
    // Waits for ink in the user count line, the lowest text that fits in the window.
    ASSERT_TRUE(PumpUntil([&] { return client_.Capture(xwindow_).InkIn(10, 356, 100, 13) > 0; }))
        << "the window was never painted";
  }

  // Runs the message loop until `done` (at most 10 s of real time).
  template <class Done>
  bool PumpUntil(Done done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      // The loop may end in the same round that fulfils the condition, as when closing the window
      // also answers its question, so the condition is tested once more.
      if (!window_->PumpMessages(20)) return done();
    }
    return done();
  }

  static VirtualDisplay* display_;
  static std::string why_;
  static int windows_;
  RecordingProcedure procedure_;
  // Declared after procedure_ so that it is destroyed first; the window is built on that
  // procedure.
  std::unique_ptr<Window> window_;
  // Owned by window_; not to be used after window_ is reset until Show has set it again.
  platform::X11WindowBackend* backend_ = nullptr;
  XDisplayClient client_;
  ::Window xwindow_ = 0;
  std::string title_;
  std::vector<std::string> headless_boxes_;
};

VirtualDisplay* X11WindowBackendTest::display_ = nullptr;
std::string X11WindowBackendTest::why_;
int X11WindowBackendTest::windows_ = 0;

TEST_F(X11WindowBackendTest, ScreenShowsInkInEveryCanvasTextAndButtonAndNowhereElse) {
  const XDisplayClient::Image image = client_.Capture(xwindow_);
  ASSERT_EQ(image.width, 700);
  ASSERT_EQ(image.height, 450);
  struct Box {
    std::string what;
    int x, y, width, height;
  };
  std::vector<Box> boxes;
  for (const platform::PaintedText& text : window_->canvas().texts()) {
    // A text records only its position, so its box is measured with the back end's own font
    // metrics.
    boxes.push_back(
        {text.text, text.x, text.y, backend_->TextWidth(text.text), backend_->line_height()});
  }
  for (const platform::Button& button : window_->buttons()) {
    boxes.push_back({button.text, button.x, button.y, button.width, button.height});
  }
  // Fails if a text or button is missing from the canvas, which the ink checks below could not
  // notice.
  ASSERT_EQ(boxes.size(), 9u + 4u);
  for (const Box& box : boxes) {
    if (box.y >= image.height) continue;  // drawn below the window's bottom edge
    EXPECT_GT(image.InkIn(box.x, box.y, box.width, box.height), 0) << box.what;
  }
  int stray = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!image.IsInk(x, y)) continue;
      bool inside = false;
      for (const Box& box : boxes) {
        // Right and bottom edges are exclusive: a button at x 458 with width 160 covers 458 to
        // 617.
        inside =
            inside || (x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height);
      }
      stray += inside ? 0 : 1;
    }
  }
  EXPECT_EQ(stray, 0) << "ink outside the canvas's texts and the buttons";
  // A mark's third letter: "yes" has ink there, "no" none.
  const platform::Button& ask = window_->buttons()[2];
  const platform::Button& log = window_->buttons()[0];
  // Both marks start at x 458 + 160 + 5 = 623. Skipping the width of "ye" reaches the place of the
  // "s", and half that width is about one letter.
  const int third = backend_->TextWidth("ye");
  EXPECT_GT(image.InkIn(ask.x + ask.width + 5 + third, ask.y, third / 2, 13), 0);
  EXPECT_EQ(image.InkIn(log.x + log.width + 5 + third, log.y, third / 2, 13), 0);
}

TEST_F(X11WindowBackendTest, ClicksReachTheProcedure) {
  struct Case {
    const char* what;
    int x, y;
    unsigned int button;
    std::vector<int> commands;
    int right_buttons;
  };
  const Case cases[] = {
      {"left on CriticalErrorLog", 538, 36, 1, {kFirstLog}, 0},
      {"left on IdentifyEnterTraceLog", 538, 102, 1, {kLastLog}, 0},
      {"left between two buttons", 538, 47, 1, {}, 0},
      {"left beside the buttons", 300, 200, 1, {}, 0},
      {"right in the client area", 300, 200, 3, {}, 1},
  };
  for (const Case& c : cases) {
    procedure_.commands.clear();
    procedure_.right_buttons = 0;
    // Compared as a count, not a flag, because the sentinel is clicked again in each case.
    const int sentinels = procedure_.sentinels;
    client_.Click(xwindow_, c.x, c.y, c.button);
    // The sentinel click comes after the case's click: once it arrived, so did that one.
    client_.Click(xwindow_, 538, 58, 1);
    ASSERT_TRUE(PumpUntil([&] { return procedure_.sentinels > sentinels; })) << c.what;
    // Drops the sentinel's own command, which came last. The first case records 20 and 21 and is
    // left with 20.
    procedure_.commands.pop_back();
    EXPECT_EQ(procedure_.commands, c.commands) << c.what;
    EXPECT_EQ(procedure_.right_buttons, c.right_buttons) << c.what;
  }
}

TEST_F(X11WindowBackendTest, WindowManagerCloseEndsTheLoopWithCodeZero) {
  client_.SendClose(xwindow_);
  // The condition pumps by itself and holds once PumpMessages reports that the loop has ended.
  EXPECT_TRUE(PumpUntil([&] { return !window_->PumpMessages(0); }));
  EXPECT_EQ(window_->exit_code(), 0);
}

TEST_F(X11WindowBackendTest, QuestionBoxIsModalAndTheLoopRunsOnWhileItIsOpen) {
  enum class Action { kYes, kNo, kCloseBox, kCloseWindow, kCloseSignal };
  struct Case {
    const char* what;
    Action action;
    bool answer;
    bool loop_ends;
  };
  const Case cases[] = {
      {"Yes", Action::kYes, true, false},
      {"No", Action::kNo, false, false},
      {"the box's close", Action::kCloseBox, false, false},
      {"the window's close", Action::kCloseWindow, false, true},
      {"a stop signal", Action::kCloseSignal, false, true},
  };
  // A 5 ms timer gives ticks soon after the box opens, so the user thread need not wait long for
  // one.
  window_->SetTimer(1, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!window_->PumpMessages(0)) {  // the previous case closed the window
      procedure_.answers.clear();
      // Destroys the closed window before Show builds its successor, which needs its own timer as
      // well.
      window_.reset();
      Show(display_->name());
      window_->SetTimer(1, 5);
    }
    // These are cleared before the user thread starts, so what it polls and what is checked later
    // belong to this case alone.
    procedure_.answers.clear();
    procedure_.ticks_while_asking = 0;
    procedure_.commands_while_asking = 0;
    headless_boxes_.clear();

    // The user, from another thread: waits for the box, posts a log switch
    // and a second question, waits for the loop to have run them and a
    // timer, then acts.
    std::atomic<bool> saw_box{false};
    std::thread user([&] {
      // Uses its own X connection and leaves client_ to the main thread. The shared xwindow_ and
      // window_ stay unchanged until the join.
      XDisplayClient user_client;
      if (!user_client.Open(display_->name())) return;
      const ::Window box = user_client.WaitForWindow("Warnning", 10000);
      if (box == 0) {
        window_->PostClose();  // ends the wait; the test fails on saw_box
        return;
      }
      saw_box = true;
      // Sent before the posted commands; the modal box must swallow it, so kLastLog must never
      // show up in the recorded commands.
      user_client.Click(xwindow_, 538, 102);  // IdentifyEnterTraceLog, behind the box
      window_->PostCommand(kFirstLog);
      window_->PostCommand(kAsk);
      // Polls the two atomics for at most 1000 times 10 ms, so a loop that stands still behind the
      // box fails the checks below instead of hanging here.
      for (int i = 0; i < 1000 &&
                      (procedure_.commands_while_asking == 0 || procedure_.ticks_while_asking == 0);
           ++i) {
        platform::SleepMs(10);
      }
      // The button rectangles are relative to the box window, as are the coordinates passed to
      // Click with it.
      const auto centre = [](const platform::X11WindowBackend::Rect& r) {
        return std::pair<int, int>{r.x + r.width / 2, r.y + r.height / 2};
      };
      switch (c.action) {
        case Action::kYes:
          user_client.Click(box, centre(platform::X11WindowBackend::kYesButton).first,
                            centre(platform::X11WindowBackend::kYesButton).second);
          break;
        case Action::kNo:
          user_client.Click(box, centre(platform::X11WindowBackend::kNoButton).first,
                            centre(platform::X11WindowBackend::kNoButton).second);
          break;
        case Action::kCloseBox:
          user_client.SendClose(box);
          break;
        case Action::kCloseWindow:
          user_client.SendClose(xwindow_);
          break;
        case Action::kCloseSignal:
          // Asks for the close directly from this thread, without an X event, unlike the window
          // manager's close above.
          window_->PostClose();
          break;
      }
    });
    client_.Click(xwindow_, 538, 80);  // PermissionIP
    // A single PumpMessages call can last as long as the question, since the click's OnCommand
    // returns only after the user thread has acted. Two answers are due: the nested question's and
    // the clicked one's.
    const bool answered = PumpUntil([&] { return procedure_.answers.size() == 2; });
    // Joined before the assertions, because an early return with a joinable thread would terminate
    // the process.
    user.join();
    ASSERT_TRUE(saw_box) << "no question box appeared";
    ASSERT_TRUE(answered);
    // The second question, asked while the box was open, got No at once.
    EXPECT_EQ(procedure_.answers, (std::vector<bool>{false, c.answer}));
    // Only the nested question goes to the message box hook; the first one had a real box on the
    // display and leaves no entry here.
    EXPECT_EQ(headless_boxes_, std::vector<std::string>{"Warnning: Need to Change?"});
    EXPECT_GT(procedure_.commands_while_asking, 0) << "posted commands wait for the box";
    // The commands are not cleared between cases, so this covers the earlier cases too.
    EXPECT_EQ(std::count(procedure_.commands.begin(), procedure_.commands.end(), kLastLog), 0)
        << "a click on the window went through while its box was open";
    EXPECT_GT(procedure_.ticks_while_asking, 0) << "timers wait for the box";
    EXPECT_EQ(!window_->PumpMessages(0), c.loop_ends);
    EXPECT_EQ(window_->exit_code(), 0);
    EXPECT_TRUE(client_.WaitForNoWindow("Warnning")) << "the box stays open";
  }
}

TEST_F(X11WindowBackendTest, LostDisplayClosesTheWindowInsteadOfEndingTheProcess) {
  // A private server, so that killing it leaves the suite's shared display running for other
  // tests.
  VirtualDisplay own;
  std::string why;
  ASSERT_TRUE(own.Start(&why)) << why;
  window_.reset();
  Show(own.name());
  own.Kill();
  // By default Xlib exits the process when its connection breaks; getting past this line shows
  // that the loss became an ordinary end of the loop.
  EXPECT_TRUE(PumpUntil([&] { return !window_->PumpMessages(0); }));
  EXPECT_TRUE(window_->display_lost());
  EXPECT_EQ(window_->exit_code(), 0);
}

}  // namespace
