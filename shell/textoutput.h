#pragma once
// CTextOutput: the text output window, a rich-text window to which the trace
// route appends coloured lines (CTextOutputLine, query/textoutput.h, posted
// with WM_SV_TRACEROUTETEXT).  The window keeps the text in a
// CTextOutputBuffer (shell/smallwindows.h) and mirrors it in its control.
//
// A line posted to a window that is gone is freed on arrival
// (textoutput_Install registers the dropped-message handler).  Closing posts
// WM_SV_CHILDCLOSED (0, the window's handle) to the owner, which destroys
// it; the window never closes itself.  Window thread only.
#include <wx/dialog.h>

#include "controls/textcontrols.h"
#include "platform/wx/window.h"
#include "query/textoutput.h"
#include "shell/smallwindows.h"

class CTextOutput : public wxDialog, public CWndBase {
 public:
  explicit CTextOutput(HWND owner);
  bool Create(wxWindow* parent);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  const CTextOutputBuffer& Buffer() const { return m_buffer; }
  wxTextCtrl* GetEdit() const { return m_edit; }

 private:
  void AppendLine(const CTextOutputLine& line);
  void OnCloseEvent(wxCloseEvent& event);
  void OnSize(wxSizeEvent& event);

  HWND m_owner;
  CRichEditCtrlEx* m_edit = nullptr;
  CTextOutputBuffer m_buffer;
};

// Frees WM_SV_TRACEROUTETEXT lines whose window is gone; once at start-up.
void textoutput_Install();
