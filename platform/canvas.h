#pragma once
// What the controls draw on.  The window side adapts a device context to it
// (platform/wx/wxcanvas.h); tests draw on a CRecordingCanvas and assert on
// the calls.  A canvas is an IFillTarget, so draw_GradientRect
// (platform/colorutil.h) paints on it directly.
//
// Text is always drawn with a transparent background, in the selected font
// and text colour.  There is no inverted drawing (GTK has none): callers
// that want an inverted look draw with color_Invert'ed colours instead.
#include <string>

#include "platform/colorutil.h"
#include "platform/icon.h"
#include "platform/types.h"
#include "platform/windefs.h"

// DrawText formats (the subset the controls use), with their Windows values.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_MODIFYSTRING = 0x10000;

// A font by description.  height is the cell height in pixels; an empty
// face with height 0 is the system's default GUI font (what the Windows code
// calls the stock system font).
struct FontDesc {
  std::string face;
  int height = 0;
  int weight = 400;  // 700 is bold
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
};
inline bool operator==(const FontDesc& a, const FontDesc& b) {
  return a.face == b.face && a.height == b.height && a.weight == b.weight && a.italic == b.italic &&
         a.underline == b.underline && a.strikeOut == b.strikeOut;
}

// The colour a pixel gets when the Windows code inverts it.
constexpr COLORREF color_Invert(COLORREF colour) {
  return RGB(255 - GetRValue(colour), 255 - GetGValue(colour), 255 - GetBValue(colour));
}

class ICanvas : public IFillTarget {
 public:
  // FillRect (from IFillTarget): left..right-1 by top..bottom-1.
  using IFillTarget::FillRect;
  void FillRect(const RECT& rect, COLORREF colour) { FillRect(rect.left, rect.top, rect.right, rect.bottom, colour); }
  // A one-pixel line; like LineTo, the end point is not drawn.
  virtual void Line(int x1, int y1, int x2, int y2, COLORREF colour) = 0;
  // A one-pixel outline just inside the rectangle (FrameRect).
  virtual void Frame(const RECT& rect, COLORREF colour) = 0;

  // Returns the font that was selected before.
  virtual FontDesc SelectFont(const FontDesc& font) = 0;
  virtual FontDesc GetFont() const = 0;
  // Returns the colour that was set before.
  virtual COLORREF SetTextColor(COLORREF colour) = 0;
  virtual COLORREF GetTextColor() const = 0;
  // Size of one line of text in the selected font.
  virtual SIZE GetTextExtent(const std::string& text) = 0;
  // One line of text with its top left corner at (x, y), clipped to the
  // rectangle when one is given.
  virtual void TextOut(int x, int y, const std::string& text, const RECT* clip) = 0;

  // A single line laid out in the rectangle by the DT_ format: horizontal
  // alignment, DT_VCENTER / DT_BOTTOM, DT_END_ELLIPSIS (the text is cut and
  // "..." appended so that it fits), clipped to the rectangle unless
  // DT_NOCLIP.  shown (when given) receives the text as drawn.  Returns the
  // height of the line, 0 for an empty text.
  int DrawText(const std::string& text, const RECT& rect, UINT format, std::string* shown = nullptr);

  // The icon scaled to cx by cy (its own size when 0); nothing for null.
  virtual void DrawIcon(int x, int y, HICON icon, int cx, int cy) = 0;

  // Narrows the clip region to its intersection with the rectangle.
  virtual void IntersectClip(const RECT& rect) = 0;
  // Removes every clip region set with IntersectClip.
  virtual void ResetClip() = 0;
  // The area drawing currently reaches.
  virtual RECT GetClipBox() = 0;
};

// The longest start of text that, followed by "...", is at most maxWidth
// wide in the canvas's font, with "..." appended; the text itself when it
// fits.  Never cuts a UTF-8 sequence of a valid UTF-8 text in two.  When
// extent is given it gets the size of the returned line.
std::string canvas_EllipsizeEnd(ICanvas& canvas, const std::string& text, int maxWidth, SIZE* extent = nullptr);
