// A test's own connection to an X display, to look at and drive the status
// window as a user and a window manager would: find a top-level window by its
// title, read its pixels, click into it (XTest), close it with
// WM_DELETE_WINDOW. One per thread that uses it. Include it after every other
// header: Xlib defines macros such as None, Bool and Status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/platform/Clock.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

class XDisplayClient {
 public:
  // What a window showed: 0xRRGGBB per pixel, row by row.
  struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool IsInk(int x, int y) const {
      return x >= 0 && y >= 0 && x < width && y < height &&
             pixels[static_cast<size_t>(y * width + x)] != 0xFFFFFF;
    }
    // Pixels that are not white in the rectangle.
    int InkIn(int x, int y, int w, int h) const {
      int ink = 0;
      for (int row = y; row < y + h; ++row) {
        for (int column = x; column < x + w; ++column) ink += IsInk(column, row) ? 1 : 0;
      }
      return ink;
    }
    // Writes a binary PPM (for a look at a failure, or the README's picture).
    bool SavePpm(const std::string& path) const {
      FILE* file = std::fopen(path.c_str(), "wb");
      if (file == nullptr) return false;
      std::fprintf(file, "P6\n%d %d\n255\n", width, height);
      for (uint32_t pixel : pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                      static_cast<unsigned char>(pixel >> 8),
                                      static_cast<unsigned char>(pixel)};
        std::fwrite(rgb, 1, 3, file);
      }
      return std::fclose(file) == 0;
    }
  };

  XDisplayClient() = default;
  ~XDisplayClient() { Close(); }
  XDisplayClient(const XDisplayClient&) = delete;
  XDisplayClient& operator=(const XDisplayClient&) = delete;

  // Connects to `name`, closing an earlier connection first.
  bool Open(const std::string& name) {
    Close();
    lost_ = false;
    display_ = XOpenDisplay(name.c_str());
    // A display that goes away (a test kills it) must not end the test program.
    if (display_ != nullptr) {
      XSetIOErrorExitHandler(
          display_, [](Display*, void* lost) { *static_cast<bool*>(lost) = true; }, &lost_);
    }
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    return display_ != nullptr &&
           XTestQueryExtension(display_, &event_base, &error_base, &major, &minor) != 0;
  }

  // The first top-level window whose title starts with `prefix`, waiting up
  // to `timeout_ms` for it to appear (and be mapped); 0 when none did.
  ::Window WaitForWindow(const std::string& prefix, uint32_t timeout_ms = 20000) {
    for (uint32_t waited = 0;; waited += 20) {
      if (::Window found = FindWindow(prefix)) return found;
      if (waited >= timeout_ms) return 0;
      platform::SleepMs(20);
    }
  }

  // Waits up to `timeout_ms` until no window's title starts with `prefix`.
  bool WaitForNoWindow(const std::string& prefix, uint32_t timeout_ms = 10000) {
    for (uint32_t waited = 0;; waited += 20) {
      if (FindWindow(prefix) == 0) return true;
      if (waited >= timeout_ms) return false;
      platform::SleepMs(20);
    }
  }

  ::Window FindWindow(const std::string& prefix) {
    ::Window root_return = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    ::Window found = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children,
                   &count) == 0) {
      return 0;
    }
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      char* name = nullptr;
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable && XFetchName(display_, children[i], &name) != 0 &&
          name != nullptr) {
        if (std::string(name).rfind(prefix, 0) == 0) found = children[i];
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  std::string Title(::Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display_, window, &name) != 0 && name != nullptr) {
      title = name;
      XFree(name);
    }
    return title;
  }

  Image Capture(::Window window) {
    Image image;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return image;
    XImage* shot = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (shot == nullptr) return image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.pixels.resize(static_cast<size_t>(image.width * image.height));
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const unsigned long pixel = XGetPixel(shot, x, y);
        // A 24-bit true-colour screen (the virtual display's): red, green, blue.
        image.pixels[static_cast<size_t>(y * image.width + x)] =
            static_cast<uint32_t>(pixel & 0xFFFFFF);
      }
    }
    XDestroyImage(shot);
    return image;
  }

  // Presses and releases `button` (1 left, 3 right) at (x, y) of `window`.
  void Click(::Window window, int x, int y, unsigned int button = 1) {
    int root_x = 0;
    int root_y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &root_x, &root_y,
                          &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XSync(display_, False);
  }

  // The window manager's close: a WM_DELETE_WINDOW client message.
  void SendClose(::Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
  }

 private:
  void Close() {
    if (display_ != nullptr && !lost_) XCloseDisplay(display_);
    display_ = nullptr;
  }

  Display* display_ = nullptr;
  bool lost_ = false;
};
