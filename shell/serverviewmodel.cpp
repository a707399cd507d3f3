/*
 * Decides what a server window shows and remembers, without touching a widget itself: tabs, sizes,
 * saved settings, title, refresh, timer and opening. The functions keep no state between calls;
 * they work from the record, the settings and the host or services passed in. Sizes start from the
 * game's features and can then be overridden by stored values, first general and then per server.
 * Opening goes through the host, which finds an existing window by address key or creates,
 * registers and refreshes a new one.
 */
#include "shell/serverviewmodel.h"

#include <algorithm>

#include "core/colorcode.h"
#include "core/game.h"
#include "core/mapshots.h"
#include "core/records.h"
#include "core/settings.h"
#include "shell/rcon.h"

namespace {

constexpr const char* kGeneralGroup = "Servers\\WindowAttributes";
constexpr size_t kTitleNameMax = 255;

int Has(int gameType, int feature) { return game_HasFeature(static_cast<DWORD>(gameType), feature); }

}  // namespace

// ---- tabs ----------------------------------------------------------------------

CServerTabs sv_TabsOf(int gameType) {
  CServerTabs tabs;
  tabs.present[SV_TAB_PLAYERS] = Has(gameType, GAME_FEATURE_PLAYERS);
  tabs.present[SV_TAB_RULES] = 1;
  // Unlike the Players tab, this one follows remote console support, not a feature flag. It is
  // necessary but not sufficient: the window also needs its pane factory installed.
  tabs.present[SV_TAB_ADMIN] = rcon_IsSupported(gameType);
  tabs.present[SV_TAB_PROPERTIES] = 1;
  return tabs;
}

int sv_TabOfPane(int paneIndex) {
  switch (paneIndex) {
    case SV_PANE_RULES: return SV_TAB_RULES;
    case SV_PANE_ADMINISTRATION: return SV_TAB_ADMIN;
    case SV_PANE_PROPERTIES: return SV_TAB_PROPERTIES;
    // SV_PANE_DEFAULT and unknown values land here too. The result ignores the game, so presence
    // has to be checked against sv_TabsOf.
    default: return SV_TAB_PLAYERS;
  }
}

// ---- geometry ------------------------------------------------------------------

int sv_WindowWidth(int gameType) {
  // Ping and time-on share one column, ping winning when a game has both. With score, ping and
  // deaths only: 328 + 40 + 60 + 208 = 636.
  int width = Has(gameType, GAME_FEATURE_SCORE) ? 328 : 288;
  if (Has(gameType, GAME_FEATURE_PING)) width += 40;
  else if (Has(gameType, GAME_FEATURE_TIMEON)) width += 60;
  if (Has(gameType, GAME_FEATURE_DEATHS)) width += 60;
  for (int feature : {GAME_FEATURE_HONOR, GAME_FEATURE_SKILL, GAME_FEATURE_HEROPOINTS})
    if (Has(gameType, feature)) width += 46;
  return width + 208;
}

CServerWindowRect sv_DefaultWindowRect(int gameType, int screenWidth, int screenHeight) {
  CServerWindowRect rect;
  rect.width = sv_WindowWidth(gameType);
  rect.height = 300;
  // Centres the window: 636 wide on a 1024 by 768 screen gives left 194 and top 234. On a screen
  // smaller than the window these go negative.
  rect.left = (screenWidth - rect.width) / 2;
  rect.top = (screenHeight - rect.height) / 2;
  return rect;
}

int sv_DefaultTabWidth(int gameType) {
  int width = 188;
  if (Has(gameType, GAME_FEATURE_COLOR)) width += 50;
  // This fact works in reverse: games that have it miss the extra 50. A game without it, with
  // score and ping only, gets 188 + 50 + 40 + 40 = 318.
  if (!game_HasFact(static_cast<DWORD>(gameType), GAME_FACT_NARROW_SERVER_TABS)) width += 50;
  if (Has(gameType, GAME_FEATURE_SCORE)) width += 40;
  if (Has(gameType, GAME_FEATURE_PING)) width += 40;
  else if (Has(gameType, GAME_FEATURE_TIMEON)) width += 60;
  if (Has(gameType, GAME_FEATURE_DEATHS)) width += 60;
  if (Has(gameType, GAME_FEATURE_HONOR)) width += 46;
  if (Has(gameType, GAME_FEATURE_RATE)) width += 40;
  return width;
}

// ---- settings ------------------------------------------------------------------

std::string sv_AttributesGroup(const std::string& addressKey) {
  // An empty key falls back to the general group, so callers that treat the two groups differently
  // must test the key themselves.
  if (addressKey.empty()) return kGeneralGroup;
  return "Servers\\" + addressKey + "\\WindowAttributes";
}

int sv_ReadTabWidth(CSettingsFramework* settings, int gameType, const std::string& addressKey) {
  int width = sv_DefaultTabWidth(gameType);
  if (!settings) return width;
  // Each read passes the previous result as its default, so the server's own width beats the
  // general one, which beats the computed one.
  width = settings->GetInt(kGeneralGroup, "players_width", width, 1);
  return settings->GetInt(sv_AttributesGroup(addressKey).c_str(), "players_width", width, 1);
}

int sv_ReadMapshotVisible(CSettingsFramework* settings, const std::string& addressKey) {
  if (!settings) return 1;
  const std::string own = sv_AttributesGroup(addressKey);
  if (!addressKey.empty() && settings->Exists(own.c_str(), "MapshotVisible"))
    return settings->GetBool(own.c_str(), "MapshotVisible", 1, 0) ? 1 : 0;
  return settings->GetBool(kGeneralGroup, "MapshotVisible", 1, 1) ? 1 : 0;
}

int sv_RestorePlacement(CSettingsFramework* settings, const std::string& addressKey, WINDOWPLACEMENT* placement,
                        int* maximize) {
  if (!settings) return 0;
  const std::string own = sv_AttributesGroup(addressKey);
  // Only one group is tried: if the server has its own Position but restoring it fails, that
  // result is returned without turning to the general one.
  if (!addressKey.empty() && settings->Exists(own.c_str(), "Position"))
    return settings->RestoreWindowPlacement(own.c_str(), "Position", placement, maximize);
  return settings->RestoreWindowPlacement(kGeneralGroup, "Position", placement, maximize);
}

void sv_SavePlacement(CSettingsFramework* settings, const std::string& addressKey, const WINDOWPLACEMENT* placement) {
  if (!settings || !placement) return;
  // The general copy is overwritten on every save, so a server with no Position of its own opens
  // where a window was last saved.
  settings->SaveWindowPlacement(kGeneralGroup, "Position", placement);
  if (!addressKey.empty()) settings->SaveWindowPlacement(sv_AttributesGroup(addressKey).c_str(), "Position", placement);
}

void sv_WriteCloseSettings(CSettingsFramework* settings, const std::string& addressKey, int mapshotVisible,
                           int playersWidth, time_t now) {
  // An empty key stops everything here, even the general MapshotVisible, whereas sv_SavePlacement
  // still writes its general copy.
  if (!settings || addressKey.empty()) return;
  const std::string own = sv_AttributesGroup(addressKey);
  settings->SetBool(kGeneralGroup, "MapshotVisible", mapshotVisible);
  settings->SetBool(own.c_str(), "MapshotVisible", mapshotVisible);
  // Goes to the server's group only, so resizing one window leaves the general width that
  // sv_ReadTabWidth starts from unchanged.
  settings->SetInt(own.c_str(), "players_width", playersWidth);
  struct tm local {};
  char stamp[32] = {};
  if (localtime_r(&now, &local) && std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local) > 0)
    settings->SetString(("Servers\\" + addressKey).c_str(), "LastOpened", stamp);
}

// ---- title ---------------------------------------------------------------------

std::string sv_BuildTitle(const std::string& name, const std::string& map, const std::string& mapTitle) {
  // The limit counts bytes of the name alone; map and title are added in full. Name "Arena", map
  // "dm1" and title "Edge" give "Arena  (dm1 - Edge)".
  std::string title = name.substr(0, kTitleNameMax) + "  (" + map;
  if (!mapTitle.empty()) title += " - " + mapTitle;
  return title + ")";
}

std::string sv_FindMapTitle(int gameType, const std::string& map, const std::string& modification) {
  mapshot_Lock();
  CMapshotRecord* record = mapshot_Find(static_cast<DWORD>(gameType), map.c_str(), modification.c_str(), 0);
  // The title is copied while the lock is held, because the record pointer must not be used after
  // unlocking.
  std::string title = record ? record->title : std::string();
  mapshot_Unlock();
  return title;
}

std::string sv_TitleOf(CServerRecord* server, const MapTitleFinder& finder) {
  if (!server) return std::string();
  std::string name;
  std::string map;
  std::string modification;
  // The three strings are copied under the name lock and the lock is dropped before the finder
  // runs, so the mapshot lock is never taken inside it here.
  srv_LockName(server);
  name = server->coloredName ? std::string(server->coloredName->plainText) : server->name;
  map = server->map;
  modification = server->modification;
  srv_UnlockName(server);
  const int game = server->gameType.load();
  const std::string mapTitle = finder ? finder(game, map, modification) : sv_FindMapTitle(game, map, modification);
  return sv_BuildTitle(name, map, mapTitle);
}

// ---- refresh -------------------------------------------------------------------

CServerRefreshPlan sv_PlanRefresh(int forceTitle, const std::string& map, const std::string& lastMap,
                                  int incompleteReply, int statusShown) {
  CServerRefreshPlan plan;
  // Only the exact value 1 forces the title; any other value leaves it to the map comparison.
  plan.setTitle = forceTitle == 1 || map != lastMap ? 1 : 0;
  const int show = incompleteReply == 1 ? 1 : 0;
  // Both sides are reduced to 0 or 1 first. When they agree, showStatus keeps its initial value;
  // an incomplete reply with the bar hidden sets it to 1.
  if (show != (statusShown ? 1 : 0)) plan.showStatus = show;
  return plan;
}

// ---- timer ---------------------------------------------------------------------

unsigned sv_TimerTick(const CServerTimerServices& services, CServerRecord* server) {
  // Shutdown returns 0 before any request goes out. Pausing only skips the requests and still
  // returns the interval, so polling can resume on a later tick.
  if (services.lanShutdown && services.lanShutdown->load()) return 0;
  const bool paused = services.paused && services.paused->load();
  if (!paused && server && services.requery) services.requery(server);
  if (!paused && server && services.ping) services.ping(server);
  return kServerTimerMs;
}

// ---- opening -------------------------------------------------------------------

HWND sv_OpenForServer(IServerWindowHost* host, CServerRecord* server, int paneIndex) {
  if (!host || !server || server->gameType.load() == GAME_MUSIC) return 0;
  std::string key;
  srv_GetAddressKey(server, &key);
  // This lookup keeps one window per address key. Nothing locks between it and RegisterWindow, so
  // calls must stay on the window thread.
  if (HWND open = host->FindWindow(key.c_str())) {
    host->RaiseWindow(open);
    // With the default pane, an open window keeps the tab the user is on.
    if (paneIndex != SV_PANE_DEFAULT) host->PostSelectPane(open, paneIndex);
    return open;
  }
  HWND window = host->CreateWindow(server, paneIndex);
  if (!window) return 0;
  // Registered before the refresh, so the window can already be found by its key while refreshing.
  host->RegisterWindow(window, key.c_str());
  host->RefreshWindow(window);
  return window;
}

// ---- commands ------------------------------------------------------------------

const std::vector<CServerToolButton>& sv_ServerOptionsBar() {
  // Each text holds a longer description, a newline, then a short label. Entries with id 0 carry
  // no text and divide the buttons into groups.
  static const std::vector<CServerToolButton> bar = {
      {SV_ID_CONNECT, "Connect to the selected server\nConnect"},
      {SV_ID_CONNECT_PASSWORD, "Connect to the selected server using a password\nConnect with password"},
      {SV_ID_WATCH,
       "Set up watch events for the selected server(s) to trigger actions based off your criteria\nWatch Server"},
      {SV_ID_STOP_WATCHING, "Cancel all watch events for the selected server(s).\nStop Watching Server"},
      {0, ""},
      {SV_ID_ADD_FRIEND, "Add the selected player to your Friends list\nAdd Friend"},
      {0, ""},
      {SV_ID_HIGHLIGHT, "Highlight/select this server.\nHighlight Server"},
      {0, ""},
      {SV_ID_MAPSHOT, "Toggle the display of the Mapshot view.\nMapshot"},
  };
  return bar;
}

const std::vector<CServerToolButton>& sv_FiltersBar() {
  static const std::vector<CServerToolButton> bar = {
      {SV_ID_CREATE_FILTER, "Create a new filter from the selected server\nCreate Filter"},
  };
  return bar;
}
