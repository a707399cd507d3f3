#pragma once
// The rules of the per-server window (shell/serverview), free of the window
// toolkit: its tabs, its size and tabbed column per game, its title, what
// it reads and writes in the settings store, its 10 s refresh timer and how
// a window is opened or raised.  The window only carries them out.
#include <atomic>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/winmsg.h"

class CSettingsFramework;
struct CServerRecord;
struct WINDOWPLACEMENT;

// ---- tabs ----------------------------------------------------------------------

enum ServerTab { SV_TAB_PLAYERS = 0, SV_TAB_RULES, SV_TAB_ADMIN, SV_TAB_PROPERTIES, SV_TAB_COUNT };

// Pane indices of WM_SV_SELECTPANE and CServerView::OpenForServer.
enum { SV_PANE_DEFAULT = -1, SV_PANE_RULES = 0, SV_PANE_ADMINISTRATION = 1, SV_PANE_PROPERTIES = 2 };

struct CServerTabs {
  int present[SV_TAB_COUNT] = {};
};
// Players only for games with a player list, Administration only for games
// with a remote console; Rules/Settings and Properties always.
CServerTabs sv_TabsOf(int gameType);
// The tab a pane index selects: 0 Rules/Settings, 1 Administration, 2
// Properties, any other value Players.
int sv_TabOfPane(int paneIndex);

// ---- geometry ------------------------------------------------------------------

// The window's default width from the game's player columns.
int sv_WindowWidth(int gameType);
struct CServerWindowRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
// Centred on the screen, 300 high.
CServerWindowRect sv_DefaultWindowRect(int gameType, int screenWidth, int screenHeight);
// The tabbed column's width before any setting.
int sv_DefaultTabWidth(int gameType);

// ---- settings ------------------------------------------------------------------

// "Servers\WindowAttributes", and "Servers\<key>\WindowAttributes" for a key.
std::string sv_AttributesGroup(const std::string& addressKey);
// The tabbed column's width: the general "players_width" (the default
// stored when missing), then the server's (the general one stored when
// missing).
int sv_ReadTabWidth(CSettingsFramework* settings, int gameType, const std::string& addressKey);
// The server's "MapshotVisible" when it has one, else the general one
// (default 1, stored when missing).
int sv_ReadMapshotVisible(CSettingsFramework* settings, const std::string& addressKey);
// The server's placement when it has one, else the general one; without a
// key the general one.  1 when a placement was found.
int sv_RestorePlacement(CSettingsFramework* settings, const std::string& addressKey, WINDOWPLACEMENT* placement,
                        int* maximize);
// Close step 1: the general placement and, with a key, the server's.
void sv_SavePlacement(CSettingsFramework* settings, const std::string& addressKey, const WINDOWPLACEMENT* placement);
// Close step 4 (a window with a server whose placement could be read):
// "MapshotVisible" in both groups, the server's "players_width" and
// "LastOpened" (local time of now).
void sv_WriteCloseSettings(CSettingsFramework* settings, const std::string& addressKey, int mapshotVisible,
                           int playersWidth, time_t now);

// ---- title ---------------------------------------------------------------------

// name "  (" map [" - " map title] ")".
std::string sv_BuildTitle(const std::string& name, const std::string& map, const std::string& mapTitle);
// The map title of the server's mapshot record (empty when none); null:
// the loaded mapshot packs.
using MapTitleFinder = std::function<std::string(int gameType, const std::string& map, const std::string& mod)>;
// The server's title: its plain coloured name when the cache exists (read
// under the name lock), else its name, at most 255 characters.
std::string sv_TitleOf(CServerRecord* server, const MapTitleFinder& finder);
// The map title from the loaded packs (under the mapshot lock).
std::string sv_FindMapTitle(int gameType, const std::string& map, const std::string& modification);

// ---- refresh -------------------------------------------------------------------

struct CServerRefreshPlan {
  int setTitle = 0;    // rebuild and set the title
  int showStatus = -1; // -1 leave the status bar, else hide (0) or show (1)
};
CServerRefreshPlan sv_PlanRefresh(int forceTitle, const std::string& map, const std::string& lastMap,
                                  int incompleteReply, int statusShown);

// ---- timer ---------------------------------------------------------------------

constexpr int kServerTimerId = 1;
constexpr unsigned kServerTimerFirstMs = 32;
constexpr unsigned kServerTimerMs = 10000;

struct CServerTimerServices {
  std::function<int(CServerRecord*)> requery;  // re-query scheduler 1
  std::function<int(CServerRecord*)> ping;     // one ICMP ping, no window
  const std::atomic<int>* paused = nullptr;
  const std::atomic<int>* lanShutdown = nullptr;
};
// One tick of timer 1 (stopped before): queues the query and the ping
// unless paused.  The next interval, 0 when the timer stays stopped.
unsigned sv_TimerTick(const CServerTimerServices& services, CServerRecord* server);

// ---- opening -------------------------------------------------------------------

// What opening a window needs of the frame and the window layer.
class IServerWindowHost {
 public:
  virtual ~IServerWindowHost() = default;
  virtual HWND FindWindow(const char* addressKey) = 0;
  // Brings the window to the top, restored.
  virtual void RaiseWindow(HWND window) = 0;
  virtual void PostSelectPane(HWND window, int paneIndex) = 0;
  // A new window of the server on the pane, 0 when it could not be made.
  virtual HWND CreateWindow(CServerRecord* server, int paneIndex) = 0;
  virtual void RegisterWindow(HWND window, const char* addressKey) = 0;
  virtual void RefreshWindow(HWND window) = 0;
};
// Nothing for a null server or a Music server; an open window of the key is
// raised (and told the pane unless -1); else a new one is made, registered
// and refreshed.  The window, 0 when none.
HWND sv_OpenForServer(IServerWindowHost* host, CServerRecord* server, int paneIndex);

// ---- commands ------------------------------------------------------------------

constexpr UINT SV_ID_CONNECT = 32775;
constexpr UINT SV_ID_CONNECT_PASSWORD = 33033;
constexpr UINT SV_ID_CONNECT_DEMO = 32891;
constexpr UINT SV_ID_WATCH = 33055;
constexpr UINT SV_ID_STOP_WATCHING = 33097;
constexpr UINT SV_ID_ADMINISTER = 32977;
constexpr UINT SV_ID_ADD_FRIEND = 32943;
constexpr UINT SV_ID_HIGHLIGHT = 33183;
constexpr UINT SV_ID_MAPSHOT = 33346;
constexpr UINT SV_ID_CREATE_FILTER = 33181;
// What the rules pane is asked for by Create Filter.
constexpr UINT SV_ID_RULES_CREATE_FILTER = 33176;

struct CServerToolButton {
  UINT command = 0;  // 0: a separator
  const char* text = "";  // tooltip, a line break, then the short name
};
// The "Server Options" toolbar (313) and the "Filters" toolbar (761).
const std::vector<CServerToolButton>& sv_ServerOptionsBar();
const std::vector<CServerToolButton>& sv_FiltersBar();
// String 246: the status bar's text after an incomplete reply.
constexpr const char* kServerIncompleteText = "Some server data was not received.  Players or rules may be missing.";
