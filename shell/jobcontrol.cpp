/*
 * Runs the server query jobs of the program from the window thread: it builds a job, puts it in a
 * slot, starts its thread, and turns the events the thread queues into status texts, phase
 * messages and event triggers. The refresh slot holds local refreshes and pings, the master slot
 * an internet list job, and the queued slot an internet job that waits for a refresh to stop. A
 * job stays in its slot until EndJob, a failed start or shutdown frees it, so a slot can be busy
 * after its thread has finished. Timer ticks drive the countdown to the next refresh, the HTML
 * export and the LAN polling.
 */
#include "shell/jobcontrol.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/fileutil.h"
#include "core/messages.h"
#include "core/modcatalog.h"
#include "core/neighbours/events.h"
#include "core/neighbours/friends.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/regions.h"
#include "core/neighbours/views.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "filters/watches.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/windefs.h"
#include "query/jobevents.h"
#include "query/lanbroadcast.h"
#include "query/lanlistener.h"
#include "query/lanstate.h"
#include "query/querylimits.h"
#include "query/queryworker.h"
#include "query/scheduler.h"
#include "query/stopflags.h"
#include "shell/app.h"
#include "shell/commandids.h"
#include "shell/commandstate.h"
#include "shell/frameglobals.h"

CHtmlExportSettings g_htmlExport;
// Both parts of the interval are read afresh at every countdown tick, so a change takes effect
// without restarting a timer. The initial 0 minutes and 20 seconds mean a refresh on the twentieth
// counted tick.
std::atomic<int> g_refreshEveryMinutes{0};
std::atomic<int> g_refreshEverySeconds{20};

namespace {

// The longest StopAllJobs waits for the threads; ShutdownJobs then joins whatever still runs,
// without a limit.
constexpr int kStopWaitMs = 5000;
// The value a JOBEVENT_REPLACE_SERVERS event must carry for the job to get a new server list; with
// another value the job keeps its own.
constexpr int kHandOverValue = 9999;
// The first and last game numbers jobctl_TakeAllServers goes through, both included.
constexpr int kFirstGame = 1;
constexpr int kLastGame = 126;
constexpr int kMusic = 18;
constexpr int kSchedulerFriends = 0;
constexpr int kSchedulerOneShot = 1;

constexpr const char* kStopped = "Stopped";

// Event triggers of the events manager.
constexpr int kListStarted = 300;
constexpr int kListCompleted = 301;
constexpr int kListAborted = 302;
constexpr int kRefreshStarted = 400;
constexpr int kRefreshCompleted = 401;
constexpr int kRefreshAborted = 402;
constexpr int kPingStarted = 500;
constexpr int kPingCompleted = 501;
constexpr int kPingAborted = 502;

// The kinds Refresh All leaves to the internet lists and the LAN search.
bool IsListedKind(DWORD kind) {
  return kind == TREE_KIND_INTERNET || kind == TREE_KIND_MODS || kind == TREE_KIND_MODENTRY ||
         kind == TREE_KIND_STANDARD || kind == TREE_KIND_GAMETYPES || kind == TREE_KIND_LAN;
}

// The kinds whose own server set a folder refresh or ping takes.
bool IsSetKind(DWORD kind) {
  // Compared with IsListedKind this adds the user folder. The game node is left out because
  // jobctl_TakeFolderServers collects its servers from the registry rather than from a set.
  return kind == TREE_KIND_FOLDER || kind == TREE_KIND_INTERNET || kind == TREE_KIND_LAN ||
         kind == TREE_KIND_GAMETYPES || kind == TREE_KIND_MODS || kind == TREE_KIND_MODENTRY ||
         kind == TREE_KIND_STANDARD;
}

// A game's servers for Refresh All and the game node: the listed kinds only
// with "IncludeInternetGames"; a user folder's only when the folder is
// queried (queryFolders 0: every user-folder server).
void TakeGameServers(int game, int includeInternet, int queryFolders, std::vector<CServerRecord*>* out) {
  const int count = srv_GetServerCount(game);
  for (int i = 0; i < count; ++i) {
    CServerRecord* server = srv_GetServerAt(game, i);
    if (server == nullptr) continue;
    // The code is loaded once, so the kind and the folder's query flag are judged from the same
    // value even if another thread changes it meanwhile.
    const DWORD code = server->treeItemCode.load();
    const DWORD kind = tree_Kind(code);
    if (IsListedKind(kind) && !includeInternet) continue;
    if (kind == TREE_KIND_FOLDER && queryFolders && !folder_GetQueryFlag(code)) continue;
    out->push_back(server);
  }
}

// Both numbers are passed whatever the format uses; a format with one %d ignores the second. Text
// beyond 127 characters is cut.
std::string Format(const char* format, int a, int b) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Where a new job's server list goes when no temporary file can be made.
std::string FallbackListFile() {
  // The name is fixed, so a file left there by an earlier job is removed first; otherwise the new
  // job would find the old list under its own file name.
  const std::string path = path_ToNative(path_Join(g_appFolder, "slists\\updlist.txt"));
  unlink(path.c_str());
  return path;
}

}  // namespace

// ---- texts -------------------------------------------------------------------------------------

const char* jobctl_StringText(int id) {
  // An unknown id gives an empty string, not null, so callers can pass the result on unchecked.
  switch (id) {
    case 150: return "Retrieving server listing";
    case 164: return "Auto refreshing is disabled";
    case 173: return "Could not connect to Sorvenix Master";
    case 174: return "Could not authenticate with Sorvenix Master";
    case 205: return "Connecting to Sorvenix Master";
    case 206: return "Connected to Sorvenix Master";
    case 209: return "Loading server listing";
    case 234: return "Paused.  Press F8 to resume";
    case 32990: return "HTML";
    case 32991: return "PHP variables";
    default: return "";
  }
}

// ---- host defaults ----------------------------------------------------------------------------

void IJobControlHost::PostToServerList(UINT message, WPARAM wParam, LPARAM lParam) {
  // The view pointer is read once into a local, so the test and the use see the same view. Without
  // a view the message is dropped.
  if (CContentsView* list = g_pContentsView.load()) PostMessage(list->GetHwnd(), message, wParam, lParam);
}

// Local jobs re-filter each queried server in the list; internet jobs first
// put each server of a master list into its game's internet sets.
void IJobControlHost::GetServerCallback(int internet, RefreshServerCallback* callback, void** context) {
  *callback = internet ? CContentsView::OnInternetServerCallback : CContentsView::OnServerQueried;
  *context = g_pContentsView.load();
}

void IJobControlHost::PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  if (CMainFrame* frame = g_pMainFrame.load()) PostMessage(frame->GetHwnd(), message, wParam, lParam);
}

void IJobControlHost::SetTaskbarProgress(uint64_t completed, uint64_t total) {
  if (CMainFrame* frame = g_pMainFrame.load()) frame->SetTaskbarProgress(completed, total);
}

void IJobControlHost::ClearTaskbarProgress() {
  if (CMainFrame* frame = g_pMainFrame.load()) frame->ClearTaskbarProgress();
}

void IJobControlHost::StartLanBroadcast() { lan_StartLanBroadcast(); }
// Takes in the replies first and then reports whether more are waiting; OnTimer chooses the short
// or the quiet poll interval by that answer.
int IJobControlHost::PollLan() {
  lan_PollReplies(g_pTreeView.load());
  return lan_RepliesWaiting();
}
void IJobControlHost::ExpireLanServers() { srv_ExpireLanServers(); }

// Returns 0 when nothing was started. The flag is raised before the thread exists, so IsJobRunning
// is already true when this returns, unless the job has finished by then; raising it afterwards
// could overwrite the 0 of a very short job.
int IJobThreads::Start(Entry entry, CRefreshJob* job, const std::shared_ptr<std::atomic<int>>& running) {
  if (entry == nullptr || job == nullptr || !running) return 0;
  running->store(1);
  std::shared_ptr<std::atomic<int>> flag = running;
  // the flag, not the job, is the last thing the thread touches: the window
  // thread may free the job as soon as its completion event is queued
  const int started = query_StartThread([entry, job, flag] {
    entry(job);
    flag->store(0);
  });
  // No thread will lower the flag in this case, and a flag left at 1 would make StopAllJobs wait
  // out its whole limit.
  if (!started) running->store(0);
  return started;
}

void IJobThreads::JoinAll() { query_JoinAll(); }
uint32_t IJobThreads::NowMs() { return timeGetTime(); }
void IJobThreads::SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

// ---- rules -------------------------------------------------------------------------------------

CTreeCommandStates jobctl_GetCommandStates(const CJobTreeItem& item, int queryFlag) {
  // Without an item the states are returned as constructed. The kinds not named in the switch, the
  // LAN node among them, get the same.
  CTreeCommandStates s;
  if (!item.exists) return s;
  const DWORD kind = tree_Kind(item.code);
  // For folder, game and internet nodes the two find commands exclude each other: game type 18
  // gets the music one, other types the internet games one. The mod and game type nodes below make
  // no such distinction.
  const bool music = item.gameType == kMusic;
  const WPARAM on = CMDSTATE_ON;
  switch (kind) {
    case TREE_KIND_FOLDER:
      s.findInternetGames = music ? 0 : on;
      s.findMusic = music ? on : 0;
      s.properties = on;
      s.queryEnable = on;
      s.newServer = on;
      s.newFolder = on;
      s.queryCheck = queryFlag ? on : 0;
      break;
    case TREE_KIND_GAME:
      s.findInternetGames = music ? 0 : on;
      s.findMusic = music ? on : 0;
      s.newServer = on;
      s.newFolder = on;
      break;
    case TREE_KIND_INTERNET:
      s.findInternetGames = music ? 0 : on;
      s.findMusic = music ? on : 0;
      break;
    case TREE_KIND_MODS:
    case TREE_KIND_MODENTRY:
    case TREE_KIND_STANDARD:
    case TREE_KIND_GAMETYPES:
      s.findInternetGames = on;
      break;
    default:
      break;
  }
  return s;
}

// Returns 1 when the command is handled here, and 0 with *enabled untouched otherwise. A *checked
// of -1 means that the command has no check state.
int jobctl_GetUpdateCommandUi(UINT command, DWORD entryId, int* enabled, int* checked) {
  *checked = -1;
  if (command == ID_STOP) {
    *enabled = g_busy.load() != 0 ? 1 : 0;
    return 1;
  }
  if (command < JOBCTL_MODMENU_FIRST || command > JOBCTL_MODMENU_LAST) return 0;
  *enabled = 1;
  CModificationEntry entry;
  // The last id of the menu range is enabled but gets no check state, and neither does an entry id
  // of 0 or one the catalogue does not know.
  if (command < JOBCTL_MODMENU_LAST && entryId != 0 && modcat_GetEntryCopy(entryId, &entry))
    *checked = entry.enabled ? 1 : 0;
  return 1;
}

// Counts one second and returns 1 once the interval is reached. With 0 minutes and 20 seconds,
// calls 1 to 19 return 0 and call 20 returns 1. The time is not reset here: until the caller does
// so, further calls keep counting and keep returning 1.
int jobctl_AdvanceElapsed(CElapsedTime* elapsed, int intervalMinutes, int intervalSeconds) {
  if (++elapsed->seconds > 59) {
    elapsed->seconds = 0;
    ++elapsed->minutes;
  }
  if (elapsed->minutes > intervalMinutes) return 1;
  return elapsed->minutes == intervalMinutes && elapsed->seconds >= intervalSeconds ? 1 : 0;
}

std::string jobctl_CountdownText(int autoRefresh, int refreshMinutes, int refreshSeconds,
                                 const CElapsedTime& elapsed) {
  if (!autoRefresh) return jobctl_StringText(164);
  // Worked in whole seconds so that the borrow between minutes and seconds needs no care: an
  // interval of 2 min 5 s with 0 min 50 s elapsed leaves 120 + 5 - 50 = 75, shown as "1 minute, 15
  // seconds until refresh".
  const int remaining = (refreshMinutes - elapsed.minutes) * 60 + refreshSeconds - elapsed.seconds;
  int minutes = remaining / 60;
  int seconds = remaining % 60;
  // Past the end of the interval the remainder is negative, and division and modulo both keep that
  // sign: -65 gives -1 and -5. Each part is therefore raised to 0 on its own.
  if (minutes < 0) minutes = 0;
  if (seconds < 0) seconds = 0;
  auto plural = [](int n) { return n >= 2 ? "s" : ""; };
  char text[128];
  if (minutes == 0)
    std::snprintf(text, sizeof text, "%d second%s until refresh", seconds, plural(seconds));
  else
    std::snprintf(text, sizeof text, "%d minute%s, %d second%s until refresh", minutes, plural(minutes), seconds,
                  plural(seconds));
  return text;
}

// User folders whose query flag is off are left out, and since Ping All takes its list from here
// too, it skips them as well.
std::vector<CServerRecord*> jobctl_TakeAllServers(int includeInternet) {
  std::vector<CServerRecord*> servers;
  for (int game = kFirstGame; game <= kLastGame; ++game) TakeGameServers(game, includeInternet, 1, &servers);
  return servers;
}

// The list is empty for a kind that has no servers of its own, before the view framework exists,
// or when no set belongs to the code. StartLocalJob treats all of these like an empty folder.
std::vector<CServerRecord*> jobctl_TakeFolderServers(DWORD code, int ping) {
  std::vector<CServerRecord*> servers;
  const DWORD kind = tree_Kind(code);
  if (kind == TREE_KIND_GAME) {
    // A game node carries its game number in the low bits of its code. Internet servers are always
    // left out here; a refresh also skips folders that are not queried, while a ping takes every
    // user-folder server.
    TakeGameServers(static_cast<int>(code & TREE_LOW_MASK), 0, ping ? 0 : 1, &servers);
    return servers;
  }
  if (!IsSetKind(kind) || g_pViewFramework == nullptr) return servers;
  CServerSetPtr set = g_pViewFramework->FindSet(code);
  if (!set) return servers;
  // The lock covers only the copying of the pointers; the list is used after it is released.
  set->Lock();
  // A ping takes just the servers the set counts as included, while a refresh takes every server
  // in it.
  if (ping) {
    servers = set->GetIncludedArray();
  } else {
    const int count = set->GetCount();
    for (int i = 0; i < count; ++i)
      if (CServerRecord* server = set->GetAt(i)) servers.push_back(server);
  }
  set->Unlock();
  return servers;
}

// ---- the controller ----------------------------------------------------------------------------

CJobControl::CJobControl(IJobControlHost* host, IJobThreads* threads)
    : m_host(host), m_threads(threads ? threads : &m_defaultThreads) {}

// Blocks until running job threads have ended, since those threads work on jobs that this object
// frees.
CJobControl::~CJobControl() { ShutdownJobs(); }

CRefreshJob* CJobControl::GetJob(int slot) const {
  return slot >= 0 && slot < JOBSLOT_COUNT ? m_slots[slot].job : nullptr;
}

// Tells whether the slot's thread is still at work. A job whose thread has ended but whose last
// event is still waiting gives 0 here and yet counts as busy in IsAnySlotBusy.
int CJobControl::IsJobRunning(int slot) const {
  if (slot < 0 || slot >= JOBSLOT_COUNT || m_slots[slot].job == nullptr || !m_slots[slot].running) return 0;
  return m_slots[slot].running->load() ? 1 : 0;
}

// The queued slot counts too, although its job has no thread yet, so a local refresh cannot slip
// in ahead of it.
int CJobControl::IsAnySlotBusy() const {
  for (const Slot& slot : m_slots)
    if (slot.job != nullptr) return 1;
  return 0;
}

// Compares pointers without reading the job, so it may be asked about a job that is already freed.
// The queued slot is not searched: its job has no thread and so reports no events.
int CJobControl::SlotOf(const CRefreshJob* job) const {
  if (job == nullptr) return -1;
  if (m_slots[JOBSLOT_REFRESH].job == job) return JOBSLOT_REFRESH;
  if (m_slots[JOBSLOT_MASTER].job == job) return JOBSLOT_MASTER;
  return -1;
}

void CJobControl::PostJobState(WPARAM phase) { m_host->PostToServerList(WM_SV_JOBSTATE, phase, 0); }

void CJobControl::Fire(int trigger) {
  if (CEventsFramework* events = g_pEventsFramework.load()) events->FireEvent(trigger);
}

// g_busy is stored before the main window is told about Stop, because jobctl_GetUpdateCommandUi
// enables that command from g_busy.
void CJobControl::SetBusy(int busy) {
  m_host->PostToServerList(WM_SV_BUSYCHANGED, static_cast<WPARAM>(busy), 0);
  g_busy.store(busy);
  m_host->PostToMainWindow(WM_SV_COMMANDSTATE, busy == 1 ? 0x8002 : 2, ID_STOP);
  m_host->EnableStopMenuItem(busy != 0 ? 1 : 0);
}

void CJobControl::UpdateCommandStates() {
  const CJobTreeItem item = m_host->GetCurrentItem();
  // The query flag is asked for only when the item is a folder; for other kinds the code does not
  // name one.
  const int queryFlag = item.exists && tree_Kind(item.code) == TREE_KIND_FOLDER ? folder_GetQueryFlag(item.code) : 0;
  const CTreeCommandStates s = jobctl_GetCommandStates(item, queryFlag);
  m_host->PostToMainWindow(WM_SV_COMMANDCHECK, s.queryCheck | 1, ID_QUERY_WHEN_REFRESHING);
  m_host->PostToMainWindow(WM_SV_COMMANDSTATE, s.findInternetGames | 2, ID_FIND_INTERNET_GAMES);
  m_host->PostToMainWindow(WM_SV_COMMANDSTATE, s.findMusic | 2, ID_FIND_MUSIC);
  m_host->PostToMainWindow(WM_SV_COMMANDSTATE, s.properties | 1, ID_FOLDER_PROPERTIES);
  m_host->PostToMainWindow(WM_SV_COMMANDSTATE, s.queryEnable | 1, ID_QUERY_WHEN_REFRESHING);
  m_host->PostToMainWindow(WM_SV_COMMANDSTATE, s.newServer | 3, ID_NEW_SERVER);
  m_host->PostToMainWindow(WM_SV_COMMANDSTATE, s.newFolder | 1, ID_NEW_FOLDER);
}

// During a pause Stop means Resume: the jobs get no stop request and go on once SetPaused has
// cleared their pause flags.
void CJobControl::OnStop() {
  if (g_paused.load() == 1) {
    m_host->PostToMainWindow(WM_COMMAND, ID_RESUME, 0);
    return;
  }
  // The global flag and the flag of each job are both set. StartJob clears only the global one, so
  // a queued job marked here keeps its request when it moves to the master slot.
  g_stopRequested.store(1);
  for (Slot& slot : m_slots)
    if (slot.job != nullptr) slot.job->stopRequested.store(1);
}

// Asks and waits, but frees nothing. It may return with threads still running, so callers must
// check IsJobRunning before they free a job.
void CJobControl::StopAllJobs() {
  for (Slot& slot : m_slots)
    if (slot.job != nullptr) slot.job->stopRequested.store(1);
  const uint32_t start = m_threads->NowMs();
  while (IsJobRunning(JOBSLOT_MASTER) || IsJobRunning(JOBSLOT_REFRESH)) {
    // The unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x00000100 it gives 0x200, that is 512 ms.
    if (m_threads->NowMs() - start >= static_cast<uint32_t>(kStopWaitMs)) break;
    m_threads->SleepMs(1);
  }
}

// A second call finds the slots empty and returns at once, so the destructor may follow an
// explicit shutdown.
void CJobControl::ShutdownJobs() {
  if (!IsAnySlotBusy()) return;
  StopAllJobs();
  bool running = false;
  for (int slot = 0; slot < JOBSLOT_COUNT; ++slot)
    if (IsJobRunning(slot)) running = true;
  // a job is never freed under its own thread
  if (running) m_threads->JoinAll();
  // This includes the queued job, which no thread has touched. Events still queued for these jobs
  // are recognised by SlotOf and ignored.
  for (int slot = 0; slot < JOBSLOT_COUNT; ++slot) FreeSlot(slot);
}

// The caller must know that the job's thread has finished with the job. Resetting the slot also
// clears the failure mark and drops this side's hold on the running flag; the thread keeps its own
// share, so its last store is still valid.
void CJobControl::FreeSlot(int slot) {
  Slot& s = m_slots[slot];
  if (s.job != nullptr) refresh_FreeJob(s.job);
  s = Slot();
}

// ---- starting jobs --------------------------------------------------------------------------

CRefreshJob* CJobControl::NewJob(int internet, int gameType) {
  // Builds a job without putting it in a slot or starting it; until it is in a slot, the caller
  // alone holds it. Null when no job can be created.
  CRefreshJob* job = refresh_CreateJob();
  if (job == nullptr) return nullptr;
  job->state = JOBSTATE_BUILDING;
  // The returned path belongs to the caller and is released with free once the job has its copy.
  if (char* path = util_CreateTempFile("SVL")) {
    job->listFile = path;
    std::free(path);
  } else {
    job->listFile = FallbackListFile();
  }
  if (!internet) {
    job->queryingText = "Refreshing servers";
    job->pingingText = "Pinging servers";
  } else if (gameType == kMusic) {
    job->queryingText = "Refreshing Internet Music";
    job->pingingText = "Pinging Internet Music";
  } else {
    job->queryingText = "Refreshing Internet Games";
    job->pingingText = "Pinging Internet Games";
  }
  job->statusIcon = JOBCTL_ICON_JOB;
  // The general ping setting is only the starting value; StartLocalJob turns it off for a refresh
  // of selected servers.
  job->pingFlag = g_queryLimits.pingServers.load() ? 1 : 0;
  job->owner = this;
  RefreshServerCallback callback = nullptr;
  void* context = nullptr;
  m_host->GetServerCallback(internet, &callback, &context);
  job->serverCallback = callback;
  job->callbackContext = context;
  return job;
}

// The slot must already hold its job. On failure the job is freed and 0 is returned, so callers
// must not use their job pointer afterwards.
int CJobControl::StartJob(int slot, IJobThreads::Entry entry) {
  Slot& s = m_slots[slot];
  // Each start gets a new flag, so the late final store of an earlier thread in this slot cannot
  // mark the new job as finished.
  s.running = std::make_shared<std::atomic<int>>(0);
  // a Stop pressed while nothing ran must not end the new job's queries
  g_stopRequested.store(0);
  if (m_threads->Start(entry, s.job, s.running)) return 1;
  // no thread will ever post its completion: the job ends here
  FreeSlot(slot);
  PostJobState(JOBPHASE_IDLE);
  // The callers set busy before the start, so it is worked out again from the two slots whose jobs
  // have threads.
  SetBusy(m_slots[JOBSLOT_REFRESH].job != nullptr || m_slots[JOBSLOT_MASTER].job != nullptr ? 1 : 0);
  return 0;
}

void CJobControl::RefreshAll() { StartLocalJob(LOCAL_REFRESH_ALL); }
void CJobControl::PingAll() { StartLocalJob(LOCAL_PING_ALL); }
void CJobControl::RefreshFolder() { StartLocalJob(LOCAL_REFRESH_FOLDER); }
void CJobControl::OnPingFolder() { StartLocalJob(LOCAL_PING_FOLDER); }
void CJobControl::OnRefreshSelected() { StartLocalJob(LOCAL_REFRESH_SELECTED); }

// The common path of the five commands above. The job takes its slot before the servers are
// collected, and each way out after that either frees the slot or hands the job to StartJob.
void CJobControl::StartLocalJob(LocalJob kind) {
  if (IsAnySlotBusy()) return;
  const bool all = kind == LOCAL_REFRESH_ALL || kind == LOCAL_PING_ALL;
  const bool folder = kind == LOCAL_REFRESH_FOLDER || kind == LOCAL_PING_FOLDER;
  const bool ping = kind == LOCAL_PING_ALL || kind == LOCAL_PING_FOLDER;
  // A pause holds back only the two commands for all servers, one of which the countdown starts by
  // itself.
  if (all && g_paused.load() == 1) return;
  const CJobTreeItem item = m_host->GetCurrentItem();
  if (folder && !item.exists) return;
  if (all) {
    RestartCountdown();
    m_host->StartLanBroadcast();
  }

  CRefreshJob* job = NewJob(0, 0);
  if (job == nullptr) return;
  if (kind == LOCAL_REFRESH_SELECTED) job->pingFlag = 0;
  // Only folder jobs name a tree item. HandOverServers later looks up the server set by this code.
  if (folder) job->treeItemCode = item.code;
  m_slots[JOBSLOT_REFRESH] = Slot();
  m_slots[JOBSLOT_REFRESH].job = job;
  PostJobState(kind == LOCAL_PING_FOLDER ? JOBPHASE_PINGING : JOBPHASE_STARTED);
  m_host->ShowProgress(0, 0, nullptr);

  std::vector<CServerRecord*> servers;
  if (all) {
    servers = jobctl_TakeAllServers(g_includeInternetGames.load());
  } else if (folder) {
    servers = jobctl_TakeFolderServers(item.code, ping ? 1 : 0);
    // The list was copied above, before the broadcast, so servers that answer it are not in that
    // copy; their replies come in through PollLan.
    if (kind == LOCAL_REFRESH_FOLDER && tree_Kind(item.code) == TREE_KIND_LAN) m_host->StartLanBroadcast();
  } else {
    m_host->GetSelectedServers(&servers);
  }
  job->SetServers(servers);

  // With nothing to query, a folder or selection job is dropped before its thread starts. A job
  // for all servers starts even when empty and ends through its usual events.
  if (!all && servers.empty()) {
    // The slot must be free before OnFindInternetGames runs. Otherwise StartMasterListJob would
    // put the internet job in the queue behind a refresh that has no thread and so never reports
    // its end.
    FreeSlot(JOBSLOT_REFRESH);
    const DWORD itemKind = tree_Kind(item.code);
    // an empty internet list is fetched from the master server instead
    if (kind == LOCAL_REFRESH_FOLDER &&
        (itemKind == TREE_KIND_INTERNET || itemKind == TREE_KIND_MODS || itemKind == TREE_KIND_MODENTRY ||
         itemKind == TREE_KIND_STANDARD || itemKind == TREE_KIND_GAMETYPES))
      OnFindInternetGames();
    return;
  }
  PostJobState(ping ? JOBPHASE_PINGING : JOBPHASE_REFRESHING);
  m_host->ShowProgress(0, 0, nullptr);
  // Busy is set before the start because StartJob takes it back when no thread can be made; in the
  // other order a failed start would leave the window busy.
  SetBusy(1);
  // A ping uses the ping phase itself as the thread's entry, so the servers are not queried first.
  StartJob(JOBSLOT_REFRESH, ping ? refresh_PingPhase : refresh_JobThread);
}

void CJobControl::OnFindInternetGames() {
  const CJobTreeItem item = m_host->GetCurrentItem();
  if (item.exists) StartMasterListJob(item.code, item.gameType);
}

// At most one internet job runs and none is queued beside it: a further request is ignored. A
// local refresh in progress is asked to stop, and the new job waits in the queued slot until
// OnJobFinished starts it.
void CJobControl::StartMasterListJob(DWORD code, int gameType) {
  if (m_slots[JOBSLOT_MASTER].job != nullptr || m_slots[JOBSLOT_QUEUED].job != nullptr) return;
  if (g_paused.load() == 1 || g_shutdown.load() == 1) return;
  if (CRefreshJob* running = m_slots[JOBSLOT_REFRESH].job) running->stopRequested.store(1);
  const DWORD kind = tree_Kind(code);
  // A folder or game node has no internet list of its own, so the request moves to the game's
  // internet node. For game 18 the new code has 18 in its low bits and TREE_KIND_INTERNET in the
  // top four.
  if (kind == TREE_KIND_FOLDER || kind == TREE_KIND_GAME)
    code = static_cast<DWORD>(gameType) | (TREE_KIND_INTERNET << 28);
  if (tree_Kind(code) == TREE_KIND_INTERNET) m_host->ShowNoListingTip(gameType);

  CRefreshJob* job = NewJob(1, gameType);
  if (job != nullptr) {
    int jobGame = gameType;
    // For a mod entry the game comes from the catalogue, not from the caller. When the entry is
    // not found, the caller's game stays and no include filter is added.
    if (tree_Kind(code) == TREE_KIND_MODENTRY) {
      CModificationEntry entry;
      const DWORD id = code & TREE_LOW_MASK;
      if (modcat_GetEntryCopy(id, &entry)) {
        jobGame = entry.gameType;
        refresh_AddIncludeFilter(job, id);
      }
      job->filters.passwordFilter = 0;
      job->filters.passwordProtected = 0;
    } else if (tree_Kind(code) == TREE_KIND_STANDARD) {
      refresh_AddIncludeFilter(job, 0);
    }
    job->gameType = jobGame;
    job->treeItemCode = code;
    // Taken from the item that is current now, which is why SelectItemByCode comes last: after it
    // the current item could be another node.
    job->groupByModification = m_host->GetCurrentItem().hasChildren ? 1 : 0;
    CRegionFramework* regions = g_pRegionFramework.load();
    if (regions != nullptr && regions->IsFilteringEnabled()) {
      std::vector<uint16_t> ids;
      regions->GetActiveRegionIds(&ids);
      // A single region id of 0 stands for no restriction and is not copied. A list such as 0 and
      // 3 is copied whole.
      if (!(ids.size() == 1 && ids[0] == 0)) job->filters.regionLocations = ids;
    }
    // The slot is tested, not the thread: a refresh that has finished but whose end event is still
    // waiting also sends the new job to the queue, and EndJob then starts it.
    if (m_slots[JOBSLOT_REFRESH].job == nullptr) {
      PostJobState(JOBPHASE_STARTED);
      m_host->ShowProgress(0, 0, nullptr);
      SetBusy(1);
      m_slots[JOBSLOT_MASTER] = Slot();
      m_slots[JOBSLOT_MASTER].job = job;
      StartJob(JOBSLOT_MASTER, master_JobThread);
    } else {
      m_slots[JOBSLOT_QUEUED] = Slot();
      m_slots[JOBSLOT_QUEUED].job = job;
    }
  }
  // The node is selected even when no job could be created.
  m_host->SelectItemByCode(code);
}

// ---- pause -----------------------------------------------------------------------------------

LRESULT CJobControl::OnPause() {
  if (g_paused.load() != 1) SetPaused(1, 0);
  return 0;
}

LRESULT CJobControl::OnResume() {
  if (g_paused.load() == 1) SetPaused(0, 0);
  return 0;
}

// Serves both directions; OnPause and OnResume call it only when the state really changes. The
// flag of every held job is set as well, the queued one included, so that it does not start out of
// step.
void CJobControl::SetPaused(int pause, int minimize) {
  CFriendFramework* friends = g_pFriendFramework.load();
  if (friends != nullptr) friends->SetJobsPaused(pause ? 1 : 0);
  CRefreshSchedulerList* schedulers = g_pRefreshSchedulers.load();
  if (pause) {
    if (g_paused.load() != 1 && minimize == 1) m_host->MinimizeMainWindow();
    // An old stop request must go: OnCountdownTick takes one seen during a pause as a wish to
    // resume and would end the pause at a later tick.
    g_stopRequested.store(0);
    g_paused.store(1);
    // Busy is set even when no job exists, since it keeps Stop enabled, and Stop is one way to
    // leave the pause.
    SetBusy(1);
    PostJobState(JOBPHASE_PAUSED);
    m_host->PostToMainWindow(WM_SV_JOBSTATE, JOBPHASE_PAUSED, 0);
    if (friends != nullptr) friends->Pause();
    if (schedulers != nullptr) {
      schedulers->PauseScheduler(kSchedulerFriends);
      schedulers->PauseScheduler(kSchedulerOneShot);
    }
    m_host->SetStatusEntry(jobctl_StringText(234), -1, JOBCTL_KIND_PAUSE, JOBCTL_COLOR_STOPPED, JOBCTL_ICON_PAUSED,
                           JOBCTL_PAUSE_OWNER);
    for (Slot& slot : m_slots)
      if (slot.job != nullptr) slot.job->paused.store(1);
    return;
  }
  g_stopRequested.store(0);
  g_paused.store(0);
  PostJobState(JOBPHASE_IDLE);
  m_host->PostToMainWindow(WM_SV_JOBSTATE, JOBPHASE_IDLE, 0);
  if (friends != nullptr) friends->Resume();
  if (schedulers != nullptr) {
    schedulers->ResumeScheduler(kSchedulerFriends);
    schedulers->ResumeScheduler(kSchedulerOneShot);
  }
  m_host->SetStatusEntry("Resuming", 2, JOBCTL_KIND_PAUSE, JOBCTL_COLOR_STOPPED, JOBCTL_ICON_RESUMING,
                         JOBCTL_PAUSE_OWNER);
  for (Slot& slot : m_slots)
    if (slot.job != nullptr) slot.job->paused.store(0);
  // The pause forced busy to 1, so the real state is worked out again. The queued job is not
  // counted because it has no thread.
  SetBusy(m_slots[JOBSLOT_MASTER].job != nullptr || m_slots[JOBSLOT_REFRESH].job != nullptr ? 1 : 0);
}

// Without a server the change is taken to concern all of them and a full refresh is asked for,
// which RefreshAll ignores while a job or a pause is on.
LRESULT CJobControl::OnServerChanged(CServerRecord* server) {
  if (server != nullptr)
    srv_NotifyChanged(server);
  else
    RefreshAll();
  return 0;
}

// ---- job events -----------------------------------------------------------------------------

LRESULT CJobControl::OnJobEventMessage() {
  // Each message takes one event and owns it. An empty queue is normal, as OnTimer also takes
  // events while the program closes.
  CJobEvent* event = query_PopEvent();
  if (event == nullptr) return 0;
  OnJobEvent(event->code, event->value, event->job);
  delete event;
  return 0;
}

void CJobControl::OnJobEvent(int code, int value, CRefreshJob* job) {
  if (job == nullptr) return;
  // Worked out from the code alone, so it can be used below for a job that may no longer exist.
  const bool ending =
      code == JOBEVENT_JOB_DONE || code == JOBEVENT_JOB_STOPPED || code == JOBEVENT_MASTER_UNREACHABLE ||
      code == JOBEVENT_MASTER_BROKE_EXCHANGE;
  // an event of a job that no slot holds may name a job that is already
  // freed: nothing of it is read
  if (SlotOf(job) < 0) {
    if (ending) RestartCountdown();
    return;
  }
  switch (code) {
    case JOBEVENT_REPLACE_SERVERS:
      HandOverServers(value, job);
      return;
    case JOBEVENT_JOB_DONE:
    case JOBEVENT_JOB_STOPPED:
      EndJob(code, job);
      RestartCountdown();
      return;
    case JOBEVENT_MASTER_UNREACHABLE:
      // A failure does not free the job: its slot stays taken until a JOB_DONE or JOB_STOPPED
      // event brings it to EndJob.
      FailJob(JOBCTL_TEXT_NO_MASTER, job);
      RestartCountdown();
      return;
    case JOBEVENT_MASTER_BROKE_EXCHANGE:
      FailJob(JOBCTL_TEXT_MASTER_AUTH, job);
      RestartCountdown();
      return;
    default:
      ShowJobStatus(code, value, job);
      return;
  }
}

// The text counts the current phase, as in "Pinging server 12 of 40", while the taskbar shows the
// job's own finished count against taskbarTotal. A taskbarTotal of 0 leaves the taskbar alone.
void CJobControl::ShowProgressStep(const char* format, int value, CRefreshJob* job) {
  m_host->SetProgressPos(value, Format(format, value, job->total.load()).c_str());
  const int taskbarTotal = job->taskbarTotal.load();
  if (taskbarTotal != 0)
    m_host->SetTaskbarProgress(static_cast<uint64_t>(job->finished.load()), static_cast<uint64_t>(taskbarTotal));
}

// Without a status pane only the texts and progress bars are left out; phase messages, event
// triggers and the clearing of the taskbar still happen.
void CJobControl::ShowJobStatus(int code, int value, CRefreshJob* job) {
  // The query phase of a master job is announced with the list triggers instead of the refresh
  // ones.
  const bool master = SlotOf(job) == JOBSLOT_MASTER;
  const bool pane = m_host->HasStatusPane() != 0;
  auto entry = [&](const char* text, int seconds, COLORREF colour, int icon) {
    if (pane) m_host->SetStatusEntry(text, seconds, JOBCTL_KIND_JOB, colour, icon, job);
  };
  auto stopped = [&] {
    entry(kStopped, 2, JOBCTL_COLOR_STOPPED, JOBCTL_ICON_STOPPED);
    if (pane) m_host->ShowProgress(0, 0, nullptr);
    m_host->ClearTaskbarProgress();
  };
  switch (code) {
    case JOBEVENT_MASTER_CONNECTING:
      if (value != 0) entry("Trying another Sorvenix Master", -1, JOBCTL_COLOR_RUNNING, JOBCTL_ICON_NONE);
      entry(jobctl_StringText(205), -1, JOBCTL_COLOR_RUNNING, JOBCTL_ICON_NONE);
      if (pane) m_host->SetProgressText(jobctl_StringText(205));
      break;
    case JOBEVENT_MASTER_CONNECTED:
      entry(jobctl_StringText(206), -1, JOBCTL_COLOR_RUNNING, JOBCTL_ICON_NONE);
      if (pane) m_host->SetProgressText(jobctl_StringText(206));
      break;
    case JOBEVENT_MASTER_LIST_BEGINS:
      entry(jobctl_StringText(150), -1, JOBCTL_COLOR_WHITE, JOBCTL_ICON_NONE);
      if (pane) m_host->ShowProgress(1, value, nullptr);
      if (job->taskbarTotal.load() != 0) m_host->ClearTaskbarProgress();
      PostJobState(JOBPHASE_STARTED);
      Fire(kListStarted);
      break;
    case JOBEVENT_MASTER_LIST_PROGRESS:
      if (pane) ShowProgressStep("Retrieving server %d of %d", value, job);
      break;
    case JOBEVENT_MASTER_LIST_DONE:
      // a list cut at the limit must not pass for the whole list
      entry(value > 0 ? Format("Server listing cut at %d servers (the list limit)", value, 0).c_str()
                      : "Server listing retrieved",
            5, JOBCTL_COLOR_RETRIEVED, JOBCTL_ICON_NONE);
      if (pane) m_host->ShowProgress(0, 0, nullptr);
      break;
    // Only the display changes here; the idle phase and the abort trigger follow from EndJob.
    case JOBEVENT_MASTER_STOPPED:
    case JOBEVENT_LIST_LOAD_STOPPED:
      stopped();
      break;
    case JOBEVENT_LIST_LOAD_BEGINS:
      entry(jobctl_StringText(209), -1, JOBCTL_COLOR_RUNNING, JOBCTL_ICON_NONE);
      if (pane) m_host->ShowProgress(1, value, nullptr);
      PostJobState(JOBPHASE_LOADING);
      break;
    case JOBEVENT_LIST_LOAD_PROGRESS:
      if (pane) ShowProgressStep("Loading server %d of %d", value, job);
      break;
    case JOBEVENT_LIST_LOADED:
      entry("Finished loading", 2, JOBCTL_COLOR_WHITE, JOBCTL_ICON_NONE);
      break;
    case JOBEVENT_QUERY_BEGINS:
      entry(job->queryingText.c_str(), -1, JOBCTL_COLOR_RUNNING, job->statusIcon.load());
      if (pane) m_host->ShowProgress(1, value, nullptr);
      PostJobState(JOBPHASE_REFRESHING);
      Fire(master ? kListStarted : kRefreshStarted);
      break;
    case JOBEVENT_QUERY_PROGRESS:
      if (pane) ShowProgressStep("Refreshing server %d of %d", value, job);
      break;
    case JOBEVENT_QUERY_DONE:
      entry("Finished refreshing", 2, JOBCTL_COLOR_WHITE, JOBCTL_ICON_NONE);
      if (pane) m_host->ShowProgress(0, 0, nullptr);
      // When a ping phase is to follow, the taskbar progress is kept so that it can carry on;
      // otherwise it ends here.
      if (job->pingFlag.load() != 1) m_host->ClearTaskbarProgress();
      Fire(master ? kListCompleted : kRefreshCompleted);
      break;
    case JOBEVENT_QUERY_STOPPED:
      stopped();
      PostJobState(JOBPHASE_IDLE);
      Fire(master ? kListAborted : kRefreshAborted);
      break;
    case JOBEVENT_PING_BEGINS:
      entry(job->pingingText.c_str(), -1, JOBCTL_COLOR_RUNNING, JOBCTL_ICON_NONE);
      if (pane) m_host->ShowProgress(1, value, nullptr);
      PostJobState(JOBPHASE_PINGING);
      Fire(kPingStarted);
      break;
    case JOBEVENT_PING_PROGRESS:
      if (pane) ShowProgressStep("Pinging server %d of %d", value, job);
      break;
    case JOBEVENT_PING_DONE:
      entry("Finished pinging", 2, JOBCTL_COLOR_WHITE, JOBCTL_ICON_NONE);
      if (pane) m_host->ShowProgress(0, 0, nullptr);
      m_host->ClearTaskbarProgress();
      Fire(kPingCompleted);
      break;
    case JOBEVENT_PING_STOPPED:
      stopped();
      Fire(kPingAborted);
      break;
    default:
      break;  // JOBEVENT_MASTER_REQUESTED and unknown codes
  }
}

// Answers the job's request for a new server list with the included servers of its tree item. No
// replacement is made while paused or while the filters need ping results.
void CJobControl::HandOverServers(int value, CRefreshJob* job) {
  std::vector<CServerRecord*> servers;
  bool replace = value == kHandOverValue && g_filtersNeedPing.load() == 0 && g_paused.load() != 1 &&
                 g_pViewFramework != nullptr;
  if (replace) {
    CServerSetPtr set = g_pViewFramework->FindSet(job->treeItemCode.load());
    if (set) {
      set->Lock();
      servers = set->GetIncludedArray();
      set->Unlock();
    } else {
      // A missing set differs from an empty one: an empty set is handed over as a list of no
      // servers, a missing one makes the job keep what it has.
      replace = false;
    }
  }
  // the controller waits for an answer: without a replacement it is told at
  // once to keep its servers
  refresh_HandOverServers(job, replace ? &servers : nullptr);
}

// The job must be in the refresh or master slot, as OnJobEvent has checked. The error is shown now
// and remembered in the slot, so that EndJob reports it again instead of "Complete" or "Stopped".
void CJobControl::FailJob(int textId, CRefreshJob* job) {
  const int slot = SlotOf(job);
  m_slots[slot].failed = 1;
  m_slots[slot].failedText = textId;
  OnJobFinished(JOBCTL_RESULT_ERROR, textId, job);
  PostJobState(JOBPHASE_IDLE);
}

void CJobControl::EndJob(int code, CRefreshJob* job) {
  const int slot = SlotOf(job);
  const bool master = slot == JOBSLOT_MASTER;
  const bool failed = m_slots[slot].failed != 0;
  // This must come before OnJobFinished, which may start the queued job and set busy to 1 again;
  // done later it would mark that running job as idle.
  SetBusy(0);
  if (failed)
    OnJobFinished(JOBCTL_RESULT_ERROR, m_slots[slot].failedText, job);
  else
    OnJobFinished(code == JOBEVENT_JOB_DONE ? job->total.load() : JOBCTL_RESULT_STOPPED, 0, job);
  m_host->ClearTaskbarProgress();
  PostJobState(JOBPHASE_IDLE);
  // The last use of the job: the pointer is invalid from here on, and the triggers below rely only
  // on the values read above.
  FreeSlot(slot);
  // A failed job fires neither the completed nor the aborted trigger here.
  if (failed) return;
  if (code == JOBEVENT_JOB_DONE)
    Fire(master ? kListCompleted : kRefreshCompleted);
  else
    Fire(master ? kListAborted : kRefreshAborted);
}

void CJobControl::OnJobFinished(int result, int textId, CRefreshJob* job) {
  // A text id takes precedence over the result. Without one, any result other than the error and
  // stopped codes, such as a total of 40 servers, reads "Complete".
  const char* text = textId != 0 ? jobctl_StringText(textId)
                     : result == JOBCTL_RESULT_ERROR   ? "An error occurred"
                     : result == JOBCTL_RESULT_STOPPED ? kStopped
                                                       : "Complete";
  if (m_host->HasStatusPane()) {
    COLORREF colour = JOBCTL_COLOR_WHITE;
    int icon = JOBCTL_ICON_NONE;
    if (result == JOBCTL_RESULT_ERROR) {
      colour = JOBCTL_COLOR_ERROR;
    } else if (result == JOBCTL_RESULT_STOPPED) {
      colour = JOBCTL_COLOR_STOPPED;
      icon = JOBCTL_ICON_STOPPED;
    }
    m_host->SetStatusEntry(text, 2, JOBCTL_KIND_JOB, colour, icon, job);
    m_host->ShowProgress(0, 0, nullptr);
  }
  // The request was meant for the job that has just ended and must not reach the next one.
  g_stopRequested.store(0);
  StartQueuedJob();
}

void CJobControl::StartQueuedJob() {
  if (m_slots[JOBSLOT_MASTER].job != nullptr || m_slots[JOBSLOT_QUEUED].job == nullptr) return;
  // During shutdown the job stays in the queued slot, where ShutdownJobs frees it.
  if (g_shutdown.load() != 0) return;
  // The job moves rather than being shared: if the queued slot kept its pointer, the job would be
  // freed twice.
  m_slots[JOBSLOT_MASTER] = m_slots[JOBSLOT_QUEUED];
  m_slots[JOBSLOT_QUEUED] = Slot();
  PostJobState(JOBPHASE_STARTED);
  m_host->ShowProgress(0, 0, nullptr);
  SetBusy(1);
  StartJob(JOBSLOT_MASTER, master_JobThread);
}

// ---- timers --------------------------------------------------------------------------------

void CJobControl::ArmTimers() {
  // These are only the first ticks; OnTimer sets the next interval after each one.
  m_host->SetViewTimer(JOBCTL_TIMER_COUNTDOWN, JOBCTL_FIRST_TICK_MS);
  m_host->SetViewTimer(LAN_POLL_TIMER, JOBCTL_FIRST_TICK_MS);
}

// The new interval counts from now. Zero for both parts switches the export off.
void CJobControl::SetHtmlExportInterval(int minutes, int seconds) {
  m_exportMinutes = minutes;
  m_exportSeconds = seconds;
  m_exportElapsed = CElapsedTime();
}

void CJobControl::GetHtmlExportInterval(int* minutes, int* seconds) const {
  if (minutes) *minutes = m_exportMinutes;
  if (seconds) *seconds = m_exportSeconds;
}

// Each branch kills its timer before working and sets it again afterwards, so a slow tick cannot
// overlap the next.
void CJobControl::OnTimer(UINT id) {
  // while the program closes, the message loop may no longer deliver
  // WM_SV_JOBEVENT: every tick applies one queued event instead
  if (g_lanShutdown.load() || g_shutdown.load() == 1) {
    OnJobEventMessage();
    return;
  }
  switch (id) {
    case LAN_POLL_TIMER:
      m_host->KillViewTimer(LAN_POLL_TIMER);
      if (g_lanShutdown.load()) return;
      if (m_host->PollLan()) {
        // Replies are still waiting, so the short interval is kept until a poll finds none.
        m_host->SetViewTimer(LAN_POLL_TIMER, LAN_POLL_INTERVAL_MS);
        return;
      }
      // Quiet: the window thread sleeps until a LAN socket is readable
      // (OnLanReadable) instead of waking every 64 ms for nothing.
      m_host->WatchLan();
      m_host->SetViewTimer(LAN_POLL_TIMER, LAN_QUIET_POLL_MS);
      return;
    case JOBCTL_TIMER_COUNTDOWN:
      m_host->KillViewTimer(JOBCTL_TIMER_COUNTDOWN);
      if (g_lanShutdown.load()) return;
      OnCountdownTick();
      OnExportTick();
      m_host->SetViewTimer(JOBCTL_TIMER_COUNTDOWN, JOBCTL_COUNTDOWN_MS);
      return;
    // Not set again here: the expiry runs once each time the timer is set elsewhere.
    case LAN_EXPIRY_TIMER:
      m_host->KillViewTimer(LAN_EXPIRY_TIMER);
      m_host->ExpireLanServers();
      return;
    default:
      return;
  }
}

// Reads nothing itself. It only replaces the long quiet wait by a short one, and the poll timer's
// branch in OnTimer does the reading.
void CJobControl::OnLanReadable() {
  if (g_lanShutdown.load() || g_shutdown.load() == 1) return;
  // 64 ms from now, so a socket is still read at most once a tick
  m_host->KillViewTimer(LAN_POLL_TIMER);
  m_host->SetViewTimer(LAN_POLL_TIMER, LAN_POLL_INTERVAL_MS);
}

// While any slot is taken the countdown stands still and its text is left alone, so that job
// progress is not overwritten.
void CJobControl::OnCountdownTick() {
  if (IsAnySlotBusy()) return;
  const int minutes = g_refreshEveryMinutes.load();
  const int seconds = g_refreshEverySeconds.load();
  const int autoRefresh = g_autoRefresh.load();
  if (g_paused.load() != 1) {
    // The text is made before the second is counted. With a 20 second interval the first tick
    // shows "20 seconds", and the twentieth shows "1 second" and starts the refresh.
    m_host->SetProgressText(jobctl_CountdownText(autoRefresh, minutes, seconds, m_refreshElapsed).c_str());
  } else if (g_stopRequested.load() == 1) {
    SetPaused(0, 1);
  } else {
    return;
  }
  const int reached = jobctl_AdvanceElapsed(&m_refreshElapsed, minutes, seconds);
  // Time is counted even with auto refresh off. If it is switched on after the interval has passed
  // and the countdown was not restarted, the next tick refreshes.
  if (reached && autoRefresh && g_paused.load() != 1) RefreshAll();
}

void CJobControl::OnExportTick() {
  if (m_exportMinutes == 0 && m_exportSeconds == 0) return;
  if (!jobctl_AdvanceElapsed(&m_exportElapsed, m_exportMinutes, m_exportSeconds)) return;
  // Reset before the checks below, so an export that falls due during a pause or while exports are
  // inactive is skipped, not made up later.
  m_exportElapsed = CElapsedTime();
  if (!g_htmlExport.active.load() || g_paused.load() == 1) return;
  const int php = g_htmlExport.generateType.load() != 0 ? 1 : 0;
  const std::string text = std::string("Generating ") + jobctl_StringText(php ? 32991 : 32990);
  m_host->SetStatusEntry(text.c_str(), 2, JOBCTL_KIND_JOB, JOBCTL_COLOR_WHITE, JOBCTL_ICON_NONE, nullptr);
  m_host->RunHtmlExport(php);
}
