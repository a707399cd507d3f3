/*
 * Takes command text from other processes through two DDE services and turns it into work for the
 * window thread. The service callbacks only post to the command window; cmd_OnCommandWindowMessage
 * then runs app_OnDdeCommand, which parses a URL into a CStartupAction, stores it and notifies the
 * tree view. cmd_HandOver is the sending side, used by a second instance. The command window has
 * to be set before the services start, since the callbacks post to whatever handle is stored.
 */
#include "shell/commandservice.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <new>

#include "core/game.h"
#include "core/messages.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/views.h"
#include "platform/dde.h"

// The number is the game type used when the URL has no "game=" pair. No prefix is the beginning of
// another, so the order of the rows does not affect the search.
const CUrlScheme g_urlSchemes[CMD_SCHEME_COUNT] = {
    {"bf1942://", 53}, {"bf2://", 89}, {"bf2142://", 104}, {"cod2://", 94}, {"cod4://", 115}, {"sorvenix://", 0},
};

namespace {

constexpr size_t kMaxHostLength = 95;
constexpr size_t kMaxLabelLength = 63;
constexpr long kMaxPort = 65535;

std::atomic<HWND> g_commandWindow{0};
// Kept here because cmd_StartService returns only the first service's instance.
std::atomic<DWORD> g_windowServiceInstance{0};

std::string Lower(const char* text) {
  std::string copy = text ? text : "";
  // The cast matters: passing a negative char to tolower is undefined.
  for (char& c : copy) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return copy;
}

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void TrimLeading(std::string* text, bool (*match)(char)) {
  size_t start = 0;
  while (start < text->size() && match((*text)[start])) ++start;
  text->erase(0, start);
}

void TrimTrailing(std::string* text, bool (*match)(char)) {
  while (!text->empty() && match(text->back())) text->pop_back();
}

bool IsQuote(char c) { return c == '"'; }

void RemoveAll(std::string* text, const std::string& part) {
  // The search resumes at the cut, where the following text has moved, so copies standing back to
  // back are all removed. The part must not be empty, or the loop would never end.
  for (size_t at = text->find(part); at != std::string::npos; at = text->find(part, at)) text->erase(at, part.size());
}

// The leading digits of the text as a port; -1 when there are none or the
// number is above 65535 (never overflows, however many digits follow).
long LeadingPort(const std::string& text) {
  long value = 0;
  size_t i = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so the value cannot pass 655359 before the return.
    if (value > kMaxPort) return -1;
  }
  return i == 0 ? -1 : value;
}

bool IsDottedAddress(const std::string& host) {
  int parts = 0;
  size_t i = 0;
  // The loop also runs at i == size, so the missing part after a final dot ("1.2.3.") is seen as
  // zero digits and refused.
  while (i <= host.size()) {
    size_t digits = 0;
    int value = 0;
    // Reading up to four digits lets the next test tell "0001" from a valid three-digit part.
    while (i < host.size() && IsDigit(host[i]) && digits < 4) {
      value = value * 10 + (host[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    if (i == host.size()) break;
    if (host[i] != '.') return false;
    ++i;
  }
  return parts == 4;
}

bool IsHostName(const std::string& host) {
  if (host.empty() || host.size() > kMaxHostLength) return false;
  bool onlyNumbers = true;
  size_t label = 0;
  for (size_t i = 0; i <= host.size(); ++i) {
    // The end of the text closes the last label just as a dot does. An empty label fails, which
    // rules out a leading, doubled or trailing dot.
    if (i == host.size() || host[i] == '.') {
      if (label == 0 || label > kMaxLabelLength) return false;
      // The label has at least one character here, so both indexes are valid. In "a-b.c" at i = 3
      // they are 2 and 0, the ends of "a-b".
      if (host[i - 1] == '-' || host[i - label] == '-') return false;
      label = 0;
      continue;
    }
    const char c = host[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (!IsDigit(c)) onlyNumbers = false;
    ++label;
  }
  // Numbers that are no dotted address ("1.2.3", "300.1.1.1") would be read
  // as an address by the resolver in ways nobody meant.
  return !onlyNumbers;
}

// The value of a "name=value" pair: up to the next ampersand or the end.
std::string PairValue(const std::string& query, size_t nameLength) {
  const size_t end = query.find('&', nameLength);
  return query.substr(nameLength, end == std::string::npos ? std::string::npos : end - nameLength);
}

void ParseQuery(std::string query, CStartupAction* action) {
  // The pair limit bounds the work on a long query. Unknown names are skipped, and a later pair
  // overrides an earlier one of the same name.
  for (int pairs = 0; pairs < CMD_MAX_QUERY_PAIRS && !query.empty(); ++pairs) {
    if (query.compare(0, 5, "game=") == 0) {
      const std::string key = PairValue(query, 5);
      action->gameType = static_cast<int>(game_IdFromCompactName(key.c_str()));
    } else if (query.compare(0, 7, "action=") == 0) {
      const std::string value = Lower(PairValue(query, 7).c_str());
      action->showOnly = value == "show" ? 1 : 0;
    }
    const size_t ampersand = query.find('&');
    if (ampersand == std::string::npos)
      query.clear();
    else
      query.erase(0, ampersand + 1);
  }
}

HWND MainFrameWindow() {
  CMainFrame* frame = g_pMainFrame.load();
  return frame ? frame->GetHwnd() : 0;
}

// Copies the text for the window thread; the copy is freed there, or here
// when no command window takes it.
void PostToCommandWindow(UINT message, const char* text) {
  std::string* copy = new (std::nothrow) std::string(text);
  if (!copy) return;
  if (!PostMessage(g_commandWindow.load(), message, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
}

}  // namespace

int cmd_FindScheme(const char* text) {
  if (!text) return -1;
  // The comparison is case-sensitive, so callers pass lowercased text.
  for (int i = 0; i < CMD_SCHEME_COUNT; ++i)
    if (std::strncmp(text, g_urlSchemes[i].prefix, std::strlen(g_urlSchemes[i].prefix)) == 0) return i;
  return -1;
}

int cmd_IsValidHost(const std::string& host) { return IsDottedAddress(host) || IsHostName(host) ? 1 : 0; }

void cmd_ParseUrlRest(const std::string& rest, CStartupAction* action) {
  if (!action) return;
  const size_t question = rest.find('?');
  // Without a question mark the action stays untouched, address included.
  if (question == std::string::npos) return;
  std::string address = rest.substr(0, question);
  if (!address.empty() && address.back() == '/') address.pop_back();
  long port = 0;
  const size_t colon = address.find(':');
  if (colon != std::string::npos) {
    port = LeadingPort(address.substr(colon + 1));
    address.erase(colon);
  }
  // Nothing of the URL reaches a record, a resolver or a command line
  // unless it is an address and a port that a server can have.
  if (port >= 1 && cmd_IsValidHost(address)) {
    action->address = address;
    action->port = static_cast<int>(port);
  }
  ParseQuery(rest.substr(question + 1), action);
}

CStartupAction* cmd_MakeStartupAction(const char* text, int trimBlanks) {
  // Null text becomes an empty string, matches no scheme and yields null. The whole URL is
  // lowercased, its query values too.
  std::string copy = Lower(text);
  TrimLeading(&copy, IsQuote);
  if (trimBlanks) TrimLeading(&copy, IsBlank);
  TrimTrailing(&copy, IsQuote);
  if (trimBlanks) TrimTrailing(&copy, IsBlank);
  const int scheme = cmd_FindScheme(copy.c_str());
  if (scheme < 0) return nullptr;
  for (const CUrlScheme& each : g_urlSchemes) RemoveAll(&copy, each.prefix);
  CStartupAction* action = new (std::nothrow) CStartupAction;
  if (!action) return nullptr;
  action->gameType = g_urlSchemes[scheme].gameType;
  cmd_ParseUrlRest(copy, action);
  return action;
}

void cmd_SetCommandWindow(HWND window) { g_commandWindow.store(window); }

HWND cmd_GetCommandWindow() { return g_commandWindow.load(); }

DWORD cmd_StartService() {
  const DWORD instance = dde_StartServer(CMD_SERVICE_NAME, CMD_TOPIC_NAME, cmd_ServiceExecute, nullptr);
  g_windowServiceInstance.store(
      dde_StartServer(CMD_WINDOW_SERVICE_NAME, CMD_WINDOW_TOPIC_NAME, cmd_WindowServiceExecute, nullptr));
  return instance;
}

void cmd_StopService(DWORD instance) {
  dde_StopServer(instance);
  // The exchange leaves 0 behind, so a second stop does not pass the same instance again.
  dde_StopServer(g_windowServiceInstance.exchange(0));
}

DWORD cmd_ServiceExecute(void*, const char* topic, const char* text) {
  if (!topic || strcasecmp(topic, CMD_TOPIC_NAME) != 0 || !text || !*text) return DDE_FNOTPROCESSED;
  // The acknowledgement does not wait for the command, which runs when the command window gets the
  // message.
  PostToCommandWindow(WM_SV_DDECOMMAND, text);
  return DDE_FACK;
}

DWORD cmd_WindowServiceExecute(void*, const char* topic, const char* text) {
  if (!topic || strcasecmp(topic, CMD_WINDOW_TOPIC_NAME) != 0 || !text || !*text) return DDE_FNOTPROCESSED;
  PostMessage(g_commandWindow.load(), WM_SV_ACTIVATEINSTANCE, 1, 2);
  return DDE_FACK;
}

int cmd_OnCommandWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SV_DDECOMMAND) {
    std::string* text = reinterpret_cast<std::string*>(lParam);
    if (text) app_OnDdeCommand(text->c_str());
    // Freed only after the call, which works on its own copies of the text.
    delete text;
    return 1;
  }
  if (message == WM_SV_ACTIVATEINSTANCE) {
    PostMessage(MainFrameWindow(), WM_SV_ACTIVATEINSTANCE, wParam, lParam);
    return 1;
  }
  return 0;
}

void app_OnDdeCommand(const char* text) {
  if (!text) return;
  // "quit" has to be the whole text, in any case. It names no scheme, so the function ends at the
  // scheme test below.
  if (Lower(text) == "quit") PostMessage(MainFrameWindow(), WM_SV_QUIT, 0, 0);
  // Text that names no scheme leaves the current action as it is.
  std::string probe = Lower(text);
  TrimLeading(&probe, IsQuote);
  TrimLeading(&probe, IsBlank);
  if (cmd_FindScheme(probe.c_str()) < 0) return;
  CStartupAction* action = cmd_MakeStartupAction(text, 1);
  // Stored before it is posted, so without a tree view the action still stays as the current one.
  srv_ReplaceStartupAction(action);
  if (!action) return;
  if (CSorvenixView* tree = g_pTreeView.load())
    PostMessage(tree->GetHwnd(), WM_SV_RUNSTARTUPACTION, 0, reinterpret_cast<LPARAM>(action));
}

int cmd_HandOver(const char* commandLine) {
  // An acknowledged command line ends the hand-over. With an empty one, or when the first service
  // does not take it, the running instance is only asked to activate its window.
  if (commandLine && *commandLine &&
      dde_ExecuteCommand(CMD_SERVICE_NAME, commandLine, CMD_TOPIC_NAME, nullptr))
    return 1;
  return dde_ExecuteCommand(CMD_WINDOW_SERVICE_NAME, CMD_ACTIVATE_TEXT, CMD_WINDOW_TOPIC_NAME, nullptr) ? 1 : 0;
}
