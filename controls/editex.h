#pragma once
// The edit that reports keys to its owner: the list's in-place editor and
// several address fields.  Enter (and Tab while Tab accepts) posts
// WM_SV_EDITACCEPT, Escape and the loss of the focus WM_SV_EDITCANCEL, every
// other character that is not blocked WM_SV_EDITCHAR, and a paste while own
// paste is on WM_SV_EDITPASTE instead of pasting.  The messages go to the
// notify window, or to the nearest program window above the edit when none
// is set.  What each key does is decided by CEditExRules.
#include <wx/textctrl.h>

#include "controls/inputrules.h"
#include "platform/winmsg.h"

class CEditEx : public wxTextCtrl {
 public:
  CEditEx();
  CEditEx(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
          const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
  bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

  void SetNotifyWnd(HWND window) { m_notifyWnd = window; }
  void SetTabAccepts(int flag);
  void SetOwnPaste(int flag) { m_rules.SetOwnPaste(flag); }
  // A code is stored only while fewer than 256 are.
  void AddBlockedChar(int code) { m_rules.AddBlockedChar(code); }

 private:
  void BindEvents();
  HWND NotifyTarget();
  void Notify(UINT message);
  void OnCharHook(wxKeyEvent& event);
  void OnChar(wxKeyEvent& event);
  void OnPaste(wxClipboardTextEvent& event);
  void OnMiddleDown(wxMouseEvent& event);
  void OnKillFocus(wxFocusEvent& event);

  HWND m_notifyWnd = 0;
  CEditExRules m_rules;

  wxDECLARE_DYNAMIC_CLASS_NO_COPY(CEditEx);
};
