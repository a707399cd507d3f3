/*
 * Decides how a flat dialog ends, moves and looks, touching the window only through
 * IFlatDialogSite, the points passed in and an ICanvas. Accept and Close record a result, then end
 * the modal loop or arm the timer; from there OnTimer keeps itself going by rearming after each
 * successful post. The drag remembers where the button went down and turns later moves into window
 * positions. The painting functions keep no state between calls.
 */
#include "controls/flatdialogmodel.h"

#include "core/messages.h"
#include "platform/colorutil.h"
#include "platform/syscolors.h"

// ---- close protocol --------------------------------------------------------

int CFlatDialogCloser::SetDialogKind(int kind) {
  const int previous = m_kind;
  m_kind = kind;
  return previous;
}

void CFlatDialogCloser::Accept() {
  m_result = 0;
  if (!m_owner) {
    m_site->EndModal(IDOK);
    return;
  }
  StartReporting();
}

void CFlatDialogCloser::Close() {
  m_result = 1;
  if (!m_owner) {
    m_site->EndModal(IDCANCEL);
    return;
  }
  StartReporting();
}

void CFlatDialogCloser::StartReporting() {
  // With the protocol off, an owned dialog still has its result stored, but no timer starts and
  // nothing is posted.
  if (!m_protocol) return;
  m_reporting = TRUE;
  m_site->StartTimer(kFlatDoneTimer, kFlatDoneFirstMs);
}

void CFlatDialogCloser::OnTimer(UINT_PTR id, LPARAM doneParam) {
  if (id != kFlatDoneTimer || !m_reporting) return;
  // Stopped before the post, so a failed post leaves no timer running; the success path below
  // alone rearms it.
  m_site->StopTimer(kFlatDoneTimer);
  const WPARAM kind = static_cast<WPARAM>(static_cast<intptr_t>(m_kind));
  if (!m_site->Post(m_owner, WM_SV_DIALOGDONE, kind, doneParam)) {
    m_reporting = FALSE;
    return;
  }
  ++m_posts;
  m_site->StartTimer(kFlatDoneTimer, kFlatDoneRepeatMs);
}

// ---- caption drag ----------------------------------------------------------

BOOL CCaptionDrag::OnLButtonDown(POINT client) {
  if (!HitTest(client)) {
    m_cursor = kNoCursor;
    return FALSE;
  }
  m_moving = TRUE;
  m_offset = client;
  m_cursor = kDragCursor;
  return TRUE;
}

BOOL CCaptionDrag::OnMouseMove(POINT client, POINT screen, BOOL anyButton, POINT* windowPos) {
  if (!anyButton) {
    // A move without a button ends the drag, so a release that was never reported cannot leave the
    // window stuck to the pointer.
    m_moving = FALSE;
    m_cursor = HitTest(client) ? kCaptionCursor : kNoCursor;
    return FALSE;
  }
  if (!m_moving) {
    m_cursor = HitTest(client) ? kCaptionCursor : kNoCursor;
    return FALSE;
  }
  m_cursor = kDragCursor;
  // The offset stays as it was at button down, because the window follows the pointer. Grabbed at
  // client (50, 12) with the pointer now at screen (400, 300), the window goes to (350, 288).
  if (windowPos) *windowPos = POINT{screen.x - m_offset.x, screen.y - m_offset.y};
  return TRUE;
}

// ---- caption painting ------------------------------------------------------

FontDesc flatdlg_TitleFont() {
  FontDesc font;
  font.face = "Arial";
  font.height = 19;
  font.weight = 700;
  return font;
}

FontDesc flatdlg_RightTextFont() {
  FontDesc font;
  font.face = "Arial";
  font.height = 12;
  font.weight = 700;
  return font;
}

RECT flatdlg_CaptionRect(int clientWidth) { return RECT{0, kFlatCaptionTop, clientWidth, kFlatCaptionBottom}; }

RECT flatdlg_CloseButtonRect(int clientWidth) {
  return RECT{clientWidth - 24, kFlatCaptionTop + 4, clientWidth - 8, kFlatCaptionTop + 20};
}

// At a client width of 400 this spans x 355 to 371 and the close button 376 to 392, five pixels
// apart; both span y 11 to 27, centred in the band.
RECT flatdlg_MinimizeButtonRect(int clientWidth) {
  return RECT{clientWidth - 45, kFlatCaptionTop + 4, clientWidth - 29, kFlatCaptionTop + 20};
}

void flatdlg_DrawFrame(ICanvas& canvas, int width, int height, COLORREF colour) {
  canvas.Frame(RECT{1, 1, width - 1, height - 1}, colour);
}

void flatdlg_DrawCaption(ICanvas& canvas, const CFlatCaptionLook& look) {
  const RECT& band = look.caption;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  if (!look.installerVariant) {
    // Has to come before the icon: at 32 pixels it is taller than the 24-pixel band, and the lower
    // strip would paint over it.
    canvas.FillRect(band.left, 0, band.left + 64, band.top, face);
    canvas.FillRect(band.left, band.bottom, band.left + 64, band.bottom + 6, face);
  }
  draw_GradientRect(&canvas, band.left, band.top, band.right, band.bottom, shadow, color_Average(shadow, face), 1);

  const int iconWidth = look.installerVariant ? 32 : look.iconWidth;
  const int iconHeight = look.installerVariant ? 32 : look.iconHeight;
  if (look.icon) {
    canvas.DrawIcon(band.left + 8 + look.iconOffsetX, band.top + look.iconOffsetY, look.icon, iconWidth, iconHeight);
  }

  const COLORREF oldColour = canvas.SetTextColor(GetSysColor(COLOR_CAPTIONTEXT));
  const FontDesc oldFont = canvas.SelectFont(flatdlg_TitleFont());
  const std::string& title = look.title.empty() ? look.windowText : look.title;
  if (!title.empty()) {
    const SIZE extent = canvas.GetTextExtent(title);
    // The icon's room is kept even when there is no icon. A 32-pixel width gives left + 44, a
    // 16-pixel width left + 28.
    const int x = look.installerVariant ? band.left + 44 : band.left + iconWidth + 12;
    canvas.TextOut(x, band.top + (band.Height() - extent.cy) / 2 + 1, title, nullptr);
  }
  if (!look.rightText.empty()) {
    // The font this call returns is only the title font; the caller's is already in oldFont and is
    // put back at the end.
    canvas.SelectFont(flatdlg_RightTextFont());
    const SIZE extent = canvas.GetTextExtent(look.rightText);
    // The text is right-aligned to this edge: a band ending at 400, with a 32-pixel icon and the
    // minimise button, gives 352, just left of that button at 355.
    const int end = band.right - (look.installerVariant ? 32 : iconWidth) - (look.minimizeButton ? 16 : 0);
    canvas.TextOut(end - extent.cx, band.top + (band.Height() - extent.cy) / 2, look.rightText, nullptr);
  }
  canvas.SelectFont(oldFont);
  canvas.SetTextColor(oldColour);
}
