#pragma once
// Settings that the main frame reads into globals when it is created (the
// options pages rewrite them), and the job state the frame shows in its
// commands.  Any thread may read them.
#include <atomic>

#include "platform/types.h"

// "Settings\Refreshing"
extern std::atomic<int> g_refreshSelectedServer;  // "RefreshSelectedServer"
extern std::atomic<int> g_includeInternetGames;   // "IncludeInternetGames"
extern std::atomic<int> g_autoRefresh;            // "AutoRefresh"; read at network start-up
// "Settings\PlayerWatch"
extern std::atomic<int> g_playerWatchDisabled;  // "Disable"
extern std::atomic<int> g_onFoundHide;          // "OnFoundHide" of its "FoundPlayersWindow"
// "Settings\Servers"
extern std::atomic<COLORREF> g_textColorFullServer;
extern std::atomic<int> g_textColorFullServerOverride;
extern std::atomic<COLORREF> g_textColorInactiveServer;
extern std::atomic<int> g_textColorInactiveServerOverride;
extern std::atomic<int> g_displayServerNamesInColor;
extern std::atomic<int> g_excludeReservedSlots;
// "Settings\Mapshots"
extern std::atomic<int> g_sharpenImage;
extern std::atomic<int> g_resizeMethod;  // 0 keeps the aspect ratio, 1 original size, 2 stretch
// "MinimizeToTray" of "Settings\Window"; read at network start-up.
extern std::atomic<int> g_minimizeToTray;

// 1 while a refresh, ping or master-list job runs (the tree view sets it).
extern std::atomic<int> g_busy;
// 1 while the jobs are paused (the tree view sets it).
extern std::atomic<int> g_paused;

// Reads the values that client creation takes from the settings store.
void frame_ReadClientSettings();
// Reads the display values that frame creation takes.
void frame_ReadDisplaySettings();
// Reads the mapshot values (resize methods outside 0 to 2 become 0).
void frame_ReadMapshotSettings();
