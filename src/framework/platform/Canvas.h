// The in-memory drawing surface of the headless window back end: what the
// window painted, as texts at positions with colours. Tests read it; the
// terminal view prints it. Owned by its Window; used on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct PaintedText {
  int x = 0;
  int y = 0;
  std::string text;
  uint32_t color = 0;  // 0x00BBGGRR, as the window system gives colours
};

class Canvas {
 public:
  static constexpr uint32_t kBlack = 0x000000;
  static constexpr uint32_t kRed = 0x0000FF;

  // Fills the surface white: forgets every text.
  void Clear() { texts_.clear(); }
  // Draws over whatever text is at exactly (x, y).
  void TextOut(int x, int y, const std::string& text, uint32_t color = kBlack);

  const std::vector<PaintedText>& texts() const { return texts_; }
  // The text at exactly (x, y), or empty.
  std::string TextAt(int x, int y) const;

 private:
  std::vector<PaintedText> texts_;
};

}  // namespace platform
