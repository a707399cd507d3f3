#pragma once
// The canvas over a wx device context.  The caller keeps the DC alive for
// the canvas's lifetime; the canvas restores the DC's clipping when it goes.
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/font.h>

#include "platform/canvas.h"

wxColour wx_Colour(COLORREF colour);
COLORREF wx_ColorRef(const wxColour& colour);
// The toolkit font for a description (cached; window thread only).
wxFont wx_Font(const FontDesc& font);
// The toolkit bitmap of an icon, made once and kept in the icon's native
// cache; an invalid bitmap for a null icon.
wxBitmap wx_IconBitmap(HICON icon);
// A new icon with the bitmap's pixels (alpha kept; a mask becomes
// transparency); null for an invalid bitmap.
HICON wx_IconFromBitmap(const wxBitmap& bitmap);

class CWxCanvas : public ICanvas {
 public:
  using ICanvas::FillRect;
  explicit CWxCanvas(wxDC& dc);
  ~CWxCanvas() override;

  void FillRect(int left, int top, int right, int bottom, COLORREF colour) override;
  void Line(int x1, int y1, int x2, int y2, COLORREF colour) override;
  void Frame(const RECT& rect, COLORREF colour) override;
  FontDesc SelectFont(const FontDesc& font) override;
  FontDesc GetFont() const override { return m_font; }
  COLORREF SetTextColor(COLORREF colour) override;
  COLORREF GetTextColor() const override { return m_textColour; }
  SIZE GetTextExtent(const std::string& text) override;
  void TextOut(int x, int y, const std::string& text, const RECT* clip) override;
  void DrawIcon(int x, int y, HICON icon, int cx, int cy) override;
  void IntersectClip(const RECT& rect) override;
  void ResetClip() override;
  RECT GetClipBox() override;

  wxDC& DC() { return m_dc; }

 private:
  void ApplyClip();

  wxDC& m_dc;
  FontDesc m_font;
  COLORREF m_textColour = 0;
  bool m_clipped = false;
  RECT m_clip{};
};
