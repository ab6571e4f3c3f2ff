// The seam between Window and a real window system: a back end shows what the
// window painted and reports what the user did there. Without a back end the
// window is headless (canvas only). Owned by its Window; every call comes from
// the window's own thread (the main thread).
#pragma once

#include <string>
#include <vector>

#include "framework/platform/Canvas.h"

namespace platform {

// A push button of the window, in client coordinates.
struct Button {
  int command_id = 0;
  std::string text;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What the user or the window system did, as the back end reports it.
struct WindowEvent {
  enum class Kind {
    kCommand,      // a button was clicked; value = its command id
    kRightButton,  // right button pressed in the client area
    kClose,        // the window was closed (window manager's close)
    kRepaint,      // the window system needs the window painted again
    kAnswer,       // the open question was answered; value = 1 Yes, 0 No
    kDisplayLost,  // the connection to the window system is gone for good
  };
  Kind kind = Kind::kRepaint;
  int value = 0;
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // Creates and shows the top-level window. False when it cannot.
  virtual bool Open(const std::string& title, int width, int height) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void AddButton(const Button& button) = 0;
  // Shows the canvas (every text at its place) and the buttons.
  virtual void Show(const Canvas& canvas) = 0;

  // A descriptor that turns readable when events arrive; -1 for none.
  virtual int event_fd() const = 0;
  // Sends what is buffered; true when events already wait that the
  // descriptor would not announce (read ahead into the back end's queue).
  virtual bool HasQueuedEvents() = 0;
  // Takes every event that has arrived, without waiting.
  virtual std::vector<WindowEvent> TakeEvents() = 0;

  // Opens a Yes/No box owned by the window; its answer arrives as kAnswer.
  // While it is open, the window's own buttons and right button are ignored.
  virtual bool OpenQuestion(const std::string& text, const std::string& title) = 0;
  virtual void CloseQuestion() = 0;
};

}  // namespace platform
