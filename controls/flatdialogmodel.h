#pragma once
// The rules of the flat dialog without a window: the modeless close
// protocol, the caption drag, and the caption painting on a canvas.
// CFlatDialog (controls/flatdialog.h) feeds them its timer, mouse and paint
// events.
#include <string>

#include "platform/canvas.h"
#include "platform/msgbox.h"
#include "platform/types.h"
#include "platform/windefs.h"
#include "platform/winmsg.h"

// Commands of the caption buttons and the subclass buttons that end a dialog.
constexpr int ID_FLAT_CLOSEBUTTON = 121;
constexpr int ID_FLAT_MINIMIZEBUTTON = 1409;
constexpr int ID_TOLLVANE_CLOSEBUTTON = 101;
constexpr int ID_TOLLVANE_MINIMIZEBUTTON = 102;
constexpr int ID_FLAT_ACCEPT = 6;
constexpr int ID_FLAT_DISMISS = 7;

constexpr UINT_PTR kFlatDoneTimer = 1;
constexpr UINT kFlatDoneFirstMs = 16;
constexpr UINT kFlatDoneRepeatMs = 512;

// Caption band geometry (client coordinates).
constexpr int kFlatCaptionTop = 7;
constexpr int kFlatCaptionBottom = 31;

// What the close protocol needs of its dialog.
class IFlatDialogSite {
 public:
  virtual ~IFlatDialogSite() = default;
  virtual void StartTimer(UINT_PTR id, UINT milliseconds) = 0;
  virtual void StopTimer(UINT_PTR id) = 0;
  // PostMessage semantics: FALSE when the target no longer exists.
  virtual BOOL Post(HWND target, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Ends the modal loop with the code (dialogs without an owner).
  virtual void EndModal(int code) = 0;
};

// A dialog with an owner runs modeless and reports its end to the owner with
// WM_SV_DIALOGDONE until the owner destroys it; one without runs modal.
class CFlatDialogCloser {
 public:
  CFlatDialogCloser(IFlatDialogSite* site, HWND owner) : m_site(site), m_owner(owner) {}

  HWND GetOwner() const { return m_owner; }
  BOOL IsModeless() const { return m_owner != 0 ? TRUE : FALSE; }
  int SetDialogKind(int kind);
  int GetDialogKind() const { return m_kind; }
  int GetResult() const { return m_result; }
  void SetResult(int result) { m_result = result; }
  // Turned off for a dialog that has no close protocol (the installer's).
  void EnableProtocol(BOOL on) { m_protocol = on; }

  // The accept command: result 0; modal: ends with IDOK.
  void Accept();
  // Every close path (close button, Escape, WM_CLOSE): result 1; modal: ends
  // with IDCANCEL.
  void Close();
  // Timer 1: posts WM_SV_DIALOGDONE (kind, lParam) to the owner and rearms
  // at 512 ms.  When the owner is gone the post fails and the timer stays
  // off: nobody is left to destroy the dialog, so repeating is pointless.
  void OnTimer(UINT_PTR id, LPARAM doneParam);
  // Whether the dialog is (still) reporting its end.
  BOOL IsReporting() const { return m_reporting; }
  // Number of WM_SV_DIALOGDONE posts that reached the owner.
  int PostCount() const { return m_posts; }

 private:
  void StartReporting();

  IFlatDialogSite* m_site;
  HWND m_owner;
  int m_kind = -1;
  int m_result = 0;
  BOOL m_protocol = TRUE;
  BOOL m_reporting = FALSE;
  int m_posts = 0;
};

// Dragging the dialog by its caption.
class CCaptionDrag {
 public:
  enum { kNoCursor = 0, kCaptionCursor = 1, kDragCursor = 2 };

  void SetCaptionRect(const RECT& rect) { m_caption = rect; }
  const RECT& GetCaptionRect() const { return m_caption; }
  // 1 inside the caption, 0 elsewhere.
  int HitTest(POINT client) const { return PtInRect(m_caption, client) ? 1 : 0; }
  // TRUE when a drag starts (the caller captures the mouse).
  BOOL OnLButtonDown(POINT client);
  // While moving, TRUE with the new window position (top left, screen) that
  // keeps the grab point under the cursor.  anyButton: a button or key flag
  // came with the move; without one any drag in progress ends.
  BOOL OnMouseMove(POINT client, POINT screen, BOOL anyButton, POINT* windowPos);
  void OnLButtonUp() { m_moving = FALSE; }
  void Cancel() { m_moving = FALSE; }
  BOOL IsMoving() const { return m_moving; }
  POINT GetOffset() const { return m_offset; }
  // The cursor to show after the last event.
  int GetCursor() const { return m_cursor; }

 private:
  RECT m_caption{};
  BOOL m_moving = FALSE;
  POINT m_offset{};
  int m_cursor = kNoCursor;
};

// Everything the caption painting reads.
struct CFlatCaptionLook {
  RECT caption{};            // the band, client coordinates
  std::string title;         // empty: the window text is shown
  std::string windowText;
  std::string rightText;
  HICON icon = nullptr;
  int iconOffsetX = 0;
  int iconOffsetY = 0;
  int iconWidth = 32;
  int iconHeight = 32;
  BOOL minimizeButton = TRUE;
  BOOL installerVariant = FALSE;  // the installer's layout (see flatdlg_DrawCaption)
};

FontDesc flatdlg_TitleFont();
FontDesc flatdlg_RightTextFont();
RECT flatdlg_CaptionRect(int clientWidth);
RECT flatdlg_CloseButtonRect(int clientWidth);
RECT flatdlg_MinimizeButtonRect(int clientWidth);
// The one-pixel activation frame one pixel inside the window edge.
void flatdlg_DrawFrame(ICanvas& canvas, int width, int height, COLORREF colour);
// The band: gradient, icon, bold title and right text.  The installer's
// variant draws the icon at 32 x 32, starts the title at left + 44, ends the
// right text at right - 32 (- 16 with the minimise button) and leaves the
// strips beside the band alone.
void flatdlg_DrawCaption(ICanvas& canvas, const CFlatCaptionLook& look);
