#include "core/addresshelpers.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/messages.h"
#include "core/neighbours/views.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "platform/clock.h"

std::atomic<SrvResolveHostFunction> g_srvResolveHost{nullptr};
std::atomic<SrvAddToSchedulerFunction> g_srvAddToScheduler{nullptr};
std::atomic<SrvQueuePingFunction> g_srvQueuePing{nullptr};
std::atomic<CStartupAction*> g_pStartupAction{nullptr};

namespace {

std::mutex g_replacedActionsLock;
std::vector<std::unique_ptr<CStartupAction>> g_replacedActions;

constexpr DWORD KIND_USER_FOLDER = 0xE;
constexpr DWORD SET_INTERNET = 0x20000000;
constexpr unsigned PORT_MAX = 65535;
// Time the first answer of a just-queued query is given before the caller
// goes on.
constexpr uint32_t OPEN_WAIT_MS = 64;
// Time the start-up action's query is given before the connect.
constexpr uint32_t CONNECT_WAIT_MS = 256;

DWORD KindOf(DWORD treeItemCode) { return treeItemCode >> 28; }
DWORD FolderIndexOf(DWORD treeItemCode) { return treeItemCode & 0x0FFFFFFF; }

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%x", value);
  return text;
}

std::string FolderGroup(DWORD folderIndex) { return "Folders\\" + Hex(folderIndex); }
std::string ServersGroup(DWORD folderIndex) { return FolderGroup(folderIndex) + "\\Servers"; }

void AddToOneShotQueue(CServerRecord* record) {
  if (SrvAddToSchedulerFunction add = g_srvAddToScheduler.load()) add(record, SRV_ONESHOT_SCHEDULER);
}

void PostToServerList(UINT message, WPARAM wParam, CServerRecord* record) {
  if (CContentsView* list = g_pContentsView.load())
    PostMessage(list->GetHwnd(), message, wParam, reinterpret_cast<LPARAM>(record));
}

// ---- srv_OpenByAddress ----

CServerRecord* CreateTemporaryRecord(int gameType, const std::string& key, int port) {
  const DWORD game = static_cast<DWORD>(gameType);
  CServerRecord* record = srv_Create(nullptr, nullptr, key.c_str(), nullptr, nullptr, nullptr, game | SET_INTERNET,
                                     0, gameType);
  if (!record) return nullptr;
  record->discoveryGameType = gameType;
  record->ipFlag = 1;
  srv_SetText(record, SRV_TEXT_JOINPORT, std::to_string(port).c_str());
  srv_RegisterServer(gameType, record, 1);
  // Another thread may have registered the address between the lookup and
  // the registration; everyone must share that record.
  CServerRecord* registered = srv_FindServerByAddress(gameType, key.c_str());
  if (registered && registered != record) {
    if (CViewFramework* store = g_pViewFramework) store->RemoveFromAllSets(record);
    return registered;
  }
  return record;
}

// ---- srv_AddAddressToFolder ----

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Trimmed(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Reads the port the way an unsigned decimal read would (leading blanks
// skipped, reading stops at the first non-digit, no digits give 0), but a
// value outside 0 to 65535 or a negative one is refused instead of wrapped.
bool ParsePort(const std::string& text, unsigned* port) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > PORT_MAX) return false;
  }
  if (negative && value != 0) return false;
  *port = value;
  return true;
}

bool SplitAddress(const char* text, std::string* host, unsigned* port) {
  const std::string whole = text;
  const size_t colon = whole.find(':');
  *port = 0;
  if (colon != std::string::npos && !ParsePort(whole.substr(colon + 1), port)) return false;
  *host = Trimmed(whole.substr(0, colon));
  return true;
}

bool IsDottedNumericHost(const std::string& host) {
  int points = 0;
  for (char c : host) {
    if (c == '.') ++points;
    else if (c < '0' || c > '9') return false;
  }
  in_addr address;
  return points == 3 && inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// The IP text of the host, empty when it cannot be had.  A typed dotted
// address is kept as typed and gives no host name.
std::string IpTextOf(std::string* host) {
  if (IsDottedNumericHost(*host)) {
    std::string ipText = *host;
    host->clear();
    return ipText;
  }
  if (host->empty() || host->size() > SRV_HOSTNAME_MAX) return std::string();
  SrvResolveHostFunction resolve = g_srvResolveHost.load();
  char resolved[SRV_IPTEXT_MAX + 1] = {};
  if (!resolve || !resolve(host->c_str(), resolved, sizeof(resolved))) return std::string();
  return resolved;
}

// Whether a known record may be moved into a user folder: it belongs to no
// folder or only to a node the tree fills by itself.
bool IsMovable(DWORD recordCode) {
  if (recordCode == SRV_NO_FOLDER) return true;
  switch (KindOf(recordCode)) {
    case 0x2:
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
    case 0x9:
      return true;
    default:
      return false;
  }
}

void StoreHostName(CSettingsFramework* settings, const std::string& group, DWORD slot, const std::string& host) {
  const std::string id = Hex(slot) + "-Hostname";
  if (host.empty()) settings->Delete(group.c_str(), id.c_str());
  else settings->SetString(group.c_str(), id.c_str(), host.c_str());
}

// Takes a new host name for a server already in the folder.  Returns 0.
int RenameInFolder(CSettingsFramework* settings, CServerRecord* record, DWORD folderIndex, const std::string& host) {
  if (host.empty()) return 0;
  srv_SetText(record, SRV_TEXT_HOSTNAME, host.c_str());
  StoreHostName(settings, ServersGroup(folderIndex), record->folderSlot.load(), host);
  srv_NotifyChanged(record);
  return 0;
}

// The slot the key goes into: the last empty one, else a new one at the end.
// Returns false when the folder already holds the key.
bool ChooseSlot(CSettingsFramework* settings, const std::string& group, const std::string& key, DWORD* slot) {
  const DWORD count = settings->GetDword(group.c_str(), "Count", 0, 0);
  bool haveEmpty = false;
  for (DWORD i = 0; i < count; ++i) {
    std::string entry;
    settings->GetString(group.c_str(), Hex(i).c_str(), &entry, "", 1);
    if (entry == key) return false;
    if (entry.empty()) {
      *slot = i;
      haveEmpty = true;
    }
  }
  if (!haveEmpty) {
    *slot = count;
    settings->SetDword(group.c_str(), "Count", count + 1);
  }
  return true;
}

}  // namespace

void srv_RequeryAndPing(CServerRecord* record) {
  if (!record) return;
  AddToOneShotQueue(record);
  if (SrvQueuePingFunction queuePing = g_srvQueuePing.load()) queuePing(record, 0);
}

CServerRecord* srv_OpenByAddress(int gameType, const char* host, int port, int) {
  if (!host || !*host || port < 1 || port > static_cast<int>(PORT_MAX)) return nullptr;
  // A record no registry can find would be made again by every call.
  if (!srv_GetRegistry(gameType)) return nullptr;
  const std::string key = std::string(host) + ":" + std::to_string(port);
  CServerRecord* record = srv_FindServerByAddress(gameType, key.c_str());
  if (!record) record = CreateTemporaryRecord(gameType, key, port);
  if (!record) return nullptr;
  srv_RequeryAndPing(record);
  Sleep(OPEN_WAIT_MS);
  return record;
}

void srv_ReplaceStartupAction(CStartupAction* action) {
  CStartupAction* replaced = g_pStartupAction.exchange(action);
  if (!replaced) return;
  std::lock_guard<std::mutex> guard(g_replacedActionsLock);
  g_replacedActions.emplace_back(replaced);
}

void srv_FreeStartupActions() {
  delete g_pStartupAction.exchange(nullptr);
  std::lock_guard<std::mutex> guard(g_replacedActionsLock);
  g_replacedActions.clear();
}

void srv_RunStartupAction() {
  CStartupAction* action = g_pStartupAction.load();
  if (!action) return;
  CServerRecord* record = srv_OpenByAddress(action->gameType, action->address.c_str(), action->port);
  action->server.store(record);
  if (record) PostToServerList(WM_SV_SELECTSERVER, 0, record);
  if (action->showOnly) return;
  Sleep(CONNECT_WAIT_MS);
  // Posted without a record too: the tree view's connect handler decides.
  if (CSorvenixView* tree = g_pTreeView.load())
    PostMessage(tree->GetHwnd(), WM_SV_CONNECT, 0, reinterpret_cast<LPARAM>(record));
}

int srv_AddAddressToFolder(const char* text, DWORD treeItemCode) {
  CSettingsFramework* settings = g_pSettingsFramework;
  if (!text || !settings || KindOf(treeItemCode) != KIND_USER_FOLDER) return 0;
  const DWORD folderIndex = FolderIndexOf(treeItemCode);
  const int gameType = settings->GetInt(FolderGroup(folderIndex).c_str(), "GameType", 0, 1);
  if (gameType == 0 || !srv_GetRegistry(gameType)) return 0;

  std::string host;
  unsigned port = 0;
  if (!SplitAddress(text, &host, &port)) return 0;
  if (port == 0) port = game_GetDefaultPort(static_cast<DWORD>(gameType), 0);
  if (port == 0 || port > PORT_MAX) return 0;
  const std::string ipText = IpTextOf(&host);
  if (ipText.empty()) return 0;
  const std::string key = ipText + ":" + std::to_string(port);

  CServerRecord* record = srv_FindServerByAddress(gameType, key.c_str());
  if (record && record->treeItemCode.load() == treeItemCode)
    return RenameInFolder(settings, record, folderIndex, host);
  if (record && !IsMovable(record->treeItemCode.load())) return 0;

  const std::string group = ServersGroup(folderIndex);
  DWORD slot = 0;
  if (!ChooseSlot(settings, group, key, &slot)) return 0;
  settings->SetString(group.c_str(), Hex(slot).c_str(), key.c_str());
  StoreHostName(settings, group, slot, host);

  if (record) {
    if (!host.empty()) srv_SetText(record, SRV_TEXT_HOSTNAME, host.c_str());
    srv_SetFolder(record, treeItemCode, slot);
  } else {
    record = srv_Create(nullptr, nullptr, key.c_str(), nullptr, nullptr, nullptr, treeItemCode, slot, gameType);
    if (!record) return 0;
    if (!host.empty()) srv_SetText(record, SRV_TEXT_HOSTNAME, host.c_str());
    srv_RegisterServer(gameType, record, 1);
  }
  srv_NotifyChanged(record);
  PostToServerList(WM_SV_SERVERADDED, 0, record);
  AddToOneShotQueue(record);
  return 1;
}
