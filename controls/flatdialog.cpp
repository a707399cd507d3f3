/*
 * Implements a borderless dialog that paints its own frame and caption, and the small buttons that
 * sit on that caption. Mouse events go through m_drag, which decides about dragging and the
 * cursor, and its caption rectangle is also the one that is painted. Requests to close from
 * Escape, the close button or the window system become WM_CLOSE, which WindowProc hands to
 * CloseDialog; there the installer variant ends at once and the normal one leaves the rest to
 * m_closer. Create has to run before the dialog is used, since it attaches the window, binds the
 * events and calls OnInitDialog.
 */
#include "controls/flatdialog.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>

#include "platform/syscolors.h"
#include "platform/wx/resources.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"

namespace {

constexpr int kCaptionCursorId = 461;
constexpr int kDragCursorId = 462;
constexpr int kCloseIconId = 699;
constexpr int kMinimizeIconId = 700;

// The button look of the program's theme: flat until hot, warm when hot
// or pressed.
constexpr COLORREF kButtonHotFace = RGB(255, 238, 194);
constexpr COLORREF kButtonPressedFace = RGB(254, 128, 62);
constexpr COLORREF kButtonHotFrame = RGB(75, 75, 111);

wxRect ToWxRect(const RECT& rect) { return wxRect(rect.left, rect.top, rect.Width(), rect.Height()); }

// The caption band's colour at column x of a band that wide, so that a flat
// button sits seamlessly on the gradient.
COLORREF BandColourAt(int x, int width) {
  // The colour runs linearly from the shadow colour at column 0. If a channel goes from 128 to
  // 170, column 50 of a band 200 wide gets 128 + 42 * 50 / 200 = 138. The product is formed before
  // the division, or the integer quotient would be 0 for every column inside the band.
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF end = color_Average(shadow, GetSysColor(COLOR_BTNFACE));
  // Also keeps the division below from dividing by zero, for instance when a button has no parent
  // and passes 0.
  if (width <= 0) return shadow;
  auto channel = [&](int a, int b) { return a + (b - a) * x / width; };
  return RGB(channel(GetRValue(shadow), GetRValue(end)), channel(GetGValue(shadow), GetGValue(end)),
             channel(GetBValue(shadow), GetBValue(end)));
}

wxIcon IconOf(HICON icon) {
  wxIcon result;
  const wxBitmap bitmap = wx_IconBitmap(icon);
  // Without a usable bitmap the result stays an empty wxIcon.
  if (bitmap.IsOk()) result.CopyFromBitmap(bitmap);
  return result;
}

}  // namespace

// ---- caption button --------------------------------------------------------

CFlatCaptionButton::CFlatCaptionButton(wxWindow* parent, int id, const RECT& rect, HICON icon, Glyph glyph)
    : m_icon(icon), m_glyph(glyph) {
  // Leaves the whole surface to OnPaint: nothing is erased beforehand, which would flicker and
  // which the buffered paint DC does not need.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxWindow::Create(parent, id, wxPoint(rect.left, rect.top), wxSize(rect.Width(), rect.Height()),
                   wxBORDER_NONE | wxTAB_TRAVERSAL);
  Bind(wxEVT_PAINT, &CFlatCaptionButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CFlatCaptionButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CFlatCaptionButton::OnLeftUp, this);
  Bind(wxEVT_ENTER_WINDOW, &CFlatCaptionButton::OnEnter, this);
  Bind(wxEVT_LEAVE_WINDOW, &CFlatCaptionButton::OnLeave, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CFlatCaptionButton::OnCaptureLost, this);
}

// The button owns the icon it was constructed with, so the caller must not destroy it. The capture
// is given back first because a window must not be destroyed while it holds the mouse.
CFlatCaptionButton::~CFlatCaptionButton() {
  if (HasCapture()) ReleaseMouse();
  DestroyIcon(m_icon);
}

void CFlatCaptionButton::OnPaint(wxPaintEvent&) {
  wxBufferedPaintDC dc(this);
  CWxCanvas canvas(dc);
  const wxSize size = GetClientSize();
  const RECT all{0, 0, size.GetWidth(), size.GetHeight()};
  COLORREF face;
  // Both flags are needed: when the pointer leaves with the button held, OnLeave clears only
  // m_hot, so the pressed look goes away and returns when the pointer does.
  if (m_pressed && m_hot) {
    face = kButtonPressedFace;
  } else if (m_hot) {
    face = kButtonHotFace;
  } else {
    // One colour serves the whole button, taken at its left edge, so it depends on the button's
    // place and the parent's width and is out of date after either changes until the next paint.
    face = BandColourAt(GetPosition().x, GetParent() ? GetParent()->GetClientSize().GetWidth() : 0);
  }
  canvas.FillRect(all, face);
  if (m_hot) canvas.Frame(all, kButtonHotFrame);
  if (m_icon) {
    canvas.DrawIcon(0, 0, m_icon, size.GetWidth(), size.GetHeight());
    return;
  }
  const COLORREF ink = GetSysColor(COLOR_CAPTIONTEXT);
  const int w = size.GetWidth();
  const int h = size.GetHeight();
  if (m_glyph == kGlyphClose) {
    // Each diagonal is drawn twice, one pixel apart, to make it two pixels thick. In a 16 x 16
    // button the first pass runs from (4, 4) to (12, 12) and from (11, 4) to (3, 12).
    for (int k = 0; k < 2; ++k) {
      canvas.Line(4 + k, 4, w - 4 + k, h - 4, ink);
      canvas.Line(w - 5 + k, 4, 3 + k, h - 4, ink);
    }
  } else {
    canvas.FillRect(4, h - 6, w - 4, h - 4, ink);
  }
}

void CFlatCaptionButton::OnLeftDown(wxMouseEvent&) {
  m_pressed = true;
  m_hot = true;
  // With the capture the release arrives here even when it happens outside the button, so
  // m_pressed cannot stay set.
  CaptureMouse();
  Refresh(false);
}

void CFlatCaptionButton::OnLeftUp(wxMouseEvent& event) {
  // Has to be worked out before m_pressed is cleared. A press that began elsewhere or a release
  // outside the button is no click.
  const bool click = m_pressed && GetClientRect().Contains(event.GetPosition());
  m_pressed = false;
  if (HasCapture()) ReleaseMouse();
  m_hot = GetClientRect().Contains(event.GetPosition());
  Refresh(false);
  if (!click) return;
  wxCommandEvent command(wxEVT_BUTTON, GetId());
  command.SetEventObject(this);
  // Sent last, when the flags and the capture are settled, since the handler may start closing the
  // dialog. As a command event it travels up to the parent, where CFlatDialog::OnButton receives
  // it.
  ProcessWindowEvent(command);
}

void CFlatCaptionButton::OnEnter(wxMouseEvent&) {
  m_hot = true;
  Refresh(false);
}

void CFlatCaptionButton::OnLeave(wxMouseEvent&) {
  m_hot = false;
  Refresh(false);
}

// The capture is already gone, so there is nothing to release; the press is dropped without a
// click.
void CFlatCaptionButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
  m_pressed = false;
  m_hot = false;
  Refresh(false);
}

// ---- flat dialog -----------------------------------------------------------

CFlatDialog::CFlatDialog(HWND owner) : m_closer(this, owner), m_inactiveFrame(GetSysColor(COLOR_BTNFACE)) {}

// Both icons belong to the dialog. m_smallIcon is filled only by the installer variant but is
// released here.
CFlatDialog::~CFlatDialog() {
  if (HasCapture()) ReleaseMouse();
  DestroyIcon(m_icon);
  DestroyIcon(m_smallIcon);
}

bool CFlatDialog::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxSize& size) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (!wxDialog::Create(parent, id, title, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxCLIP_CHILDREN)) {
    return false;
  }
  // Done only once the native window exists; a failed Create returns before it.
  AttachWindow(this);
  // The default template: 34 x 33 dialog units.
  SetSize(size.IsFullySpecified() ? size : ConvertDialogToPixels(wxSize(34, 33)));
  // The handlers are bound after the first SetSize, so OnInitDialog sets the caption rectangle
  // itself instead of counting on OnSize.
  Bind(wxEVT_PAINT, &CFlatDialog::OnPaint, this);
  Bind(wxEVT_SIZE, &CFlatDialog::OnSize, this);
  Bind(wxEVT_ACTIVATE, &CFlatDialog::OnActivate, this);
  Bind(wxEVT_CLOSE_WINDOW, &CFlatDialog::OnCloseEvent, this);
  Bind(wxEVT_CHAR_HOOK, &CFlatDialog::OnCharHook, this);
  Bind(wxEVT_BUTTON, &CFlatDialog::OnButton, this);
  Bind(wxEVT_LEFT_DOWN, &CFlatDialog::OnLeftDown, this);
  Bind(wxEVT_MOTION, &CFlatDialog::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &CFlatDialog::OnLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CFlatDialog::OnCaptureLost, this);
  OnInitDialog();
  Centre();
  return true;
}

BOOL CFlatDialog::OnInitDialog() {
  m_captionCursor = res_LoadCursor(kCaptionCursorId);
  m_dragCursor = res_LoadCursor(kDragCursorId);
  // Without the program's cursor files the stock cursors stand in.
  if (!m_dragCursor.IsOk()) m_dragCursor = wxCursor(wxCURSOR_SIZING);
  const int width = GetClientSize().GetWidth();
  m_drag.SetCaptionRect(flatdlg_CaptionRect(width));
  // The buttons are created only once, so a second call keeps the existing ones. As child windows
  // they are deleted along with the dialog and need no delete here.
  if (!m_closeButton) {
    m_closeButton = new CFlatCaptionButton(this, CloseButtonId(), flatdlg_CloseButtonRect(width),
                                           res_LoadIcon(kCloseIconId, 16, 16), CFlatCaptionButton::kGlyphClose);
  }
  // m_minimizeButton is the wish and m_minimizeButtonWnd the window: the flag has to be set before
  // this runs, or no button appears.
  if (m_minimizeButton && !m_minimizeButtonWnd) {
    m_minimizeButtonWnd =
        new CFlatCaptionButton(this, MinimizeButtonId(), flatdlg_MinimizeButtonRect(width),
                               res_LoadIcon(kMinimizeIconId, 16, 16), CFlatCaptionButton::kGlyphMinimize);
  }
  m_closeButton->SetFocus();
  return TRUE;
}

bool CFlatDialog::Destroy() {
  m_captionCursor = wxCursor();
  m_dragCursor = wxCursor();
  DestroyIcon(m_icon);
  // The destructor destroys m_icon too, and wxDialog::Destroy may delete the object only later, so
  // the old handle must not be left behind.
  m_icon = nullptr;
  KillTimer(kFlatDoneTimer);
  return wxDialog::Destroy();
}

void CFlatDialog::UseInstallerVariant() {
  m_installer = TRUE;
  // Goes together with m_installer: CloseDialog then bypasses m_closer.Close().
  m_closer.EnableProtocol(FALSE);
}

void CFlatDialog::SetCaptionText(const char* title, const char* rightText) {
  // A null pointer counts as an empty text.
  m_title = title ? title : "";
  m_rightText = rightText ? rightText : "";
  // Look() reads this title back as windowText, next to the m_title bytes.
  SetTitle(wx_FromBytes(m_title));
  RefreshRect(ToWxRect(m_drag.GetCaptionRect()), false);
}

BOOL CFlatDialog::SetCaptionIcon(HICON icon, int width, int height, int repaintMode) {
  // The dialog takes over the new icon and destroys the one before, so passing the handle it
  // already holds would leave it with a destroyed icon.
  DestroyIcon(m_icon);
  m_icon = icon;
  m_iconWidth = width;
  m_iconHeight = height;
  // A null icon clears the caption's picture but leaves the window's own icon as it was.
  if (icon) SetIcon(IconOf(icon));
  // Mode 1 marks the whole window for a later repaint; any other value repaints just the caption,
  // and at once.
  if (repaintMode == 1) {
    Refresh(false);
  } else {
    DrawCaption(nullptr);
  }
  return icon ? TRUE : FALSE;
}

// Nothing is repainted here; the new offset shows with the next paint of the caption.
void CFlatDialog::SetCaptionIconOffset(int x, int y) {
  m_iconOffsetX = x;
  m_iconOffsetY = y;
}

void CFlatDialog::SetFrameColors(COLORREF active, COLORREF inactive) {
  m_activeFrame = active;
  m_inactiveFrame = inactive;
  Refresh(false);
}

// Built anew for each caption paint, so setters need only change members and ask for a repaint.
// The icon handle is lent: the dialog still owns it.
CFlatCaptionLook CFlatDialog::Look() const {
  CFlatCaptionLook look;
  look.caption = m_drag.GetCaptionRect();
  look.title = m_title;
  look.windowText = wx_ToBytes(GetTitle());
  look.rightText = m_rightText;
  look.icon = m_icon;
  look.iconOffsetX = m_iconOffsetX;
  look.iconOffsetY = m_iconOffsetY;
  look.iconWidth = m_iconWidth;
  look.iconHeight = m_iconHeight;
  look.minimizeButton = m_minimizeButton;
  look.installerVariant = m_installer;
  return look;
}

void CFlatDialog::DrawCaption(wxDC* dc) {
  if (!dc) {
    // GTK draws only while painting: the caption is repainted at once
    // through the paint handler instead of on a window DC.
    if (!GetHandle()) return;
    RefreshRect(ToWxRect(m_drag.GetCaptionRect()), false);
    // Runs the paint handler right away, and that comes back to this method through PaintAll, this
    // time with a DC.
    Update();
    return;
  }
  CWxCanvas canvas(*dc);
  flatdlg_DrawCaption(canvas, Look());
  if (m_installer) return;
  // The buttons are windows of their own and mix their face from the band's colours, so they must
  // be repainted along with it.
  if (m_closeButton) m_closeButton->Refresh(false);
  if (m_minimizeButtonWnd) m_minimizeButtonWnd->Refresh(false);
}

void CFlatDialog::PaintAll(wxDC& dc) {
  const wxSize size = GetClientSize();
  CWxCanvas canvas(dc);
  canvas.FillRect(0, 0, size.GetWidth(), size.GetHeight(), GetSysColor(COLOR_BTNFACE));
  // Comes after the background fill and before the frame, so what it draws can cover the first but
  // not the second.
  PaintFace(dc);
  const COLORREF frame = m_active ? m_activeFrame : m_inactiveFrame;
  flatdlg_DrawFrame(canvas, size.GetWidth(), size.GetHeight(), frame);
  DrawCaption(&dc);
  // Drawn a second time so that the frame lies on top of anything the caption has painted over it.
  flatdlg_DrawFrame(canvas, size.GetWidth(), size.GetHeight(), frame);
}

void CFlatDialog::OnPaint(wxPaintEvent&) {
  wxBufferedPaintDC dc(this);
  PaintAll(dc);
}

void CFlatDialog::LayoutCaption(int width) {
  // Painting and hit testing both read this rectangle, so it must follow each change of width.
  m_drag.SetCaptionRect(flatdlg_CaptionRect(width));
  // Both buttons keep their distance from the right edge: at a width of 300 they stand at x = 276
  // and x = 255.
  if (m_closeButton) m_closeButton->Move(width - 24, kFlatCaptionTop + 4);
  if (m_minimizeButtonWnd) m_minimizeButtonWnd->Move(width - 45, kFlatCaptionTop + 4);
}

void CFlatDialog::OnSize(wxSizeEvent& event) {
  LayoutCaption(GetClientSize().GetWidth());
  Refresh(false);
  event.Skip();
}

void CFlatDialog::OnActivate(wxActivateEvent& event) {
  // Window DCs cannot draw outside painting on GTK, so the new frame
  // colour is painted by a repaint of the frame.
  m_active = event.GetActive();
  Refresh(false);
  event.Skip();
}

void CFlatDialog::OnCloseEvent(wxCloseEvent& event) {
  // A close that cannot be refused skips the closing protocol and destroys the window directly.
  if (!event.CanVeto()) {
    Destroy();
    return;
  }
  // The toolkit's own close is refused and passed on as WM_CLOSE, so that CloseDialog decides how
  // the dialog ends.
  event.Veto();
  Dispatch(WM_CLOSE, 0, 0);
}

void CFlatDialog::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() != WXK_ESCAPE) {
    event.Skip();
    return;
  }
  OnCommand(IDCANCEL, 0);
}

void CFlatDialog::OnButton(wxCommandEvent& event) {
  // lParam names the control only to tell it from Escape and menus (0).
  const LPARAM control = reinterpret_cast<LPARAM>(event.GetEventObject());
  // The mask folds the toolkit's negative automatic ids into 16 bits: -31990 becomes 33546. The 1
  // stands in for a missing control, as 0 would make IDCANCEL look like Escape. An id nobody
  // handles is skipped so the event can go on.
  if (!OnCommand(static_cast<WPARAM>(event.GetId() & 0xFFFF), control ? control : 1)) event.Skip();
}

BOOL CFlatDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  // Compares the whole wParam, so a notification code in the high word does not match. WM_CLOSE is
  // posted rather than handled here, which lets the current event handler return before closing
  // begins.
  if (wParam == IDCANCEL && lParam == 0) {
    ::PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
    return TRUE;
  }
  if (id == CloseButtonId()) {
    ::PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
    return TRUE;
  }
  if (id == MinimizeButtonId()) {
    Iconize(true);
    return TRUE;
  }
  if (id == ID_FLAT_ACCEPT) {
    AcceptDialog();
    return TRUE;
  }
  if (id == ID_FLAT_DISMISS) {
    CloseDialog();
    return TRUE;
  }
  return FALSE;
}

void CFlatDialog::CloseDialog() {
  if (m_installer) {
    // The result is set before EndDialog, so it is in place when the modal loop ends.
    m_closer.SetResult(1);
    EndDialog(IDCANCEL);
    return;
  }
  m_closer.Close();
}

LRESULT CFlatDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      CloseDialog();
      return 0;
    case WM_TIMER:
      // The timer id is passed on unfiltered, so a derived class with timers of its own has to
      // handle them before calling this method.
      m_closer.OnTimer(wParam, GetDoneParam());
      return 0;
    case WM_COMMAND:
      return OnCommand(wParam, lParam);
    case WM_SYSCOLORCHANGE:
      Refresh(false);
      return 0;
    default:
      return CWndBase::WindowProc(message, wParam, lParam);
  }
}

void CFlatDialog::StartTimer(UINT_PTR id, UINT milliseconds) { SetTimer(id, milliseconds); }

void CFlatDialog::StopTimer(UINT_PTR id) { KillTimer(id); }

BOOL CFlatDialog::Post(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(target, message, wParam, lParam);
}

void CFlatDialog::EndModal(int code) {
  // A close that arrives after the modal loop ended (a posted WM_CLOSE
  // behind Escape) has nothing left to end.
  if (IsModal()) wxDialog::EndModal(code);
}

void CFlatDialog::ShowCursorKind(int kind) {
  if (kind == CCaptionDrag::kDragCursor) {
    // Needs no IsOk test, unlike the caption cursor, because OnInitDialog puts a stock cursor in
    // place of a missing one.
    SetCursor(m_dragCursor);
  } else if (kind == CCaptionDrag::kCaptionCursor && m_captionCursor.IsOk()) {
    SetCursor(m_captionCursor);
  } else {
    SetCursor(wxNullCursor);
  }
}

void CFlatDialog::OnLeftDown(wxMouseEvent& event) {
  Raise();
  // Captured only when m_drag accepts the press, so that a fast drag keeps sending motion after
  // the pointer leaves the window. HasCapture guards against capturing twice.
  if (m_drag.OnLButtonDown(POINT{event.GetX(), event.GetY()}) && !HasCapture()) CaptureMouse();
  ShowCursorKind(m_drag.GetCursor());
  event.Skip();
}

void CFlatDialog::OnMotion(wxMouseEvent& event) {
  // Shift and Ctrl count as held too, as in the key flags of WM_MOUSEMOVE, where they share one
  // word with the buttons.
  const BOOL anyButton = event.LeftIsDown() || event.MiddleIsDown() || event.RightIsDown() ||
                         event.ShiftDown() || event.ControlDown();
  const wxPoint screen = ClientToScreen(event.GetPosition());
  POINT place;
  // The screen position is passed as well because client coordinates shift as the window moves.
  // place is read only when the call returns true.
  if (m_drag.OnMouseMove(POINT{event.GetX(), event.GetY()}, POINT{screen.x, screen.y}, anyButton, &place)) {
    Move(place.x, place.y);
  }
  ShowCursorKind(m_drag.GetCursor());
  event.Skip();
}

void CFlatDialog::OnLeftUp(wxMouseEvent& event) {
  m_drag.OnLButtonUp();
  // Released whether or not m_drag was dragging; HasCapture makes that harmless for a plain click.
  if (HasCapture()) ReleaseMouse();
  ShowCursorKind(m_drag.HitTest(POINT{event.GetX(), event.GetY()}) ? CCaptionDrag::kCaptionCursor
                                                                     : CCaptionDrag::kNoCursor);
  event.Skip();
}

// No ReleaseMouse here: the capture has already been taken away, and only the drag state is left
// to reset.
void CFlatDialog::OnCaptureLost(wxMouseCaptureLostEvent&) { m_drag.Cancel(); }

// ---- the installer's variant -----------------------------------------------

CTollvaneFlatDialog::CTollvaneFlatDialog(HWND owner) : CFlatDialog(owner) { UseInstallerVariant(); }

CTollvaneFlatDialog::~CTollvaneFlatDialog() = default;

BOOL CTollvaneFlatDialog::SetCaptionIcon(int iconResource) {
  HICON big = res_LoadIcon(iconResource, 32, 32);
  // Tested before anything is replaced, so a failed load leaves the present icons in place.
  if (!big) return FALSE;
  DestroyIcon(m_smallIcon);
  m_smallIcon = res_LoadIcon(iconResource, 16, 16);
  // From here the base class owns big. The handle stays valid for IconOf below because the base
  // keeps it as m_icon.
  const BOOL set = CFlatDialog::SetCaptionIcon(big, 32, 32, 1);
  wxIconBundle icons(IconOf(big));
  if (m_smallIcon) icons.AddIcon(IconOf(m_smallIcon));
  // Comes after the base call, which has set a single icon, and replaces that with the bundle of
  // both sizes, or of the large one alone if the small one did not load.
  SetIcons(icons);
  return set;
}
