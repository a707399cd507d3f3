/*
 * Connects a window to the header model: paint, size and mouse events go into the model, which
 * calls back through the site interface for parent messages, the hover timer, capture, cursor,
 * tool tip and two popups. The model is wired up only after the window has been created, because
 * its client size is read at that point. The popups belong to a drag: each is made when the model
 * asks for it, and its pointer is cleared when the model hides it or the window dies. Column data
 * stays in the model, except for the copy the drag image takes when a drag starts.
 */
#include "controls/headerctrl.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/region.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "core/messages.h"
#include "platform/resources.h"
#include "platform/wx/resources.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"

// ---- drag image ----------------------------------------------------------

BOOL CHcExDragWnd::Create(int left, int top, int right, int bottom, CHeaderCtrlEx* header, int item,
                          const HDITEM& data) {
  // Filled in before the popup exists, because its paint handler reads them. The data is a copy,
  // so the image keeps the look the column had when the drag began. An empty rectangle still gives
  // a window of 1 by 1 pixel.
  m_header = header;
  m_item = item;
  m_data = data;
  if (!wxPopupWindow::Create(header, wxBORDER_NONE)) return FALSE;
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CHcExDragWnd::OnPaint, this);
  SetSize(left, top, right - left > 0 ? right - left : 1, bottom - top > 0 ? bottom - top : 1);
  Disable();
  Show();
  return TRUE;
}

void CHcExDragWnd::DrawImage(wxDC& dc) {
  if (!m_header) return;
  const wxSize size = GetClientSize();
  // Sorted and hot are passed as 0, so the image has neither arrow nor hot colour. The model
  // inverts only within its own PaintItems, so the image shows normal colours while the item left
  // in the header is inverted.
  m_header->DrawHeaderItem(dc, RECT{0, 0, size.GetWidth(), size.GetHeight()}, m_data, 0, 0, 0);
}

void CHcExDragWnd::OnPaint(wxPaintEvent&) {
  wxBufferedPaintDC dc(this);
  DrawImage(dc);
}

// ---- drop arrow ----------------------------------------------------------

BOOL CHcExDropWnd::Create(wxWindow* parent, int headerHeight) {
  // Ten pixels stick out above and below the header: a 24 pixel header gives a height of 44, and
  // centring that on y = 12 makes the window reach from -10 to 34.
  m_height = headerHeight + 20;
  if (!wxPopupWindow::Create(parent, wxBORDER_NONE | wxFRAME_SHAPED)) return FALSE;
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CHcExDropWnd::OnPaint, this);
  SetSize(0, 0, 12, m_height);
  const int h = m_height;
  const wxPoint down[] = {{8, 0}, {8, 4}, {11, 4}, {6, 9}, {1, 4}, {4, 4}, {4, 0}};
  const wxPoint up[] = {{4, h}, {4, h - 4}, {0, h - 4}, {6, h - 10}, {12, h - 4}, {8, h - 4}, {8, h}};
  // The union leaves only the two arrows of the window. The strip between them is cut away, so the
  // header stays visible there.
  wxRegion shape(WXSIZEOF(down), down, wxODDEVEN_RULE);
  shape.Union(wxRegion(WXSIZEOF(up), up, wxODDEVEN_RULE));
  SetShape(shape);
  Disable();
  return TRUE;
}

void CHcExDropWnd::MoveTo(int x, int y) {
  Move(x - 6, y - m_height / 2);
  if (!IsShown()) Show();
  Raise();
}

void CHcExDropWnd::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  CWxCanvas canvas(dc);
  // Fills the full rectangle, since the shape already clips it to the arrows.
  canvas.FillRect(0, 0, 12, m_height, m_colour);
}

// ---- header --------------------------------------------------------------

CHeaderCtrlEx::CHeaderCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  Create(parent, id, pos, size);
}

bool CHeaderCtrlEx::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The requested height is ignored; only the width is taken from the caller.
  const wxSize fixed(size.GetWidth(), CHeaderModel::kHeight);
  if (!wxWindow::Create(parent, id, pos, fixed, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE)) return false;
  Init();
  return true;
}

// Runs once the window exists. The model gets its site and size here, before the first size event,
// and the system's drag distances. A width of -1 in the limits leaves the width free while the
// height is pinned.
void CHeaderCtrlEx::Init() {
  AttachWindow(this);
  m_model.SetSite(this);
  m_model.SetDragThreshold(wxSystemSettings::GetMetric(wxSYS_DRAG_X, this),
                           wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this));
  const wxSize size = GetClientSize();
  m_model.SetClientSize(size.GetWidth(), CHeaderModel::kHeight);
  SetMinSize(wxSize(-1, CHeaderModel::kHeight));
  SetMaxSize(wxSize(-1, CHeaderModel::kHeight));
  Bind(wxEVT_PAINT, &CHeaderCtrlEx::OnPaint, this);
  Bind(wxEVT_SIZE, &CHeaderCtrlEx::OnSize, this);
  Bind(wxEVT_LEFT_DOWN, &CHeaderCtrlEx::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CHeaderCtrlEx::OnLeftUp, this);
  Bind(wxEVT_LEFT_DCLICK, &CHeaderCtrlEx::OnLeftDClick, this);
  Bind(wxEVT_RIGHT_DOWN, &CHeaderCtrlEx::OnRightDown, this);
  Bind(wxEVT_MOTION, &CHeaderCtrlEx::OnMotion, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CHeaderCtrlEx::OnCaptureLost, this);
}

CHeaderCtrlEx::~CHeaderCtrlEx() {
  // The site is cleared first, so that the model cannot call into a window that is being torn
  // down. The capture must go too, as wx does not allow a window to die while holding it.
  m_model.SetSite(nullptr);
  if (HasCapture()) wxWindow::ReleaseMouse();
  DestroyDragImage();
  if (m_dropWnd) {
    m_dropWnd->Destroy();
    m_dropWnd = nullptr;
  }
}

void CHeaderCtrlEx::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
  // A shown header is always 24 pixels high, whatever its font; 0 hides it.
  if (height > 0) height = CHeaderModel::kHeight;
  // A height of 0 or wx's -1 for "unchanged" passes through as given.
  wxWindow::DoSetSize(x, y, width, height, sizeFlags);
}

wxSize CHeaderCtrlEx::DoGetBestSize() const {
  // A width of 100 stands in as long as the model reports no positive right edge, for instance
  // when it has no items.
  return wxSize(m_model.GetItemsRight() > 0 ? m_model.GetItemsRight() : 100, CHeaderModel::kHeight);
}

void CHeaderCtrlEx::PaintItems(wxDC& dc) {
  CWxCanvas canvas(dc);
  m_model.PaintItems(canvas);
}

void CHeaderCtrlEx::DrawHeaderItem(wxDC& dc, const RECT& rect, const HDITEM& item, int sorted, int ascending,
                                   int hot) {
  CWxCanvas canvas(dc);
  m_model.DrawHeaderItem(canvas, rect, item, sorted, ascending, hot);
}

LRESULT CHeaderCtrlEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == CHeaderModel::kHoverTimer) {
        // Mouse motion stops arriving once the pointer has left the window, so the timer compares
        // the pointer's screen position with the window instead. Timers with another id are
        // swallowed without effect.
        m_model.OnHoverTimer(GetScreenRect().Contains(wxGetMousePosition()) ? TRUE : FALSE);
      }
      return 0;
    case WM_SYSCOLORCHANGE:
      m_model.OnSysColorChange();
      return 0;
    case WM_CANCELMODE:
      m_model.OnCancelMode();
      return 0;
    default:
      return CWndBase::WindowProc(message, wParam, lParam);
  }
}

void CHeaderCtrlEx::OnPaint(wxPaintEvent&) {
  // Double-buffered: the items are painted into a bitmap that is then
  // copied, so the header never flickers.
  wxBufferedPaintDC dc(this);
  PaintItems(dc);
}

void CHeaderCtrlEx::OnSize(wxSizeEvent& event) {
  // The model gets the constant height even when the window is hidden with height 0. Skip lets
  // other size handlers run as well.
  m_model.SetClientSize(event.GetSize().GetWidth(), CHeaderModel::kHeight);
  Refresh(false);
  event.Skip();
}

namespace {
POINT PointOf(const wxMouseEvent& event) { return POINT{event.GetX(), event.GetY()}; }
}  // namespace

void CHeaderCtrlEx::OnLeftDown(wxMouseEvent& event) { m_model.OnLButtonDown(PointOf(event)); }

void CHeaderCtrlEx::OnLeftUp(wxMouseEvent& event) { m_model.OnLButtonUp(PointOf(event)); }

void CHeaderCtrlEx::OnLeftDClick(wxMouseEvent& event) { m_model.OnLButtonDblClk(PointOf(event)); }

void CHeaderCtrlEx::OnRightDown(wxMouseEvent& event) { m_model.OnRButtonDown(PointOf(event)); }

void CHeaderCtrlEx::OnMotion(wxMouseEvent& event) {
  m_model.OnMouseMove(PointOf(event), event.LeftIsDown() ? TRUE : FALSE);
}

// The capture is already gone here; the model asks HoldsCapture before it releases, so it does not
// release twice.
void CHeaderCtrlEx::OnCaptureLost(wxMouseCaptureLostEvent&) { m_model.OnCancelMode(); }

// The structure lives on the stack, which is enough because the message is sent and not posted.
// The parent's answer goes back to the model, which takes nonzero as a refusal when a track or
// drag begins and when a drag ends.
LRESULT CHeaderCtrlEx::Notify(int code, int item, int button, const HDITEM* pitem) {
  NMHEADER header;
  header.hdr.hwndFrom = GetSafeHwnd();
  header.hdr.idFrom = static_cast<UINT_PTR>(GetId());
  header.hdr.code = code;
  header.iItem = item;
  header.iButton = button;
  header.pitem = pitem;
  return SendMessage(wnd_ParentHandle(this), WM_NOTIFY, header.hdr.idFrom, reinterpret_cast<LPARAM>(&header));
}

void CHeaderCtrlEx::PostRClick(int item, int columnId) {
  // Posted, so it carries plain numbers and no pointers. The cast through intptr_t keeps the sign,
  // so that item -1 (no item) can be read back as -1.
  PostMessage(wnd_ParentHandle(this), WM_SV_HEADERRCLICK, static_cast<WPARAM>(static_cast<intptr_t>(item)),
              static_cast<LPARAM>(columnId));
}

void CHeaderCtrlEx::Invalidate() { Refresh(false); }

void CHeaderCtrlEx::InvalidateRect(const RECT& rect) {
  RefreshRect(wxRect(rect.left, rect.top, rect.Width(), rect.Height()), false);
}

void CHeaderCtrlEx::InvalidateParent() {
  if (GetParent()) GetParent()->Refresh(false);
}

void CHeaderCtrlEx::StartHoverTimer() { SetTimer(CHeaderModel::kHoverTimer, CHeaderModel::kHoverInterval); }

void CHeaderCtrlEx::KillHoverTimer() { KillTimer(CHeaderModel::kHoverTimer); }

void CHeaderCtrlEx::SetCapture() {
  // wx stacks captures, and a second one would need a second release; hence the check.
  if (!wxWindow::HasCapture()) CaptureMouse();
}

void CHeaderCtrlEx::ReleaseCapture() {
  if (wxWindow::HasCapture()) ReleaseMouse();
  // A drag may end while the pointer is over no item, so giving up the capture also puts the
  // normal cursor back.
  if (m_noDropCursor) SetDragCursor(FALSE);
}

BOOL CHeaderCtrlEx::HoldsCapture() { return wxWindow::HasCapture() ? TRUE : FALSE; }

void CHeaderCtrlEx::CreateDragImage(const RECT& itemRect, int item) {
  DestroyDragImage();
  HDITEM data;
  data.mask = HDI_ALL;
  // The data is read before the window is made, so an invalid item leaves no image at all. A
  // leftover image was removed above.
  if (!m_model.GetItem(item, &data)) return;
  const wxPoint origin = ClientToScreen(wxPoint(itemRect.left, itemRect.top));
  auto* window = new CHcExDragWnd;
  // A window that cannot be made leaves the drag going on without an image.
  if (!window->Create(origin.x, origin.y, origin.x + itemRect.Width(), origin.y + itemRect.Height(), this, item,
                      data)) {
    delete window;
    return;
  }
  m_dragWnd = window;
}

void CHeaderCtrlEx::MoveDragImage(POINT centre) {
  if (!m_dragWnd) return;
  const wxPoint screen = ClientToScreen(wxPoint(centre.x, centre.y));
  const wxSize size = m_dragWnd->GetSize();
  m_dragWnd->Move(screen.x - size.GetWidth() / 2, screen.y - size.GetHeight() / 2);
  m_dragWnd->Raise();
}

void CHeaderCtrlEx::DestroyDragImage() {
  if (!m_dragWnd) return;
  // Hidden first, because wx can put off the real destruction of a popup and the image should
  // vanish at once.
  m_dragWnd->Hide();
  m_dragWnd->Destroy();
  m_dragWnd = nullptr;
}

void CHeaderCtrlEx::ShowDropArrow(POINT centre) {
  // Made on the first call of a drag and reused until HideDropArrow destroys it; later calls only
  // move it.
  if (!m_dropWnd) {
    auto* window = new CHcExDropWnd(RGB(255, 0, 0));
    if (!window->Create(this, GetClientSize().GetHeight())) {
      delete window;
      return;
    }
    m_dropWnd = window;
  }
  const wxPoint screen = ClientToScreen(wxPoint(centre.x, centre.y));
  m_dropWnd->MoveTo(screen.x, screen.y);
}

void CHeaderCtrlEx::HideDropArrow() {
  if (!m_dropWnd) return;
  m_dropWnd->Hide();
  m_dropWnd->Destroy();
  m_dropWnd = nullptr;
}

void CHeaderCtrlEx::SetDragCursor(BOOL noDrop) {
  // Called on every mouse move of a drag, so an unchanged state returns before the cursor is
  // touched.
  if ((noDrop != FALSE) == m_noDropCursor) return;
  m_noDropCursor = noDrop != FALSE;
  SetCursor(m_noDropCursor ? res_LoadCursor(IDC_NODROP) : wxNullCursor);
}

void CHeaderCtrlEx::HoverChanged(int item) {
  // A negative item means that nothing is hovered any more, and the old tip must not linger.
  if (item < 0) {
    UnsetToolTip();
    return;
  }
  SetToolTip(wx_FromBytes(m_model.GetToolTipText(item)));
}
