#pragma once
// CFlatDialog: the base of the program's own dialogs.  A borderless dialog
// that paints its own caption band (gradient, icon, bold title, right text),
// carries a close and a minimise button in the band, is moved by dragging
// the band, and draws a one-pixel activation frame.
//
// With an owner (a window handle) it runs modeless: the accept command
// (button 6) sets the result to 0, every close path (close button, Escape,
// button 7, WM_CLOSE) to 1, and the dialog then posts WM_SV_DIALOGDONE
// (kind, result) to the owner 16 ms later and every 512 ms after that until
// the owner destroys it.  Without an owner it runs modal (ShowModal) and
// ends with 1 (IDOK) on accept and 2 (IDCANCEL) on close.
//
// Dragging moves the window itself, which the X11 backend allows (Wayland
// does not let a program place its windows).
#include <string>

#include <wx/cursor.h>
#include <wx/dialog.h>

#include "controls/flatdialogmodel.h"
#include "platform/icon.h"
#include "platform/wx/window.h"

class wxDC;

// The small flat push button of the caption band.
class CFlatCaptionButton : public wxWindow {
 public:
  enum Glyph { kGlyphClose, kGlyphMinimize };
  // The icon is owned by the button (null: a drawn glyph stands in).
  CFlatCaptionButton(wxWindow* parent, int id, const RECT& rect, HICON icon, Glyph glyph);
  ~CFlatCaptionButton() override;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnEnter(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  HICON m_icon;
  Glyph m_glyph;
  bool m_hot = false;
  bool m_pressed = false;
};

class CFlatDialog : public wxDialog, public CWndBase, private IFlatDialogSite {
 public:
  // owner 0: the dialog runs modal.
  explicit CFlatDialog(HWND owner = 0);
  ~CFlatDialog() override;

  // Makes the window (borderless, centred on the parent) and runs
  // OnInitDialog.  size: the default template's size when not given.
  bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxString(),
              const wxSize& size = wxDefaultSize);
  // Creates the caption buttons and sets the caption up; subclasses that
  // add controls override it and call it first.
  virtual BOOL OnInitDialog();
  // Frees the caption cursors and icon, then destroys the window.
  bool Destroy() override;

  // Either may be null (empty).  The title also becomes the window text.
  void SetCaptionText(const char* title, const char* rightText);
  // The dialog owns the icon.  1 when an icon was set.  repaintMode 1
  // repaints the whole window, anything else only the caption, at once.
  BOOL SetCaptionIcon(HICON icon, int width, int height, int repaintMode);
  void SetCaptionIconOffset(int x, int y);
  HICON GetCaptionIcon() const { return m_icon; }
  // Before Create only.
  void SetMinimizeButton(BOOL on) { m_minimizeButton = on; }
  int SetDialogKind(int kind) { return m_closer.SetDialogKind(kind); }
  int GetDialogKind() const { return m_closer.GetDialogKind(); }
  int GetResult() const { return m_closer.GetResult(); }
  void SetResult(int result) { m_closer.SetResult(result); }
  BOOL IsModeless() const { return m_closer.IsModeless(); }
  HWND GetOwnerHandle() const { return m_closer.GetOwner(); }
  const CFlatDialogCloser& Closer() const { return m_closer; }
  const CCaptionDrag& Drag() const { return m_drag; }
  RECT GetCaptionRect() const { return m_drag.GetCaptionRect(); }
  void SetFrameColors(COLORREF active, COLORREF inactive);

  // Paints the caption on the DC; null repaints it on the window at once.
  void DrawCaption(wxDC* dc);

  // The caption buttons (null before OnInitDialog, or when not made).
  wxWindow* GetCloseButton() const { return m_closeButton; }
  wxWindow* GetMinimizeButton() const { return m_minimizeButtonWnd; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Command routing: id in the low word of wParam, lParam the control (0
  // for Escape and menus).  TRUE when handled.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // Draws what a subclass shows on the dialog's face (the default erase of
  // its background); called after the face is filled, before the caption.
  virtual void PaintFace(wxDC& /*dc*/) {}
  // lParam of WM_SV_DIALOGDONE; the result unless a subclass says otherwise.
  virtual LPARAM GetDoneParam() { return static_cast<LPARAM>(m_closer.GetResult()); }

  // The accept and close paths of the protocol (subclasses with their own
  // buttons call them).
  void AcceptDialog() { m_closer.Accept(); }
  void CloseDialog();

 protected:
  // The installer's variant (before Create): other button ids, fixed icon
  // layout, no close protocol.
  void UseInstallerVariant();
  BOOL IsInstallerVariant() const { return m_installer; }
  HICON m_smallIcon = nullptr;  // the installer variant's 16-pixel icon

 private:
  // IFlatDialogSite
  void StartTimer(UINT_PTR id, UINT milliseconds) override;
  void StopTimer(UINT_PTR id) override;
  BOOL Post(HWND target, UINT message, WPARAM wParam, LPARAM lParam) override;
  void EndModal(int code) override;

  int CloseButtonId() const { return m_installer ? ID_TOLLVANE_CLOSEBUTTON : ID_FLAT_CLOSEBUTTON; }
  int MinimizeButtonId() const { return m_installer ? ID_TOLLVANE_MINIMIZEBUTTON : ID_FLAT_MINIMIZEBUTTON; }
  CFlatCaptionLook Look() const;
  void LayoutCaption(int width);
  void ShowCursorKind(int kind);
  void PaintAll(wxDC& dc);
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnActivate(wxActivateEvent& event);
  void OnCloseEvent(wxCloseEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  CFlatDialogCloser m_closer;
  CCaptionDrag m_drag;
  BOOL m_installer = FALSE;
  BOOL m_minimizeButton = TRUE;
  CFlatCaptionButton* m_closeButton = nullptr;
  CFlatCaptionButton* m_minimizeButtonWnd = nullptr;
  wxCursor m_captionCursor;
  wxCursor m_dragCursor;
  HICON m_icon = nullptr;
  int m_iconOffsetX = 0;
  int m_iconOffsetY = 0;
  int m_iconWidth = 32;
  int m_iconHeight = 32;
  COLORREF m_activeFrame = 0;
  COLORREF m_inactiveFrame;
  bool m_active = false;
  std::string m_title;
  std::string m_rightText;
};

// The installer's flat dialog: icon from a resource id, always drawn at
// 32 x 32, and no close protocol (the wizard ends itself).
class CTollvaneFlatDialog : public CFlatDialog {
 public:
  explicit CTollvaneFlatDialog(HWND owner = 0);
  ~CTollvaneFlatDialog() override;
  // Loads the icon at 32 x 32 (the caption and the window icon) and at
  // 16 x 16; 0 when the 32-pixel icon does not load.
  BOOL SetCaptionIcon(int iconResource);
};
