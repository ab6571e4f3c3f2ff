/*
 * Draws the server's status text and lets the operator flip the log switches and the address
 * check. No switch state is kept here: painting and commands both ask the live log or permission
 * list, found through the button's command id. OnPaint records the notice count it drew, and
 * OnTimer compares against it to decide whether a repaint is due. Changes therefore become visible
 * by invalidating the window, which leads back to OnPaint.
 */
#include "shell/CStatusWindow.h"

#include <cstdio>

#include "framework/core/OwnerThread.h"
#include "framework/platform/Clock.h"
#include "shell/config/CCharacterConfig.h"
#include "shell/log/CCriticalErrorLog.h"
#include "shell/log/CEnterTraceLog.h"
#include "shell/log/CIdentifyEnterTraceLog.h"
#include "shell/filter/CPermissionIpList.h"
#include "shell/log/NOutputTextMgr.h"

namespace {

constexpr int kButtonWidth = 160;
constexpr int kButtonHeight = 21;
// Dialog base units of the headless back end (the system font's 8 x 16).
constexpr int kBaseUnitX = 8;
constexpr int kBaseUnitY = 16;

// Returns null for the permission button and for unknown ids; callers rely on that to tell log
// switches from the rest.
NFileLog* LogOf(int command_id) {
  switch (command_id) {
    case CStatusWindow::kCriticalErrorLogButton:
      return InstanceCCriticalErrorLog();
    case CStatusWindow::kEnterTraceLogButton:
      return InstanceCEnterTraceLog();
    case CStatusWindow::kIdentifyEnterTraceLogButton:
      return InstanceCIdentifyEnterTraceLog();
    default:
      return nullptr;
  }
}

}  // namespace

CStatusWindow::CStatusWindow(uint32_t start_tick) : start_tick_(start_tick) {}

void CStatusWindow::OnCreate(platform::Window& window) {
  HSVR_ON_MAIN_WINDOW_THREAD();
  // With the base units this gives x = 458 and button tops at 26, 48, 70 and 92: a step of 22 for
  // a height of 21 leaves one pixel between buttons.
  const int x = kBaseUnitX + 450;
  const int y0 = kBaseUnitY;
  window.CreateButton(kCriticalErrorLogButton, "CriticalErrorLog", x, y0 + 10, kButtonWidth,
                      kButtonHeight);
  window.CreateButton(kEnterTraceLogButton, "EnterTraceLog", x, y0 + 32, kButtonWidth,
                      kButtonHeight);
  window.CreateButton(kPermissionIpButton, "PermissionIP", x, y0 + 54, kButtonWidth,
                      kButtonHeight);
  window.CreateButton(kIdentifyEnterTraceLogButton, "IdentifyEnterTraceLog", x, y0 + 76,
                      kButtonWidth, kButtonHeight);
}

bool CStatusWindow::SwitchOf(int command_id) const {
  if (command_id == kPermissionIpButton) return InstanceCPermissionIpList().IsCheckOn();
  const NFileLog* log = LogOf(command_id);
  return log != nullptr && log->IsOutputEnabled();
}

// Each unit is taken from what the larger ones leave: 3725000 ms is 1 hour, 2 minutes and 5
// seconds, "0001:02:05". The largest input gives "1193:02:47", well within the buffer.
std::string CStatusWindow::FormatRunningTime(uint32_t elapsed_ms) {
  const uint32_t hours = elapsed_ms / 3600000u;
  const uint32_t minutes = (elapsed_ms - hours * 3600000u) / 60000u;
  const uint32_t seconds = (elapsed_ms - hours * 3600000u - minutes * 60000u) / 1000u;
  char text[32];
  std::snprintf(text, sizeof text, "%04u:%02u:%02u", hours, minutes, seconds);
  return text;
}

void CStatusWindow::OnPaint(platform::Window& window, platform::Canvas& canvas) {
  HSVR_ON_MAIN_WINDOW_THREAD();
  char line[512];
  if (const CCharacterConfig* config = InstanceCCharacterConfig()) {
    std::snprintf(line, sizeof line, "%s HSVR(%d)", config->GetExecutablePathTail().c_str(),
                  local_sid_);
    canvas.TextOut(5, 5, line);
  }
  for (const platform::Button& button : window.buttons()) {
    canvas.TextOut(button.x + button.width + 5, button.y,
                   SwitchOf(button.command_id) ? "yes" : "no");
  }
  if (NOutputTextMgr* notices = InstanceNOutputTextMgr()) {
    const int32_t newest = notices->GetCount();
    // Recorded before the lines are drawn, so a notice that arrives during the paint still differs
    // from it at the next timer tick.
    shown_sequence_ = newest;
    for (int k = 0; k < kMaxNoticeLines; ++k) {
      const std::string text = notices->GetLine(newest - k);
      if (text.empty()) break;
      // The newest notice sits at y = 300 and older ones go upwards, the fifteenth at y = 76; an
      // empty line ends the list early.
      canvas.TextOut(10, 300 - 16 * k, text);
    }
  }
  const StatusCounts counts = counts_ ? counts_() : StatusCounts{};
  // The unsigned subtraction stays correct when the tick wraps past zero.
  std::snprintf(line, sizeof line,
                "%s [User Count: %d ][ User Connected: %d / %d ]  [ Acc Connected: %d ]  "
                "[ Zone Connected: %d ]",
                FormatRunningTime(platform::timeGetTime() - start_tick_).c_str(), counts.users,
                counts.client_sessions, 0, counts.account_connected, counts.zone_sessions);
  canvas.TextOut(10, 356, line);
}

void CStatusWindow::OnTimer(platform::Window& window, int /*timer_id*/) {
  HSVR_ON_MAIN_WINDOW_THREAD();
  NOutputTextMgr* notices = InstanceNOutputTextMgr();
  // Without a new notice nothing is redrawn here, so the running time and counts stand still until
  // some other repaint.
  if (notices != nullptr && notices->GetCount() != shown_sequence_) window.Invalidate(true);
}

void CStatusWindow::OnCommand(platform::Window& window, int command_id) {
  HSVR_ON_MAIN_WINDOW_THREAD();
  if (NFileLog* log = LogOf(command_id)) {
    log->SetOutputEnabled(!log->IsOutputEnabled());
    window.Invalidate(false);
    return;
  }
  // Unlike the log switches, which flip at once, the address check changes only after the operator
  // confirms.
  if (command_id == kPermissionIpButton && window.AskYesNo("Need to Change?", "Warnning")) {
    CPermissionIpList& permission = InstanceCPermissionIpList();
    permission.SetCheckOn(!permission.IsCheckOn());
    window.Invalidate(false);
  }
}

// Forces a repaint, which brings the running time and counts up to date between notices.
void CStatusWindow::OnRightButton(platform::Window& window) {
  HSVR_ON_MAIN_WINDOW_THREAD();
  window.Invalidate(true);
}
