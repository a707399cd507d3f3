/*
 * Draws the picture and the cursor of a server drag in memory bitmaps and shows the picture in a
 * popup window. drag_ServerPicture builds a new bitmap on each call, and CDragPicture keeps it as
 * a member and repaints from it. drag_DropCursor instead keeps its result in a static and draws
 * again only while that is not valid.
 */
#include "controls/dragpicture.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/settings.h>

#include "platform/syscolors.h"
#include "platform/wx/wxcanvas.h"

namespace {

constexpr int kDragWidth = 140;
constexpr int kDragHeight = 18;
constexpr int kGradientWidth = 20;
constexpr int kTextLeft = 20;

}  // namespace

wxBitmap drag_ServerPicture(HICON gameIcon, const wxImageList* images, int game, int count) {
  wxBitmap bitmap(kDragWidth, kDragHeight);
  wxMemoryDC dc(bitmap);
  const wxColour highlight = wx_Colour(GetSysColor(COLOR_HIGHLIGHT));
  const wxColour window = wx_Colour(GetSysColor(COLOR_WINDOW));
  dc.SetBrush(wxBrush(highlight));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(0, 0, kDragWidth, kDragHeight);
  // The gradients go over the plain fill and cover columns 0 to 19 and 120 to 139, which leaves
  // 100 pixels of pure highlight between them.
  dc.GradientFillLinear(wxRect(0, 0, kGradientWidth, kDragHeight), window, highlight, wxRIGHT);
  dc.GradientFillLinear(wxRect(kDragWidth - kGradientWidth, 0, kGradientWidth, kDragHeight), highlight, window,
                        wxRIGHT);
  if (gameIcon) {
    dc.DrawBitmap(wx_IconBitmap(gameIcon), 2, 1, true);
  } else if (images && game + 4 < images->GetImageCount()) {
    // Draw is not a const method of wxImageList, hence the cast.
    const_cast<wxImageList*>(images)->Draw(game + 4, dc, 2, 1, wxIMAGELIST_DRAW_TRANSPARENT);
  }
  dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  dc.SetTextForeground(wx_Colour(GetSysColor(COLOR_HIGHLIGHTTEXT)));
  dc.SetBackgroundMode(wxTRANSPARENT);
  const wxString text = wxString::Format("Dragging %d server%s", count, count > 1 ? "s" : "");
  const wxSize extent = dc.GetTextExtent(text);
  dc.DrawText(text, kTextLeft, (kDragHeight - extent.y) / 2);
  // The bitmap has to leave the DC before it is returned, as one that is still selected must not
  // be used elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

CDragPicture::CDragPicture(wxWindow* parent, const wxBitmap& bitmap) : wxPopupWindow(parent), m_bitmap(bitmap) {
  SetSize(bitmap.GetWidth(), bitmap.GetHeight());
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.DrawBitmap(m_bitmap, 0, 0);
  });
}

wxCursor drag_DropCursor() {
  static wxCursor cursor;
  if (cursor.IsOk()) return cursor;
  wxBitmap bitmap(32, 32);
  {
    // The DC lives in its own block so that the bitmap is released before ConvertToImage reads it.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    const wxPoint arrow[] = {{0, 0}, {0, 15}, {4, 11}, {7, 17}, {9, 16}, {6, 10}, {11, 10}};
    dc.DrawPolygon(7, arrow);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(12, 14, 12, 9);
    dc.DrawLine(14, 18, 22, 18);
  }
  wxImage image = bitmap.ConvertToImage();
  // White becomes transparent, and that includes the inside of the box: only its black outline and
  // the line in it remain visible.
  image.SetMaskColour(255, 255, 255);
  // The hotspot is the tip of the arrow, the polygon's first point (0, 0).
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 0);
  cursor = wxCursor(image);
  return cursor;
}
