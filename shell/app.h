#pragma once
// The application object: start-up and shut-down of the main program.
//
// CSorvenixApp::InitInstance keeps the program to one instance, finds the
// install and settings folders, keeps Settings.backup, creates the
// long-lived services in a fixed order and opens the main frame;
// ExitInstance withdraws the command service and, in the first instance,
// stops and frees the services in a fixed order, writing one line per step
// to the shut-down log.
//
// Every service is created, started, stopped and freed through CAppServices,
// whose defaults are the real ones: tests replace them with recording
// stand-ins and run the whole sequence without a window or threads.
//
// Threads: both run on the window thread.  The folder globals are written
// before any worker starts and only read afterwards.
#include <atomic>
#include <string>

#include "platform/instance.h"
#include "platform/types.h"

class CSettingsFramework;
class CViewFramework;
class CPingFramework;
class CRefreshSchedulerList;
class CHistoryFramework;
class CFriendFramework;
class CRegionFramework;
class CEventsFramework;
class wxWindow;

// ---- globals of the start-up ---------------------------------------------------------

extern std::string g_appFolder;     // install folder, native, no trailing separator; "." at first
extern std::string g_configFolder;  // folder of Settings.xml, FrameSettings.xml, History.xml, Events.xml
extern std::atomic<int> g_userSpecificSettings;  // 1: the settings folder is the one under Documents
extern std::atomic<int> g_firstRun;              // 1: "ConnectionSpeed" was not stored
extern std::atomic<int> g_resetGui;              // 1: "-resetgui" was on the command line
extern std::string g_bindLocalIpAddress;
extern std::string g_defaultMapshotImage;
extern std::atomic<COLORREF> g_backgroundColor;
extern std::atomic<int> g_backgroundColorOverride;
extern std::atomic<int> g_soundVolume;
extern std::atomic<int> g_currentTheme;
extern std::string g_themeCustomPathname;  // window thread only
extern std::string g_themeIniFile;         // window thread only
// "EnableTooltips" of the server list, the friends view, the players and
// the rules panes, in that order.
constexpr int APP_TOOLTIP_SWITCHES = 4;
extern std::atomic<int> g_enableTooltips[APP_TOOLTIP_SWITCHES];
extern std::atomic<int> g_spectateOnConnect;

// The clipboard format of copied servers (their address keys, CR LF between
// them); the window side registers it under this name.
constexpr const char* APP_SERVERS_CLIPBOARD_FORMAT = "Sorvenix-Servers";

constexpr const char* APP_SOCKETS_FAILED_TEXT = "Windows sockets initialization failed.";

// The message of a start refused because the instance lock cannot be made;
// the problem names the folder or file and what is wrong with it.
std::string app_InstanceRefusedText(const std::string& problem);

// ---- services ------------------------------------------------------------------------

class CAppServices {
 public:
  virtual ~CAppServices() = default;

  // Single instance and the command service.
  // *problem says why when the lock cannot be made at all.
  virtual InstanceHandle CreateInstanceMutex(const char* name, BOOL* alreadyExists, std::string* problem);
  virtual void CloseInstanceMutex(InstanceHandle handle);
  virtual int HandOver(const char* commandLine);
  virtual DWORD StartCommandService();
  virtual void StopCommandService(DWORD instance);
  // The socket library needs no start-up here; kept as the step it is.
  virtual BOOL InitSocketLibrary() { return TRUE; }
  virtual void ShowMessage(const char* text);

  virtual CSettingsFramework* NewSettingsFramework();
  virtual void DeleteSettingsFramework(CSettingsFramework* settings);
  virtual void InitEventQueue();
  virtual void ShutdownEventQueue();
  // The socket layer with the local address, the remote console's address,
  // the IPX broadcast setting and the query engine's hooks into the core.
  virtual void InitSocketLayer(const char* bindAddress);
  virtual void ShutdownSocketLayer();
  virtual CViewFramework* NewViewFramework();
  virtual void DeleteViewFramework(CViewFramework* folders);
  virtual void InitGameCatalogue(const char* dataFolder);
  virtual void CreateWatchTable();
  virtual void DestroyWatchTable();
  virtual void StartImaging() {}
  virtual void ShutdownImaging() {}
  virtual CPingFramework* NewPingFramework();
  virtual void DeletePingFramework(CPingFramework* ping);
  virtual CRefreshSchedulerList* NewRefreshSchedulers();
  virtual void DeleteRefreshSchedulers(CRefreshSchedulerList* schedulers);
  // Joins every job controller and query worker (query_JoinAll).
  virtual void JoinQueryThreads();
  virtual CHistoryFramework* NewHistoryFramework(const char* historyFile);
  virtual void DeleteHistoryFramework(CHistoryFramework* history);
  virtual CFriendFramework* NewFriendFramework();
  virtual void DeleteFriendFramework(CFriendFramework* friends);
  virtual CRegionFramework* NewRegionFramework(CSettingsFramework* settings, const char* regionsFile,
                                               const char* flagFolder);
  virtual void DeleteRegionFramework(CRegionFramework* regions);
  virtual CEventsFramework* NewEventsFramework(const char* eventsFile);
  virtual void DeleteEventsFramework(CEventsFramework* events);
  virtual void LoadLanguage(const char* path);
  virtual void FreeLanguage();
  virtual void LoadMapshots(const char* folder);
  virtual void FreeMapshots();
  virtual void InitImageCache();
  virtual void FreeImageCache();
  virtual void LoadGameIcons(const char* folder);
  virtual void LoadThemes(const char* folder);
  virtual void FreeThemes();
  virtual void SetupFilters(CSettingsFramework* settings, const char* installFolder);
  // Every server record with the game icons and interned strings.
  virtual void FreeServers();
  virtual void CloseUpdateOffer();

  // The window side; without a window there is nothing to do.
  virtual BOOL CreateMainFrame() { return TRUE; }
  virtual void LoadAppIcon() {}
  virtual void DestroyAppIcon() {}
  virtual void RegisterClipboardFormat(const char* /*name*/) {}
};

// ---- the application object ----------------------------------------------------------

class CSorvenixApp {
 public:
  // The services are not owned; null uses the real ones.
  explicit CSorvenixApp(CAppServices* services = nullptr);
  CSorvenixApp(const CSorvenixApp&) = delete;
  CSorvenixApp& operator=(const CSorvenixApp&) = delete;

  // The command line after the program name.
  void SetCommandLine(const std::string& commandLine) { m_commandLine = commandLine; }
  const std::string& GetCommandLine() const { return m_commandLine; }

  // The single-instance step alone, so the program can run it before the
  // window toolkit starts: TRUE in the first instance (which keeps the lock
  // from now on); FALSE in a second one, after the command line was handed
  // over, and FALSE when the lock cannot be made at all (InstanceRefused):
  // another instance may be running behind a refused folder, so the start
  // fails closed.  InitInstance runs it when it was not run yet.
  BOOL CheckSingleInstance();
  // TRUE when the lock could not be made: InitInstance then shows why and
  // returns FALSE without touching the settings.
  BOOL InstanceRefused() const { return m_instanceProblem.empty() ? FALSE : TRUE; }
  // TRUE when the main frame was created.
  BOOL InitInstance();
  // Always 1.
  int ExitInstance();
  // The About command: the splash in its about mode, modal over the main
  // window (shell/splash.cpp).
  static void OnAppAbout(wxWindow* mainWindow);

  // Gives the lock back without the shut-down (a start that ends before
  // InitInstance).
  void ReleaseInstance();

  BOOL IsFirstInstance() const { return m_firstInstance; }
  DWORD GetDdeInstance() const { return m_ddeInstance; }

 private:
  void ClearTables();
  void ReadCommandLine();
  void OpenSettings();
  void ReadStartupSettings();
  void CreateQueryServices();
  void CreateSubsystemServices();
  void LoadDataFiles();
  void ReadDisplaySettings();
  void CreateFolders();
  void DeleteServices();

  CAppServices m_defaultServices;
  CAppServices* m_services;
  std::string m_commandLine;
  InstanceHandle m_instanceMutex = nullptr;
  BOOL m_instanceChecked = FALSE;
  // The message for a lock that could not be made; empty otherwise.
  std::string m_instanceProblem;
  // The first instance owns the services.
  BOOL m_firstInstance = FALSE;
  DWORD m_ddeInstance = 0;
};

// ---- the steps' rules, for the window side and the tests -----------------------------

// The command line after the program name from the arguments: joined by
// blanks, an argument with a blank (or an empty one) in double quotes.
std::string app_BuildCommandLine(int argc, char** argv);

// The install folder named by the registered URL-protocol command: the text
// before the program's file name ("...\Sorvenix.exe" or ".../Sorvenix" as a
// path's last component).  Empty when the command names no program.
std::string app_InstallFolderFromCommand(const std::string& command);

// The settings folder: "Sorvenix\Configuration Files" of the documents
// folder when its Settings.xml is not empty; else "Configuration Files" of
// the install folder when its Settings.xml is not empty; else the former
// when there is a documents folder (the latter otherwise), created with the
// folders above it.  *userSpecific is 1 for the documents folder.
std::string app_ChooseSettingsFolder(const std::string& installFolder, const std::string& documents,
                                     int* userSpecific);

// The shut-down log: $XDG_STATE_HOME/sorvenix/logs/shutdownlog.txt (or
// ~/.local/state/...).  The program never creates the folder: the log is
// written only where the user made it.
std::string app_ShutdownLogFolder();
// Appends "<local time %Y%m%d%H%M%S>:<text>\n"; nothing when the folder is
// missing, is a symbolic link or is not ours, or the file is no plain file.
void app_WriteShutdownLog(const char* text);
