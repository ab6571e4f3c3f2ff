/*
 * Keeps painted texts in a list, in the order their positions were first used; TextOut and TextAt
 * find an entry by comparing both coordinates exactly.
 */
#include "framework/platform/Canvas.h"

namespace platform {

void Canvas::TextOut(int x, int y, const std::string& text, uint32_t color) {
  for (PaintedText& painted : texts_) {
    if (painted.x == x && painted.y == y) {
      painted.text = text;
      painted.color = color;
      return;
    }
  }
  texts_.push_back({x, y, text, color});
}

std::string Canvas::TextAt(int x, int y) const {
  for (const PaintedText& painted : texts_) {
    if (painted.x == x && painted.y == y) return painted.text;
  }
  return {};
}

}  // namespace platform
