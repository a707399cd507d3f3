/*
 * Draws through a wxDC that the caller owns, and converts colours, fonts and icons between the
 * program's types and those of wx. The canvas keeps the current font, text colour and clip in its
 * own fields and pushes each change to the DC, so the old values can be handed back without asking
 * wx. wx intersects a new clipping region with the one in force, so each clip change first
 * destroys the region and then sets the full rectangle again.
 */
#include "platform/wx/wxcanvas.h"

#include <map>
#include <tuple>

#include <wx/image.h>
#include <wx/settings.h>

#include "platform/wx/wxstring.h"

wxColour wx_Colour(COLORREF colour) {
  return wxColour(static_cast<unsigned char>(GetRValue(colour)), static_cast<unsigned char>(GetGValue(colour)),
                  static_cast<unsigned char>(GetBValue(colour)));
}

COLORREF wx_ColorRef(const wxColour& colour) {
  // An invalid colour becomes 0, which can't be told apart from black.
  if (!colour.IsOk()) return 0;
  return RGB(colour.Red(), colour.Green(), colour.Blue());
}

wxFont wx_Font(const FontDesc& font) {
  // Only a description with neither face nor height takes the system GUI font. Of its other
  // attributes just the weight counts here, as bold or not: 700 is made bold, 600 is left as it
  // is.
  if (font.face.empty() && font.height <= 0) {
    wxFont system = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (font.weight >= 700) system.MakeBold();
    return system;
  }
  using Key = std::tuple<std::string, int, int, bool, bool, bool>;
  // Entries are never removed, so the map grows by one font for each distinct description.
  static std::map<Key, wxFont> cache;
  const Key key{font.face, font.height, font.weight, font.italic, font.underline, font.strikeOut};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // A width of 0 leaves the glyph width to wx; only the pixel height is fixed.
  wxFontInfo info = font.height > 0 ? wxFontInfo(wxSize(0, font.height)) : wxFontInfo();
  if (!font.face.empty()) info.FaceName(wx_FromBytes(font.face));
  info.Family(wxFONTFAMILY_SWISS).Weight(font.weight).Italic(font.italic).Underlined(font.underline)
      .Strikethrough(font.strikeOut);
  wxFont made(info);
  // The fallback is stored under the requested key too, so a description that failed once is not
  // tried again.
  if (!made.IsOk()) made = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  cache.emplace(key, made);
  return made;
}

wxBitmap wx_IconBitmap(HICON icon) {
  const CIconImage* image = icon_Image(icon);
  if (!image || image->width < 1 || image->height < 1) return wxBitmap();
  // The cast relies on native holding nothing but the wxBitmap stored at the end of this function.
  // Pixels changed after that first call don't show while native stays set.
  if (image->native) return *static_cast<wxBitmap*>(image->native.get());
  wxImage pixels(image->width, image->height);
  // The image has no alpha plane until this call, and SetAlpha below needs one.
  pixels.InitAlpha();
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const uint32_t argb = image->argb[static_cast<size_t>(y) * image->width + x];
      // The pixel is 0xAARRGGBB: 0x80FF0000 gives red 255, green 0, blue 0 and alpha 128.
      pixels.SetRGB(x, y, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
      pixels.SetAlpha(x, y, (argb >> 24) & 0xFF);
    }
  }
  auto bitmap = std::make_shared<wxBitmap>(pixels);
  image->native = bitmap;
  return *bitmap;
}

HICON wx_IconFromBitmap(const wxBitmap& bitmap) {
  if (!bitmap.IsOk()) return nullptr;
  wxImage pixels = bitmap.ConvertToImage();
  // With a mask present, InitAlpha makes the masked pixels transparent and the others opaque, so
  // the loop below has only alpha to read.
  if (pixels.HasMask() && !pixels.HasAlpha()) pixels.InitAlpha();
  const int width = pixels.GetWidth();
  const int height = pixels.GetHeight();
  HICON icon = icon_Create(width, height, nullptr);
  auto* image = static_cast<CIconImage*>(icon);
  if (!image) return nullptr;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Without an alpha plane each pixel counts as opaque; an alpha of 0 would make the icon
      // invisible.
      const uint32_t alpha = pixels.HasAlpha() ? pixels.GetAlpha(x, y) : 255;
      image->argb[static_cast<size_t>(y) * width + x] = (alpha << 24) | (uint32_t(pixels.GetRed(x, y)) << 16) |
                                                         (uint32_t(pixels.GetGreen(x, y)) << 8) |
                                                         pixels.GetBlue(x, y);
    }
  }
  return icon;
}

// Pushes the field defaults to the DC at once, so the first value returned by SelectFont or
// SetTextColor is what was really in use.
CWxCanvas::CWxCanvas(wxDC& dc) : m_dc(dc) {
  m_dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  m_dc.SetFont(wx_Font(m_font));
  m_dc.SetTextForeground(wx_Colour(m_textColour));
}

CWxCanvas::~CWxCanvas() {
  if (m_clipped) m_dc.DestroyClippingRegion();
}

void CWxCanvas::FillRect(int left, int top, int right, int bottom, COLORREF colour) {
  // Right and bottom are exclusive, so equal edges mean nothing to draw.
  if (right <= left || bottom <= top) return;
  // Without this the rectangle would be outlined in whatever pen was used last.
  m_dc.SetPen(*wxTRANSPARENT_PEN);
  m_dc.SetBrush(wxBrush(wx_Colour(colour)));
  m_dc.DrawRectangle(left, top, right - left, bottom - top);
}

void CWxCanvas::Line(int x1, int y1, int x2, int y2, COLORREF colour) {
  m_dc.SetPen(wxPen(wx_Colour(colour), 1));
  m_dc.DrawLine(x1, y1, x2, y2);
}

void CWxCanvas::Frame(const RECT& rect, COLORREF colour) {
  if (IsRectEmpty(rect)) return;
  // Four fills rather than an outlined rectangle: pen geometry differs
  // between back ends, fills land on exact pixels.
  FillRect(rect.left, rect.top, rect.right, rect.top + 1, colour);
  // The last row inside the rectangle is bottom - 1: for 0 to 10 it is row 9.
  FillRect(rect.left, rect.bottom - 1, rect.right, rect.bottom, colour);
  FillRect(rect.left, rect.top, rect.left + 1, rect.bottom, colour);
  FillRect(rect.right - 1, rect.top, rect.right, rect.bottom, colour);
}

FontDesc CWxCanvas::SelectFont(const FontDesc& font) {
  FontDesc previous = m_font;
  m_font = font;
  m_dc.SetFont(wx_Font(font));
  return previous;
}

COLORREF CWxCanvas::SetTextColor(COLORREF colour) {
  const COLORREF previous = m_textColour;
  m_textColour = colour;
  m_dc.SetTextForeground(wx_Colour(colour));
  return previous;
}

SIZE CWxCanvas::GetTextExtent(const std::string& text) {
  wxCoord width = 0;
  wxCoord height = 0;
  // Empty text is measured as a space to get the line height, while its width is still reported as
  // 0.
  m_dc.GetTextExtent(text.empty() ? wxString(" ") : wx_FromBytes(text), &width, &height);
  return SIZE{text.empty() ? 0 : static_cast<int>(width), static_cast<int>(height)};
}

void CWxCanvas::TextOut(int x, int y, const std::string& text, const RECT* clip) {
  if (text.empty()) return;
  if (clip) {
    const RECT area = m_clipped ? IntersectRects(m_clip, *clip) : *clip;
    if (IsRectEmpty(area)) return;
    // The area already includes the canvas's own clip, so the old region can go while this text is
    // drawn.
    m_dc.DestroyClippingRegion();
    m_dc.SetClippingRegion(area.left, area.top, area.Width(), area.Height());
  }
  m_dc.SetTextForeground(wx_Colour(m_textColour));
  m_dc.DrawText(wx_FromBytes(text), x, y);
  if (clip) {
    m_dc.DestroyClippingRegion();
    // Puts the canvas's clip back, or leaves the DC unclipped when there is none.
    ApplyClip();
  }
}

void CWxCanvas::DrawIcon(int x, int y, HICON icon, int cx, int cy) {
  wxBitmap bitmap = wx_IconBitmap(icon);
  if (!bitmap.IsOk()) return;
  // A size of 0 or less in either direction means the natural size: a 32 by 32 icon with cx 16 and
  // cy 0 is drawn at 32 by 32. The scaled copy is made anew on each draw.
  if (cx > 0 && cy > 0 && (cx != bitmap.GetWidth() || cy != bitmap.GetHeight())) {
    bitmap = wxBitmap(bitmap.ConvertToImage().Scale(cx, cy, wxIMAGE_QUALITY_HIGH));
  }
  m_dc.DrawBitmap(bitmap, x, y, true);
}

void CWxCanvas::IntersectClip(const RECT& rect) {
  // Clips only narrow until ResetClip: 0,0,100,100 followed by 50,50,200,200 leaves 50,50,100,100.
  m_clip = m_clipped ? IntersectRects(m_clip, rect) : rect;
  m_clipped = true;
  m_dc.DestroyClippingRegion();
  ApplyClip();
}

void CWxCanvas::ResetClip() {
  m_clipped = false;
  m_dc.DestroyClippingRegion();
}

RECT CWxCanvas::GetClipBox() {
  if (m_clipped) return m_clip;
  wxCoord x = 0, y = 0, width = 0, height = 0;
  m_dc.GetClippingBox(&x, &y, &width, &height);
  // An empty box from the DC is taken as no clipping, and the whole surface is reported.
  if (width <= 0 || height <= 0) {
    const wxSize size = m_dc.GetSize();
    return RECT{0, 0, size.GetWidth(), size.GetHeight()};
  }
  return RECT{x, y, x + width, y + height};
}

// Callers destroy the old region first; otherwise the new one could only shrink it.
void CWxCanvas::ApplyClip() {
  if (!m_clipped) return;
  // An empty clip still has to clip everything: a 0 by 0 region does.
  m_dc.SetClippingRegion(m_clip.left, m_clip.top, m_clip.Width() > 0 ? m_clip.Width() : 0,
                         m_clip.Height() > 0 ? m_clip.Height() : 0);
}
