/*
 * Fits one line of text into a rectangle and places it there. DrawText has canvas_EllipsizeEnd
 * shorten the line when the format asks for it, aligns the measured extent and passes the result
 * to TextOut. Measuring uses the font selected in the canvas, so the caller selects it first.
 */
#include "platform/canvas.h"

namespace {

// Checks only the pattern of lead and continuation bytes, which is all that cutting between
// characters needs.
bool IsValidUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    if (c < 0x80) extra = 0;
    else if ((c & 0xE0) == 0xC0) extra = 1;
    else if ((c & 0xF0) == 0xE0) extra = 2;
    else if ((c & 0xF8) == 0xF0) extra = 3;
    else return false;
    if (extra && i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// Moves a cut that falls inside a character back to its lead byte: in 61 C3 A9 a cut at 2 lands on
// A9 and becomes 1.
size_t BackToSequenceStart(const std::string& text, size_t length) {
  while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
    --length;
  }
  return length;
}

}  // namespace

std::string canvas_EllipsizeEnd(ICanvas& canvas, const std::string& text, int maxWidth, SIZE* extent) {
  SIZE measured = canvas.GetTextExtent(text);
  if (measured.cx <= maxWidth) {
    if (extent) *extent = measured;
    return text;
  }
  static const std::string kEllipsis = "...";
  // In other encodings the bytes 80 to BF can be whole characters, so only valid UTF-8 has its cut
  // moved.
  const bool utf8 = IsValidUtf8(text);
  // Widths grow with the length, so the longest fitting start is found by
  // bisection.
  size_t low = 0;
  size_t high = text.size();
  while (low < high) {
    // Rounding up keeps mid above low: with 3 and 4 it tries 4, where rounding down would try 3
    // forever. When nothing fits, low stays 0 and "..." is returned alone.
    const size_t mid = (low + high + 1) / 2;
    if (canvas.GetTextExtent(text.substr(0, mid) + kEllipsis).cx <= maxWidth) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  if (utf8) low = BackToSequenceStart(text, low);
  std::string line = text.substr(0, low) + kEllipsis;
  if (extent) *extent = canvas.GetTextExtent(line);
  return line;
}

int ICanvas::DrawText(const std::string& text, const RECT& rect, UINT format, std::string* shown) {
  if (shown) shown->clear();
  if (text.empty()) return 0;
  SIZE extent{};
  const std::string line = (format & DT_END_ELLIPSIS) ? canvas_EllipsizeEnd(*this, text, rect.Width(), &extent) : text;
  if (!(format & DT_END_ELLIPSIS)) extent = GetTextExtent(line);
  int x = rect.left;
  if (format & DT_CENTER) {
    x = rect.left + (rect.Width() - extent.cx) / 2;
  } else if (format & DT_RIGHT) {
    x = rect.right - extent.cx;
  }
  int y = rect.top;
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) {
    y = rect.top + (rect.Height() - extent.cy) / 2;
  } else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) {
    y = rect.bottom - extent.cy;
  }
  // Text that lies inside the rectangle needs no clipping (setting a clip
  // for every cell of a list costs more than drawing it).
  const bool inside = x >= rect.left && x + extent.cx <= rect.right && y >= rect.top && y + extent.cy <= rect.bottom;
  TextOut(x, y, line, (format & DT_NOCLIP) || inside ? nullptr : &rect);
  if (shown) *shown = line;
  return extent.cy;
}
