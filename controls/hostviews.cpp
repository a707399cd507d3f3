/*
 * Hosts views inside other windows and keeps them sized, selected and told about changes. A
 * factory makes a view inside its parent, usually a CViewFrame, which marks the view with
 * AFX_IDW_PANE_FIRST and finds it again by that id on resize. In the tab host, m_pages and m_model
 * share one index per view, while the notebook holds just the shown pages, so a notebook position
 * must be translated before it is used on either. Selection changes run from the notebook through
 * OnPageChanged to m_model. Create has to come before AddView, because it makes the notebook.
 */
#include "controls/hostviews.h"

#include <wx/aui/auibook.h>
#include <wx/dcclient.h>

#include "core/messages.h"
#include "platform/colorutil.h"
#include "platform/syscolors.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"

// ---- view frame ------------------------------------------------------------

CViewFrame::CViewFrame(wxWindow* parent, const wxPoint& pos, const wxSize& size, bool visible) {
  // Hiding before Create makes wx create the window hidden, so it never flashes on screen.
  if (!visible) Hide();
  wxWindow::Create(parent, wxID_ANY, pos, size, wxBORDER_NONE | wxCLIP_CHILDREN);
  AttachWindow(this);
  Bind(wxEVT_SIZE, &CViewFrame::OnSize, this);
}

void CViewFrame::SetView(wxWindow* view) {
  if (!view) return;
  // The id is the only link from frame to view: GetView and the command routing in CThinView
  // search for it.
  view->SetId(AFX_IDW_PANE_FIRST);
  view->SetSize(GetClientSize());
  view->Show();
}

// Searched for on each call instead of kept as a pointer, so a destroyed view is simply no longer
// found.
wxWindow* CViewFrame::GetView() const { return FindWindow(AFX_IDW_PANE_FIRST); }

void CViewFrame::OnSize(wxSizeEvent& event) {
  if (wxWindow* view = GetView()) view->SetSize(GetClientSize());
  event.Skip();
}

// ---- tab images ------------------------------------------------------------

void CTabImageManager::SetIcon(int imageId, HICON icon) {
  auto it = m_icons.find(imageId);
  // Setting the same handle again must not destroy it, since it stays in the map. If id 3 holds A,
  // setting A changes nothing, while setting B destroys A and stores B.
  if (it != m_icons.end() && it->second != icon) DestroyIcon(it->second);
  m_icons[imageId] = icon;
}

// An id without an icon gives an empty bitmap, and the tab then shows its caption alone.
wxBitmap CTabImageManager::GetBitmap(int imageId) const {
  auto it = m_icons.find(imageId);
  return it == m_icons.end() ? wxBitmap() : wx_IconBitmap(it->second);
}

// Each entry is destroyed separately, so a handle may be registered under one id only.
CTabImageManager::~CTabImageManager() {
  for (auto& entry : m_icons) DestroyIcon(entry.second);
}

// ---- tab view --------------------------------------------------------------

CTabViewXtEx::CTabViewXtEx() = default;

CTabViewXtEx::~CTabViewXtEx() = default;

bool CTabViewXtEx::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE | wxCLIP_CHILDREN)) return false;
  AttachWindow(this);
  m_tabs = new wxAuiNotebook(this, kTabControlId, wxPoint(0, 0), GetClientSize(),
                             wxAUI_NB_TOP | wxAUI_NB_SCROLL_BUTTONS | wxCLIP_CHILDREN | wxCLIP_SIBLINGS);
  // Read before any height is imposed; ShowTabHeader and ApplyStripHeight work from this value.
  m_naturalStripHeight = m_tabs->GetTabCtrlHeight();
  m_tabs->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CTabViewXtEx::OnPageChanged, this);
  Bind(wxEVT_SIZE, &CTabViewXtEx::OnSize, this);
  return true;
}

// Records the view in m_model and m_pages together, which keeps their indexes equal, and only then
// adds the page to the notebook. A failed factory leaves neither list changed.
wxWindow* CTabViewXtEx::AddView(const ViewFactory& factory, const char* caption, int imageId,
                                BOOL sendInitialUpdate) {
  if (!m_tabs || !factory) return nullptr;
  Page page;
  if (m_viewsDirect) {
    page.view = factory(m_tabs);
    page.page = page.view;
  } else {
    // Starts hidden with no size; when the notebook lays out the page, the frame's OnSize passes
    // the size on to the view.
    auto* frame = new CViewFrame(m_tabs, wxPoint(0, 0), wxSize(0, 0), false);
    page.view = factory(frame);
    if (!page.view) {
      frame->Destroy();
      return nullptr;
    }
    frame->SetView(page.view);
    page.page = frame;
  }
  if (!page.view) return nullptr;
  // A std::string must not be built from null, so a null caption becomes an empty one.
  const std::string text = caption ? caption : "";
  m_model.AddTab(wnd_HandleOf(page.view), text, imageId);
  m_pages.push_back(page);
  // The notebook selects its first page by itself; that is no tab change.
  m_adding = true;
  m_tabs->AddPage(page.page, wx_FromBytes(text), false, m_images.GetBitmap(imageId));
  m_adding = false;
  // Sent last, so a handler that calls back into this host finds its view already recorded and on
  // a tab.
  if (sendInitialUpdate == 1) SendMessage(wnd_HandleOf(page.view), WM_INITIALUPDATE, 0, 0);
  return page.view;
}

int CTabViewXtEx::IndexOfView(const wxWindow* view) const {
  for (size_t i = 0; i < m_pages.size(); ++i) {
    if (view && m_pages[i].view == view) return static_cast<int>(i);
  }
  return -1;
}

int CTabViewXtEx::IndexOfPage(const wxWindow* page) const {
  for (size_t i = 0; i < m_pages.size(); ++i) {
    if (page && m_pages[i].page == page) return static_cast<int>(i);
  }
  return -1;
}

wxWindow* CTabViewXtEx::ViewAtSelection() const {
  if (!m_tabs) return nullptr;
  const int selection = m_tabs->GetSelection();
  if (selection < 0) return nullptr;
  // Goes through the page pointer because hidden tabs shift positions: with A, B, C and A hidden,
  // C is at notebook position 1 but at index 2 in m_pages.
  const int index = IndexOfPage(m_tabs->GetPage(static_cast<size_t>(selection)));
  return index < 0 ? nullptr : m_pages[static_cast<size_t>(index)].view;
}

wxWindow* CTabViewXtEx::GetActiveView() const { return ViewAtSelection(); }

void CTabViewXtEx::SetActiveView(wxWindow* view) {
  // Translates the other way, from index to place on the strip. A negative position leaves the
  // selection alone.
  const int position = m_model.VisiblePosition(IndexOfView(view));
  if (position < 0) return;
  m_tabs->SetSelection(static_cast<size_t>(position));
  // Whether or not the notebook reported the change, the model follows it;
  // a second report of the same view posts nothing.
  m_model.OnSelChange(wnd_HandleOf(view));
}

void CTabViewXtEx::HideViewTab(wxWindow* view, BOOL hide) {
  const int index = IndexOfView(view);
  if (index < 0) return;
  const BOOL hidden = m_model.GetTab(index).hidden;
  // Nothing to do when the tab is already in the wanted state; going on would insert a shown page
  // a second time.
  if ((hide == 1) == (hidden == TRUE)) return;
  Page& page = m_pages[static_cast<size_t>(index)];
  if (hide == 1) {
    const int position = m_tabs->GetPageIndex(page.page);
    // Marked before the page is removed, so a page change reported during the removal meets a
    // model that already counts the tab as hidden.
    m_model.SetHidden(index, TRUE);
    if (position != wxNOT_FOUND) m_tabs->RemovePage(static_cast<size_t>(position));
    // RemovePage keeps the window alive for a later InsertPage, so it has to be hidden separately.
    page.page->Hide();
    return;
  }
  // Must precede VisiblePosition, which needs this tab counted as shown. B of A, B, C returns at
  // position 1, or at 0 while A is hidden. Caption and image come from the model, since the
  // notebook dropped them with the page.
  m_model.SetHidden(index, FALSE);
  const CTabViewModel::Tab& tab = m_model.GetTab(index);
  m_tabs->InsertPage(static_cast<size_t>(m_model.VisiblePosition(index)), page.page, wx_FromBytes(tab.caption),
                     false, m_images.GetBitmap(tab.imageId));
}

void CTabViewXtEx::ShowTabHeader(BOOL show) {
  m_model.ShowTabHeader(show, m_naturalStripHeight);
  ApplyStripHeight();
}

void CTabViewXtEx::ApplyStripHeight() {
  if (!m_tabs) return;
  const CTabHeaderMargins none;
  // With the header shown and no margins, -1 lets the notebook measure its own strip again. Any
  // other state needs a fixed height, worked out from the natural one.
  if (m_model.IsHeaderShown() == 1 && m_model.GetAppliedMargins() == none) {
    m_tabs->SetTabCtrlHeight(-1);
  } else {
    m_tabs->SetTabCtrlHeight(m_model.StripHeight(m_naturalStripHeight));
  }
  m_tabs->Layout();
  m_tabs->Refresh();
}

int CTabViewXtEx::GetStripHeight() const { return m_tabs ? m_tabs->GetTabCtrlHeight() : 0; }

void CTabViewXtEx::SetTabPosition(int position) {
  m_tabPosition = position;
  if (!m_tabs) return;
  // Both position bits are cleared first so that exactly one is set afterwards; the other style
  // bits survive. Any position but 2 means top.
  long style = m_tabs->GetWindowStyleFlag() & ~(wxAUI_NB_TOP | wxAUI_NB_BOTTOM);
  style |= position == 2 ? wxAUI_NB_BOTTOM : wxAUI_NB_TOP;
  m_tabs->SetWindowStyleFlag(style);
}

void CTabViewXtEx::OnPageChanged(wxAuiNotebookEvent& event) {
  event.Skip();
  if (m_adding) return;
  wxWindow* view = ViewAtSelection();
  if (view) m_model.OnSelChange(wnd_HandleOf(view));
}

void CTabViewXtEx::OnSize(wxSizeEvent& event) {
  if (m_tabs) m_tabs->SetSize(GetClientSize());
  event.Skip();
}

LRESULT CTabViewXtEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The host can itself be told that it became active; the model handles that and the base class
  // does not see the message.
  if (message == WM_SV_TABACTIVATE) {
    m_model.OnTabActivate();
    return 0;
  }
  return CWndBase::WindowProc(message, wParam, lParam);
}

// ---- thin view -------------------------------------------------------------

CThinView::CThinView() = default;

CThinView::~CThinView() = default;

bool CThinView::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The border follows the window's edge, so a resize must repaint everything or parts of the old
  // border would remain.
  if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE)) {
    return false;
  }
  AttachWindow(this);
  Bind(wxEVT_SIZE, &CThinView::OnSize, this);
  Bind(wxEVT_PAINT, &CThinView::OnPaint, this);
  return true;
}

wxWindow* CThinView::CreateView(const ViewFactory& factory) {
  if (!factory) return nullptr;
  const wxSize size = GetClientSize();
  const RECT place = hostview_ThinFrameRect(size.GetWidth(), size.GetHeight());
  auto* frame = new CViewFrame(this, wxPoint(place.left, place.top), wxSize(place.Width(), place.Height()), true);
  wxWindow* view = factory(frame);
  if (!view) {
    frame->Destroy();
    return nullptr;
  }
  frame->SetView(view);
  // Set before the initial update is sent, so the view's handler can already reach its frame
  // through GetHostedFrame.
  m_frame = frame;
  if (m_sendInitialUpdate == 1) SendMessage(wnd_HandleOf(view), WM_INITIALUPDATE, 0, 0);
  m_frames.push_back(frame);
  return view;
}

void CThinView::OnSize(wxSizeEvent& event) {
  const wxSize size = GetClientSize();
  // Uses the same calculation as CreateView, so the frame stays clear of the painted border at
  // every size.
  const RECT place = hostview_ThinFrameRect(size.GetWidth(), size.GetHeight());
  if (m_frame) m_frame->SetSize(place.left, place.top, place.Width(), place.Height());
  event.Skip();
}

void CThinView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  CWxCanvas canvas(dc);
  const wxSize size = GetClientSize();
  // Computed on each paint, so the border follows a change of the system colours at the next
  // repaint.
  const COLORREF colour =
      color_Average(GetSysColor(COLOR_ACTIVECAPTION), GetSysColor(COLOR_INACTIVECAPTION));
  canvas.Frame(RECT{0, 0, size.GetWidth(), size.GetHeight()}, colour);
}

// Claims no command, so WindowProc goes on to the pane. An override returning TRUE stops the
// routing and makes the message result 1.
BOOL CThinView::OnCmdMsg(WPARAM, LPARAM) { return FALSE; }

LRESULT CThinView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    if (OnCmdMsg(wParam, lParam)) return 1;
    wxWindow* pane = FindWindow(AFX_IDW_PANE_FIRST);
    return pane ? SendMessage(wnd_HandleOf(pane), WM_COMMAND, wParam, lParam) : 0;
  }
  return CWndBase::WindowProc(message, wParam, lParam);
}

// ---- empty view ------------------------------------------------------------

CEmptyView::CEmptyView(wxWindow* parent, wxWindowID id) { Create(parent, id); }

bool CEmptyView::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE)) return false;
  // Attached only once the window exists; a failed creation returns before this.
  AttachWindow(this);
  return true;
}
