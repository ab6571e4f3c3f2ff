// The status window's window layer: one window with a title, push buttons,
// timers and an in-memory canvas, driven by a message loop on the main
// thread. Every paint goes to the canvas; a WindowBackend, when given (the X11
// window), shows it and reports clicks, closing and repaints, and the loop
// waits on its descriptor beside its own wake-up pipe. Without one the window
// is headless. Closing the window is also SIGINT or SIGTERM (or PostClose); a
// paint listener (the terminal view) sees every finished paint. Everything
// runs on the main thread except the Post* calls, which are safe from any
// thread, and the signal handler, which only writes to a pipe.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/platform/Canvas.h"
#include "framework/platform/WindowBackend.h"

namespace platform {

class Window;

// What the window does with its messages (the window procedure).
class WindowProcedure {
 public:
  virtual ~WindowProcedure() = default;
  virtual void OnCreate(Window& /*window*/) {}
  virtual void OnPaint(Window& window, Canvas& canvas) = 0;
  virtual void OnTimer(Window& /*window*/, int /*timer_id*/) {}
  virtual void OnCommand(Window& /*window*/, int /*command_id*/) {}
  virtual void OnRightButton(Window& /*window*/) {}
  // The default ends the message loop with exit code 0.
  virtual void OnClose(Window& window);
};

class Window {
 public:
  // `backend` null: headless.
  explicit Window(WindowProcedure& procedure, std::unique_ptr<WindowBackend> backend = nullptr);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates the window (calls OnCreate) and schedules its first paint.
  bool Create(const std::string& title, int width, int height);
  void SetTitle(const std::string& title);
  const std::string& title() const { return title_; }

  bool CreateButton(int command_id, const std::string& text, int x, int y, int width, int height);
  const std::vector<Button>& buttons() const { return buttons_; }

  // Asks for a paint; `erase` clears the canvas first.
  void Invalidate(bool erase);
  // Starts (or restarts) a repeating timer.
  void SetTimer(int timer_id, uint32_t period_ms);
  void KillTimer(int timer_id);
  // Draws at once, outside a paint (progress texts during shutdown).
  void DrawText(int x, int y, const std::string& text, uint32_t color);

  // Runs until PostQuit; returns the quit code.
  int RunMessageLoop();
  // Handles what is due now, waiting at most `timeout_ms` for something to
  // happen. False once the loop was told to quit. For tests and the loop itself.
  bool PumpMessages(uint32_t timeout_ms);
  void PostQuit(int exit_code);
  int exit_code() const { return exit_code_; }

  // Safe from any thread.
  void PostCommand(int command_id);
  void PostClose();
  void PostRightButton();

  // Routes SIGINT and SIGTERM to PostClose of this window (until it is destroyed).
  bool InstallCloseSignals();
  // Routes SIGHUP to `on_reload`, run by this window's message loop on its
  // thread (until the window is destroyed). Without it SIGHUP ends the process.
  bool InstallReloadSignal(std::function<void()> on_reload);

  // A Yes/No question owned by the window. An installed answerer (the
  // terminal view, tests) answers it. Otherwise the back end's box asks it and
  // the loop runs on meanwhile (timers, posted commands, paints, close
  // signals); closing the window while the box is open answers No and the loop
  // then ends. A question asked while a box is open, or on a headless window,
  // is a headless box: written to standard error and the main log, answered No.
  bool AskYesNo(const std::string& text, const std::string& title);
  void SetQuestionAnswerer(std::function<bool(const std::string&, const std::string&)> answerer) {
    answerer_ = std::move(answerer);
  }

  void SetPaintListener(std::function<void(const Window&)> listener) {
    paint_listener_ = std::move(listener);
  }

  const Canvas& canvas() const { return canvas_; }
  int paint_count() const { return paint_count_; }
  // True once the back end lost its display (the loop then closed the window).
  bool display_lost() const { return display_lost_; }

 private:
  struct Timer {
    uint32_t period_ms;
    uint32_t due;
  };
  enum class Event { kCommand, kClose, kRightButton };

  void Paint();
  void Wake();
  void Dispatch(const WindowEvent& event);

  WindowProcedure& procedure_;
  std::unique_ptr<WindowBackend> backend_;
  bool question_open_ = false;
  int question_answer_ = -1;  // -1 while unanswered, else 1 Yes, 0 No
  bool display_lost_ = false;
  std::string title_;
  std::vector<Button> buttons_;
  Canvas canvas_;
  bool created_ = false;
  bool invalid_ = false;
  bool erase_ = false;
  bool quit_ = false;
  int exit_code_ = 0;
  int paint_count_ = 0;
  std::map<int, Timer> timers_;
  std::function<bool(const std::string&, const std::string&)> answerer_;
  std::function<void(const Window&)> paint_listener_;
  std::function<void()> on_reload_;

  int wake_pipe_[2] = {-1, -1};
  std::mutex events_mutex_;
  std::deque<std::pair<Event, int>> events_;  // guarded by events_mutex_
};

}  // namespace platform
