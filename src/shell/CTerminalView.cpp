/*
 * Prints a window's paints as text frames and feeds typed keys back as window events. Start hooks
 * a paint listener and a question answerer into the window, then starts a thread running ReadKeys,
 * which posts commands rather than touching the switches itself. The two threads share
 * pending_answer_: -1 means no question is open, 0 means one waits for a key, and a positive value
 * is the key typed.
 */
#include "shell/CTerminalView.h"

#include <algorithm>
#include <vector>

#include "framework/platform/Clock.h"
#include "framework/platform/Terminal.h"
#include "shell/CStatusWindow.h"

CTerminalView::CTerminalView(platform::Window& window) : window_(window) {}

CTerminalView::~CTerminalView() {
  // The flag must be set before the wait, since ReadKeys ends by seeing it; input is restored
  // after the wait, when the thread should no longer be reading.
  stop_.store(true);
  key_thread_.WaitForEnd(1000);
  key_thread_.Close();
  platform::Terminal::RestoreInput();
}

std::string CTerminalView::RenderFrame(const platform::Window& window) {
  std::vector<platform::PaintedText> texts = window.canvas().texts();
  // Sorts a copy from top to bottom, then left to right; texts at the same position keep their
  // paint order.
  std::stable_sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  // The escape codes move the cursor home and clear the screen, so a frame replaces the one
  // before.
  std::string frame = "\x1b[H\x1b[2J" + window.title() + "\n";
  for (const platform::Button& button : window.buttons()) {
    const std::string state = window.canvas().TextAt(button.x + button.width + 5, button.y);
    frame += "  [" + button.text + ": " + state + "]";
  }
  frame += "\n";
  for (const platform::PaintedText& text : texts) {
    // Switch states are shown with their buttons above.
    if (text.x > 450 && text.y < 120) continue;
    frame += text.text + "\n";
  }
  frame += "keys: 1 CriticalErrorLog  2 EnterTraceLog  3 PermissionIP  4 IdentifyEnterTraceLog  "
           "q stop\n";
  return frame;
}

bool CTerminalView::Start() {
  if (!platform::Terminal::IsInteractive() || !platform::Terminal::EnableKeyInput()) return false;
  window_.SetPaintListener(
      [](const platform::Window& window) { platform::Terminal::Write(RenderFrame(window)); });
  window_.SetQuestionAnswerer([this](const std::string& text, const std::string& title) {
    platform::Terminal::Write(title + ": " + text + " [y/n] ");
    pending_answer_.store(0);
    // The key thread hands the next key over; the main thread waits for it.
    for (int waited = 0; waited < 30000 && pending_answer_.load() == 0; waited += 10) {
      platform::SleepMs(10);
    }
    // Takes the key and closes the question in one step; after about 30 seconds without a key the
    // value is still 0, which counts as no.
    const int answer = pending_answer_.exchange(-1);
    return answer == 'y' || answer == 'Y';
  });
  return key_thread_.Start("TerminalKeys", [this] { return ReadKeys(); });
}

int CTerminalView::ReadKeys() {
  while (!stop_.load()) {
    const int key = platform::Terminal::ReadKey(200);
    if (key < 0) continue;
    int expected = 0;
    // Succeeds just while a question waits, so that key becomes the answer and is not also run as
    // a command.
    if (pending_answer_.compare_exchange_strong(expected, key)) continue;
    switch (key) {
      case '1':
        window_.PostCommand(CStatusWindow::kCriticalErrorLogButton);
        break;
      case '2':
        window_.PostCommand(CStatusWindow::kEnterTraceLogButton);
        break;
      case '3':
        window_.PostCommand(CStatusWindow::kPermissionIpButton);
        break;
      case '4':
        window_.PostCommand(CStatusWindow::kIdentifyEnterTraceLogButton);
        break;
      case 'q':
        window_.PostClose();
        break;
      default:
        window_.PostRightButton();  // any other key repaints
        break;
    }
  }
  return 0;
}
