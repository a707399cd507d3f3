/*
 * Draws a caption band from stored settings, and hosts that band together with one child view
 * inside a larger view. Each setter of the band stores its values and then asks for a repaint if a
 * native window exists; painting copies the settings into one CCaptionLook and hands it to
 * caption_Paint. The two texts are the state shared with workers, so they are read and written
 * under m_textLock. The hosting view makes its band in Create, divides its client area in Layout,
 * sends unhandled commands and notifications up to its parent and passes private messages down to
 * the hosted view.
 */
#include "controls/caption.h"

#include <wx/dcbuffer.h>

#include "platform/wx/wxcanvas.h"

namespace {

// Posted by SetCaptionText to the caption itself when a worker changed the
// texts: the repaint must happen on the window thread.
constexpr UINT kCaptionRepaint = WM_APP + 0x107;

}  // namespace

// ---- caption control -------------------------------------------------------

CCaptionCtrl::CCaptionCtrl() {
  // In the body: the scheme is declared after the colours.
  m_colours = caption_ComputeColours(m_scheme);
}

CCaptionCtrl::~CCaptionCtrl() { DestroyIcon(m_icon); }

bool CCaptionCtrl::Create(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos,
                          const wxSize& size) {
  // This style leaves the background to OnPaint, so no separate erase shows between two paints.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // A new width moves the right text, so a resize must repaint the whole band, not just the newly
  // exposed part.
  if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE, text)) return false;
  AttachWindow(this);
  Bind(wxEVT_PAINT, &CCaptionCtrl::OnPaint, this);
  OnCreate();
  return true;
}

// Runs at the end of Create and puts the face back to Arial bold, so a font chosen before Create
// keeps only a height set through CreateCaptionFont.
void CCaptionCtrl::OnCreate() { CreateCaptionFont(m_fontHeight, nullptr, 1); }

void CCaptionCtrl::SetCaptionText(const char* leftText, const char* rightText) {
  {
    // Held for the two copies only and released before the repaint is requested, so a paint is not
    // kept waiting longer than that.
    std::lock_guard<std::mutex> lock(m_textLock);
    if (leftText) m_leftText = leftText;
    if (rightText) m_rightText = rightText;
  }
  if (wnd_IsWindowThread()) {
    if (GetHandle()) Refresh(false);
    return;
  }
  // Posted, not sent: the worker goes on at once and does not wait for the window thread.
  PostMessage(GetSafeHwnd(), kCaptionRepaint, 0, 0);
}

// Returns a copy made under the lock; a reference could be read while a worker is changing the
// string.
std::string CCaptionCtrl::GetLeftText() const {
  std::lock_guard<std::mutex> lock(m_textLock);
  return m_leftText;
}

std::string CCaptionCtrl::GetRightText() const {
  std::lock_guard<std::mutex> lock(m_textLock);
  return m_rightText;
}

HICON CCaptionCtrl::SetIcon(HICON icon, int width, int height, int verticalAlign) {
  // Setting the same icon again, for example to change its size, must not destroy the handle that
  // is about to be kept.
  if (m_icon != icon) DestroyIcon(m_icon);
  m_icon = icon;
  m_iconWidth = width;
  m_iconHeight = height;
  m_iconAlign = verticalAlign;
  // Only the icon's strip is repainted: with a margin of 6 and a width of 16, the leftmost 22
  // pixels over the full height.
  if (GetHandle()) RefreshRect(wxRect(0, 0, m_leftMargin + width, GetClientSize().GetHeight()), false);
  return icon;
}

void CCaptionCtrl::CreateCaptionFont(int height, const char* face, BOOL bold) {
  if (height < 1) return;
  m_fontHeight = height;
  FontDesc font;
  font.face = face ? face : "Arial";
  font.height = height;
  // Only the exact value 1 gives bold; another nonzero value gives the normal weight.
  font.weight = bold == 1 ? 700 : 400;
  m_font = font;
  if (GetHandle()) Refresh(false);
}

void CCaptionCtrl::SetCaptionFont(const FontDesc& font) {
  m_font = font;
  if (GetHandle()) Refresh(false);
}

void CCaptionCtrl::SetBorders(int flags) {
  m_borders = flags;
  if (GetHandle()) Refresh(false);
}

void CCaptionCtrl::SetMargins(int left, int right, int top) {
  // SetMargins(-1, 20, 3) changes only the top offset to 3; the 20 is ignored. For the top, -1 is
  // an ordinary value and is stored.
  if (left != -1) {
    m_leftMargin = left;
    m_rightMargin = right;
  }
  m_topOffset = top;
  if (GetHandle()) Refresh(false);
}

void CCaptionCtrl::SetColorScheme(int topFirst, int topSecond, int topMix, int bottomFirst, int bottomSecond,
                                  int bottomMix) {
  m_scheme.topFirst = topFirst;
  m_scheme.topSecond = topSecond;
  // A mix of 300 is kept as 44, and GetColorScheme then returns 44.
  m_scheme.topMix = topMix & 0xFF;  // the mixes are stored as bytes
  m_scheme.bottomFirst = bottomFirst;
  m_scheme.bottomSecond = bottomSecond;
  m_scheme.bottomMix = bottomMix & 0xFF;
  OnSysColorChange();
}

void CCaptionCtrl::GetColorScheme(int* topFirst, int* topSecond, int* topMix, int* bottomFirst, int* bottomSecond,
                                  int* bottomMix) const {
  if (topFirst) *topFirst = m_scheme.topFirst;
  if (topSecond) *topSecond = m_scheme.topSecond;
  if (topMix) *topMix = m_scheme.topMix;
  if (bottomFirst) *bottomFirst = m_scheme.bottomFirst;
  if (bottomSecond) *bottomSecond = m_scheme.bottomSecond;
  if (bottomMix) *bottomMix = m_scheme.bottomMix;
}

// m_colours is derived from m_scheme and must be computed again whenever the scheme or the system
// colours change.
void CCaptionCtrl::OnSysColorChange() {
  m_colours = caption_ComputeColours(m_scheme);
  if (GetHandle()) Refresh(false);
}

LRESULT CCaptionCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kCaptionRepaint:
      Refresh(false);
      return 0;
    case WM_SYSCOLORCHANGE:
      OnSysColorChange();
      return 0;
    default:
      return CWndBase::WindowProc(message, wParam, lParam);
  }
}

// The texts go through the locking getters, the other fields are read directly because only the
// window thread touches them. A text change that lands between the two getters is followed by its
// own repaint.
CCaptionLook CCaptionCtrl::Look() const {
  CCaptionLook look;
  look.colours = m_colours;
  look.leftText = GetLeftText();
  look.rightText = GetRightText();
  look.font = m_font;
  look.icon = m_icon;
  look.iconWidth = m_iconWidth;
  look.iconHeight = m_iconHeight;
  look.iconAlign = m_iconAlign;
  look.borders = m_borders;
  look.leftMargin = m_leftMargin;
  look.rightMargin = m_rightMargin;
  look.topOffset = m_topOffset;
  return look;
}

void CCaptionCtrl::OnPaint(wxPaintEvent&) {
  // Painted into a bitmap that is then copied: the band never flickers.
  wxBufferedPaintDC dc(this);
  CWxCanvas canvas(dc);
  const wxSize size = GetClientSize();
  caption_Paint(canvas, Look(), size.GetWidth(), size.GetHeight());
}

// ---- caption view ----------------------------------------------------------

CCaptionView::CCaptionView() = default;

CCaptionView::~CCaptionView() = default;

bool CCaptionView::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE | wxCLIP_CHILDREN)) return false;
  AttachWindow(this);
  Bind(wxEVT_SIZE, &CCaptionView::OnSize, this);
  Bind(wxEVT_PAINT, &CCaptionView::OnPaint, this);
  // Private messages addressed to the view reach its hosted view too; the
  // view then handles them as well.
  SetPreDispatch([this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT*) -> BOOL {
    // Sent, so the hosted view has finished with the message before the view handles it. Messages
    // from WM_APP (0x8000) up are not passed on.
    if (message >= WM_USER && message <= 0x7FFF && m_view) SendMessage(wnd_HandleOf(m_view), message, wParam, lParam);
    return FALSE;
  });
  m_caption = new CCaptionCtrl;
  // Starts with no size; Layout places it.
  m_captionCreated = m_caption->Create(this, 0, "CaptionCtrl", wxPoint(0, 0), wxSize(0, 0)) ? TRUE : FALSE;
  if (!m_captionCreated) {
    delete m_caption;
    m_caption = nullptr;
  }
  return true;
}

bool CCaptionView::Destroy() {
  if (m_view) {
    wxWindow* view = m_view;
    // Cleared first, so messages arriving during the destruction are no longer passed to the dying
    // view.
    m_view = nullptr;
    view->Destroy();
  }
  return wxWindow::Destroy();
}

void CCaptionView::ForgetCaption() {
  if (m_caption) m_caption->Destroy();
  m_caption = nullptr;
  m_captionCreated = FALSE;
}

BOOL CCaptionView::CreateView(const ViewFactory& factory, const char*, CCreateContext* context,
                              BOOL sendInitialUpdate) {
  CCreateContext own;
  const bool madeHere = context == nullptr;
  if (madeHere) {
    own.lastView = m_view;
    own.madeByHost = true;
    context = &own;
  }
  if (!factory) return FALSE;
  wxWindow* view = factory(this);
  if (!view) return FALSE;
  const wxSize size = GetClientSize();
  // A client height of 100 with a caption of 16 leaves 84 for the view; a client height of 10
  // would give -6, which becomes 0 below.
  const int height = size.GetHeight() - m_captionHeight;
  const int top = (m_positionFlags & 1) ? m_captionHeight : 0;
  view->SetSize(0, top, size.GetWidth(), height > 0 ? height : 0);
  view->Show();
  // m_view is set only afterwards, so GetView still returns the earlier view while this message is
  // handled.
  if (madeHere && sendInitialUpdate == 1) SendMessage(wnd_HandleOf(view), WM_INITIALUPDATE, 0, 0);
  m_view = view;
  return TRUE;
}

// For views made with a context or without the initial update, which CreateView leaves unsent.
void CCaptionView::InitialUpdateView() {
  if (m_view) SendMessage(wnd_HandleOf(m_view), WM_INITIALUPDATE, 0, 0);
}

void CCaptionView::SetCaptionHeight(int height) {
  if (height < 1) return;
  m_captionHeight = height;
  const wxSize size = GetClientSize();
  Layout(size.GetWidth(), size.GetHeight());
}

// Layout, InitialUpdateView and the message forwarding pass the view by from now on.
void CCaptionView::DetachView() { m_view = nullptr; }

void CCaptionView::SetCaptionText(const char* leftText, const char* rightText) {
  // m_caption is set once at creation, before any worker can know the view.
  if (m_captionCreated) m_caption->SetCaptionText(leftText, rightText);
}

// Without a caption the icon is not taken over and stays with the caller.
void CCaptionView::SetCaptionIcon(HICON icon, int width, int height) {
  if (m_captionCreated) m_caption->SetIcon(icon, width, height, CAPTION_ICON_CENTER);
}

void CCaptionView::CreateCaptionFont(int height, const char* face, BOOL bold) {
  if (m_captionCreated) m_caption->CreateCaptionFont(height, face, bold);
}

void CCaptionView::SetCaptionColorScheme(int topFirst, int topSecond, int topMix, int bottomFirst,
                                         int bottomSecond, int bottomMix) {
  if (m_captionCreated) m_caption->SetColorScheme(topFirst, topSecond, topMix, bottomFirst, bottomSecond, bottomMix);
}

void CCaptionView::SetCaptionBorders(int flags) {
  if (m_captionCreated) m_caption->SetBorders(flags);
}

void CCaptionView::Layout(int width, int height) {
  const int rest = height - m_captionHeight > 0 ? height - m_captionHeight : 0;
  // Read at each layout, so a new caption position shows only after the next resize or
  // SetCaptionHeight.
  const bool above = (m_positionFlags & 1) != 0;
  if (m_view) m_view->SetSize(0, above ? m_captionHeight : 0, width, rest);
  // Below the view, a height of 100 puts a 16-high caption at 84. At a height of 10 it starts at
  // -6, so its top is cut off and its lower edge stays on the view's edge.
  if (m_captionCreated) m_caption->SetSize(0, above ? 0 : height - m_captionHeight, width, m_captionHeight);
  Refresh(false);
}

void CCaptionView::OnSize(wxSizeEvent& event) {
  const wxSize size = GetClientSize();
  Layout(size.GetWidth(), size.GetHeight());
  event.Skip();
}

// The paint DC must be made even though nothing is drawn, since it marks the area as painted;
// without it Windows would keep sending paint messages.
void CCaptionView::OnPaint(wxPaintEvent&) {
  // Nothing to erase: the caption and the hosted view cover the view.
  wxPaintDC dc(this);
}

BOOL CCaptionView::OnCmdMsg(WPARAM, LPARAM) { return FALSE; }

BOOL CCaptionView::OnNotifyMsg(WPARAM, LPARAM, LRESULT*) { return FALSE; }

LRESULT CCaptionView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (OnCmdMsg(wParam, lParam)) return 1;
      // Sent, so the parent's answer becomes the result the original sender gets.
      return SendMessage(wnd_ParentHandle(this), WM_COMMAND, wParam, lParam);
    case WM_NOTIFY: {
      LRESULT result = 0;
      // When OnNotifyMsg returns FALSE, whatever it stored in result is replaced by the parent's
      // answer.
      if (!OnNotifyMsg(wParam, lParam, &result)) result = SendMessage(wnd_ParentHandle(this), WM_NOTIFY, wParam, lParam);
      return result;
    }
    default:
      return CWndBase::WindowProc(message, wParam, lParam);
  }
}
