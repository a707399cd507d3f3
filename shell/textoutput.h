#pragma once
// The text output window that shows a trace route: a stand-in for the
// program's text output window until that is part of the program.  It
// appends each CTextOutputLine posted to it (WM_SV_TRACEROUTETEXT, freed
// here) and tells its owner when it closes (WM_SV_CHILDCLOSED, itself in
// lParam).  Window thread only.
#include <wx/frame.h>

#include "platform/wx/window.h"

class wxTextCtrl;

class CTextOutput : public wxFrame, public CWndBase {
 public:
  CTextOutput(HWND owner, const char* title);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  wxString GetText() const;

 private:
  void OnClose(wxCloseEvent& event);

  HWND m_owner;
  wxTextCtrl* m_text;
};
