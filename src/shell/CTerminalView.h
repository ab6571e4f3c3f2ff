// The operator's text view of the status window, used when the server runs in
// a terminal: every paint is printed as a compact frame (title, header,
// switches, newest notices, status line), and single keys stand for the
// buttons: 1 CriticalErrorLog, 2 EnterTraceLog, 3 PermissionIP (then y/n),
// 4 IdentifyEnterTraceLog, q to stop the server. Painting happens on the main
// thread; a key thread of its own posts the keys to the window.
#pragma once

#include <atomic>
#include <string>

#include "framework/platform/Thread.h"
#include "framework/platform/Window.h"

class CTerminalView {
 public:
  explicit CTerminalView(platform::Window& window);
  // Stops the key thread and gives the terminal back.
  ~CTerminalView();
  CTerminalView(const CTerminalView&) = delete;
  CTerminalView& operator=(const CTerminalView&) = delete;

  // Hooks the view into the window and starts reading keys. False when the
  // process does not run in a terminal (nothing is hooked then).
  bool Start();

  // The frame printed for the window's current canvas.
  static std::string RenderFrame(const platform::Window& window);

 private:
  int ReadKeys();

  platform::Window& window_;
  platform::Thread key_thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> pending_answer_{-1};  // 'y'/'n' typed after a question
};
