/*
 * Shows the window's canvas and buttons through Xlib and turns X events into WindowEvents. Connect
 * opens the display, Open creates the window, graphics context and font, and Show redraws
 * everything from the canvas. TakeEvents passes each X event to Handle, which draws button presses
 * itself and queues the rest in State for the caller. Losing the connection only sets a flag
 * inside some Xlib call; methods test it before they call Xlib, and CheckConnection turns it into
 * one kDisplayLost event. While a question box is open, button presses in the main window are
 * ignored.
 */
#include "framework/platform/X11WindowBackend.h"

#include <map>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform {

// The connection and everything created on it. Xlib's own types stay here,
// out of the header, so nothing above the platform layer sees them.
struct X11WindowBackend::State {
  Display* display = nullptr;
  int screen = 0;
  ::Window window = 0;
  ::Window question = 0;
  // Shared by the main window and the question box; both are children of the root and have its
  // depth, which a graphics context must match.
  GC gc = nullptr;
  XFontStruct* font = nullptr;
  bool font_loaded = false;  // loaded by name (XFreeFont) or queried (XFreeFontInfo)
  Atom wm_protocols = 0;
  Atom wm_delete = 0;
  Atom net_wm_name = 0;
  Atom utf8_string = 0;
  Atom net_wm_window_type = 0;
  Atom net_wm_window_type_dialog = 0;
  Atom net_wm_state = 0;
  Atom net_wm_state_modal = 0;
  std::vector<Button> buttons;
  int pressed = -1;           // index of the button held down with the left button
  int question_pressed = -1;  // 1 Yes, 0 No while held down
  std::string question_text;
  // Spares a round trip to the server for each colour already seen.
  std::map<uint32_t, unsigned long> pixels;  // canvas colour -> pixel
  std::vector<WindowEvent> events;
  // Set by the I/O error exit handler: the display is gone, no Xlib call may
  // follow except through the flag checks below.
  bool lost = false;
  // Keeps the loss from being queued more than once.
  bool lost_reported = false;
};

namespace {

using State = X11WindowBackend::State;
using Rect = X11WindowBackend::Rect;

// The 6 x 13 fixed font of xfonts-base, then the server's alias for it.
constexpr const char* kFontNames[] = {"-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso8859-1",
                                      "6x13", "fixed"};
// Red is the low byte: 0xC8D0D4 is red 0xD4, green 0xD0, blue 0xC8.
constexpr uint32_t kButtonFace = 0xC8D0D4;  // 0x00BBGGRR
constexpr uint32_t kButtonShadow = 0x808080;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// A protocol error (for example a request about a window the server already
// destroyed) is not worth ending the process for; Xlib's default exits.
int OnProtocolError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }
// Returning lets Xlib go on to the exit handler below.
int OnConnectionError(Display* /*display*/) { return 0; }
// Returning instead of exiting leaves the display marked dead; the back end
// then reports kDisplayLost and the server stops the clean way.
void OnConnectionErrorExit(Display* /*display*/, void* state) {
  // This runs inside whichever Xlib call met the failure, so the flag can change during any of
  // them and has to be read again afterwards.
  static_cast<State*>(state)->lost = true;
}

void CheckConnection(State& s) {
  if (s.lost && !s.lost_reported) {
    s.lost_reported = true;
    s.events.push_back({WindowEvent::Kind::kDisplayLost, 0});
  }
}

unsigned long Pixel(State& s, uint32_t color) {
  const auto found = s.pixels.find(color);
  if (found != s.pixels.end()) return found->second;
  XColor wanted{};
  // X colour channels have 16 bits. Multiplying by 257 repeats the byte, so 0xD4 becomes 0xD4D4
  // and 0xFF becomes the full 0xFFFF.
  wanted.red = static_cast<unsigned short>((color & 0xFF) * 257);
  wanted.green = static_cast<unsigned short>(((color >> 8) & 0xFF) * 257);
  wanted.blue = static_cast<unsigned short>(((color >> 16) & 0xFF) * 257);
  wanted.flags = DoRed | DoGreen | DoBlue;
  // When the server grants no colour, black takes its place, and that choice is cached too.
  const unsigned long pixel =
      XAllocColor(s.display, DefaultColormap(s.display, s.screen), &wanted) != 0
          ? wanted.pixel
          : BlackPixel(s.display, s.screen);
  s.pixels.emplace(color, pixel);
  return pixel;
}

// Without a font the text cell is taken as 6 wide and 10 + 3 = 13 high, so layout still works.
int Ascent(const State& s) { return s.font != nullptr ? s.font->ascent : 10; }
int Descent(const State& s) { return s.font != nullptr ? s.font->descent : 3; }
int Width(const State& s, const std::string& text) {
  if (s.font == nullptr) return 6 * static_cast<int>(text.size());
  return XTextWidth(s.font, text.data(), static_cast<int>(text.size()));
}

// Win32-like text output: (x, y) is the top of the text's cell.
void Text(State& s, ::Window target, int x, int y, const std::string& text, uint32_t color) {
  XSetForeground(s.display, s.gc, Pixel(s, color));
  // XDrawString wants the baseline, so the ascent is added: top 20 with the fallback ascent of 10
  // draws at 30.
  XDrawString(s.display, target, s.gc, x, y + Ascent(s), text.data(),
              static_cast<int>(text.size()));
}

// A raised (or, held down, sunken) push button with its text centred.
void PushButton(State& s, ::Window target, const Rect& r, const std::string& text, bool pressed) {
  XSetForeground(s.display, s.gc, Pixel(s, kButtonFace));
  XFillRectangle(s.display, target, s.gc, r.x, r.y, static_cast<unsigned>(r.width),
                 static_cast<unsigned>(r.height));
  // Last pixel inside the button: x 10 with width 80 covers 10 to 89, the same range Inside
  // accepts.
  const int right = r.x + r.width - 1;
  const int bottom = r.y + r.height - 1;
  // Light top and left edges with dark bottom and right ones look raised; swapping the colours
  // makes the button look sunken.
  XSetForeground(s.display, s.gc, Pixel(s, pressed ? kButtonShadow : kWhite));
  XDrawLine(s.display, target, s.gc, r.x, r.y, right, r.y);
  XDrawLine(s.display, target, s.gc, r.x, r.y, r.x, bottom);
  XSetForeground(s.display, s.gc, Pixel(s, pressed ? kWhite : kBlack));
  XDrawLine(s.display, target, s.gc, r.x, bottom, right, bottom);
  XDrawLine(s.display, target, s.gc, right, r.y, right, bottom);
  const int shift = pressed ? 1 : 0;
  // Centres the text: with the fallback cell, "No" is 12 wide and starts 34 pixels into an
  // 80-pixel button. Held down, it moves one pixel right and down.
  Text(s, target, r.x + (r.width - Width(s, text)) / 2 + shift,
       r.y + (r.height - Ascent(s) - Descent(s)) / 2 + shift, text, kBlack);
}

Rect RectOf(const Button& button) { return {button.x, button.y, button.width, button.height}; }

bool Inside(const Rect& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// Where buttons overlap, the one added first wins; -1 means none was hit.
int ButtonAt(const State& s, int x, int y) {
  for (size_t i = 0; i < s.buttons.size(); ++i) {
    if (Inside(RectOf(s.buttons[i]), x, y)) return static_cast<int>(i);
  }
  return -1;
}

// The result uses the same coding as question_pressed and the value of kAnswer, so it can be
// stored and sent unchanged.
int QuestionButtonAt(int x, int y) {
  if (Inside(X11WindowBackend::kYesButton, x, y)) return 1;
  if (Inside(X11WindowBackend::kNoButton, x, y)) return 0;
  return -1;
}

void DrawQuestion(State& s) {
  if (s.question == 0) return;
  // Refills the box with its background, the button face colour, before everything is drawn anew.
  XClearWindow(s.display, s.question);
  Text(s, s.question, (X11WindowBackend::kQuestionWidth - Width(s, s.question_text)) / 2, 24,
       s.question_text, kBlack);
  PushButton(s, s.question, X11WindowBackend::kYesButton, "Yes", s.question_pressed == 1);
  PushButton(s, s.question, X11WindowBackend::kNoButton, "No", s.question_pressed == 0);
  XFlush(s.display);
}

void SetWindowTitle(State& s, ::Window target, const std::string& title) {
  // The title is set twice: WM_NAME for window managers that read only the old property, and
  // _NET_WM_NAME marked as UTF-8.
  XStoreName(s.display, target, title.c_str());
  XChangeProperty(s.display, target, s.net_wm_name, s.utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
}

void Handle(State& s, XEvent& event) {
  switch (event.type) {
    case Expose:
      // count tells how many Expose events of the same batch still follow; acting only on the last
      // gives one repaint for the batch.
      if (event.xexpose.count != 0) break;
      // The main window's content belongs to Window, so it is asked to paint; the question box is
      // drawn here directly.
      if (event.xexpose.window == s.window) s.events.push_back({WindowEvent::Kind::kRepaint, 0});
      if (event.xexpose.window == s.question) DrawQuestion(s);
      break;
    case ButtonPress: {
      const XButtonEvent& press = event.xbutton;
      if (press.window == s.window && s.question == 0) {
        if (press.button == Button1) {
          // A press beside the buttons stores -1, so the release that follows is ignored.
          s.pressed = ButtonAt(s, press.x, press.y);
          if (s.pressed >= 0) {
            PushButton(s, s.window, RectOf(s.buttons[static_cast<size_t>(s.pressed)]),
                       s.buttons[static_cast<size_t>(s.pressed)].text, true);
          }
        } else if (press.button == Button3) {
          s.events.push_back({WindowEvent::Kind::kRightButton, 0});
        }
      } else if (press.window == s.question && press.button == Button1) {
        s.question_pressed = QuestionButtonAt(press.x, press.y);
        DrawQuestion(s);
      }
      break;
    }
    case ButtonRelease: {
      const XButtonEvent& release = event.xbutton;
      if (release.button != Button1) break;
      // A click counts where the button is both pressed and released, as
      // with a Win32 push button.
      if (release.window == s.window && s.pressed >= 0) {
        const auto index = static_cast<size_t>(s.pressed);
        s.pressed = -1;
        PushButton(s, s.window, RectOf(s.buttons[index]), s.buttons[index].text, false);
        // X grabs the pointer from press to release, so the release arrives even when the pointer
        // has left the window. Its position then misses the button and no command is sent.
        if (ButtonAt(s, release.x, release.y) == static_cast<int>(index)) {
          s.events.push_back({WindowEvent::Kind::kCommand, s.buttons[index].command_id});
        }
      } else if (release.window == s.question && s.question_pressed >= 0) {
        const int held = s.question_pressed;
        // Cleared before the redraw, so that DrawQuestion shows the button raised again.
        s.question_pressed = -1;
        DrawQuestion(s);
        if (QuestionButtonAt(release.x, release.y) == held) {
          s.events.push_back({WindowEvent::Kind::kAnswer, held});
        }
      }
      break;
    }
    case ClientMessage:
      // A window manager's close request is only a message; the window stays until this program
      // destroys it. Other client messages are ignored.
      if (event.xclient.message_type != s.wm_protocols ||
          static_cast<Atom>(event.xclient.data.l[0]) != s.wm_delete) {
        break;
      }
      if (event.xclient.window == s.window) s.events.push_back({WindowEvent::Kind::kClose, 0});
      // Closing the box counts as answering No.
      if (event.xclient.window == s.question) s.events.push_back({WindowEvent::Kind::kAnswer, 0});
      break;
    default:
      break;
  }
}

}  // namespace

std::unique_ptr<X11WindowBackend> X11WindowBackend::Connect(const std::string& display_name,
                                                            std::string* error) {
  // These two handlers hold for the whole process, while the exit handler installed below belongs
  // to this display alone.
  XSetErrorHandler(&OnProtocolError);
  XSetIOErrorHandler(&OnConnectionError);
  const char* name = display_name.empty() ? nullptr : display_name.c_str();
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    // Gives the name XOpenDisplay tried, which for null is the value of DISPLAY, so the message
    // can tell an unset variable from a display that did not open.
    const std::string shown = XDisplayName(name);
    *error = shown.empty() ? "no X display (DISPLAY is not set)"
                           : "cannot open the X display \"" + shown + "\"";
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->display = display;
  state->screen = DefaultScreen(display);
  // The handler keeps this raw pointer. It stays valid when the unique_ptr is moved into the back
  // end, since the State itself does not move.
  XSetIOErrorExitHandler(display, &OnConnectionErrorExit, state.get());
  state->wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  state->wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
  state->net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  state->utf8_string = XInternAtom(display, "UTF8_STRING", False);
  state->net_wm_window_type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  state->net_wm_window_type_dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  state->net_wm_state = XInternAtom(display, "_NET_WM_STATE", False);
  state->net_wm_state_modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
  return std::unique_ptr<X11WindowBackend>(new X11WindowBackend(std::move(state)));
}

X11WindowBackend::X11WindowBackend(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11WindowBackend::~X11WindowBackend() {
  State& s = *state_;
  // A lost display accepts no more calls; the process is ending anyway.
  if (s.lost) return;
  if (s.question != 0) XDestroyWindow(s.display, s.question);
  if (s.font != nullptr) {
    // XFreeFont also unloads the font from the server; a font that was only queried was never
    // loaded here, so just its description is freed.
    if (s.font_loaded) {
      XFreeFont(s.display, s.font);
    } else {
      XFreeFontInfo(nullptr, s.font, 1);
    }
  }
  if (s.gc != nullptr) XFreeGC(s.display, s.gc);
  if (s.window != 0) XDestroyWindow(s.display, s.window);
  XCloseDisplay(s.display);
}

bool X11WindowBackend::Open(const std::string& title, int width, int height) {
  State& s = *state_;
  if (s.lost || s.window != 0) return false;
  const ::Window root = RootWindow(s.display, s.screen);
  s.window = XCreateSimpleWindow(s.display, root, 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, BlackPixel(s.display, s.screen),
                                 WhitePixel(s.display, s.screen));
  // Chosen before the window is mapped, so that the first Expose is not missed.
  XSelectInput(s.display, s.window,
               ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
  if (XSizeHints* hints = XAllocSizeHints()) {
    hints->flags = PSize;
    hints->width = width;
    hints->height = height;
    XSetWMNormalHints(s.display, s.window, hints);
    XFree(hints);
  }
  std::string class_name = "CharacterServer";
  XClassHint class_hint{class_name.data(), class_name.data()};
  XSetClassHint(s.display, s.window, &class_hint);
  // Without this registration a window manager would cut the client's connection on close instead
  // of sending a message.
  XSetWMProtocols(s.display, s.window, &s.wm_delete, 1);
  SetWindowTitle(s, s.window, title);

  s.gc = XCreateGC(s.display, s.window, 0, nullptr);
  for (const char* font_name : kFontNames) {
    s.font = XLoadQueryFont(s.display, font_name);
    if (s.font != nullptr) break;
  }
  if (s.font != nullptr) {
    s.font_loaded = true;
    XSetFont(s.display, s.gc, s.font->fid);
  } else {
    // No core font installed: the server's default font, whatever it is.
    s.font = XQueryFont(s.display, XGContextFromGC(s.gc));
  }
  XMapWindow(s.display, s.window);
  XFlush(s.display);
  // Xlib buffers requests, so a broken connection may show only at the flush; hence the check here
  // and the flag as the result.
  CheckConnection(s);
  return !s.lost;
}

void X11WindowBackend::SetTitle(const std::string& title) {
  State& s = *state_;
  if (s.lost || s.window == 0) return;
  SetWindowTitle(s, s.window, title);
  XFlush(s.display);
  CheckConnection(s);
}

// Only records the button; it appears with the next Show.
void X11WindowBackend::AddButton(const Button& button) { state_->buttons.push_back(button); }

void X11WindowBackend::Show(const Canvas& canvas) {
  State& s = *state_;
  if (s.lost || s.window == 0) return;
  // The whole window is redrawn each time, so text that has left the canvas disappears.
  XClearWindow(s.display, s.window);
  for (const PaintedText& text : canvas.texts())
    Text(s, s.window, text.x, text.y, text.text, text.color);
  for (size_t i = 0; i < s.buttons.size(); ++i) {
    // Passing the held state keeps a button sunken when a repaint falls between press and release.
    PushButton(s, s.window, RectOf(s.buttons[i]), s.buttons[i].text,
               static_cast<int>(i) == s.pressed);
  }
  XFlush(s.display);
  CheckConnection(s);
}

int X11WindowBackend::event_fd() const {
  // With -1 the message loop leaves the descriptor of a dead connection out of its poll.
  return state_->lost ? -1 : ConnectionNumber(state_->display);
}

bool X11WindowBackend::HasQueuedEvents() {
  State& s = *state_;
  // This flushes the output and may read events from the socket into Xlib's queue, where poll on
  // the descriptor can no longer see them.
  if (!s.lost && XEventsQueued(s.display, QueuedAfterFlush) > 0) return true;
  CheckConnection(s);
  // Also true for a loss queued just now or by an earlier call, so the loop does not go to sleep
  // on it.
  return !s.events.empty();
}

std::vector<WindowEvent> X11WindowBackend::TakeEvents() {
  State& s = *state_;
  // XNextEvent would block on an empty queue, hence XPending first. The flag is tested in each
  // round because either call can meet the loss.
  while (!s.lost && XPending(s.display) > 0) {
    XEvent event;
    XNextEvent(s.display, &event);
    Handle(s, event);
  }
  // Called after the loop, so a loss found there is reported after the events handled before it.
  CheckConnection(s);
  return std::exchange(s.events, {});
}

bool X11WindowBackend::OpenQuestion(const std::string& text, const std::string& title) {
  State& s = *state_;
  if (s.lost || s.window == 0 || s.question != 0) return false;
  // Centred over the status window.
  const ::Window root = RootWindow(s.display, s.screen);
  int left = 0;
  int top = 0;
  ::Window child = 0;
  XWindowAttributes attributes{};
  // Asks for the position on the root window, because a window manager may have put the window
  // inside a frame, and its own x and y would then be relative to that.
  XTranslateCoordinates(s.display, s.window, root, 0, 0, &left, &top, &child);
  XGetWindowAttributes(s.display, s.window, &attributes);
  // Half the difference in size centres the box: when it is 200 pixels narrower than the window,
  // it starts 100 pixels further right.
  left += (attributes.width - kQuestionWidth) / 2;
  top += (attributes.height - kQuestionHeight) / 2;
  // The two queries above wait for the server's reply, so a dead connection may show here, before
  // anything is created.
  if (s.lost) {
    CheckConnection(s);
    return false;
  }

  s.question_text = text;
  s.question_pressed = -1;
  s.question = XCreateSimpleWindow(s.display, root, left, top, kQuestionWidth, kQuestionHeight, 1,
                                   BlackPixel(s.display, s.screen), Pixel(s, kButtonFace));
  XSelectInput(s.display, s.question, ExposureMask | ButtonPressMask | ButtonReleaseMask);
  XSetTransientForHint(s.display, s.question, s.window);
  if (XSizeHints* hints = XAllocSizeHints()) {
    hints->flags = USPosition | PPosition | PMinSize | PMaxSize;
    hints->x = left;
    hints->y = top;
    // Equal minimum and maximum sizes ask the window manager to keep the box from being resized,
    // as its layout is fixed.
    hints->min_width = hints->max_width = kQuestionWidth;
    hints->min_height = hints->max_height = kQuestionHeight;
    XSetWMNormalHints(s.display, s.question, hints);
    XFree(hints);
  }
  // Format 32 means an array of C longs to Xlib, whatever their width; Atom is an unsigned long,
  // so its address can be passed as it is.
  XChangeProperty(s.display, s.question, s.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&s.net_wm_window_type_dialog), 1);
  // Written before mapping, when the window manager reads it as the initial state.
  XChangeProperty(s.display, s.question, s.net_wm_state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&s.net_wm_state_modal), 1);
  XSetWMProtocols(s.display, s.question, &s.wm_delete, 1);
  SetWindowTitle(s, s.question, title);
  XMapRaised(s.display, s.question);
  XFlush(s.display);
  CheckConnection(s);
  return !s.lost;
}

void X11WindowBackend::CloseQuestion() {
  State& s = *state_;
  if (!s.lost && s.question != 0) {
    XDestroyWindow(s.display, s.question);
    XFlush(s.display);
  }
  // Reset even after a loss. With 0 here, presses in the main window count again and another
  // question may open.
  s.question = 0;
  s.question_pressed = -1;
  CheckConnection(s);
}

int X11WindowBackend::TextWidth(const std::string& text) const { return Width(*state_, text); }

int X11WindowBackend::line_height() const { return Ascent(*state_) + Descent(*state_); }

}  // namespace platform
