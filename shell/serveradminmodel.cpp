/*
 * Runs a remote console session from log-in to output: it takes the stored password, opens a
 * session, authenticates, sends commands and formats what comes back. Connect leads to
 * Authenticate, which on success names the window to notify; from then on OnRconReceived drains
 * the session's queue through Show. The session pointer, the log-in flag and the last response id
 * are the state these steps share. Sent commands enter a bounded history, which is written back to
 * the settings without password commands. The result codes differ by call: zero means failure for
 * Connect, but success for Authenticate and EnableLogRedirect.
 */
#include "shell/serveradminmodel.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/game.h"
#include "core/namechars.h"
#include "core/passwords.h"
#include "core/records.h"
#include "core/settings.h"
#include "core/strutil.h"
#include "platform/msgbox.h"
#include "platform/sync.h"
#include "platform/syscolors.h"

namespace {

struct StyleDefaults {
  const char* kind;
  COLORREF colour;
};
// COLORREF holds blue in its high byte, so 0xFF0000 is blue, while ADMIN_RED is 0x0000FF.
constexpr StyleDefaults kStyleDefaults[] = {
    {"Commands", 0xFF0000},
    {"Results", 0xFF0000},
    {"Console", 0},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Without the blanks and control characters at both ends.
std::string Trimmed(std::string text) {
  str_TrimLeftRange(text, 1, ' ');
  str_TrimRightRange(text, 1, ' ');
  return text;
}

// Output beyond 255 characters is cut off, so use it for short labels; commands and answers of
// free length go to SayInStyle directly.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// The text a connect port holds as an unsigned number, or -1.
long PortNumber(const std::string& text) {
  // At most nine digits are accepted, so the value, up to 999999999, fits a 32-bit long. Signs and
  // blanks are refused too: "27015" gives 27015, "27015a" gives -1, and -1 can mean nothing but
  // failure.
  if (text.empty() || text.size() > 9) return -1;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

// ---- free rules ---------------------------------------------------------------------------

CAdminTextStyle admin_ReadStyle(CSettingsFramework* settings, const char* kind) {
  // For the kind "Results" the keys are "TextColor_Results", "TextSize_Results" and
  // "TextFont_Results". A kind outside the table starts from colour 0. The settings are read anew
  // at each call, so a changed style applies from the next output on.
  CAdminTextStyle style;
  for (const StyleDefaults& row : kStyleDefaults)
    if (std::strcmp(row.kind, kind) == 0) style.colour = row.colour;
  if (!settings) return style;
  const std::string suffix = std::string("_") + kind;
  style.colour = settings->GetDword(ADMIN_SETTINGS_GROUP, ("TextColor" + suffix).c_str(), style.colour, 1);
  style.size = settings->GetInt(ADMIN_SETTINGS_GROUP, ("TextSize" + suffix).c_str(), ADMIN_STEP_SIZE, 1);
  std::string face;
  settings->GetString(ADMIN_SETTINGS_GROUP, ("TextFont" + suffix).c_str(), &face, ADMIN_DEFAULT_FACE, 1);
  style.face = Trimmed(face).empty() ? ADMIN_DEFAULT_FACE : face;
  return style;
}

// Looks at the first word alone: "rcon_password x" is cut to "rcon_password", which contains
// "password" at index 5, so the result is 1; "say password" is cut to "say" and gives 0.
int admin_IsPasswordCommand(const std::string& command) {
  const std::string trimmed = Trimmed(command);
  size_t end = 0;
  while (end < trimmed.size() && !IsBlank(trimmed[end])) ++end;
  return str_Find(trimmed.substr(0, end).c_str(), "password", 0) >= 0 ? 1 : 0;
}

// Line breaks inside the text are dropped, not replaced by a blank: "a\r\nb" becomes "ab", which
// keeps the input a single command. Null gives an empty command.
std::string admin_CleanCommand(const char* text) {
  std::string command;
  for (const char* p = text ? text : ""; *p; ++p)
    if (*p != '\n' && *p != '\r') command += *p;
  return Trimmed(command);
}

// ---- the console's functions --------------------------------------------------------------

CRconSession* CAdminConsole::CreateSession(int gameType, const char* address, int port, const char* password) {
  return rcon_CreateSession(gameType, address, port, password);
}
int CAdminConsole::Connect(CRconSession* session) { return rcon_Connect(session); }
int CAdminConsole::Authenticate(CRconSession* session) { return rcon_Authenticate(session); }
int CAdminConsole::EnableLogRedirect(CRconSession* session) { return rcon_EnableLogRedirect(session); }
int CAdminConsole::SendCommand(CRconSession* session, const char* text, int header) {
  return rcon_SendCommand(session, text, header);
}
CRconResponse* CAdminConsole::PopResponse(CRconSession* session) { return rcon_PopResponse(session); }
void CAdminConsole::FreeResponse(CRconResponse* response) { rcon_FreeResponse(response); }
void CAdminConsole::CloseSession(CRconSession* session) { rcon_CloseSession(session); }

// ---- the pane's rules ---------------------------------------------------------------------

CServerAdminModel::CServerAdminModel(IAdminOutput* output, CAdminConsole* console, CSettingsFramework* settings)
    : m_output(output), m_console(console), m_settings(settings) {}

// Closing goes through m_console, so the console object must outlive the model.
CServerAdminModel::~CServerAdminModel() { CloseSession(); }

// With no settings store the loop does not run, and the output still receives an empty list.
void CServerAdminModel::LoadHistory() {
  m_history.clear();
  for (int id = 0; m_settings && id < ADMIN_HISTORY_MAX; ++id) {
    std::string text;
    if (!m_settings->GetString(ADMIN_HISTORY_GROUP, std::to_string(id).c_str(), &text, nullptr, 0)) break;
    m_history.push_back(text);
  }
  m_output->SetHistory(m_history);
}

void CServerAdminModel::Say(const char* text, COLORREF colour, int bold) {
  m_output->AppendText(text, colour, ADMIN_DEFAULT_FACE, ADMIN_STEP_SIZE, 0, bold);
}

void CServerAdminModel::SayInStyle(const std::string& text, const CAdminTextStyle& style, int bold) {
  m_output->AppendText(text.c_str(), style.colour, style.face.c_str(), style.size, 0, bold);
}

// Clearing the pointer makes a second call harmless and lets OnTabActivate log in again.
void CServerAdminModel::CloseSession() {
  if (!m_session) return;
  m_console->CloseSession(m_session);
  m_session = nullptr;
}

// For games with the connect-port fact, a joinPortText of "28960" wins over queryPort; an empty or
// non-numeric text falls back to queryPort. The text is copied under nameLock and parsed after its
// release. Requires m_server, which Connect has checked.
int CServerAdminModel::QueryPort() const {
  const int port = static_cast<int>(m_server->queryPort.load());
  if (!game_HasFact(static_cast<DWORD>(m_gameType), GAME_FACT_RCON_AT_CONNECT_PORT)) return port;
  std::string text;
  {
    SyncGuard guard(m_server->nameLock);
    text = m_server->joinPortText;
  }
  const long connectPort = PortNumber(text);
  return connectPort >= 0 ? static_cast<int>(connectPort) : port;
}

// The early returns for an inactive server or a missing password come before CloseSession, so a
// session that is already open survives them.
void CServerAdminModel::Connect() {
  if (!m_server) return;
  const COLORREF plain = GetSysColor(COLOR_WINDOWTEXT);
  if (m_server->answerCount.load() == 0) {
    Say("Server is not active!\n", ADMIN_RED);
    return;
  }
  std::string password;
  srv_GetPassword(m_server, SRV_PASSWORD_ADMIN, &password);
  if (password.empty()) {
    Say("A password is required to administer this server, please enter it now.\n", ADMIN_RED);
    return;
  }
  Say("Initializing...", plain);
  CloseSession();
  // Copied in a short scope so that nameLock is not held during the blocking calls below.
  std::string address;
  {
    SyncGuard guard(m_server->nameLock);
    address = m_server->ipText;
  }
  m_session = m_console->CreateSession(m_gameType, address.c_str(), QueryPort(), password.c_str());
  if (!m_session) return;
  // Format hands its arguments to snprintf, where %u needs a true unsigned value.
  const auto serverPort = static_cast<unsigned>(m_session->serverPort);
  const auto localPort = static_cast<unsigned>(m_session->localPort);
  Say(Format("\nServer ip=%s, port=%u\n", m_session->serverAddress, serverPort).c_str(), plain);
  Say(Format("Local ip=%s, UDP listening port=%u\n", m_session->localAddress, localPort).c_str(), plain);
  if (!m_console->Connect(m_session)) {
    Say("\nCould not connect to server.", ADMIN_RED);
    m_output->ShowPasswordPrompt();
    return;
  }
  Say("Connected.\nAuthenticating...", plain);
  Authenticate();
}

void CServerAdminModel::Authenticate() {
  const int result = m_console->Authenticate(m_session);
  // Set for refusals as well: it marks that the attempt has ended, not that it succeeded, and
  // opens the display in OnRconReceived.
  m_loginDone = 1;
  const char* refusal = nullptr;
  switch (result) {
    case 0:
      // Stored after a successful log-in and before any command can be typed, so the receiver
      // knows where to post WM_SV_RCONRECEIVED.
      m_session->notifyWindow.store(m_output->GetWindow());
      m_output->ShowCommandPrompt();
      Say("Password OK.\n", GetSysColor(COLOR_WINDOWTEXT));
      if (rcon_SupportsLogRedirect(m_gameType)) EnableLogRedirect();
      return;
    case -4: refusal = "This server does not permit remote administration!\n"; break;
    case -2: refusal = "Server timeout while authenticating.\n"; break;
    case -1: refusal = "Invalid password!\n"; break;
    default: refusal = "An unknown error occurred while authenticating.\n"; break;
  }
  Say(refusal, ADMIN_RED);
  m_output->ShowPasswordPrompt();
}

void CServerAdminModel::EnableLogRedirect() {
  if (m_console->EnableLogRedirect(m_session) == 0)
    Say("Console output redirection has been enabled.\n", GetSysColor(COLOR_WINDOWTEXT));
  else
    Say("Console output redirection could not be enabled.\n", ADMIN_RED);
}

// A failed connect or a refused password leaves the session in place, so coming back to the tab
// does not repeat the attempt; entering a password does.
void CServerAdminModel::OnTabActivate() {
  if (!m_session) Connect();
}

// The password must be stored first, because Connect reads it back from the server record. Empty
// or null text stores an empty password, and Connect then asks for one if the server has answered
// before.
void CServerAdminModel::OnPasswordEntered(const char* text) {
  if (!m_server) return;
  srv_SetPassword(m_server, SRV_PASSWORD_ADMIN, text ? text : "");
  Connect();
}

// Returns 1 to go on and 0 to drop the command. The question starts on No, so a repeated Enter
// from the command box does not shut the server down.
int CServerAdminModel::ConfirmShutdown(const std::string& command) {
  if (!str_Equal(command.c_str(), "quit", 0) && !str_Equal(command.c_str(), "exit", 0)) return 1;
  const int answer = app_MessageBox(m_output->GetWindow(), ADMIN_SHUTDOWN_TEXT, ADMIN_SHUTDOWN_CAPTION,
                                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  return answer == IDYES ? 1 : 0;
}

int CServerAdminModel::OnCommandEnter(const char* text) {
  const std::string command = admin_CleanCommand(text);
  if (command.empty() || !ConfirmShutdown(command)) return 0;
  // A missing session counts as a failed send. With a negative result the command is neither
  // echoed nor remembered.
  const int result = m_session ? m_console->SendCommand(m_session, command.c_str(), 1) : -1;
  if (result < 0) return 0;
  const CAdminTextStyle style = admin_ReadStyle(m_settings, "Commands");
  // Two calls because the label is bold and the command is not; the label carries the number
  // SendCommand returned.
  SayInStyle(Format("\nCommand (%d): ", result), style, 1);
  SayInStyle(command + "\n", style, 0);
  Remember(command);
  return 1;
}

// A command already in the list keeps its old place. A new one goes to the end, and when that
// makes 21 items the oldest is dropped.
void CServerAdminModel::Remember(const std::string& command) {
  if (util_IndexOfString(&m_history, command.c_str(), 0) < 0) {
    m_history.push_back(command);
    if (m_history.size() > static_cast<size_t>(ADMIN_HISTORY_MAX)) m_history.erase(m_history.begin());
    m_output->SetHistory(m_history);
  }
  StoreHistory();
}

void CServerAdminModel::StoreHistory() {
  if (!m_settings) return;
  // A password command stays in the list for this run only: the settings
  // file keeps the history in clear.
  int id = 0;
  // Ids advance just for stored items, so no gap arises, at which LoadHistory would stop:
  // "status", "rcon_password x", "users" are stored as "0" = "status" and "1" = "users".
  for (const std::string& item : m_history) {
    if (admin_IsPasswordCommand(item)) continue;
    m_settings->SetString(ADMIN_HISTORY_GROUP, std::to_string(id++).c_str(), item.c_str());
  }
  // Removes what a longer earlier history left behind; in the example above, ids 2 to 19.
  for (; id < ADMIN_HISTORY_MAX; ++id) m_settings->Delete(ADMIN_HISTORY_GROUP, std::to_string(id).c_str());
}

void CServerAdminModel::OnRconReceived() {
  if (!m_session) return;
  const bool tracksIds = game_GetRconForm(static_cast<DWORD>(m_gameType)) == GAME_RCON_SOURCE;
  while (CRconResponse* response = m_console->PopResponse(m_session)) {
    // Before the log-in has ended nothing is shown: the probe's own answers.
    if (m_loginDone) Show(*response);
    // Updated after Show, since ShowAnswer compares with the id of the response before. With the
    // Source form, a second packet with id 7 thus continues the first without a new label; with
    // other forms the value stays -1 and suppresses no label.
    if (tracksIds) m_lastResponseId = response->id;
    // The response is released here, so Show and ShowAnswer must copy whatever text they need.
    m_console->FreeResponse(response);
  }
}

void CServerAdminModel::Show(const CRconResponse& response) {
  switch (response.kind) {
    case RCON_KIND_AUTH:
      // An id of -1 is how a refused log-in is reported; other authentication answers are passed
      // over silently. The session stays open while the password prompt returns.
      if (response.id != -1) return;
      SayInStyle("Invalid Password!\n", admin_ReadStyle(m_settings, "Results"), 0);
      m_output->ShowPasswordPrompt();
      return;
    case RCON_KIND_OUTPUT: ShowAnswer(response); return;
    case RCON_KIND_LOG: {
      const CAdminTextStyle style = admin_ReadStyle(m_settings, "Console");
      SayInStyle("Log: ", style, 1);
      // The text is taken by its length, without relying on a closing NUL; a null text becomes an
      // empty string.
      SayInStyle(response.text ? std::string(response.text, static_cast<size_t>(response.length)) : "", style, 0);
      return;
    }
    default: return;
  }
}

void CServerAdminModel::ShowAnswer(const CRconResponse& response) {
  std::string answer = response.text ? std::string(response.text, static_cast<size_t>(response.length)) : "";
  game_StripColorCodes(static_cast<DWORD>(m_gameType), answer.data(), 0);
  // Stripping works in place and can leave a shorter text: if 10 bytes shrink to 6, the string
  // must be cut to 6 or the old tail would be shown too.
  answer.resize(std::strlen(answer.c_str()));
  const CAdminTextStyle style = admin_ReadStyle(m_settings, "Results");
  const bool halfLife = game_GetRconForm(static_cast<DWORD>(m_gameType)) == GAME_RCON_HALFLIFE;
  // The label is left out for a continued response, for ids of 0 or below, and for an empty answer
  // in the Half-Life form, where "Unknown command" then stands alone.
  if (response.id != m_lastResponseId && response.id > 0 && (!answer.empty() || !halfLife))
    SayInStyle(Format("Response (%d): ", response.id), style, 1);
  SayInStyle(answer.empty() ? "Unknown command" : answer, style, 0);
}
