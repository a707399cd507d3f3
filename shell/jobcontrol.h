#pragma once
// Job control of the games-and-folders tree: the three job slots, the busy
// state, the job commands (Refresh All, Refresh folder, Ping folder, Refresh
// Selected, Ping All, Find Internet Games / Music, Stop, Pause / Resume), the
// job events that come back from the query engine, the enable and check
// states of the tree's commands, and the work of the tree's timers (the
// auto-refresh and HTML export countdown, the LAN poll and the LAN expiry).
//
// CJobControl needs no window: the tree view owns one, forwards its
// commands, WM_SV_JOBEVENT and WM_TIMER to it, and gives it what it needs of
// the window side through IJobControlHost.  Tests drive it with a recording
// host, fake job threads and their own clock.
//
// Wiring in the tree view: commands 32962, 32964, 33248, 33323, 33077,
// 32894, 102 and 33031 go to the methods of the same names;
// WM_SV_PAUSE / WM_SV_RESUME to OnPause / OnResume; WM_SV_JOBEVENT to
// OnJobEventMessage; WM_SV_SERVERUPDATED to OnServerChanged; WM_TIMER to
// OnTimer; the network start-up (shell/netstartup.h) hands the HTML export
// interval over; the start-up thread's end (on the window thread) calls
// SetBusy(0) and ArmTimers; SelectTreeItem mode 0 calls UpdateCommandStates;
// the main frame's close calls StopAllJobs, the view's destruction
// ShutdownJobs.
//
// Threads: every method runs on the window thread (the tree view's).  Job
// threads never touch the slots: they queue events, and the slots are filled
// and emptied here only.  A job is freed only when its completion event
// (5126 or 5226) arrives, which its own thread posts last; jobs that are
// still running at exit are stopped, their threads joined, and only then
// freed (ShutdownJobs).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/winmsg.h"
#include "query/refreshjob.h"

struct CServerRecord;

// ---- tree item codes ------------------------------------------------------------------

constexpr DWORD TREE_KIND_MASK = 0xF0000000;
constexpr DWORD TREE_LOW_MASK = 0x0FFFFFFF;
constexpr DWORD TREE_KIND_GAME = 0x1;
constexpr DWORD TREE_KIND_INTERNET = 0x2;
constexpr DWORD TREE_KIND_MODS = 0x4;
constexpr DWORD TREE_KIND_MODENTRY = 0x5;
constexpr DWORD TREE_KIND_STANDARD = 0x6;
constexpr DWORD TREE_KIND_GAMETYPES = 0x7;
constexpr DWORD TREE_KIND_LAN = 0x9;
constexpr DWORD TREE_KIND_FOLDER = 0xE;
constexpr DWORD TREE_CODE_ALL_SERVERS = 0xFFFFFF;
constexpr DWORD TREE_CODE_LAN = 0x90000000;
constexpr DWORD TREE_CODE_INTERNET_MUSIC = 0x20000012;

inline DWORD tree_Kind(DWORD code) { return code >> 28; }

// ---- what job control shows -------------------------------------------------------------

// Status entry colours (COLORREF) and icon ids.
constexpr COLORREF JOBCTL_COLOR_WHITE = 0xFFFFFF;
constexpr COLORREF JOBCTL_COLOR_RUNNING = 0xFFC0C0;
constexpr COLORREF JOBCTL_COLOR_STOPPED = 0xC0C0FF;
constexpr COLORREF JOBCTL_COLOR_ERROR = 0x2020FF;
constexpr COLORREF JOBCTL_COLOR_RETRIEVED = 0xFFFFFFFF;
constexpr int JOBCTL_ICON_NONE = 0;
constexpr int JOBCTL_ICON_STOPPED = 34;
constexpr int JOBCTL_ICON_PAUSED = 33;
constexpr int JOBCTL_ICON_RESUMING = 32;
constexpr int JOBCTL_ICON_JOB = 35;
// Status entry display kinds.
constexpr int JOBCTL_KIND_JOB = 6;
constexpr int JOBCTL_KIND_PAUSE = 9;
// The one owner of the pause and resume entries, whatever job runs.
inline const void* const JOBCTL_PAUSE_OWNER = reinterpret_cast<const void*>(1);

// Results of OnJobFinished.
constexpr int JOBCTL_RESULT_ERROR = -2;
constexpr int JOBCTL_RESULT_STOPPED = -1;
// String ids that OnJobFinished shows.
constexpr int JOBCTL_TEXT_NO_MASTER = 173;     // "Could not connect to Sorvenix Master"
constexpr int JOBCTL_TEXT_MASTER_AUTH = 174;   // "Could not authenticate with Sorvenix Master"
// The text of a string id job control uses; empty for an unknown id.
const char* jobctl_StringText(int id);

// WM_SV_JOBSTATE values (wParam) to the server list and the main window.
enum {
  JOBPHASE_IDLE = 0,
  JOBPHASE_STARTED = 1,
  JOBPHASE_LOADING = 3,
  JOBPHASE_REFRESHING = 5,
  JOBPHASE_PINGING = 8,
  JOBPHASE_PAUSED = 32,
};

// The tree's timers.
constexpr UINT JOBCTL_TIMER_COUNTDOWN = 6;  // 1000 ms: auto-refresh and HTML export countdown
constexpr UINT JOBCTL_COUNTDOWN_MS = 1000;
constexpr UINT JOBCTL_FIRST_TICK_MS = 1024;  // first tick of timers 6 and 69

// ---- what job control needs of the window side ----------------------------------------------

// The tree's current item (CSorvenixView::SelectTreeItem keeps it).
struct CJobTreeItem {
  int exists = 0;
  DWORD code = 0;
  int gameType = 0;     // a folder's "GameType", an entry's game, else the code's low bits
  int hasChildren = 0;  // the item had children when it was selected
};

// The defaults reach the neighbours through their globals (server list,
// main frame, LAN code); the tree view supplies the rest.  Every status
// call is harmless while there is no status pane.
class IJobControlHost {
 public:
  virtual ~IJobControlHost() = default;

  // ---- the tree ----
  virtual CJobTreeItem GetCurrentItem() = 0;
  // Selects the item of that code (SelectTreeItem mode 1) when the tree
  // has one; 1 when it had.
  virtual int SelectItemByCode(DWORD code) = 0;
  // Grey or enable Stop Searching (33031) in the tree's context menu.
  virtual void EnableStopMenuItem(int /*enable*/) {}
  // Tip 198 for an internet list of a game that the version information
  // names as having no public listing (the host knows the version
  // information; it shows the tip once per game).
  virtual void ShowNoListingTip(int /*gameType*/) {}
  virtual void SetViewTimer(UINT /*id*/, UINT /*milliseconds*/) {}
  virtual void KillViewTimer(UINT /*id*/) {}

  // ---- the status pane ----
  virtual int HasStatusPane() = 0;
  virtual void SetStatusEntry(const char* text, int seconds, int kind, COLORREF colour, int iconId,
                              const void* owner) = 0;
  virtual void ShowProgress(int visible, int total, const char* text) = 0;
  virtual void SetProgressPos(int position, const char* text) = 0;
  virtual void SetProgressText(const char* text) = 0;

  // ---- the server list ----
  // Posts to the server list; nothing while there is none.
  virtual void PostToServerList(UINT message, WPARAM wParam, LPARAM lParam);
  // The servers of the selected rows, in selection order.
  virtual void GetSelectedServers(std::vector<CServerRecord*>* servers) = 0;
  // The per-server callback and its context for a job: the list's update
  // callback for local jobs, its internet-server callback for internet jobs.
  virtual void GetServerCallback(int internet, RefreshServerCallback* callback, void** context);

  // ---- the main window ----
  virtual void PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void SetTaskbarProgress(uint64_t completed, uint64_t total);
  virtual void ClearTaskbarProgress();
  virtual void MinimizeMainWindow() {}

  // ---- LAN and export ----
  // The LAN broadcast of a refresh, which also arms the LAN expiry timer.
  virtual void StartLanBroadcast();
  // Timer 69 and timer 44.  PollLan: 1 when a LAN socket still has
  // something to read after the poll.
  virtual int PollLan();
  // The LAN went quiet: the host calls CJobControl::OnLanReadable once a
  // LAN socket becomes readable (nothing here: the slow tick polls).
  virtual void WatchLan() {}
  virtual void ExpireLanServers();
  // The HTML (php 0) or PHP (php 1) export; nothing until the export exists.
  virtual void RunHtmlExport(int /*php*/) {}
};

// How job threads are started and waited for, and the clock of the waits.
class IJobThreads {
 public:
  using Entry = int (*)(CRefreshJob*);
  virtual ~IJobThreads() = default;
  // Runs entry(job) on a registered engine thread.  *running is 1 before
  // the thread starts and 0 once the entry has returned; it outlives the
  // job.  1 when the thread started (else *running is 0).
  virtual int Start(Entry entry, CRefreshJob* job, const std::shared_ptr<std::atomic<int>>& running);
  // query_JoinAll.
  virtual void JoinAll();
  virtual uint32_t NowMs();
  virtual void SleepMs(uint32_t milliseconds);
};

// ---- pure rules ------------------------------------------------------------------------------

// The enable (and Query When Refreshing check) states of the tree's
// commands for the current item; each is 0 or CMDSTATE_ON (0x8000).
// queryFlag is the folder's "Query" flag (read only for user folders).
struct CTreeCommandStates {
  WPARAM findInternetGames = 0;  // 33077
  WPARAM findMusic = 0;          // 32894
  WPARAM properties = 0;         // 32791
  WPARAM queryEnable = 0;        // 33054
  WPARAM newServer = 0;          // 32790
  WPARAM newFolder = 0;          // 32788
  WPARAM queryCheck = 0;         // 33054
};
CTreeCommandStates jobctl_GetCommandStates(const CJobTreeItem& item, int queryFlag);

// The tree's update-UI rule: Stop Searching (33031) is enabled while
// g_busy is not 0; the modification-menu commands 2152 to 2279 are always
// enabled, and 2152 to 2278 are checked when the catalogue entry recorded for
// that menu position (entryId, 0 = none) is enabled (*checked -1: no check
// set).  1 when the command is one of the tree's.
constexpr UINT JOBCTL_MODMENU_FIRST = 2152;
constexpr UINT JOBCTL_MODMENU_LAST = 2279;
int jobctl_GetUpdateCommandUi(UINT command, DWORD entryId, int* enabled, int* checked);

// Elapsed time of a countdown.
struct CElapsedTime {
  int minutes = 0;
  int seconds = 0;
};
// One second more (past 59 seconds the minutes grow and the seconds start
// at 0); 1 when the interval is then reached (more minutes, or as many
// minutes and at least as many seconds).
int jobctl_AdvanceElapsed(CElapsedTime* elapsed, int intervalMinutes, int intervalSeconds);
// The countdown line: "%d minute%s, %d second%s until refresh", or
// "%d second%s until refresh" with 0 minutes left ("s" for 2 or more);
// "Auto refreshing is disabled" with auto-refresh off.
std::string jobctl_CountdownText(int autoRefresh, int refreshMinutes, int refreshSeconds,
                                 const CElapsedTime& elapsed);

// The servers a command takes (see CJobControl).  includeInternet is
// g_includeInternetGames; the folder flags are read through
// folder_GetQueryFlag.
std::vector<CServerRecord*> jobctl_TakeAllServers(int includeInternet);
std::vector<CServerRecord*> jobctl_TakeFolderServers(DWORD code, int ping);

// ---- the controller -------------------------------------------------------------------------

enum JobSlot { JOBSLOT_REFRESH = 0, JOBSLOT_MASTER = 1, JOBSLOT_QUEUED = 2, JOBSLOT_COUNT = 3 };

class CJobControl {
 public:
  // Neither is owned; null threads use the engine's registry and clock.
  explicit CJobControl(IJobControlHost* host, IJobThreads* threads = nullptr);
  // ShutdownJobs.
  ~CJobControl();
  CJobControl(const CJobControl&) = delete;
  CJobControl& operator=(const CJobControl&) = delete;

  // ---- slots and busy state ----
  CRefreshJob* GetJob(int slot) const;
  // 1 while the slot's job thread runs.
  int IsJobRunning(int slot) const;
  int IsAnySlotBusy() const;
  // Tells the server list, g_busy, the main window and the context menu
  // whether a job runs (1) or not (0).
  void SetBusy(int busy);
  // Publishes the enable and check states of the tree's commands for the
  // current item to the main window.
  void UpdateCommandStates();
  // Stop Searching (33031, F8): resumes while paused, else asks every job
  // to stop.
  void OnStop();
  // Asks every job to stop and waits (1 ms steps) until neither the master
  // job nor the refresh job runs, or 5 s have passed.  The queued job is not
  // waited for.
  void StopAllJobs();
  // At exit: StopAllJobs, then joins the engine's threads when a job thread
  // still runs, then frees every job in the slots.  Safe to call twice.
  void ShutdownJobs();

  // ---- commands ----
  void OnRefreshAll() { RefreshAll(); }
  void RefreshAll();
  void PingAll();
  void RefreshFolder();
  void OnPingFolder();
  void OnRefreshSelected();
  void OnFindInternetGames();
  void OnFindMusic() { OnFindInternetGames(); }
  void OnRefreshInternetMusic() { StartMasterListJob(TREE_CODE_INTERNET_MUSIC, 18); }
  void StartMasterListJob(DWORD code, int gameType);
  LRESULT OnPause();
  LRESULT OnResume();
  void SetPaused(int pause, int minimize);
  // WM_SV_SERVERUPDATED sent to the tree: a record is queued for the server
  // list, null runs Refresh All.
  LRESULT OnServerChanged(CServerRecord* server);

  // ---- job events ----
  // WM_SV_JOBEVENT: pops one event and applies it.
  LRESULT OnJobEventMessage();
  void OnJobEvent(int code, int value, CRefreshJob* job);
  void OnJobFinished(int result, int textId, CRefreshJob* job);

  // ---- timers ----
  // Arms timers 6 and 69 (first tick after 1024 ms); window thread.
  void ArmTimers();
  // WM_TIMER of the tree view (ids 6, 44, 69; during shut-down every tick
  // applies one queued job event instead).
  void OnTimer(UINT id);
  // A LAN socket became readable while the LAN was quiet: the poll runs
  // again 64 ms from now and keeps its 64 ms pace while replies come.
  void OnLanReadable();
  // Restarts the auto-refresh countdown.
  void RestartCountdown() { m_refreshElapsed = CElapsedTime(); }
  const CElapsedTime& GetRefreshElapsed() const { return m_refreshElapsed; }
  // The HTML export interval ("UpdateEveryMinutes", "UpdateEverySeconds" of
  // "Settings\HTML").
  void SetHtmlExportInterval(int minutes, int seconds);
  void GetHtmlExportInterval(int* minutes, int* seconds) const;

 private:
  struct Slot {
    CRefreshJob* job = nullptr;
    std::shared_ptr<std::atomic<int>> running;
    // Set by 5224 / 5225: the job's end shows this failure instead of
    // "Complete".
    int failed = 0;
    int failedText = 0;
  };
  enum LocalJob { LOCAL_REFRESH_ALL, LOCAL_PING_ALL, LOCAL_REFRESH_FOLDER, LOCAL_PING_FOLDER, LOCAL_REFRESH_SELECTED };

  void StartLocalJob(LocalJob kind);
  CRefreshJob* NewJob(int internet, int gameType);
  int StartJob(int slot, IJobThreads::Entry entry);
  int SlotOf(const CRefreshJob* job) const;
  void EndJob(int code, CRefreshJob* job);
  void FailJob(int textId, CRefreshJob* job);
  void StartQueuedJob();
  void HandOverServers(int value, CRefreshJob* job);
  void ShowJobStatus(int code, int value, CRefreshJob* job);
  void ShowProgressStep(const char* format, int value, CRefreshJob* job);
  void FreeSlot(int slot);
  void OnCountdownTick();
  void OnExportTick();
  void Fire(int trigger);
  void PostJobState(WPARAM phase);

  IJobControlHost* m_host;
  IJobThreads m_defaultThreads;
  IJobThreads* m_threads;
  Slot m_slots[JOBSLOT_COUNT];
  CElapsedTime m_refreshElapsed;
  CElapsedTime m_exportElapsed;
  int m_exportMinutes = 0;
  int m_exportSeconds = 45;
};

// ---- HTML export switches ("Settings\HTML"), read at network start-up ---------------------------

struct CHtmlExportSettings {
  std::atomic<int> active{0};        // "Active"
  std::atomic<int> transferType{0};  // "TransferType"
  std::atomic<int> generateType{0};  // "GenerateType": 1 exports PHP variables
};
extern CHtmlExportSettings g_htmlExport;

// "RefreshEveryMinutes" and "RefreshEverySeconds" of "Settings\Refreshing"
// (clamped at network start-up); "AutoRefresh" is g_autoRefresh.
extern std::atomic<int> g_refreshEveryMinutes;
extern std::atomic<int> g_refreshEverySeconds;
