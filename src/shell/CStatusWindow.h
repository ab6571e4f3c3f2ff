// The status window's procedure: four switch buttons (three log switches and
// the client address check), the newest notices, and a status line with the
// running time and connection counts. Runs on the main thread only, inside
// the window's message loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/platform/Window.h"

// Counts shown in the status line; components that do not exist count 0.
struct StatusCounts {
  int32_t users = 0;
  int32_t client_sessions = 0;
  int32_t account_connected = 0;
  int32_t zone_sessions = 0;
};

class CStatusWindow : public platform::WindowProcedure {
 public:
  static constexpr int kCriticalErrorLogButton = 20;
  static constexpr int kEnterTraceLogButton = 21;
  static constexpr int kPermissionIpButton = 22;
  static constexpr int kIdentifyEnterTraceLogButton = 24;
  static constexpr int kRefreshTimer = 0;
  static constexpr int kMaxNoticeLines = 15;

  // `start_tick` is the process start time the running time counts from.
  explicit CStatusWindow(uint32_t start_tick);

  void OnCreate(platform::Window& window) override;
  void OnPaint(platform::Window& window, platform::Canvas& canvas) override;
  void OnTimer(platform::Window& window, int timer_id) override;
  void OnCommand(platform::Window& window, int command_id) override;
  void OnRightButton(platform::Window& window) override;

  void SetCountsSource(std::function<StatusCounts()> source) { counts_ = std::move(source); }
  void SetLocalSid(int32_t sid) { local_sid_ = sid; }

  // "%04d:%02d:%02d" of a running time in milliseconds.
  static std::string FormatRunningTime(uint32_t elapsed_ms);

 private:
  bool SwitchOf(int command_id) const;

  uint32_t start_tick_;
  int32_t local_sid_ = 0;
  int32_t shown_sequence_ = 0;
  std::function<StatusCounts()> counts_;
};
