#include "shell/textoutput.h"

#include <memory>

#include <wx/textctrl.h>

#include "core/messages.h"
#include "platform/wx/wxstring.h"
#include "query/textoutput.h"

CTextOutput::CTextOutput(HWND owner, const char* title)
    : wxFrame(nullptr, wxID_ANY, wx_FromBytes(title), wxDefaultPosition, wxSize(560, 360)), m_owner(owner) {
  AttachWindow(this);
  m_text = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
  Bind(wxEVT_CLOSE_WINDOW, &CTextOutput::OnClose, this);
}

wxString CTextOutput::GetText() const { return m_text->GetValue(); }

void CTextOutput::OnClose(wxCloseEvent&) {
  Hide();
  // The owner destroys the window; without one it goes by itself.
  if (!m_owner || !PostMessage(m_owner, WM_SV_CHILDCLOSED, 0, reinterpret_cast<LPARAM>(this))) Destroy();
}

LRESULT CTextOutput::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_SV_TRACEROUTETEXT) return CWndBase::WindowProc(message, wParam, lParam);
  std::unique_ptr<CTextOutputLine> line(reinterpret_cast<CTextOutputLine*>(lParam));
  if (line) m_text->AppendText(wx_FromBytes(line->text) + (line->newLine ? "\n" : ""));
  return 0;
}
