/*
 * Takes posted lines, inserts each into a text buffer and repeats the insertion at the matching
 * place in a read-only rich-text control. Lines travel as raw pointers in lParam, so whoever
 * receives the message owns the line: WindowProc for a living window, FreeDroppedLine for one that
 * is gone. A close request only notifies the owner.
 */
#include "shell/textoutput.h"

#include <memory>

#include <wx/sizer.h>

#include "core/messages.h"
#include "platform/wx/wxstring.h"

namespace {

void FreeDroppedLine(WPARAM, LPARAM lParam) { delete reinterpret_cast<CTextOutputLine*>(lParam); }

// COLORREF keeps red in the lowest byte: 0x0000FF gives red 255, green 0, blue 0.
wxColour Colour(COLORREF color) { return wxColour(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

}  // namespace

void textoutput_Install() { wnd_SetDroppedMessageHandler(WM_SV_TRACEROUTETEXT, FreeDroppedLine); }

CTextOutput::CTextOutput(HWND owner) : m_owner(owner) {}

bool CTextOutput::Create(wxWindow* parent) {
  if (!wxDialog::Create(parent, wxID_ANY, "Trace Route", wxDefaultPosition, wxSize(520, 360),
                        wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER))
    return false;
  AttachWindow(this);
  m_edit = new CRichEditCtrlEx;
  m_edit->Create(this, 1059, wxDefaultPosition, GetClientSize(), wxTE_MULTILINE | wxTE_RICH2 | wxTE_READONLY);
  m_edit->SetInsertionPoint(0);
  Bind(wxEVT_CLOSE_WINDOW, &CTextOutput::OnCloseEvent, this);
  Bind(wxEVT_SIZE, &CTextOutput::OnSize, this);
  return true;
}

LRESULT CTextOutput::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SV_TRACEROUTETEXT) {
    std::unique_ptr<CTextOutputLine> line(reinterpret_cast<CTextOutputLine*>(lParam));
    if (line) AppendLine(*line);
    return 0;
  }
  if (message == WM_CLOSE) {
    PostMessage(m_owner, WM_SV_CHILDCLOSED, 0, static_cast<LPARAM>(GetSafeHwnd()));
    return 0;
  }
  return CWndBase::WindowProc(message, wParam, lParam);
}

void CTextOutput::AppendLine(const CTextOutputLine& line) {
  // Taken before Append, which changes the buffer; a line index of -1 means the end of the text.
  const size_t offset = line.lineIndex == -1 ? m_buffer.Text().size() : m_buffer.LineEnd(line.lineIndex);
  m_buffer.Append(line);
  if (m_edit == nullptr) return;
  // The control counts a line end as one position; the buffer keeps CR LF.
  std::string before = m_buffer.Text().substr(0, offset);
  long position = 0;
  // Skipping each CR turns a buffer offset into a control position: "ab", CR LF, "cd" is 6
  // characters but 5 positions.
  for (char c : before)
    if (c != '\r') ++position;
  std::string text = line.text + (line.newLine == 1 ? "\n" : "");
  wxFont font = m_edit->GetFont();
  font.SetStyle(line.italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
  font.SetWeight(line.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  m_edit->SetDefaultStyle(wxTextAttr(Colour(line.color), wxNullColour, font));
  m_edit->Replace(position, position, wx_FromBytes(text.c_str()));
}

void CTextOutput::OnCloseEvent(wxCloseEvent& event) {
  // The veto keeps the window alive until the owner has handled the posted WM_SV_CHILDCLOSED.
  event.Veto();
  WindowProc(WM_CLOSE, 0, 0);
}

void CTextOutput::OnSize(wxSizeEvent& event) {
  if (m_edit != nullptr && !IsIconized()) m_edit->SetSize(GetClientSize());
  event.Skip();
}
