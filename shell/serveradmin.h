#pragma once
// CServerAdminView: the "Administration" tab of a server window, a console
// for the server.  A read-only rich text area shows the log-in steps, the
// commands sent, the answers and the server's log lines; below it a prompt
// label and either the password box or the command box with its history.
// The rules are the window-free CServerAdminModel (shell/serveradminmodel);
// this view mirrors what the model says and forwards the input.  It owns its
// console connection and never the server record.  Window thread only; the
// connection's receiver reaches it only by posting WM_SV_RCONRECEIVED.
#include <memory>

#include <wx/font.h>
#include <wx/window.h>

#include "controls/viewfactory.h"
#include "platform/wx/window.h"
#include "shell/serveradminmodel.h"

class CAutoCompleteComboBox;
class CCaptionCtrl;
class CEditEx;
class CRichEditCtrlEx;

constexpr int ADMIN_COMMAND_BOX_ID = 1;
constexpr int ADMIN_PASSWORD_BOX_ID = 2;
// The bottom row: the prompt label's width and the row's height.
constexpr int ADMIN_PROMPT_WIDTH = 82;
constexpr int ADMIN_ROW_HEIGHT = 22;
constexpr unsigned ADMIN_PASSWORD_ICON = 42;
constexpr unsigned ADMIN_COMMAND_ICON = 87;

class CServerAdminView : public wxWindow, public CWndBase, private IAdminOutput {
 public:
  // A null console talks to servers through the rcon_* functions.
  explicit CServerAdminView(wxWindow* parent, std::unique_ptr<CAdminConsole> console = nullptr);
  ~CServerAdminView() override;

  void SetGameType(int gameType) { m_model.SetGameType(gameType); }
  void SetServer(CServerRecord* server) { m_model.SetServer(server); }
  void Connect() { m_model.Connect(); }
  void OnCommandEnter();
  void OnRconReceived() { m_model.OnRconReceived(); }
  // Appends to the console in one format (see CRichEditCtrlEx::AppendFormatted).
  void AppendText(const char* text, COLORREF colour, const char* face, int size, int italic, int bold) override;
  void ShowPasswordPrompt() override;
  void ShowCommandPrompt() override;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // For tests.
  CServerAdminModel& GetModel() { return m_model; }
  CRichEditCtrlEx* GetConsole() const { return m_console; }
  CCaptionCtrl* GetPromptLabel() const { return m_prompt; }
  CAutoCompleteComboBox* GetCommandBox() const { return m_commandBox; }
  CEditEx* GetPasswordBox() const { return m_passwordBox; }

 private:
  void CreateControls();
  void SetHistory(const std::vector<std::string>& items) override;
  HWND GetWindow() override { return GetSafeHwnd(); }
  void SetPrompt(unsigned icon, const char* text);
  void RunEditCommand(UINT command);
  void OnSize(wxSizeEvent& event);

  std::unique_ptr<CAdminConsole> m_consoleFunctions;
  CServerAdminModel m_model;
  CRichEditCtrlEx* m_console = nullptr;
  CCaptionCtrl* m_prompt = nullptr;
  CAutoCompleteComboBox* m_commandBox = nullptr;
  CEditEx* m_passwordBox = nullptr;
  wxFont m_editFont;
};

// Makes the pane as a child of the parent (the server window's tab view).
ViewFactory serveradmin_Factory();
// Start-up: the server windows get the pane, and the rich edits their menus
// from the menu tables.
void serveradmin_Install();
