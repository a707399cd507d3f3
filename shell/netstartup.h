#pragma once
// The network start-up of the tree view (WM_SV_PANECREATED): once per run,
// after the application object has created the services, it makes the tree
// view the receiver of job events, reads the query limits and the cached
// settings, migrates settings of older versions, opens the LAN sockets
// (there is no IPX here: only when UDP cannot be opened either is the fatal
// message shown and the start-up ends), sets up DirectPlay (absent here) and
// the LAN listener, announces the start, shows the welcome text and the
// splash, starts the version check, decides which games are active and last
// starts the tree view's start-up thread.
//
// What the application object already did at start-up is not repeated here:
// the query engine's hooks into the core (ping queue, scheduler, name
// resolution, attempts), the master client, the catalogue's HTTP download,
// the ping service of the jobs, the IPX broadcast setting and the install
// folder written for the other programs.
//
// Window-free: the tree view implements INetStartupHost (whose socket,
// DirectPlay, listener and detection steps default to the real ones).
// Threads: window thread only.
#include <atomic>
#include <string>

#include "platform/types.h"
#include "platform/winmsg.h"

class CJobControl;
class CSettingsFramework;
class CSorvenixView;

constexpr const char* NET_FATAL_TEXT = "Fatal Error!  Could not initialize either TCP/IP or IPX.";
constexpr const char* NET_WELCOME_TEXT = "Welcome to Sorvenix!";
constexpr int NET_WELCOME_SECONDS = 5;
constexpr int NET_WELCOME_KIND = 2;
// The game-board request file a lobby-hosted game of an earlier run left in
// the install folder.
constexpr const char* NET_SRV_URL_FILE = "srv_url.txt";

// "ChangeImageEverySeconds" of "Settings\Mapshots\MultiShots" (default 5).
extern std::atomic<int> g_changeImageEverySeconds;
// The low byte of "PasswordMask" of "Settings\General" (default 42, the
// asterisk; 0 shows passwords in clear).
extern std::atomic<int> g_passwordMask;

class INetStartupHost {
 public:
  virtual ~INetStartupHost() = default;
  // The tree view's window, the receiver of job events.
  virtual HWND GetTreeWindow() = 0;
  // The owner of the LAN listener sockets (null is allowed).
  virtual CSorvenixView* GetTreeView();
  // A message box with the stop icon.
  virtual void ShowStopMessage(const char* text) = 0;
  virtual void SetStatusEntry(const char* text, int seconds, int kind, COLORREF colour, int iconId,
                              const void* owner) = 0;
  // The splash window (modeless, kept by the tree view).
  virtual void ShowSplash() = 0;
  // The automatic version check; nothing until it exists.
  virtual void StartVersionCheck() {}
  // The file types and the URL protocol (app_RegisterFileTypes).
  virtual void RegisterFileTypes();
  // The tree view's start-up thread.
  virtual void StartStartupThread() = 0;

  // ---- the real services by default ----
  // 1 when UDP (or IPX) is usable: lan_OpenLanSockets on the local address
  // and port 7776.
  virtual int OpenLanSockets(const char* localAddress);
  virtual void StartDirectPlay();
  virtual void RecreateListenSocket();
  // g_detectFindInstalledGame: 1 when the detection knows the game type
  // (*found 1 when installed), 0 without a rule or without detection.
  virtual int FindInstalledGame(int gameType, int* found);
};

// CSorvenixView::OnPaneCreated.  jobs (may be null) takes the HTML export
// interval.  1 when every step ran; 0 when neither UDP nor IPX could be
// opened (the fatal message was shown and nothing after it ran).
int net_OnPaneCreated(INetStartupHost* host, CJobControl* jobs);

// ---- the steps' rules ---------------------------------------------------------------------

// Minutes to 0..60; then seconds below 20 with 0 minutes become 20, else to
// 0..60.
void net_ClampRefreshInterval(int* minutes, int* seconds);
// "InternalUpgradeVersion" of "Misc": 0 to 2 reset the saved players-column
// order of every game type and become 3; stored back.  Returns the version.
DWORD net_MigrateSettings(CSettingsFramework* settings);
// Which games are active, into g_gameActive and g_gameActivePrev: on a first
// run by the detection (never the Music pseudo-game), stored as "Active";
// otherwise "Active" (default 1, stored when missing).
void net_ReadActiveGames(CSettingsFramework* settings, INetStartupHost* host, int firstRun);
