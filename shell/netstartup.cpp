/*
 * Runs the tree view's start-up steps in one fixed sequence, with net_OnPaneCreated calling out
 * through the INetStartupHost it is given. Settings go first into process-wide globals, then the
 * migration runs, and the result of opening the LAN sockets decides whether the remaining steps
 * happen. The host's default methods forward to the real LAN, DirectPlay and detection functions,
 * so a host can replace a single step. A null settings store is accepted: the steps that need it
 * are skipped or use their defaults.
 */
#include "shell/netstartup.h"

#include <unistd.h>

#include <cstdio>

#include "core/game.h"
#include "core/neighbours/events.h"
#include "core/neighbours/views.h"
#include "core/settings.h"
#include "launch/detect.h"
#include "platform/paths.h"
#include "query/directplay.h"
#include "query/jobevents.h"
#include "query/lanlistener.h"
#include "query/lanstate.h"
#include "query/querylimits.h"
#include "shell/app.h"
#include "shell/filetypes.h"
#include "shell/frameglobals.h"
#include "shell/jobcontrol.h"

std::atomic<int> g_changeImageEverySeconds{5};
std::atomic<int> g_passwordMask{42};

namespace {

constexpr int kMusic = 18;
constexpr DWORD kCurrentUpgradeVersion = 3;
constexpr size_t kTemplatePathMax = 1024;

constexpr const char* kRefreshing = "Settings\\Refreshing";
constexpr const char* kHtml = "Settings\\HTML";
constexpr const char* kMisc = "Misc";

void ReadCachedSettings(CSettingsFramework* settings, CJobControl* jobs) {
  g_changeImageEverySeconds = settings->GetInt("Settings\\Mapshots\\MultiShots", "ChangeImageEverySeconds", 5, 0);
  int minutes = settings->GetInt(kRefreshing, "RefreshEveryMinutes", 0, 0);
  int seconds = settings->GetInt(kRefreshing, "RefreshEverySeconds", 0, 0);
  // Clamped in local variables first, so the globals receive just the corrected pair. With nothing
  // stored, 0 and 0 become 0 minutes and 20 seconds.
  net_ClampRefreshInterval(&minutes, &seconds);
  g_refreshEveryMinutes = minutes;
  g_refreshEverySeconds = seconds;
  g_autoRefresh = settings->GetBool(kRefreshing, "AutoRefresh", TRUE, 0) ? 1 : 0;
  // Keeps the low byte only: a stored 0x12A gives 0x2A, which is 42.
  g_passwordMask = static_cast<int>(settings->GetDword("Settings\\General", "PasswordMask", 42, 0) & 0xFF);
  g_minimizeToTray = settings->GetBool("Settings\\Window", "MinimizeToTray", FALSE, 0) ? 1 : 0;
  g_htmlExport.active = settings->GetBool(kHtml, "Active", FALSE, 0) ? 1 : 0;
  g_htmlExport.transferType = settings->GetBool(kHtml, "TransferType", FALSE, 0) ? 1 : 0;
  g_htmlExport.generateType = settings->GetInt(kHtml, "GenerateType", 0, 0);
  const int exportMinutes = settings->GetInt(kHtml, "UpdateEveryMinutes", 0, 0);
  const int exportSeconds = settings->GetInt(kHtml, "UpdateEverySeconds", 45, 0);
  if (jobs != nullptr) jobs->SetHtmlExportInterval(exportMinutes, exportSeconds);
}

// Writes the default path only when the entry is missing, so a stored template is kept. The two
// parts are joined as they are, so the relative part must begin with its own separator.
void StoreTemplateDefault(CSettingsFramework* settings, const char* id, const char* relative) {
  if (settings->Exists(kHtml, id)) return;
  std::string path = g_appFolder + relative;
  if (path.size() > kTemplatePathMax) path.resize(kTemplatePathMax);
  settings->SetString(kHtml, id, path.c_str());
}

}  // namespace

// ---- host defaults ------------------------------------------------------------------------

CSorvenixView* INetStartupHost::GetTreeView() { return g_pTreeView.load(); }

int INetStartupHost::OpenLanSockets(const char* localAddress) {
  return lan_OpenLanSockets(localAddress, LAN_UDP_RECEIVE_PORT);
}

void INetStartupHost::StartDirectPlay() { dp_Startup(&g_dpState); }

void INetStartupHost::RecreateListenSocket() { lan_RecreateListenSocket(GetTreeView()); }

int INetStartupHost::FindInstalledGame(int gameType, int* found) {
  *found = 0;
  // The result is cleared before the hook is loaded, so a caller without detection still reads 0.
  DetectFindInstalledGameFunction detect = g_detectFindInstalledGame.load();
  if (detect == nullptr) return 0;
  return detect(gameType, 0, found, nullptr, nullptr, nullptr, nullptr);
}

// ---- rules ------------------------------------------------------------------------------

void net_ClampRefreshInterval(int* minutes, int* seconds) {
  if (*minutes < 0) *minutes = 0;
  if (*minutes > 60) *minutes = 60;
  // Runs after the minutes are clamped, so negative minutes count as 0: -3 and 5 become 0 and 20,
  // while 1 and 5 stay as they are.
  if (*seconds < 20 && *minutes == 0) {
    *seconds = 20;
    return;
  }
  if (*seconds < 0) *seconds = 0;
  if (*seconds > 60) *seconds = 60;
}

DWORD net_MigrateSettings(CSettingsFramework* settings) {
  DWORD version = settings->GetDword(kMisc, "InternalUpgradeVersion", 0, 1);
  // A missing entry reads as 0 and is migrated too. From version 3 on the loop is skipped and the
  // number is written back unchanged.
  if (version <= 2) {
    char group[96];
    for (int game = 1; game <= static_cast<int>(GAME_MAX_ID); ++game) {
      std::snprintf(group, sizeof group, "Settings\\Window\\Servers\\Type\\%d\\Players\\Columns\\Sequence", game);
      settings->SetInt(group, "Count", -1);
    }
    version = kCurrentUpgradeVersion;
  }
  settings->SetDword(kMisc, "InternalUpgradeVersion", version);
  return version;
}

void net_ReadActiveGames(CSettingsFramework* settings, INetStartupHost* host, int firstRun) {
  for (int game = 1; game <= static_cast<int>(GAME_MAX_ID); ++game) {
    std::string key;
    game_GetCompactName(static_cast<DWORD>(game), &key);
    const std::string group = "Settings\\Locations\\" + key;
    int active = 1;
    if (firstRun) {
      int found = 0;
      // A return of 0 overrides whatever was put in found, so a game without a detection rule
      // counts as not installed.
      if (!host->FindInstalledGame(game, &found)) found = 0;
      active = found == 1 && game != kMusic ? 1 : 0;
      if (settings != nullptr) settings->SetBool(group.c_str(), "Active", active);
    } else if (settings != nullptr) {
      active = settings->GetBool(group.c_str(), "Active", TRUE, 1) ? 1 : 0;
    }
    // Both arrays get the same value, so comparing them right after start-up shows no change.
    g_gameActive[game] = static_cast<BYTE>(active);
    g_gameActivePrev[game] = static_cast<BYTE>(active);
  }
}

void INetStartupHost::RegisterFileTypes() { app_RegisterFileTypes(); }

// ---- the start-up -----------------------------------------------------------------------------

int net_OnPaneCreated(INetStartupHost* host, CJobControl* jobs) {
  query_SetEventWindow(host->GetTreeWindow());
  CSettingsFramework* settings = g_pSettingsFramework;
  query_ReadLimits();
  if (settings != nullptr) {
    ReadCachedSettings(settings, jobs);
    net_MigrateSettings(settings);
    settings->Delete("", "DNS");
  }
  host->RegisterFileTypes();
  query_ReadPingServers();
  if (settings != nullptr) {
    StoreTemplateDefault(settings, "Template_Servers", "\\html\\main.html");
    StoreTemplateDefault(settings, "Template_Details", "\\html\\players.html");
  }

  // IPX does not exist here: only a missing UDP stack is fatal
  if (!host->OpenLanSockets(g_bindLocalIpAddress.c_str())) {
    host->ShowStopMessage(NET_FATAL_TEXT);
    return 0;
  }
  host->StartDirectPlay();
  host->RecreateListenSocket();
  // The result of unlink is ignored, so it does not matter when no such file exists.
  if (g_lanUdpReady.load()) unlink(path_ToNative(path_Join(g_appFolder, NET_SRV_URL_FILE)).c_str());
  if (CEventsFramework* events = g_pEventsFramework.load()) events->FireEvent(EVENT_APPLICATION_STARTUP);
  host->SetStatusEntry(NET_WELCOME_TEXT, NET_WELCOME_SECONDS, NET_WELCOME_KIND, 0xFFFFFF, 0, nullptr);
  // Without a settings store the splash is shown, the same as the default for a missing entry.
  if (settings == nullptr || settings->GetBool(kMisc, "ShowSplashscreen", TRUE, 0)) host->ShowSplash();
  host->StartVersionCheck();
  // Must stay ahead of StartStartupThread, so the active flags are complete before that thread
  // begins.
  net_ReadActiveGames(settings, host, g_firstRun.load());
  host->StartStartupThread();
  return 1;
}
