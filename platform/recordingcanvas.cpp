/*
 * Appends one record per drawing call and keeps just enough state (font, text colour, clip) to
 * answer queries and fill in later records. Nothing is clipped: shapes outside the clip are
 * recorded with their full coordinates. Tests read the list back in call order, whole or filtered
 * by CallsOf.
 */
#include "platform/recordingcanvas.h"

CRecordingCanvas::CRecordingCanvas(int width, int height, int charWidth)
    : m_width(width), m_height(height), m_charWidth(charWidth), m_clip{0, 0, width, height} {}

void CRecordingCanvas::FillRect(int left, int top, int right, int bottom, COLORREF colour) {
  m_calls.push_back({kFill, RECT{left, top, right, bottom}, colour, {}, nullptr, m_font, {}});
}

void CRecordingCanvas::Line(int x1, int y1, int x2, int y2, COLORREF colour) {
  m_calls.push_back({kLine, RECT{x1, y1, x2, y2}, colour, {}, nullptr, m_font, {}});
}

void CRecordingCanvas::Frame(const RECT& rect, COLORREF colour) {
  m_calls.push_back({kFrame, rect, colour, {}, nullptr, m_font, {}});
}

FontDesc CRecordingCanvas::SelectFont(const FontDesc& font) {
  FontDesc previous = m_font;
  m_font = font;
  m_calls.push_back({kFont, {}, 0, {}, nullptr, font, {}});
  return previous;
}

// Adds no record; the colour shows up in the text calls that follow.
COLORREF CRecordingCanvas::SetTextColor(COLORREF colour) {
  const COLORREF previous = m_textColour;
  m_textColour = colour;
  return previous;
}

SIZE CRecordingCanvas::GetTextExtent(const std::string& text) {
  // Three bytes at the default width of 6 measure 18, or 21 from weight 700 up. Bytes are counted,
  // so a multi-byte character measures wider than one.
  const int perChar = m_charWidth + (m_font.weight >= 700 ? 1 : 0);
  const int height = m_font.height > 0 ? m_font.height : kDefaultLineHeight;
  return SIZE{static_cast<int>(text.size()) * perChar, height};
}

void CRecordingCanvas::TextOut(int x, int y, const std::string& text, const RECT* clip) {
  const SIZE extent = GetTextExtent(text);
  m_calls.push_back({kText, RECT{x, y, x + extent.cx, y + extent.cy}, m_textColour, text, nullptr, m_font,
                     clip ? *clip : RECT{}});
}

void CRecordingCanvas::DrawIcon(int x, int y, HICON icon, int cx, int cy) {
  // A null icon leaves no record at all.
  if (!icon) return;
  SIZE size{cx, cy};
  // One zero is enough to replace both sides: cx 16 with cy 0 takes the icon's own width and
  // height.
  if (cx == 0 || cy == 0) icon_GetSize(icon, &size);
  m_calls.push_back({kIcon, RECT{x, y, x + size.cx, y + size.cy}, 0, {}, icon, m_font, {}});
}

void CRecordingCanvas::IntersectClip(const RECT& rect) {
  m_clip = IntersectRects(m_clip, rect);
  // Records the rectangle as passed; the narrowed area is available from GetClipBox.
  m_calls.push_back({kClip, rect, 0, {}, nullptr, m_font, {}});
}

void CRecordingCanvas::ResetClip() {
  // Goes back to the whole canvas, dropping every earlier intersection at once.
  m_clip = RECT{0, 0, m_width, m_height};
  m_calls.push_back({kResetClip, {}, 0, {}, nullptr, m_font, {}});
}

std::vector<CRecordingCanvas::Call> CRecordingCanvas::CallsOf(Kind kind) const {
  std::vector<Call> result;
  for (const Call& call : m_calls) {
    if (call.kind == kind) result.push_back(call);
  }
  return result;
}
