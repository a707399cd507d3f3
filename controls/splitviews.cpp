/*
 * Fits a hosted child window to its view and lays out a two-column splitter. Both classes need
 * Create first, which makes the native window; SetHostedWindow or SplitColumns then places the
 * children.
 */
#include "controls/splitviews.h"

#include <wx/dcclient.h>
#include <wx/toplevel.h>

bool CWndView::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  // No background of its own: the hosted window paints the whole area.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE | wxCLIP_CHILDREN)) return false;
  AttachWindow(this);
  Bind(wxEVT_SIZE, &CWndView::OnSize, this);
  // The wxPaintDC must exist even though nothing is drawn: on some platforms the area otherwise
  // stays invalid and paint events keep coming.
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { wxPaintDC dc(this); });
  return true;
}

void CWndView::SetHostedWindow(wxWindow* hosted) {
  m_hosted = hosted;
  wnd_ForwardUserMessages(*this, wnd_HandleOf(hosted));
  if (!hosted) return;
  hosted->SetSize(GetClientSize());
  hosted->Show();
  Refresh();
}

void CWndView::OnSize(wxSizeEvent& event) {
  event.Skip();
  auto* top = wxDynamicCast(wxGetTopLevelParent(this), wxTopLevelWindow);
  if (!m_hosted || (top && top->IsIconized())) return;
  m_hosted->SetSize(GetClientSize());
}

bool CSplitterWndXtEx::Create(wxWindow* parent, wxWindowID id) {
  if (!wxSplitterWindow::Create(parent, id, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_NOBORDER))
    return false;
  return true;
}

void CSplitterWndXtEx::SplitColumns(wxWindow* left, wxWindow* right, int leftWidth, int rightMinimum) {
  // Taking the smaller width keeps the starting sash position at or above the minimum: widths 150
  // and 200 give 150.
  SetMinimumPaneSize(rightMinimum < leftWidth ? rightMinimum : leftWidth);
  // The left column keeps its width when the window grows.
  SetSashGravity(0.0);
  SplitVertically(left, right, leftWidth);
}
