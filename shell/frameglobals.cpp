/*
 * Keeps settings and job state in atomics that other threads can read without a mutex, and fills
 * the settings from g_pSettingsFramework. Three readers each load their own group; with a null
 * store they return before the first assignment and the initial values stay in force. Every atomic
 * is stored by itself, so a thread that reads during a load can see a new colour beside an old
 * override flag.
 */
#include "shell/frameglobals.h"

#include "core/neighbours/display.h"
#include "core/settings.h"
#include "query/replycommon.h"

// Where a reader below fills a variable, its initial value equals the default passed to the store,
// so no store and an empty store give the same behaviour; change the two together.
std::atomic<int> g_refreshSelectedServer{1};
std::atomic<int> g_includeInternetGames{0};
std::atomic<int> g_autoRefresh{1};
std::atomic<int> g_playerWatchDisabled{0};
std::atomic<int> g_onFoundHide{0};
std::atomic<COLORREF> g_textColorFullServer{255};
std::atomic<int> g_textColorFullServerOverride{1};
// 8355711 is 0x7F7F7F, 127 for each of red, green and blue: a middle grey.
std::atomic<COLORREF> g_textColorInactiveServer{8355711};
std::atomic<int> g_textColorInactiveServerOverride{1};
std::atomic<int> g_displayServerNamesInColor{1};
std::atomic<int> g_excludeReservedSlots{1};
std::atomic<int> g_sharpenImage{1};
std::atomic<int> g_resizeMethod{0};
std::atomic<int> g_minimizeToTray{0};
std::atomic<int> g_busy{0};
std::atomic<int> g_paused{0};

namespace {
constexpr const char* kRefreshing = "Settings\\Refreshing";
constexpr const char* kServers = "Settings\\Servers";
}  // namespace

void frame_ReadClientSettings() {
  CSettingsFramework* settings = g_pSettingsFramework;
  if (!settings) return;
  g_refreshSelectedServer = settings->GetBool(kRefreshing, "RefreshSelectedServer", 1, 0);
  g_includeInternetGames = settings->GetBool(kRefreshing, "IncludeInternetGames", 0, 1);
  g_playerWatchDisabled = settings->GetBool("Settings\\PlayerWatch", "Disable", 0, 1);
  g_onFoundHide = settings->GetBool("Settings\\PlayerWatch\\FoundPlayersWindow", "OnFoundHide", 0, 1);
}

void frame_ReadDisplaySettings() {
  CSettingsFramework* settings = g_pSettingsFramework;
  if (!settings) return;
  g_textColorFullServer = settings->GetDword(kServers, "TextColor_FullServer", 255, 1);
  g_textColorFullServerOverride = settings->GetBool(kServers, "Override_TextColor_FullServer", 1, 1);
  g_displayServerNamesInColor = settings->GetBool(kServers, "DisplayServerNamesInColor", 1, 1);
  g_textColorInactiveServer = settings->GetDword(kServers, "TextColor_InactiveServer", 8355711, 1);
  g_textColorInactiveServerOverride = settings->GetBool(kServers, "Override_TextColor_InactiveServer", 1, 1);
  g_includeBotsInPlayerCount = settings->GetBool(kServers, "IncludeBotsInPlayerCount", 0, 1);
  g_excludeReservedSlots = settings->GetBool(kServers, "ExcludeReservedSlotsFromMaxPlayerCount", 1, 1);
  g_zeroPingPlayersAreBots = settings->GetBool("Settings\\Pings", "ZeroPingPlayersAreBots", 1, 0);
}

void frame_ReadMapshotSettings() {
  CSettingsFramework* settings = g_pSettingsFramework;
  if (!settings) return;
  g_sharpenImage = settings->GetBool("Settings\\Mapshots", "SharpenImage", 1, 1);
  // Checked in a local first, so no other thread ever sees a number outside 0 to 2: a stored 7
  // arrives as 0, a stored 2 as 2.
  const int method = settings->GetInt("Settings\\Mapshots", "ResizeMethod", 0, 1);
  g_resizeMethod = (method < 0 || method > 2) ? 0 : method;
}
