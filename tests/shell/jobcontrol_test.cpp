// Job control of the tree without a window: the command states, the busy
// state, Stop and StopAllJobs against fake job threads and a fake clock, the
// job events (texts, job phases, fired triggers, and that a job is freed only
// on its completion), the servers each command takes, the master-list queue,
// Pause / Resume and the timer ticks.
#include "shell/jobcontrol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/messages.h"
#include "core/modcatalog.h"
#include "core/neighbours/events.h"
#include "core/neighbours/views.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "filters/watches.h"
#include "platform/windefs.h"
#include "query/jobevents.h"
#include "query/lanstate.h"
#include "query/querylimits.h"
#include "query/stopflags.h"
#include "shell/commandids.h"
#include "shell/frameglobals.h"
#include "tests/shell/jobcontrol_host.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kQuake3 = GAME_QUAKE3;

// Job threads that never run: a started job "runs" until the test (or the
// fake clock, once the job was asked to stop) clears its flag.
class FakeThreads : public IJobThreads {
 public:
  // The job pointer is borrowed from the controller and may dangle once the job is freed. The flag
  // is shared, so clearing it stays valid even then.
  struct Started {
    Entry entry;
    CRefreshJob* job;
    std::shared_ptr<std::atomic<int>> running;
  };
  // Grows by one per successful start and is not trimmed when a job ends, so its size counts
  // starts since the last clear.
  std::vector<Started> started;
  int failStarts = 0;
  // Fake milliseconds, moved on by SleepMs alone; a wait of five seconds takes no real time.
  uint32_t now = 100000;
  // A running job notices its stop flag this long after the wait began;
  // -1: never.
  int noticeAfterMs = -1;
  // Set to now right before the call under test, because noticeAfterMs is measured from here.
  uint32_t waitStart = 0;
  int joins = 0;
  std::function<void()> onJoin;

  // A refused start returns 0 before the flag or the list is touched, so the job looks as if it
  // had never run. A granted one raises the flag at once, as if the thread were already inside its
  // entry function.
  int Start(Entry entry, CRefreshJob* job, const std::shared_ptr<std::atomic<int>>& running) override {
    if (failStarts) return 0;
    running->store(1);
    started.push_back({entry, job, running});
    return 1;
  }
  // The hook runs before the flags drop, so a test can look at the controller at the moment of the
  // join, while the threads still count as running.
  void JoinAll() override {
    ++joins;
    if (onJoin) onJoin();
    for (Started& s : started) s.running->store(0);
  }
  uint32_t NowMs() override { return now; }
  // With noticeAfterMs at 300 and a wait begun at 100000, the flags drop in the sleep that brings
  // the clock to 100300. With -1 they stay up, and the caller has to give up by its own limit.
  void SleepMs(uint32_t ms) override {
    now += ms;
    if (noticeAfterMs < 0 || now - waitStart < static_cast<uint32_t>(noticeAfterMs)) return;
    // only StopAllJobs waits, and it has asked every job to stop
    for (Started& s : started) s.running->store(0);
  }
};

// Needs no lock: no job thread runs here, so each trigger is fired on the test's own thread.
class RecordingEvents : public CEventsFramework {
 public:
  void FireEvent(int trigger) override { fired.push_back(trigger); }
  std::vector<int> fired;
};

// Gives each test a controller wired to the recording host and the fake threads. The controller
// also works on process-wide globals, so both SetUp and TearDown put those back; a flag left over
// from one test would change how the next one's commands behave.
class JobControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    str_InternInit();
    srv_InitRegistries();
    g_pViewFramework = new CViewFramework;
    // Set 0 is the one the controller reports changed servers to; it comes from the framework, so
    // the framework has to exist first.
    g_changedServers = g_pViewFramework->GetOrCreateSet(0);
    query_InitEventQueue();
    query_ClearEvents();
    g_shutdown = 0;
    g_lanShutdown = 0;
    g_stopRequested = 0;
    g_paused = 0;
    g_busy = 0;
    g_includeInternetGames = 0;
    g_autoRefresh = 1;
    g_refreshEveryMinutes = 0;
    // With no minutes this makes an auto refresh due after 20 countdown ticks; the countdown tests
    // rely on that number.
    g_refreshEverySeconds = 20;
    g_filtersNeedPing = 0;
    g_queryLimits.pingServers = FALSE;
    folder_ResetQueryFlags();
    g_pEventsFramework = &events;
    control = std::make_unique<CJobControl>(&host, &threads);
  }
  void TearDown() override {
    // The controller goes first, while the host, the threads, the event sink and the sets it works
    // with still exist.
    control.reset();
    g_pEventsFramework = nullptr;
    query_ClearEvents();
    // Drop this reference before deleting the framework that handed it out.
    g_changedServers.reset();
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    srv_FreeRegistries();
    g_shutdown = 0;
    g_lanShutdown = 0;
    g_paused = 0;
    g_stopRequested = 0;
    g_htmlExport.active = 0;
    g_htmlExport.generateType = 0;
    folder_ResetQueryFlags();
  }

  // Makes and registers a loopback server; the port alone tells the records apart. The code
  // decides which tree folder it belongs to. Registration order matters to callers, since the job
  // lists are compared in that order.
  CServerRecord* Server(int port, DWORD code, int game = kQuake3) {
    const std::string key = "127.0.0.1:" + std::to_string(port);
    CServerRecord* record =
        srv_Create(nullptr, nullptr, key.c_str(), nullptr, nullptr, nullptr, code, code & TREE_LOW_MASK, game);
    srv_RegisterServer(game, record, 0);
    return record;
  }

  // Changes what the host answers when asked for the current item; the controller is not told.
  // hasChildren falls back to 0 on each call, so it does not carry over from an earlier selection.
  void Select(DWORD code, int gameType, int hasChildren = 0) {
    host.item.exists = 1;
    host.item.code = code;
    host.item.gameType = gameType;
    host.item.hasChildren = hasChildren;
  }

  // A refresh job in the refresh slot (Refresh All over no servers).
  CRefreshJob* RunningRefresh() {
    // The slot owns the job. The pointer is good until a completion event or the end of the
    // controller frees it.
    control->RefreshAll();
    return control->GetJob(JOBSLOT_REFRESH);
  }

  // The controller is declared last, so even without TearDown it would be destroyed before the
  // three objects it points to.
  RecordingHost host;
  FakeThreads threads;
  RecordingEvents events;
  std::unique_ptr<CJobControl> control;
};

// ---- command states ------------------------------------------------------------------------------

struct StateCase {
  // Printed with a failed check, to tell which row it was.
  const char* name;
  int exists;
  DWORD code;
  int gameType;
  // Passed beside the item, not as part of it. It shows in the last column and, going by the
  // table, for user folders alone: the game rows pass 1 and still expect no check.
  int queryFlag;
  // find internet games, find music, properties, query enable, new server, new folder, query check
  int expected[7];
};

// The low part of these codes is the game type, so 0x10000015 goes with 21 and 0x10000012 with 18.
// Type 18 swaps the internet games command for the music one. User folders allow everything else,
// games allow new servers and folders, and the deeper nodes allow just the find command. The last
// row has a folder's code but no item, and that alone turns all seven off.
TEST(JobControlRules, CommandStatesFollowTheCurrentItem) {
  const StateCase cases[] = {
      {"user folder queried", 1, 0xE0000003, 21, 1, {1, 0, 1, 1, 1, 1, 1}},
      {"user folder not queried", 1, 0xE0000003, 21, 0, {1, 0, 1, 1, 1, 1, 0}},
      {"user folder of Music", 1, 0xE0000004, 18, 1, {0, 1, 1, 1, 1, 1, 1}},
      {"game", 1, 0x10000015, 21, 1, {1, 0, 0, 0, 1, 1, 0}},
      {"Music game", 1, 0x10000012, 18, 1, {0, 1, 0, 0, 1, 1, 0}},
      {"Internet Games", 1, 0x20000015, 21, 1, {1, 0, 0, 0, 0, 0, 0}},
      {"Internet Music", 1, 0x20000012, 18, 1, {0, 1, 0, 0, 0, 0, 0}},
      {"Mods", 1, 0x40000015, 21, 1, {1, 0, 0, 0, 0, 0, 0}},
      {"modification entry", 1, 0x50000007, 21, 1, {1, 0, 0, 0, 0, 0, 0}},
      {"Standard / Other", 1, 0x60000015, 21, 1, {1, 0, 0, 0, 0, 0, 0}},
      {"Game types", 1, 0x70000015, 21, 1, {1, 0, 0, 0, 0, 0, 0}},
      {"All Servers", 1, TREE_CODE_ALL_SERVERS, 0, 1, {0, 0, 0, 0, 0, 0, 0}},
      {"Local Area Network", 1, TREE_CODE_LAN, 0, 1, {0, 0, 0, 0, 0, 0, 0}},
      {"no item", 0, 0xE0000003, 21, 1, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const StateCase& c : cases) {
    CJobTreeItem item;
    item.exists = c.exists;
    item.code = c.code;
    item.gameType = c.gameType;
    const CTreeCommandStates s = jobctl_GetCommandStates(item, c.queryFlag);
    // The order here has to match the columns of expected, because the loop compares by index.
    const WPARAM got[7] = {s.findInternetGames, s.findMusic, s.properties, s.queryEnable,
                           s.newServer,         s.newFolder, s.queryCheck};
    // A state is a ready-made wParam bit: 0x8000 for on, 0 for off.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], c.expected[i] ? 0x8000u : 0u) << c.name << " column " << i;
  }
}

TEST_F(JobControlTest, UpdateCommandStatesPostsSevenStatesInOrder) {
  // The index is the folder number from 0xE0000003. Cleared, it makes the check message carry
  // 0x0001 without the 0x8000 bit, while the command itself stays enabled with 0x8001.
  g_folderQueryFlags[3] = 0;
  Select(0xE0000003, 21);
  control->UpdateCommandStates();
  // The check comes first and the six enable states follow. Game type 21 turns on the internet
  // games command (0x8002) and turns off the music one (0x0002).
  const std::vector<Posted> expected = {
      {'M', WM_SV_COMMANDCHECK, 0x0001, ID_QUERY_WHEN_REFRESHING},
      {'M', WM_SV_COMMANDSTATE, 0x8002, ID_FIND_INTERNET_GAMES},
      {'M', WM_SV_COMMANDSTATE, 0x0002, ID_FIND_MUSIC},
      {'M', WM_SV_COMMANDSTATE, 0x8001, ID_FOLDER_PROPERTIES},
      {'M', WM_SV_COMMANDSTATE, 0x8001, ID_QUERY_WHEN_REFRESHING},
      {'M', WM_SV_COMMANDSTATE, 0x8003, ID_NEW_SERVER},
      {'M', WM_SV_COMMANDSTATE, 0x8001, ID_NEW_FOLDER},
  };
  ASSERT_EQ(host.posts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(host.posts[i].message, expected[i].message) << i;
    EXPECT_EQ(host.posts[i].wParam, expected[i].wParam) << i;
    EXPECT_EQ(host.posts[i].lParam, static_cast<LPARAM>(expected[i].lParam)) << i;
  }
}

// Each call posts two messages, first to the server list and then the Stop command's state to the
// main window. So posts[3] is the second call's Stop state: 2, which is 0x8002 without the on bit.
TEST_F(JobControlTest, SetBusyTellsListFrameAndMenu) {
  control->SetBusy(1);
  EXPECT_EQ(g_busy.load(), 1);
  ASSERT_EQ(host.posts.size(), 2u);
  EXPECT_EQ(host.posts[0].to, 'L');
  EXPECT_EQ(host.posts[0].message, WM_SV_BUSYCHANGED);
  EXPECT_EQ(host.posts[0].wParam, 1u);
  EXPECT_EQ(host.posts[1].to, 'M');
  EXPECT_EQ(host.posts[1].message, WM_SV_COMMANDSTATE);
  EXPECT_EQ(host.posts[1].wParam, 0x8002u);
  EXPECT_EQ(host.posts[1].lParam, static_cast<LPARAM>(ID_STOP));
  control->SetBusy(0);
  EXPECT_EQ(g_busy.load(), 0);
  EXPECT_EQ(host.posts[3].wParam, 2u);
  // The tree's own Stop menu item is switched directly, not through a post.
  EXPECT_EQ(host.stopMenu, (std::vector<int>{1, 0}));
}

// ---- Stop and StopAllJobs -----------------------------------------------------------------------

TEST_F(JobControlTest, StopWithoutJobOnlySetsTheRequest) {
  // The request stays up although nothing runs; the next local job has to clear it when it starts,
  // which NewJobPresetAndStopRequestCleared checks.
  control->OnStop();
  EXPECT_EQ(g_stopRequested.load(), 1);
  EXPECT_TRUE(host.posts.empty());
}

TEST_F(JobControlTest, StopWhilePausedResumesInstead) {
  CRefreshJob* job = RunningRefresh();
  g_paused = 1;
  // Drops the messages from starting the refresh, so the single post checked below is the one Stop
  // made.
  host.Clear();
  control->OnStop();
  EXPECT_EQ(g_stopRequested.load(), 0);
  EXPECT_EQ(job->stopRequested.load(), 0);
  ASSERT_EQ(host.posts.size(), 1u);
  EXPECT_EQ(host.posts[0].to, 'M');
  // Resuming goes through the ordinary menu command, posted to the main window, and neither the
  // global stop request nor the job's own is raised.
  EXPECT_EQ(host.posts[0].message, WM_COMMAND);
  EXPECT_EQ(host.posts[0].wParam, static_cast<WPARAM>(ID_RESUME));
}

TEST_F(JobControlTest, StopAsksEveryJobToStop) {
  CRefreshJob* refresh = RunningRefresh();
  // Asking for a list while a refresh runs puts the new job into the queued slot, which gives Stop
  // two jobs to reach.
  Select(0x20000015, 21);
  control->OnFindInternetGames();
  CRefreshJob* queued = control->GetJob(JOBSLOT_QUEUED);
  ASSERT_NE(queued, nullptr);
  control->OnStop();
  EXPECT_EQ(g_stopRequested.load(), 1);
  EXPECT_EQ(refresh->stopRequested.load(), 1);
  EXPECT_EQ(queued->stopRequested.load(), 1);
}

struct StopWaitCase {
  const char* name;
  int noticeAfterMs;  // -1 never
  uint32_t expectedWaitMs;
};

// The wait is measured on the fake clock. A job that notices at once still costs the first sleep
// of 1 ms, one that needs 300 ms costs exactly that, and one that never reacts is given up after
// 5000 ms.
TEST_F(JobControlTest, StopAllJobsWaitsUntilTheJobEndsOrFiveSeconds) {
  const StopWaitCase cases[] = {
      {"job ends at once", 0, 1},
      {"job ends after 300 ms", 300, 300},
      {"job never ends", -1, 5000},
  };
  for (const StopWaitCase& c : cases) {
    // The new controller is built before the old one is destroyed. The list of starts is emptied
    // after that, so it holds this round's job alone.
    control = std::make_unique<CJobControl>(&host, &threads);
    threads.started.clear();
    CRefreshJob* job = RunningRefresh();
    ASSERT_NE(job, nullptr) << c.name;
    threads.noticeAfterMs = c.noticeAfterMs;
    // Taken after the refresh has started, so that just the wait inside StopAllJobs is measured.
    threads.waitStart = threads.now;
    control->StopAllJobs();
    EXPECT_EQ(job->stopRequested.load(), 1) << c.name;
    EXPECT_EQ(threads.now - threads.waitStart, c.expectedWaitMs) << c.name;
    // StopAllJobs frees nothing
    EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), job) << c.name;
    // Ends the stubborn setting of the last case, so that a sleep made while the controller is
    // replaced or torn down lets the jobs finish.
    threads.noticeAfterMs = 0;
  }
}

// The queued job has no thread yet, so there is nothing to wait for. The wait ends after 10 ms,
// when the running refresh notices, and the queued job is merely asked to stop.
TEST_F(JobControlTest, StopAllJobsDoesNotWaitForTheQueuedJob) {
  RunningRefresh();
  Select(0x20000015, 21);
  control->OnFindInternetGames();
  ASSERT_NE(control->GetJob(JOBSLOT_QUEUED), nullptr);
  threads.noticeAfterMs = 10;
  threads.waitStart = threads.now;
  control->StopAllJobs();
  EXPECT_EQ(threads.now - threads.waitStart, 10u);
  EXPECT_EQ(control->GetJob(JOBSLOT_QUEUED)->stopRequested.load(), 1);
}

// A thread that outlasts the wait still uses its job, so freeing the job before the join would
// pull memory from under it. The hook counts the slots still filled when the join begins: 2 means
// that neither job had been freed by then.
TEST_F(JobControlTest, ShutdownJoinsRunningThreadsBeforeFreeing) {
  RunningRefresh();
  Select(0x20000015, 21);
  control->OnFindInternetGames();
  int heldAtJoin = -1;
  threads.onJoin = [&] {
    heldAtJoin = (control->GetJob(JOBSLOT_REFRESH) != nullptr) + (control->GetJob(JOBSLOT_QUEUED) != nullptr);
  };
  threads.noticeAfterMs = -1;  // the thread outlives the wait
  threads.waitStart = threads.now;
  control->ShutdownJobs();
  EXPECT_EQ(threads.joins, 1);
  EXPECT_EQ(heldAtJoin, 2);
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
  EXPECT_EQ(control->GetJob(JOBSLOT_QUEUED), nullptr);
  // A second shutdown finds both slots empty and must not join again.
  control->ShutdownJobs();
  EXPECT_EQ(threads.joins, 1);
}

TEST_F(JobControlTest, ShutdownWithoutRunningThreadNeedsNoJoin) {
  RunningRefresh();
  // The job ends on the first sleep of the wait, so no thread is left to join and the job can be
  // freed right away.
  threads.noticeAfterMs = 0;
  threads.waitStart = threads.now;
  control->ShutdownJobs();
  EXPECT_EQ(threads.joins, 0);
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
}

// ---- job events -----------------------------------------------------------------------------

struct EventCase {
  // The event code as a plain number, so the table also pins the values.
  int code;
  // What the event carries. For the progress events it is the position: 5028 with 3 becomes
  // "Retrieving server 3 of 7", the 7 being the job's total set by the test.
  int value;
  // The texts <querying> and <pinging> stand for wording that depends on the slot, and the test
  // fills them in.
  const char* text;  // last status entry, null: none
  int seconds;
  COLORREF colour;
  int icon;
  const char* progress;  // last progress text, null: none
  // The phases posted to the server list because of this event, in order; empty means that none
  // may be posted.
  std::vector<WPARAM> jobStates;
  // The slot decides some triggers: 5035 fires 400 for a refresh and 300 for a master list, while
  // 5027 fires 300 in both.
  std::vector<int> firedRefresh;
  std::vector<int> firedMaster;
  // True in just two rows, 5126 and 5226. The other stop and error events leave the job in its
  // slot, as its thread may still be running.
  bool freed;
};

std::vector<EventCase> EventCases() {
  // COLORREF keeps blue in the high byte, so this is a light blue and the stop colour below a
  // light red. The connection errors use 0x2020FF, a strong red.
  const COLORREF run = 0xFFC0C0;
  const COLORREF stop = 0xC0C0FF;
  return {
      {5024, 0, "Connecting to Sorvenix Master", -1, run, 0, "Connecting to Sorvenix Master", {}, {}, {}, false},
      {5024, 1, "Connecting to Sorvenix Master", -1, run, 0, "Connecting to Sorvenix Master", {}, {}, {}, false},
      {5025, 0, "Connected to Sorvenix Master", -1, run, 0, "Connected to Sorvenix Master", {}, {}, {}, false},
      {5026, 0, nullptr, 0, 0, 0, nullptr, {}, {}, {}, false},
      {5027, 50, "Retrieving server listing", -1, 0xFFFFFF, 0, nullptr, {1}, {300}, {300}, false},
      {5028, 3, nullptr, 0, 0, 0, "Retrieving server 3 of 7", {}, {}, {}, false},
      {5029, 0, "Server listing retrieved", 5, 0xFFFFFFFF, 0, nullptr, {}, {}, {}, false},
      {5029, 100000, "Server listing cut at 100000 servers (the list limit)", 5, 0xFFFFFFFF, 0, nullptr, {}, {}, {},
       false},
      {5030, 0, "Stopped", 2, stop, 34, nullptr, {}, {}, {}, false},
      {5031, 9, "Loading server listing", -1, run, 0, nullptr, {3}, {}, {}, false},
      {5032, 2, nullptr, 0, 0, 0, "Loading server 2 of 7", {}, {}, {}, false},
      {5033, 0, "Finished loading", 2, 0xFFFFFF, 0, nullptr, {}, {}, {}, false},
      {5034, 0, "Stopped", 2, stop, 34, nullptr, {}, {}, {}, false},
      {5035, 7, "<querying>", -1, run, 35, nullptr, {5}, {400}, {300}, false},
      {5036, 4, nullptr, 0, 0, 0, "Refreshing server 4 of 7", {}, {}, {}, false},
      {5037, 0, "Finished refreshing", 2, 0xFFFFFF, 0, nullptr, {}, {401}, {301}, false},
      {5038, 0, "Stopped", 2, stop, 34, nullptr, {0}, {402}, {302}, false},
      {5039, 7, "<pinging>", -1, run, 0, nullptr, {8}, {500}, {500}, false},
      {5040, 5, nullptr, 0, 0, 0, "Pinging server 5 of 7", {}, {}, {}, false},
      {5041, 0, "Finished pinging", 2, 0xFFFFFF, 0, nullptr, {}, {501}, {501}, false},
      {5042, 0, "Stopped", 2, stop, 34, nullptr, {}, {502}, {502}, false},
      {5224, 0, "Could not connect to Sorvenix Master", 2, 0x2020FF, 0, nullptr, {0}, {}, {}, false},
      {5225, 0, "Could not authenticate with Sorvenix Master", 2, 0x2020FF, 0, nullptr, {0}, {}, {}, false},
      {5126, 0, "Complete", 2, 0xFFFFFF, 0, nullptr, {0}, {401}, {301}, true},
      {5226, 0, "Stopped", 2, stop, 34, nullptr, {0}, {402}, {302}, true},
      {9999, 0, nullptr, 0, 0, 0, nullptr, {}, {}, {}, false},
  };
}

// Each row gets a new controller and a new job, because an event can leave state behind: a master
// error, for one, changes how the job's end is shown. The starting messages are cleared before the
// event, so whatever is found afterwards came from that event.
TEST_F(JobControlTest, EveryJobEventOfBothSlots) {
  for (int master = 0; master <= 1; ++master) {
    for (const EventCase& c : EventCases()) {
      const std::string name = std::to_string(c.code) + (master ? " master" : " refresh");
      control = std::make_unique<CJobControl>(&host, &threads);
      CRefreshJob* job = nullptr;
      if (master) {
        // Nothing is running at this point, so the list job goes straight into the master slot and
        // not into the queue.
        Select(0x20000015, 21);
        control->OnFindInternetGames();
        job = control->GetJob(JOBSLOT_MASTER);
      } else {
        job = RunningRefresh();
      }
      ASSERT_NE(job, nullptr) << name;
      // The total that the progress texts end with.
      job->total = 7;
      host.Clear();
      events.fired.clear();
      control->OnJobEvent(c.code, c.value, job);

      std::string text = c.text ? c.text : "";
      if (text == "<querying>") text = job ? (master ? "Refreshing Internet Games" : "Refreshing servers") : "";
      if (text == "<pinging>") text = master ? "Pinging Internet Games" : "Pinging servers";
      if (c.text == nullptr) {
        // No text expected means no status entry at all, not an empty one.
        EXPECT_TRUE(host.entries.empty()) << name;
      } else {
        ASSERT_FALSE(host.entries.empty()) << name;
        const StatusEntry& e = host.entries.back();
        EXPECT_EQ(e.text, text) << name;
        EXPECT_EQ(e.seconds, c.seconds) << name;
        EXPECT_EQ(e.colour, c.colour) << name;
        EXPECT_EQ(e.icon, c.icon) << name;
        EXPECT_EQ(e.kind, JOBCTL_KIND_JOB) << name;
        // In the two rows that free the job the pointer is dangling by now; its address is
        // compared and nothing is read through it.
        EXPECT_EQ(e.owner, static_cast<const void*>(job)) << name;
      }
      // A nonzero value means a further attempt. It adds one entry in front of the usual one, so
      // last entry and count are both checked.
      if (c.code == 5024 && c.value != 0) {
        ASSERT_EQ(host.entries.size(), 2u) << name;
        EXPECT_EQ(host.entries[0].text, "Trying another Sorvenix Master");
      }
      if (c.progress) {
        ASSERT_FALSE(host.progressTexts.empty()) << name;
        EXPECT_EQ(host.progressTexts.back(), c.progress) << name;
      }
      EXPECT_EQ(host.JobStates(), c.jobStates) << name;
      EXPECT_EQ(events.fired, master ? c.firedMaster : c.firedRefresh) << name;
      const int slot = master ? JOBSLOT_MASTER : JOBSLOT_REFRESH;
      // Compares emptiness with the expectation, so a job that is freed too early fails just like
      // one that is kept too long.
      EXPECT_EQ(control->GetJob(slot) == nullptr, c.freed) << name;
      if (c.freed) {
        EXPECT_EQ(g_busy.load(), 0) << name;
      }
    }
  }
}

// These four codes end a phase or report an error, but the job's thread is not done yet. Shutdown
// makes no exception: the slot is given up on the job's own final event.
TEST_F(JobControlTest, StoppedEventsNeverFreeTheJobDuringShutdown) {
  CRefreshJob* job = RunningRefresh();
  g_shutdown = 1;
  for (int code : {5038, 5042, 5224, 5225}) {
    control->OnJobEvent(code, 0, job);
    EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), job) << code;
  }
  control->OnJobEvent(JOBEVENT_JOB_STOPPED, 0, job);
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
}

// The error arrives first and the job still ends with the ordinary completion event. That one has
// to show the error again instead of "Complete" and must not fire a completed trigger.
TEST_F(JobControlTest, FailedMasterJobKeepsItsErrorWhenItEnds) {
  Select(0x20000015, 21);
  control->OnFindInternetGames();
  CRefreshJob* job = control->GetJob(JOBSLOT_MASTER);
  ASSERT_NE(job, nullptr);
  control->OnJobEvent(JOBEVENT_MASTER_UNREACHABLE, 0, job);
  EXPECT_EQ(control->GetJob(JOBSLOT_MASTER), job);
  // Without this the error text found below could be the entry from the first event.
  host.Clear();
  events.fired.clear();
  control->OnJobEvent(JOBEVENT_JOB_DONE, 0, job);
  EXPECT_EQ(control->GetJob(JOBSLOT_MASTER), nullptr);
  ASSERT_FALSE(host.entries.empty());
  EXPECT_EQ(host.entries.back().text, "Could not connect to Sorvenix Master");
  EXPECT_EQ(host.entries.back().colour, 0x2020FFu);
  EXPECT_TRUE(events.fired.empty());
}

TEST_F(JobControlTest, EventsOfJobsNoSlotHoldsChangeOnlyTheCountdown) {
  CRefreshJob* job = RunningRefresh();
  // Frees the job, which leaves the pointer stale for the rest of the test.
  control->OnJobEvent(JOBEVENT_JOB_DONE, 0, job);
  ASSERT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
  // Moves the countdown to 1, so that the reset to 0 at the end can be seen.
  control->OnTimer(JOBCTL_TIMER_COUNTDOWN);
  ASSERT_EQ(control->GetRefreshElapsed().seconds, 1);
  host.Clear();
  events.fired.clear();
  // the pointer is stale now: nothing of it may be read
  control->OnJobEvent(5036, 3, job);
  control->OnJobEvent(JOBEVENT_JOB_STOPPED, 0, job);
  EXPECT_TRUE(host.entries.empty());
  EXPECT_TRUE(host.posts.empty());
  EXPECT_TRUE(events.fired.empty());
  EXPECT_EQ(control->GetRefreshElapsed().seconds, 0);
}

// Without a status pane no entry may be made, but the bookkeeping has to go on: the slot empties
// and the busy state drops, or no later command could start.
TEST_F(JobControlTest, WithoutStatusPaneJobsStillEnd) {
  host.statusPane = 0;
  CRefreshJob* job = RunningRefresh();
  control->OnJobEvent(5035, 0, job);
  control->OnJobEvent(JOBEVENT_JOB_DONE, 0, job);
  EXPECT_TRUE(host.entries.empty());
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
  EXPECT_EQ(g_busy.load(), 0);
}

TEST_F(JobControlTest, JobEventMessagePopsOneEvent) {
  CRefreshJob* job = RunningRefresh();
  EXPECT_EQ(control->OnJobEventMessage(), 0);  // empty queue: nothing
  // The fake thread posts nothing by itself, so the queue holds exactly these two events.
  query_PostEvent(5035, 3, job);
  query_PostEvent(JOBEVENT_JOB_DONE, 0, job);
  host.Clear();
  control->OnJobEventMessage();
  // One window message takes one event. The job is still held, because its completion is waiting
  // for the next message.
  EXPECT_EQ(query_GetEventCount(), 1);
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), job);
  control->OnJobEventMessage();
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
}

// Plays both sides of the hand-over in one thread: the job opens it, the controller answers while
// handling the event, and the job finds the answer waiting.
TEST_F(JobControlTest, HandOverAnswersWithTheShownServersOrKeepsThem) {
  const DWORD code = 0x20000015;
  CServerSetPtr set = g_pViewFramework->GetOrCreateSet(code);
  // Static, so that the lambda can use it without a capture and stay convertible to a plain
  // function pointer.
  static CServerRecord* s_shown = nullptr;
  set->SetFilterCallback([](CServerRecord* r) { return r == s_shown ? 1 : 0; });
  CServerRecord* shown = Server(27960, code);
  // Has to be set before the inclusion is updated, because the filter compares with it at that
  // moment.
  s_shown = shown;
  g_pViewFramework->UpdateInclusionInAllSets(shown, 1);
  CServerRecord* hidden = Server(27961, code);
  Select(code, 21);
  control->OnFindInternetGames();
  CRefreshJob* job = control->GetJob(JOBSLOT_MASTER);
  ASSERT_NE(job, nullptr);
  job->SetServers({shown, hidden});

  // While the filters need a ping, the job keeps its whole list of two, hidden server included.
  g_filtersNeedPing = 1;
  // Opened before the event and closed after the answer was read, in both rounds, so the second
  // round cannot see the first one's answer.
  job->OpenHandOver();
  control->OnJobEvent(JOBEVENT_REPLACE_SERVERS, 9999, job);
  EXPECT_EQ(job->WaitForHandOver(0), 1);  // answered at once
  job->CloseHandOver();
  EXPECT_EQ(job->GetServerCount(), 2);

  // Now the list is cut to what the set shows, and the total follows it from 2 to 1, so the
  // progress texts count the right number.
  g_filtersNeedPing = 0;
  job->OpenHandOver();
  control->OnJobEvent(JOBEVENT_REPLACE_SERVERS, 9999, job);
  EXPECT_EQ(job->WaitForHandOver(0), 1);
  job->CloseHandOver();
  EXPECT_EQ(job->GetServers(), (std::vector<CServerRecord*>{shown}));
  EXPECT_EQ(job->total.load(), 1);
}

// ---- the servers each command takes ---------------------------------------------------------------

class JobServersTest : public JobControlTest {
 protected:
  void SetUp() override {
    // The base comes first: the registries and sets it creates are needed to register servers.
    JobControlTest::SetUp();
    // The index is the folder number: 0xE0000001 is queried on refresh, 0xE0000002 is not.
    g_folderQueryFlags[1] = 1;
    g_folderQueryFlags[2] = 0;
    // registered out of kind order on purpose
    folderOff = Server(27965, 0xE0000002);
    plain = Server(27960, SRV_NO_FOLDER);
    internet = Server(27961, 0x20000015);
    lan = Server(27962, 0x90000015);
    folderOn = Server(27963, 0xE0000001);
    mod = Server(27964, 0x50000007);
    // The one server of another game; it separates commands for all games from those for game 21.
    other = Server(27970, SRV_NO_FOLDER, 22);
  }
  // Looks at the refresh slot alone and gives an empty list when no job is there, which is why
  // tests for refused commands check the slot itself.
  std::vector<CServerRecord*> JobServers() {
    CRefreshJob* job = control->GetJob(JOBSLOT_REFRESH);
    return job ? job->GetServers() : std::vector<CServerRecord*>();
  }
  // The function the last started thread was given, or null if none was started; it tells a
  // refresh from a ping or a master list.
  IJobThreads::Entry StartedEntry() { return threads.started.empty() ? nullptr : threads.started.back().entry; }

  // Borrowed pointers, set anew for each test; the fixture's TearDown frees the registries they
  // were entered in.
  CServerRecord *plain, *internet, *lan, *folderOn, *folderOff, *mod, *other;
};

// Internet, LAN and modification servers are left out, as is the folder with its query flag off.
// The rest keep their registration order across both games. LAN games are looked for with a
// broadcast instead.
TEST_F(JobServersTest, RefreshAllTakesKnownAndQueriedFolderServers) {
  control->RefreshAll();
  EXPECT_EQ(JobServers(), (std::vector<CServerRecord*>{plain, folderOn, other}));
  EXPECT_EQ(StartedEntry(), refresh_JobThread);
  EXPECT_EQ(host.lanBroadcasts, 1);
  EXPECT_EQ(host.JobStates(), (std::vector<WPARAM>{1, 5}));
  EXPECT_EQ(g_busy.load(), 1);
}

// The switch adds the internet, LAN and modification servers, but a folder's own query flag still
// outranks it: folderOff stays out.
TEST_F(JobServersTest, RefreshAllWithInternetGamesStillSkipsUnqueriedFolders) {
  g_includeInternetGames = 1;
  control->RefreshAll();
  EXPECT_EQ(JobServers(), (std::vector<CServerRecord*>{plain, internet, lan, folderOn, mod, other}));
}

// Both commands keep to game 21, so other is missing. A refresh respects the folder's query flag
// and a ping does not, which brings in folderOff; it stands first because it was registered first.
TEST_F(JobServersTest, RefreshAndPingOfAGameNode) {
  Select(0x10000015, 21);
  control->RefreshFolder();
  EXPECT_EQ(JobServers(), (std::vector<CServerRecord*>{plain, folderOn}));
  EXPECT_EQ(host.lanBroadcasts, 0);
  // Empties the slot and ends the busy state; the ping would be refused otherwise.
  control->OnJobEvent(JOBEVENT_JOB_DONE, 0, control->GetJob(JOBSLOT_REFRESH));
  host.Clear();
  control->OnPingFolder();
  EXPECT_EQ(JobServers(), (std::vector<CServerRecord*>{folderOff, plain, folderOn}));
  EXPECT_EQ(StartedEntry(), refresh_PingPhase);
  EXPECT_EQ(host.JobStates(), (std::vector<WPARAM>{8, 8}));
}

TEST_F(JobServersTest, FolderRefreshTakesAllMembersPingOnlyTheShownOnes) {
  const DWORD code = 0xE0000005;
  CServerSetPtr set = g_pViewFramework->GetOrCreateSet(code);
  static CServerRecord* s_shown = nullptr;
  set->SetFilterCallback([](CServerRecord* r) { return r == s_shown ? 1 : 0; });
  // Registered before s_shown is set and not updated afterwards, so this one stays outside the
  // shown part of the set.
  CServerRecord* hidden = Server(27980, code);
  CServerRecord* shown = Server(27981, code);
  s_shown = shown;
  g_pViewFramework->UpdateInclusionInAllSets(shown, 1);
  Select(code, 21);
  control->RefreshFolder();
  EXPECT_EQ(JobServers(), (std::vector<CServerRecord*>{hidden, shown}));
  control->OnJobEvent(JOBEVENT_JOB_DONE, 0, control->GetJob(JOBSLOT_REFRESH));
  control->OnPingFolder();
  EXPECT_EQ(JobServers(), (std::vector<CServerRecord*>{shown}));
}

TEST_F(JobServersTest, RefreshFolderOfTheLanAlsoBroadcasts) {
  // The fixture's LAN server has the code 0x90000015 of its game, so the set of this item is empty
  // and the broadcast is all that happens.
  Select(TREE_CODE_LAN, 0);
  control->RefreshFolder();
  EXPECT_EQ(host.lanBroadcasts, 1);
  // the LAN server's set is its game's, not the LAN folder of all games
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
}

TEST_F(JobServersTest, RefreshOfAnEmptyInternetItemFetchesTheList) {
  // The low part 0x16 is game 22. The one server of that game belongs to no folder, so this item's
  // set is empty and the refresh turns into a request for the list.
  Select(0x20000016, 22);
  control->RefreshFolder();
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
  CRefreshJob* job = control->GetJob(JOBSLOT_MASTER);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(StartedEntry(), master_JobThread);
  EXPECT_EQ(job->gameType.load(), 22);
  EXPECT_EQ(job->treeItemCode.load(), 0x20000016u);
}

// Neither case may start anything: the first item has no refresh of its own, and without an item
// not even a message is posted.
TEST_F(JobServersTest, RefreshOfAllServersOrNoItemTakesNothing) {
  Select(TREE_CODE_ALL_SERVERS, 0);
  control->RefreshFolder();
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
  EXPECT_TRUE(threads.started.empty());
  host.item.exists = 0;
  host.Clear();
  control->RefreshFolder();
  EXPECT_TRUE(host.posts.empty());
}

// The first call finds no selected row and starts nothing. The second takes the rows in the order
// of the selection, not of registration, and leaves the ping out although the setting is on.
TEST_F(JobServersTest, RefreshSelectedTakesTheRowsWithoutPing) {
  g_queryLimits.pingServers = TRUE;
  control->OnRefreshSelected();
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
  host.selection = {mod, plain};
  control->OnRefreshSelected();
  EXPECT_EQ(JobServers(), (std::vector<CServerRecord*>{mod, plain}));
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH)->pingFlag.load(), 0);
  EXPECT_EQ(host.lanBroadcasts, 0);
  g_queryLimits.pingServers = FALSE;
}

// Both refusals are silent. The first job stays in its slot and no second thread starts. Once it
// has ended, the pause alone is enough to refuse.
TEST_F(JobServersTest, LocalCommandsRefuseWhileBusyOrPaused) {
  control->RefreshAll();
  CRefreshJob* first = control->GetJob(JOBSLOT_REFRESH);
  control->RefreshAll();
  control->PingAll();
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), first);
  EXPECT_EQ(threads.started.size(), 1u);
  control->OnJobEvent(JOBEVENT_JOB_DONE, 0, first);
  g_paused = 1;
  control->RefreshAll();
  control->PingAll();
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
}

// A stop request left over from an idle moment has to be cleared at the start, or the new job's
// queries would see it and give up. The total of 3 is plain, folderOn and other.
TEST_F(JobServersTest, NewJobPresetAndStopRequestCleared) {
  g_stopRequested = 1;  // a Stop pressed while nothing ran
  control->RefreshAll();
  CRefreshJob* job = control->GetJob(JOBSLOT_REFRESH);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(g_stopRequested.load(), 0);
  EXPECT_EQ(job->state.load(), JOBSTATE_BUILDING);
  EXPECT_EQ(job->queryingText, "Refreshing servers");
  EXPECT_EQ(job->pingingText, "Pinging servers");
  EXPECT_EQ(job->statusIcon.load(), 35);
  EXPECT_EQ(job->serverCallback, &CContentsView::OnServerQueried);
  EXPECT_NE(job->owner.load(), nullptr);
  EXPECT_FALSE(job->listFile.empty());
  EXPECT_EQ(job->total.load(), 3);
}

// No thread means that no completion event will ever come, so the controller has to undo the start
// itself: slot empty, busy off, and a final state of 0 for the list.
TEST_F(JobServersTest, AJobWhoseThreadCannotStartEndsAtOnce) {
  threads.failStarts = 1;
  control->RefreshAll();
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
  EXPECT_EQ(g_busy.load(), 0);
  EXPECT_EQ(host.JobStates().back(), 0u);
}

// ---- internet lists --------------------------------------------------------------------------------

TEST_F(JobControlTest, FindInternetGamesWhileRefreshingQueuesAndStartsAfterIt) {
  CRefreshJob* refresh = RunningRefresh();
  // A user folder of game 21: the request has to be moved from the folder to the game's internet
  // item.
  Select(0xE0000003, 21, 1);
  control->OnFindInternetGames();
  // The list does not just wait behind the refresh, it asks the refresh to stop.
  EXPECT_EQ(refresh->stopRequested.load(), 1);
  CRefreshJob* queued = control->GetJob(JOBSLOT_QUEUED);
  ASSERT_NE(queued, nullptr);
  EXPECT_EQ(queued->treeItemCode.load(), 0x20000015u);  // a folder asks for its game's list
  EXPECT_EQ(queued->queryingText, "Refreshing Internet Games");
  EXPECT_EQ(queued->groupByModification.load(), 1);
  // Each server of the list goes into its game's internet sets.
  EXPECT_EQ(queued->serverCallback, &CContentsView::OnInternetServerCallback);
  EXPECT_EQ(host.selectedCodes, (std::vector<DWORD>{0x20000015}));
  EXPECT_EQ(host.tips, (std::vector<int>{21}));
  // The queued job has no thread until the refresh is gone.
  EXPECT_EQ(threads.started.size(), 1u);

  control->OnFindInternetGames();  // refused: one waits already
  EXPECT_EQ(control->GetJob(JOBSLOT_QUEUED), queued);

  host.Clear();
  // The refresh's last event does two things: it frees the refresh, and it moves the same queued
  // object into the master slot and starts its thread. The busy state is therefore still on
  // afterwards.
  control->OnJobEvent(JOBEVENT_JOB_STOPPED, 0, refresh);
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
  EXPECT_EQ(control->GetJob(JOBSLOT_QUEUED), nullptr);
  EXPECT_EQ(control->GetJob(JOBSLOT_MASTER), queued);
  ASSERT_EQ(threads.started.size(), 2u);
  EXPECT_EQ(threads.started.back().entry, master_JobThread);
  EXPECT_EQ(g_busy.load(), 1);
}

TEST_F(JobControlTest, InternetMusicAndModificationLists) {
  control->OnRefreshInternetMusic();
  CRefreshJob* music = control->GetJob(JOBSLOT_MASTER);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->gameType.load(), 18);
  EXPECT_EQ(music->queryingText, "Refreshing Internet Music");
  EXPECT_EQ(music->pingingText, "Pinging Internet Music");
  // One list at a time: a second request is neither run nor queued while the music list is being
  // fetched.
  control->StartMasterListJob(0x60000015, 21);  // refused: a list runs
  EXPECT_EQ(control->GetJob(JOBSLOT_QUEUED), nullptr);
  control->OnJobEvent(JOBEVENT_JOB_DONE, 0, music);

  control->StartMasterListJob(0x60000015, 21);
  CRefreshJob* standard = control->GetJob(JOBSLOT_MASTER);
  ASSERT_NE(standard, nullptr);
  // The standard item asks for the filter id 0, which differs from an empty list of filters.
  EXPECT_EQ(standard->filters.includeFilters, (std::vector<uint32_t>{0}));
  EXPECT_TRUE(host.tips.empty() || host.tips.back() != 21);
}

TEST_F(JobControlTest, ModificationEntryListAndItsMenuCheck) {
  TempDir dir;
  std::string key;
  game_GetCompactName(kQuake3, &key);
  // A catalogue with a single entry, id 7, tied to the game by its compact name, since the list
  // job looks the entry's game up there.
  dir.Write("mods.xml",
            "<?xml version=\"1.0\"?>\r\n<sorvenix-data>\r\n<server-side-filters>\r\n"
            "<modification id=\"7\" description=\"cpma\" game-type-compact=\"" + key + "\"/>\r\n"
            "</server-side-filters>\r\n</sorvenix-data>\r\n");
  modcat_Load(dir.File("mods.xml").c_str(), nullptr, 0, nullptr);
  ASSERT_NE(modcat_FindById(7), nullptr);

  // The low part of the code, 7, is the entry's id and becomes the filter. The game passed in is 0
  // on purpose, to show that the entry's own game is used.
  control->StartMasterListJob(0x50000007, 0);
  CRefreshJob* job = control->GetJob(JOBSLOT_MASTER);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->gameType.load(), kQuake3);  // the entry's game
  EXPECT_EQ(job->filters.includeFilters, (std::vector<uint32_t>{7}));
  EXPECT_EQ(job->filters.passwordFilter, 0);
  EXPECT_TRUE(host.tips.empty());  // only plain internet lists get the tip

  // The function returns 1 for a command it knows and 0 otherwise. A check of -1 means that the
  // command has no check mark to set, unlike 0, which clears it.
  int enabled = 0, checked = 0;
  EXPECT_EQ(jobctl_GetUpdateCommandUi(2160, 7, &enabled, &checked), 1);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(checked, 1);
  modcat_SetEnabled(modcat_FindById(7), 0);
  jobctl_GetUpdateCommandUi(2160, 7, &enabled, &checked);
  EXPECT_EQ(checked, 0);
  jobctl_GetUpdateCommandUi(2160, 99, &enabled, &checked);  // no such entry
  EXPECT_EQ(checked, -1);
  jobctl_GetUpdateCommandUi(2279, 7, &enabled, &checked);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(checked, -1);
  // One past 2279, the last command tested as known: not handled, so the result is 0.
  EXPECT_EQ(jobctl_GetUpdateCommandUi(2280, 7, &enabled, &checked), 0);
  // The Stop command follows the global busy flag and nothing else in this call, so the flag is
  // set by hand.
  g_busy = 0;
  jobctl_GetUpdateCommandUi(ID_STOP, 0, &enabled, &checked);
  EXPECT_EQ(enabled, 0);
  g_busy = 1;
  jobctl_GetUpdateCommandUi(ID_STOP, 0, &enabled, &checked);
  EXPECT_EQ(enabled, 1);
  // The catalogue is global and TearDown does not empty it, so entry 7 would live on into later
  // tests.
  modcat_FreeAll();
}

// Each reason is tried alone. A refused list leaves no job behind, not even in the master slot.
TEST_F(JobControlTest, MasterListsRefuseWhilePausedOrShuttingDown) {
  g_paused = 1;
  control->OnRefreshInternetMusic();
  EXPECT_EQ(control->GetJob(JOBSLOT_MASTER), nullptr);
  g_paused = 0;
  g_shutdown = 1;
  control->OnRefreshInternetMusic();
  EXPECT_EQ(control->GetJob(JOBSLOT_MASTER), nullptr);
}

// ---- pause -------------------------------------------------------------------------------------------

TEST_F(JobControlTest, PauseAndResume) {
  CRefreshJob* job = RunningRefresh();
  // A stop request that is still up would end the pause on the next countdown tick, so pausing has
  // to clear it.
  g_stopRequested = 1;
  host.Clear();
  control->OnPause();
  EXPECT_EQ(g_paused.load(), 1);
  EXPECT_EQ(g_stopRequested.load(), 0);
  // The pause is kept twice, globally and in the running job; resuming has to clear both.
  EXPECT_EQ(job->paused.load(), 1);
  EXPECT_EQ(host.minimized, 0);
  ASSERT_FALSE(host.entries.empty());
  EXPECT_EQ(host.entries.back().text, "Paused.  Press F8 to resume");
  EXPECT_EQ(host.entries.back().kind, 9);
  EXPECT_EQ(host.entries.back().icon, 33);
  EXPECT_EQ(host.entries.back().owner, JOBCTL_PAUSE_OWNER);
  EXPECT_EQ(host.JobStates(), (std::vector<WPARAM>{32}));

  // Remembered to show that a second pause adds no entry.
  const size_t before = host.entries.size();
  control->OnPause();  // already paused: nothing
  EXPECT_EQ(host.entries.size(), before);

  host.Clear();
  control->OnResume();
  EXPECT_EQ(g_paused.load(), 0);
  EXPECT_EQ(job->paused.load(), 0);
  EXPECT_EQ(host.entries.back().text, "Resuming");
  EXPECT_EQ(host.entries.back().seconds, 2);
  EXPECT_EQ(host.entries.back().icon, 32);
  EXPECT_EQ(g_busy.load(), 1);  // the job still runs
  host.Clear();
  control->OnResume();  // not paused: nothing
  EXPECT_TRUE(host.entries.empty());
}

// The second argument of the pause asks for the window to be minimized, which the plain pause
// command does not do. Resuming with no job in a slot must leave the busy state off.
TEST_F(JobControlTest, PauseForAGameMinimizesAndResumeWithoutJobIsIdle) {
  control->SetPaused(1, 1);
  EXPECT_EQ(host.minimized, 1);
  control->SetPaused(0, 1);
  EXPECT_EQ(g_busy.load(), 0);
}

// ---- timers ------------------------------------------------------------------------------------------

struct CountdownCase {
  // An interval and the time already gone by; the text gives the difference.
  int autoRefresh, minutes, seconds, elapsedMinutes, elapsedSeconds;
  const char* text;
};

// The remaining time is worked out over minutes and seconds together: 3:30 less 1:45 is 210 - 105
// = 105 seconds, or 1:45. Past the interval it stops at 0 (25 of 20 seconds gone). The minutes
// part is dropped when it is 0, and 0 takes the singular.
TEST(JobControlRules, CountdownTexts) {
  const CountdownCase cases[] = {
      {1, 1, 5, 0, 0, "1 minute, 5 seconds until refresh"},
      {1, 2, 0, 0, 0, "2 minutes, 0 second until refresh"},
      {1, 0, 20, 0, 19, "1 second until refresh"},
      {1, 0, 20, 0, 20, "0 second until refresh"},
      {1, 0, 20, 0, 25, "0 second until refresh"},
      {1, 3, 30, 1, 45, "1 minute, 45 seconds until refresh"},
      {0, 3, 30, 0, 0, "Auto refreshing is disabled"},
  };
  for (const CountdownCase& c : cases) {
    CElapsedTime elapsed;
    elapsed.minutes = c.elapsedMinutes;
    elapsed.seconds = c.elapsedSeconds;
    EXPECT_EQ(jobctl_CountdownText(c.autoRefresh, c.minutes, c.seconds, elapsed), c.text);
  }
}

// Each call adds one second and then tells whether the interval is reached. With 1:05 as the
// interval, 0:58 becomes 0:59, then rolls over to 1:00, and 1:04 becomes 1:05 and answers 1.
TEST(JobControlRules, ElapsedTimeReachesItsInterval) {
  CElapsedTime e;
  e.seconds = 58;
  EXPECT_EQ(jobctl_AdvanceElapsed(&e, 1, 5), 0);
  EXPECT_EQ(e.seconds, 59);
  EXPECT_EQ(jobctl_AdvanceElapsed(&e, 1, 5), 0);
  EXPECT_EQ(e.minutes, 1);
  EXPECT_EQ(e.seconds, 0);
  e.seconds = 4;
  EXPECT_EQ(jobctl_AdvanceElapsed(&e, 1, 5), 1);
  e = CElapsedTime();
  // Two minutes are past an interval of 1:59 although the seconds alone are fewer, so the two
  // parts must not be compared separately.
  e.minutes = 2;
  EXPECT_EQ(jobctl_AdvanceElapsed(&e, 1, 59), 1);  // more minutes
}

TEST_F(JobControlTest, CountdownTickShowsTextAndRefreshesAtTheInterval) {
  // The text is shown before the second is counted: the first tick says 20 and the nineteenth says
  // 2, with 19 seconds gone afterwards. The twentieth reaches the interval.
  for (int tick = 0; tick < 19; ++tick) control->OnTimer(JOBCTL_TIMER_COUNTDOWN);
  EXPECT_EQ(host.progressTexts.front(), "20 seconds until refresh");
  EXPECT_EQ(host.progressTexts.back(), "2 seconds until refresh");
  // A tick stops its timer first and sets it again at the end, so a slow tick cannot pile up
  // behind itself.
  EXPECT_EQ(host.timers.front(), "kill 6");
  EXPECT_EQ(host.timers.back(), "set 6 1000");
  EXPECT_TRUE(threads.started.empty());
  // The refresh starts and the elapsed time goes back to 0, ready for the next round.
  control->OnTimer(JOBCTL_TIMER_COUNTDOWN);
  ASSERT_EQ(threads.started.size(), 1u);
  EXPECT_EQ(threads.started[0].entry, refresh_JobThread);
  EXPECT_EQ(control->GetRefreshElapsed().seconds, 0);
  // busy: no countdown
  host.Clear();
  // While the job runs a tick neither shows nor counts anything, but it still sets the timer
  // again; without that the countdown would not come back after the job.
  control->OnTimer(JOBCTL_TIMER_COUNTDOWN);
  EXPECT_TRUE(host.progressTexts.empty());
  EXPECT_EQ(control->GetRefreshElapsed().seconds, 0);
  EXPECT_EQ(host.timers, (std::vector<std::string>{"kill 6", "set 6 1000"}));
}

// A paused tick stands still. A stop request found during the pause ends the pause, and the same
// tick already counts its second.
TEST_F(JobControlTest, CountdownWhilePaused) {
  g_paused = 1;
  control->OnTimer(JOBCTL_TIMER_COUNTDOWN);
  EXPECT_TRUE(host.progressTexts.empty());
  EXPECT_EQ(control->GetRefreshElapsed().seconds, 0);
  g_stopRequested = 1;
  control->OnTimer(JOBCTL_TIMER_COUNTDOWN);
  EXPECT_EQ(g_paused.load(), 0);
  EXPECT_EQ(control->GetRefreshElapsed().seconds, 1);
}

TEST_F(JobControlTest, AutoRefreshOffNeverRefreshes) {
  g_autoRefresh = 0;
  // More ticks than the 20 the interval would need, so a refresh that ignored the switch would
  // have started by now.
  for (int tick = 0; tick < 25; ++tick) control->OnTimer(JOBCTL_TIMER_COUNTDOWN);
  EXPECT_EQ(host.progressTexts.back(), "Auto refreshing is disabled");
  EXPECT_TRUE(threads.started.empty());
}

// The export has its own interval, here 3 seconds, and starts over after each run. The 12 ticks of
// this test stay below the 20 that would start an auto refresh, so no job gets in the way.
TEST_F(JobControlTest, HtmlExportCountdown) {
  control->SetHtmlExportInterval(0, 3);
  g_htmlExport.active = 1;
  for (int tick = 0; tick < 3; ++tick) control->OnTimer(JOBCTL_TIMER_COUNTDOWN);
  EXPECT_EQ(host.exports, (std::vector<int>{0}));
  EXPECT_EQ(host.entries.back().text, "Generating HTML");
  g_htmlExport.generateType = 1;
  for (int tick = 0; tick < 3; ++tick) control->OnTimer(JOBCTL_TIMER_COUNTDOWN);
  EXPECT_EQ(host.exports, (std::vector<int>{0, 1}));
  EXPECT_EQ(host.entries.back().text, "Generating PHP variables");
  g_htmlExport.generateType = 2;  // any type but 0 is PHP
  for (int tick = 0; tick < 3; ++tick) control->OnTimer(JOBCTL_TIMER_COUNTDOWN);
  EXPECT_EQ(host.exports, (std::vector<int>{0, 1, 1}));
  // Switched off, the three further ticks export nothing and the total stays at 3.
  g_htmlExport.active = 0;
  for (int tick = 0; tick < 3; ++tick) control->OnTimer(JOBCTL_TIMER_COUNTDOWN);
  EXPECT_EQ(host.exports.size(), 3u);
}

// The LAN poll runs at 64 ms while data is waiting and at 1024 ms when the sockets are empty. The
// expiry timer is different: its tick stops it and does not set it again.
TEST_F(JobControlTest, LanPollAndExpiryTicks) {
  control->ArmTimers();
  EXPECT_EQ(host.timers, (std::vector<std::string>{"set 6 1024", "set 69 1024"}));
  host.Clear();
  control->OnTimer(LAN_POLL_TIMER);
  EXPECT_EQ(host.polls, 1);
  EXPECT_EQ(host.timers, (std::vector<std::string>{"kill 69", "set 69 64"}));
  EXPECT_EQ(host.lanWatches, 0);
  // nothing left to read: the host watches the sockets and the tick slows
  // down until one is readable, which brings the 64 ms pace back
  host.Clear();
  host.lanWaiting = 0;
  control->OnTimer(LAN_POLL_TIMER);
  EXPECT_EQ(host.polls, 2);
  EXPECT_EQ(host.lanWatches, 1);
  EXPECT_EQ(host.timers, (std::vector<std::string>{"kill 69", "set 69 1024"}));
  host.Clear();
  control->OnLanReadable();
  EXPECT_EQ(host.timers, (std::vector<std::string>{"kill 69", "set 69 64"}));
  host.Clear();
  control->OnTimer(LAN_EXPIRY_TIMER);
  EXPECT_EQ(host.expiries, 1);
  EXPECT_EQ(host.timers, (std::vector<std::string>{"kill 44"}));
}

TEST_F(JobControlTest, DuringShutdownEveryTickAppliesOneEvent) {
  CRefreshJob* job = RunningRefresh();
  // Two events wait in the queue. The poll tick takes the first, which leaves the job in place,
  // and the countdown tick takes the second, which frees it.
  query_PostEvent(5036, 1, job);
  query_PostEvent(JOBEVENT_JOB_STOPPED, 0, job);
  g_lanShutdown = 1;
  host.Clear();
  control->OnTimer(LAN_POLL_TIMER);
  EXPECT_EQ(host.polls, 0);
  EXPECT_TRUE(host.timers.empty());
  // Must not bring the fast pace back, or polling would start again in the middle of the shutdown.
  control->OnLanReadable();
  EXPECT_TRUE(host.timers.empty());
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), job);
  control->OnTimer(JOBCTL_TIMER_COUNTDOWN);
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
}

// A record goes into the changed set and starts no job. A null record names no single server, so
// everything is refreshed.
TEST_F(JobControlTest, ServerChangedQueuesTheRecordOrRefreshesAll) {
  CServerRecord* record = Server(27990, SRV_NO_FOLDER);
  control->OnServerChanged(record);
  EXPECT_EQ(g_changedServers->GetCount(), 1);
  EXPECT_TRUE(threads.started.empty());
  control->OnServerChanged(nullptr);
  EXPECT_EQ(threads.started.size(), 1u);
}

}  // namespace
