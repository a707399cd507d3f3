/*
 * Keeps server records in step with replies, folders and settings: ping figures, folder membership
 * and colours, and the removal of LAN servers that stopped answering. The work goes through
 * framework objects behind global pointers, which are checked for null, so a step whose framework
 * is absent is skipped. Folder and set codes share one layout, with the kind in the top four bits
 * and a folder index or game id below. The folder query flags are cached in a shared array and
 * read from the settings when unknown.
 */
#include "core/recordhelpers.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/neighbours/events.h"
#include "core/neighbours/friends.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/views.h"
#include "core/neighbours/watches.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"

std::atomic<BYTE> g_folderQueryFlags[FOLDER_QUERY_FLAG_COUNT];
std::atomic<uint32_t> g_lastBroadcastTime{0};
std::atomic<SrvQueryAttemptsFunction> g_srvQueryAttempts{nullptr};
std::atomic<SrvChangedWakeFunction> g_srvChangedWake{nullptr};
std::atomic<ITrayIconHost*> g_pTrayIconHost{nullptr};

namespace {

constexpr DWORD KIND_INTERNET = 0x2;
constexpr DWORD KIND_MODIFICATIONS = 0x4;
constexpr DWORD KIND_MODIFICATION = 0x5;
constexpr DWORD KIND_STANDARD = 0x6;
constexpr DWORD KIND_GAMETYPES = 0x7;
constexpr DWORD KIND_USER_FOLDER = 0xE;

// A set id is one of these values OR-ed with the game id: the LAN set of game 5 is 0x90000005.
// This needs game ids that stay clear of the top four bits.
constexpr DWORD SET_GAME = 0x10000000;
constexpr DWORD SET_INTERNET = 0x20000000;
constexpr DWORD SET_MODIFICATIONS = 0x40000000;
constexpr DWORD SET_LAN = 0x90000000;

constexpr int PING_MAX = 999;
constexpr size_t TRAY_TIP_MAX = 127;

// Marks the flags as unknown during static initialisation. It must stay below the array, because
// the variables of one source file are initialised in the order of their definitions.
const int g_queryFlagsReady = (folder_ResetQueryFlags(), 1);

DWORD KindOf(DWORD treeItemCode) { return treeItemCode >> 28; }
DWORD FolderIndexOf(DWORD treeItemCode) { return treeItemCode & 0x0FFFFFFF; }

std::string FolderGroup(DWORD folderIndex) {
  char group[32];
  std::snprintf(group, sizeof(group), "Folders\\%x", folderIndex);
  return group;
}

// ---- ping statistics ----

void RaiseMaximum(std::atomic<int32_t>& maximum, int32_t value) {
  int32_t current = maximum.load();
  while (value > current && !maximum.compare_exchange_weak(current, value)) {
  }
}

int32_t FoldIntoAverage(std::atomic<int32_t>& average, int32_t value) {
  int32_t current = average.load();
  int32_t next;
  do {
    // Both -1 and 0 count as no average yet, so the first value is taken whole. After that the
    // newest reply weighs half: 100 followed by 50 gives 75, and a further 25 gives 50.
    next = (current == -1 || current == 0) ? value : (current + value) / 2;
  } while (!average.compare_exchange_weak(current, next));
  return next;
}

// ---- LAN expiry ----

int LanMissLimit() {
  DWORD attempts = 1;
  if (SrvQueryAttemptsFunction read = g_srvQueryAttempts.load()) attempts = read();
  return static_cast<int>(std::clamp<DWORD>(attempts, 1, INT_MAX));
}

void DropLanServer(CViewFramework* store, CServerRecord* record, int game) {
  srv_ReleaseReferences(record);
  store->RemoveFromAllSets(record);
  const int recordGame = record->gameType.load();
  srv_UnregisterServer(recordGame, record);
  // A parser may change a record's game type after it registered the record
  // under the game it was discovered as (NetQuake protocol numbers).
  if (game != recordGame) srv_UnregisterServer(game, record);
}

void ExpireLanSet(CViewFramework* store, int game, int limit) {
  const DWORD id = static_cast<DWORD>(game) | SET_LAN;
  CServerSetPtr set = store->FindSet(id);
  if (!set) return;
  const int before = set->GetCount();
  // The set's lock is not held across the walk: removing from every set takes
  // the store's lock, which must never be taken under a set's lock.
  int position = 0;
  while (CServerRecord* record = set->GetAt(position)) {
    // A record with no answers is skipped before its miss count is touched. With a limit of 3,
    // misses one to three keep the server and the fourth drops it.
    if (record->answerCount.load() == 0 || record->lanMissCount.fetch_add(1) + 1 <= limit) {
      ++position;
      continue;
    }
    // Should the record still be in place after this, the position is stepped past it; without
    // that the loop would never end.
    DropLanServer(store, record, game);
    // Later members moved up one place; look at this position again.
    if (set->GetAt(position) == record) ++position;
  }
  // The tree view is told only when this pass emptied a set that had members, not when the set was
  // empty to begin with.
  if (before == 0 || set->GetCount() != 0) return;
  if (CSorvenixView* tree = g_pTreeView.load()) PostMessage(tree->GetHwnd(), WM_SV_FOLDERNOTEMPTY, 0, id);
}

// ---- folders ----

int IsInternetKind(DWORD kind) {
  return kind == KIND_INTERNET || kind == KIND_MODIFICATIONS || kind == KIND_MODIFICATION ||
         kind == KIND_STANDARD || kind == KIND_GAMETYPES;
}

// Leaves both outputs untouched without settings, so the caller must fill them beforehand, as
// srv_SetFolder does with -1.
void ReadFolderColors(DWORD folderIndex, COLORREF* text, COLORREF* background) {
  CSettingsFramework* settings = g_pSettingsFramework;
  if (!settings) return;
  const std::string group = FolderGroup(folderIndex);
  *text = settings->GetDword(group.c_str(), "TextColor_Normal", static_cast<DWORD>(-1), 1);
  *background = settings->GetDword(group.c_str(), "BackgroundColor_Normal", static_cast<DWORD>(-1), 1);
}

}  // namespace

// ---- changes and ping ------------------------------------------------------------

CServerRecord* srv_NotifyChanged(CServerRecord* record) {
  if (!record) return record;
  // The record joins the set before the wake call, so that whoever is woken can find it there.
  if (CServerSetPtr changed = g_changedServers) changed->Add(record, 1);
  if (SrvChangedWakeFunction wake = g_srvChangedWake.load()) wake();
  return record;
}

int srv_SetPingFromReply(CServerRecord* record, uint32_t receiveTime) {
  if (!record || record->ipFlag.load() == 1) return 0;
  record->lastPingTime = receiveTime;
  uint32_t raw;
  if (record->lanFlag.load() != 0) {
    const uint32_t broadcast = g_lastBroadcastTime.load();
    raw = receiveTime > broadcast ? receiveTime - broadcast : broadcast - receiveTime;
  } else {
    raw = receiveTime - record->pingBaseTime.load();
  }
  // A reply stamped before its base time wraps the unsigned difference: 100 minus 150 reads as -50
  // once signed and is clamped to 0. A difference of 1500 is stored as 999.
  const int32_t value = std::clamp(static_cast<int32_t>(raw), 0, PING_MAX);
  RaiseMaximum(record->maxPing, value);
  record->ping = value;
  return FoldIntoAverage(record->averagePing, value);
}

// ---- folder "Query" flags ------------------------------------------------------------

int folder_GetQueryFlag(DWORD treeItemCode) {
  const DWORD index = FolderIndexOf(treeItemCode);
  if (index >= FOLDER_QUERY_FLAG_COUNT) return 1;
  const BYTE cached = g_folderQueryFlags[index].load();
  if (cached != FOLDER_QUERY_FLAG_UNKNOWN) return cached;
  CSettingsFramework* settings = g_pSettingsFramework;
  // The 1 returned here is not cached, so the setting is still read once the framework exists.
  if (!settings) return 1;
  const int flag = settings->GetBool(FolderGroup(index).c_str(), "Query", 1, 1) ? 1 : 0;
  g_folderQueryFlags[index] = static_cast<BYTE>(flag);
  return flag;
}

void folder_InvalidateQueryFlag(DWORD treeItemCode) {
  const DWORD index = FolderIndexOf(treeItemCode);
  if (index < FOLDER_QUERY_FLAG_COUNT) g_folderQueryFlags[index] = FOLDER_QUERY_FLAG_UNKNOWN;
}

void folder_ResetQueryFlags() {
  for (auto& flag : g_folderQueryFlags) flag = FOLDER_QUERY_FLAG_UNKNOWN;
}

// ---- LAN servers ------------------------------------------------------------------

void srv_ExpireLanServers() {
  CViewFramework* store = g_pViewFramework;
  if (!store) return;
  const int limit = LanMissLimit();
  for (int game = 1; game <= static_cast<int>(GAME_MAX_ID); ++game) ExpireLanSet(store, game, limit);
}

void srv_FireFoundLanServerEvent() {
  if (CEventsFramework* events = g_pEventsFramework.load()) events->FireEvent(EVENT_FOUND_LANSERVER);
}

// ---- detaching and folders -------------------------------------------------------------

int srv_ReleaseReferences(CServerRecord* record) {
  if (!record) return 0;
  if (CMainFrame* frame = g_pMainFrame.load()) {
    std::string key;
    srv_GetAddressKey(record, &key);
    if (HWND window = frame->FindServerWindow(key.c_str())) PostMessage(window, WM_CLOSE, 0, 0);
  }
  if (WatchRemoveServerFunction removeWatch = g_watchRemoveServer.load()) removeWatch(record);
  if (CFriendFramework* friends = g_pFriendFramework.load()) return friends->RemoveServer(record);
  return 0;
}

// Stores the folder in the record and adds it to the matching sets. Game 7 with a code of kind 5
// joins 0x20000007, 0x40000007 and the set of the code itself; with a user folder it joins that
// folder's set, the set of all servers and 0x10000007.
void srv_SetFolder(CServerRecord* record, DWORD treeItemCode, DWORD folderSlot) {
  if (!record) return;
  const DWORD kind = KindOf(treeItemCode);
  const DWORD game = static_cast<DWORD>(record->gameType.load());
  CViewFramework* store = g_pViewFramework;
  if (store && IsInternetKind(kind)) {
    store->AddToSet(record, game | SET_INTERNET, 0);
    if (kind == KIND_MODIFICATION || kind == KIND_STANDARD) store->AddToSet(record, game | SET_MODIFICATIONS, 0);
  }
  record->treeItemCode = treeItemCode;
  record->folderSlot = folderSlot;

  // Only a user folder has colours of its own; the index bits of any other
  // code would name some user folder's group.
  COLORREF text = static_cast<COLORREF>(-1);
  COLORREF background = static_cast<COLORREF>(-1);
  if (kind == KIND_USER_FOLDER) ReadFolderColors(FolderIndexOf(treeItemCode), &text, &background);
  record->textColor = text;
  record->backgroundColor = background;

  // Without a store the folder and colours are still recorded; only the sets are left alone.
  if (!store) return;
  store->AddToSet(record, treeItemCode, 1);
  if (kind == KIND_USER_FOLDER) {
    store->AddToSet(record, SET_ALL_SERVERS, 1);
    store->AddToSet(record, game | SET_GAME, 1);
  }
}

// ---- tray icons -------------------------------------------------------------------

void util_AddTrayIcon(UINT iconId, const char* tip, HICON icon) {
  ITrayIconHost* host = g_pTrayIconHost.load();
  if (!host) return;
  // A null tip becomes an empty text, and a longer one is cut to 127 bytes. The length scan stops
  // there too, so nothing beyond is read.
  const std::string cut = tip ? std::string(tip, strnlen(tip, TRAY_TIP_MAX)) : std::string();
  host->AddTrayIcon(iconId, WM_SV_TRAYNOTIFY, cut.c_str(), icon);
}

void util_RemoveTrayIcon(UINT iconId) {
  if (ITrayIconHost* host = g_pTrayIconHost.load()) host->RemoveTrayIcon(iconId);
}
