#pragma once
// The rules of the Administration tab of a server window (shell/serveradmin)
// without a window: the log-in with its texts, colours and prompts, sending a
// command with its confirmation, echo and history, and what the console
// shows of the answers and log lines that arrived.  The pane mirrors what it
// is told through IAdminOutput; the console connection goes through
// CAdminConsole (the rcon_* functions, replaced by fakes in tests).  Window
// thread only: answers come from the session's receiver as
// WM_SV_RCONRECEIVED, after which the pane calls OnRconReceived.
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/winmsg.h"
#include "shell/rcon.h"

struct CServerRecord;
class CSettingsFramework;

constexpr const char* ADMIN_SETTINGS_GROUP = "Remote Administration";
constexpr const char* ADMIN_HISTORY_GROUP = "Remote Administration\\MRT";
constexpr int ADMIN_HISTORY_MAX = 20;
constexpr int ADMIN_PASSWORD_MAX = RCON_PASSWORD_MAX;
constexpr UINT IDS_SERVER_SHUTDOWN_WARNING = 32780;
constexpr const char* ADMIN_SHUTDOWN_TEXT =
    "Executing this command will kill your server, are you sure you want to do this?";
constexpr const char* ADMIN_SHUTDOWN_CAPTION = "Server Shutdown";
constexpr COLORREF ADMIN_RED = 0x0000FF;
constexpr const char* ADMIN_DEFAULT_FACE = "Arial";
constexpr int ADMIN_STEP_SIZE = 12;

// One of the three text styles of the settings ("Commands", "Results",
// "Console").
struct CAdminTextStyle {
  COLORREF colour = 0;
  int size = ADMIN_STEP_SIZE;
  std::string face = ADMIN_DEFAULT_FACE;
};

// The style's three settings of "Remote Administration", each stored with its
// default when missing; a face that is empty after trimming is "Arial".  A
// null store gives the defaults.
CAdminTextStyle admin_ReadStyle(CSettingsFramework* settings, const char* kind);
// 1 when the command's first word names a password ("rcon_password x",
// "g_password x", "SV_PASSWORD" ...): such a command is not written to the
// settings, which keep the history in clear.
int admin_IsPasswordCommand(const std::string& command);
// The command box's text as it is sent: without line feeds and carriage
// returns, trimmed of blanks and tabs at both ends.
std::string admin_CleanCommand(const char* text);

// What the pane shows.
class IAdminOutput {
 public:
  virtual ~IAdminOutput() = default;
  // Appends the text to the console in one format (shell/serveradmin).
  virtual void AppendText(const char* text, COLORREF colour, const char* face, int size, int italic, int bold) = 0;
  virtual void ShowPasswordPrompt() = 0;
  virtual void ShowCommandPrompt() = 0;
  // The command box's drop-down list is now these items, oldest first.
  virtual void SetHistory(const std::vector<std::string>& items) = 0;
  // The pane's window: the session's notify window and the message box's
  // owner.
  virtual HWND GetWindow() = 0;
};

// The console connection: the rcon_* functions of shell/rcon.h.
class CAdminConsole {
 public:
  virtual ~CAdminConsole() = default;
  virtual CRconSession* CreateSession(int gameType, const char* address, int port, const char* password);
  virtual int Connect(CRconSession* session);
  virtual int Authenticate(CRconSession* session);
  virtual int EnableLogRedirect(CRconSession* session);
  virtual int SendCommand(CRconSession* session, const char* text, int header);
  virtual CRconResponse* PopResponse(CRconSession* session);
  virtual void FreeResponse(CRconResponse* response);
  virtual void CloseSession(CRconSession* session);
};

class CServerAdminModel {
 public:
  // Neither is owned; the settings store may be null (nothing is read or
  // stored then).
  CServerAdminModel(IAdminOutput* output, CAdminConsole* console, CSettingsFramework* settings);
  // Closes the connection.
  ~CServerAdminModel();
  CServerAdminModel(const CServerAdminModel&) = delete;
  CServerAdminModel& operator=(const CServerAdminModel&) = delete;

  void SetGameType(int gameType) { m_gameType = gameType; }
  void SetServer(CServerRecord* server) { m_server = server; }
  int GetGameType() const { return m_gameType; }
  CServerRecord* GetServer() const { return m_server; }

  // Fills the history from the settings ("0" up to "19", until the first
  // missing id; nothing is stored) and hands it to the output.
  void LoadHistory();
  // Logs in with the server's stored administration password; blocks while
  // the session waits for the server.
  void Connect();
  // The tab became active: a log-in when there is no connection.
  void OnTabActivate();
  // Enter in the password box: the text becomes the server's administration
  // password, then a new log-in.
  void OnPasswordEntered(const char* text);
  // Enter in the command box.  1 when the command was sent.
  int OnCommandEnter(const char* text);
  // Shows every queued answer and log line.
  void OnRconReceived();

  CRconSession* GetSession() const { return m_session; }
  int IsLoginDone() const { return m_loginDone; }
  const std::vector<std::string>& GetHistory() const { return m_history; }

 private:
  void Say(const char* text, COLORREF colour, int bold = 0);
  void SayInStyle(const std::string& text, const CAdminTextStyle& style, int bold);
  int QueryPort() const;
  void CloseSession();
  void Authenticate();
  void EnableLogRedirect();
  int ConfirmShutdown(const std::string& command);
  void Remember(const std::string& command);
  void StoreHistory();
  void Show(const CRconResponse& response);
  void ShowAnswer(const CRconResponse& response);

  IAdminOutput* m_output;
  CAdminConsole* m_console;
  CSettingsFramework* m_settings;
  int m_gameType = 0;
  CServerRecord* m_server = nullptr;
  CRconSession* m_session = nullptr;
  int m_lastResponseId = -1;
  int m_loginDone = 0;
  std::vector<std::string> m_history;  // the command box's list, oldest first
};
