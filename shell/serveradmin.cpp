/*
 * Builds the console pane of a server window and passes input and output between its controls and
 * the window-free model. Input arrives as messages in WindowProc, which reads the boxes' text and
 * hands it to the model; the model answers through the IAdminOutput overrides, which append text,
 * switch the prompt or refill the history list. The password box and the command box share one
 * place in the bottom row and take turns being visible. Construction has a fixed order, since the
 * model calls back into controls that must already exist. serveradmin_Install connects the pane to
 * the server windows at start-up.
 */
#include "shell/serveradmin.h"

#include <algorithm>

#include <wx/toplevel.h>

#include "controls/autocombo.h"
#include "controls/caption.h"
#include "controls/editex.h"
#include "controls/textcontrols.h"
#include "core/messages.h"
#include "core/settings.h"
#include "platform/wx/wxstring.h"
#include "shell/appicons.h"
#include "shell/commandids.h"
#include "shell/menumodels.h"
#include "shell/menuwx.h"
#include "shell/netstartup.h"
#include "shell/serverview.h"

namespace {

constexpr int kEditFontHeight = 14;
constexpr int kPromptLeftMargin = 4;
constexpr int kPromptRightMargin = 6;
constexpr int kPromptBottomMix = 16;

// Walks from the focused window up through its parents, so focus in an inner child of a compound
// control, such as the edit part of a combo box, counts as focus in the control. A null window
// gives false.
bool FocusIsIn(wxWindow* window) {
  for (wxWindow* focus = wxWindow::FindFocus(); window && focus; focus = focus->GetParent())
    if (focus == window) return true;
  return false;
}

// Turns a menu id into a menu the caller owns, or null when the tables hold nothing for that id.
std::unique_ptr<wxMenu> LoadMenuResource(int id) {
  const CMenuModel model = menu_ResourceMenu(id);
  if (model.empty()) return nullptr;
  return std::unique_ptr<wxMenu>(menu_ToWxMenu(model));
}

}  // namespace

// The console functions are initialized before the model because the model receives their raw
// pointer; the member order in the class decides this, so keep m_consoleFunctions declared ahead
// of m_model.
CServerAdminView::CServerAdminView(wxWindow* parent, std::unique_ptr<CAdminConsole> console)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN, "ServerAdmin"),
      m_consoleFunctions(console ? std::move(console) : std::make_unique<CAdminConsole>()),
      m_model(this, m_consoleFunctions.get(), g_pSettingsFramework) {
  // Comes before CreateControls, which passes GetSafeHwnd() on to the password box.
  AttachWindow(this);
  CreateControls();
  // Bound after the controls exist: OnSize tests just m_console for null and then uses the other
  // three controls as well.
  Bind(wxEVT_SIZE, &CServerAdminView::OnSize, this);
  ShowPasswordPrompt();
}

// The model goes first (it closes the connection); the boxes and the console
// are children and go with the window.
CServerAdminView::~CServerAdminView() = default;

void CServerAdminView::CreateControls() {
  m_console = new CRichEditCtrlEx;
  m_console->Create(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                    wxTE_READONLY | wxTE_NOHIDESEL | wxTE_WORDWRAP | wxVSCROLL);
  m_console->SetContextMenuId(MENU_ADMIN_CONSOLE);

  m_prompt = new CCaptionCtrl;
  m_prompt->Create(this, wxID_ANY, "CaptionCtrl");
  m_prompt->SetBorders(CAPTION_BORDER_TOP | CAPTION_BORDER_BOTTOM | CAPTION_BORDER_LEFT);
  m_prompt->SetMargins(kPromptLeftMargin, kPromptRightMargin, -1);
  m_prompt->CreateCaptionFont(kEditFontHeight, "Arial", FALSE);
  int scheme[6] = {};
  // SetColorScheme takes six values at once, so the current ones are read first and the first five
  // go back unchanged; the sixth becomes kPromptBottomMix.
  m_prompt->GetColorScheme(&scheme[0], &scheme[1], &scheme[2], &scheme[3], &scheme[4], &scheme[5]);
  m_prompt->SetColorScheme(scheme[0], scheme[1], scheme[2], scheme[3], scheme[4], kPromptBottomMix);

  m_editFont = wxFont(wxSize(0, kEditFontHeight), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                      "Arial");
  m_commandBox = new CAutoCompleteComboBox(this, ADMIN_COMMAND_BOX_ID, wxEmptyString, wxDefaultPosition,
                                           wxDefaultSize, wxCB_DROPDOWN);
  m_commandBox->SetFont(m_editFont);
  // Needs m_commandBox: LoadHistory calls back into SetHistory, which reads and fills that box.
  m_model.LoadHistory();

  // The toolkit cannot change the mask character: a set mask hides the text.
  const long masked = g_passwordMask.load() & 0xFF ? wxTE_PASSWORD : 0;
  m_passwordBox = new CEditEx(this, ADMIN_PASSWORD_BOX_ID, wxEmptyString, wxDefaultPosition, wxDefaultSize, masked);
  m_passwordBox->SetMaxLength(ADMIN_PASSWORD_MAX);
  m_passwordBox->SetNotifyWnd(GetSafeHwnd());
  m_passwordBox->SetFont(m_editFont);
}

// With a client area of 600 x 400, row is 378: the console gets 600 x 378, the label 82 x 22 at
// (0, 378), and both boxes the same 518 x 22 at (82, 378). In a window smaller than the row or the
// label, the max calls keep sizes from going negative. While the top window is minimized the old
// layout stays.
void CServerAdminView::OnSize(wxSizeEvent& event) {
  event.Skip();
  const auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
  if (!m_console || (top && top->IsIconized())) return;
  const wxSize size = GetClientSize();
  const int row = size.GetHeight() - ADMIN_ROW_HEIGHT;
  const int boxWidth = std::max(0, size.GetWidth() - ADMIN_PROMPT_WIDTH);
  m_console->SetSize(0, 0, size.GetWidth(), std::max(0, row));
  m_prompt->SetSize(0, row, ADMIN_PROMPT_WIDTH, ADMIN_ROW_HEIGHT);
  // The drop-down's list is sized by the toolkit: the box keeps the row.
  m_commandBox->SetSize(ADMIN_PROMPT_WIDTH, row, boxWidth, ADMIN_ROW_HEIGHT);
  m_passwordBox->SetSize(ADMIN_PROMPT_WIDTH, row, boxWidth, ADMIN_ROW_HEIGHT);
}

void CServerAdminView::AppendText(const char* text, COLORREF colour, const char* face, int size, int italic,
                                  int bold) {
  m_console->AppendFormatted(text, colour, face, size, italic, bold);
}

void CServerAdminView::SetPrompt(unsigned icon, const char* text) {
  m_prompt->SetIcon(app_LoadIconFile(icon, 16, 16), 16, 16, CAPTION_ICON_CENTER);
  m_prompt->SetCaptionText(text, nullptr);
}

// Also the way back after a failed log-in: the former password is still in the box, and selecting
// it lets the next typing replace it.
void CServerAdminView::ShowPasswordPrompt() {
  m_commandBox->Hide();
  SetPrompt(ADMIN_PASSWORD_ICON, "Password:");
  m_passwordBox->Show();
  // The entry keeps its caret, at the end of the selection, in view.
  m_passwordBox->SelectAll();
  m_passwordBox->SetFocus();
}

void CServerAdminView::ShowCommandPrompt() {
  m_passwordBox->Hide();
  SetPrompt(ADMIN_COMMAND_ICON, "Command:");
  m_commandBox->Show();
  m_commandBox->SetFocus();
}

void CServerAdminView::SetHistory(const std::vector<std::string>& items) {
  wxArrayString strings;
  for (const std::string& item : items) strings.Add(wx_FromBytes(item));
  // Replacing the list must not take the typed text with it.
  const wxString typed = m_commandBox->GetValue();
  m_commandBox->Set(strings);
  // ChangeValue, unlike SetValue, sends no text event, so restoring the text does not look like
  // typing.
  m_commandBox->ChangeValue(typed);
}

// The model's result is ignored and the box is not cleared here, so a command that was refused can
// be corrected and sent again.
void CServerAdminView::OnCommandEnter() {
  m_model.OnCommandEnter(wx_ToBytes(m_commandBox->GetValue()).c_str());
}

// Applies an edit command to the control with the focus. Box stays null when neither entry is
// visible and focused, and then cut and paste do nothing. Copy and select-all try the console
// first; cut and paste leave it out because it is read-only.
void CServerAdminView::RunEditCommand(UINT command) {
  const bool onPassword = m_passwordBox->IsShown() && FocusIsIn(m_passwordBox);
  const bool onCommand = m_commandBox->IsShown() && FocusIsIn(m_commandBox);
  wxTextEntryBase* box = onPassword ? static_cast<wxTextEntryBase*>(m_passwordBox)
                                    : onCommand ? static_cast<wxTextEntryBase*>(m_commandBox) : nullptr;
  switch (command) {
    case ID_EDIT_CUT:
      if (box) box->Cut();
      return;
    case ID_EDIT_PASTE:
      if (box) box->Paste();
      return;
    case ID_EDIT_COPY:
      if (FocusIsIn(m_console))
        m_console->Copy();
      else if (box)
        box->Copy();
      return;
    case ID_EDIT_SELECT_ALL:
      if (FocusIsIn(m_console)) {
        m_console->SelectAll();
      } else if (box) {
        box->SelectAll();
      }
      return;
    case ID_EDIT_UNDO:
      if (onPassword)
        m_passwordBox->Undo();
      else
        m_commandBox->Undo();
      return;
    default: return;
  }
}

// The messages serve as signals: the password and the command are read from the boxes when the
// message is handled. One WM_SV_RCONRECEIVED empties the whole answer queue, so a later one may
// find nothing to do, which is harmless.
LRESULT CServerAdminView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SV_TABACTIVATE: m_model.OnTabActivate(); return 0;
    case WM_SV_EDITACCEPT: m_model.OnPasswordEntered(wx_ToBytes(m_passwordBox->GetValue()).c_str()); return 0;
    case WM_SV_COMBOENTER: OnCommandEnter(); return 0;
    case WM_SV_RCONRECEIVED: OnRconReceived(); return 0;
    case WM_COMMAND: RunEditCommand(static_cast<UINT>(wParam)); return 0;
    default: return CWndBase::WindowProc(message, wParam, lParam);
  }
}

// Passes no console, so the pane makes its own CAdminConsole. The new window belongs to its
// parent, as wxWidgets children do.
ViewFactory serveradmin_Factory() {
  return [](wxWindow* parent) -> wxWindow* { return new CServerAdminView(parent); };
}

// The loader is what turns the MENU_ADMIN_CONSOLE id set in CreateControls into a real menu.
void serveradmin_Install() {
  CServerView::s_adminPaneFactory = serveradmin_Factory();
  richedit_SetMenuLoader(LoadMenuResource);
}
