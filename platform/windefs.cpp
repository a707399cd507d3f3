/*
 * Intersects two rectangles from their inner edges and replaces an inverted or zero-area result
 * with zeros.
 */
#include "platform/windefs.h"

#include <algorithm>

RECT IntersectRects(const RECT& a, const RECT& b) {
  RECT result{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
  if (IsRectEmpty(result)) return RECT{};
  return result;
}
