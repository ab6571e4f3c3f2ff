// The status window on an X display (Xlib, a core font): a top-level window
// that shows the canvas's texts and the push buttons, reports clicks, the
// window manager's close and repaints, and owns the transient Yes/No box.
// Everything runs on the window's thread (the main thread); Xlib is not used
// from any other thread, so it is not initialised for threads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/platform/WindowBackend.h"

namespace platform {

class X11WindowBackend : public WindowBackend {
 public:
  struct Rect {
    int x;
    int y;
    int width;
    int height;
  };
  // The Yes/No box, in its own window's coordinates.
  static constexpr int kQuestionWidth = 280;
  static constexpr int kQuestionHeight = 110;
  static constexpr Rect kYesButton{50, 68, 80, 26};
  static constexpr Rect kNoButton{150, 68, 80, 26};

  // Connects to the display `display_name` names (empty: $DISPLAY). Null, with
  // *error set, when it cannot be opened.
  static std::unique_ptr<X11WindowBackend> Connect(const std::string& display_name,
                                                   std::string* error);
  ~X11WindowBackend() override;
  X11WindowBackend(const X11WindowBackend&) = delete;
  X11WindowBackend& operator=(const X11WindowBackend&) = delete;

  bool Open(const std::string& title, int width, int height) override;
  void SetTitle(const std::string& title) override;
  void AddButton(const Button& button) override;
  void Show(const Canvas& canvas) override;
  int event_fd() const override;
  bool HasQueuedEvents() override;
  std::vector<WindowEvent> TakeEvents() override;
  bool OpenQuestion(const std::string& text, const std::string& title) override;
  void CloseQuestion() override;

  // The font's cell: a text drawn at (x, y) has its cell's top at y, like
  // Win32's TextOut; its ink lies within TextWidth(text) x line_height().
  int TextWidth(const std::string& text) const;
  int line_height() const;

  // The connection and its windows (Xlib types; defined in the source only).
  struct State;

 private:
  explicit X11WindowBackend(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace platform
