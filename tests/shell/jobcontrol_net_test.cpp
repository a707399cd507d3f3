// Real refreshes through the job controller against fake game servers on
// 127.0.0.1: the job's events reach a recording window, the test pops and
// applies them as the tree view does, and the controller shows the refresh,
// ends the job and frees it.  Also a Stop of a running refresh, and the exit
// while job threads still run (never freed under their thread: run under
// AddressSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/neighbours/events.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "platform/clock.h"
#include "query/jobevents.h"
#include "query/netsocket.h"
#include "query/querylimits.h"
#include "query/queryworker.h"
#include "query/stopflags.h"
#include "shell/frameglobals.h"
#include "shell/jobcontrol.h"
#include "tests/shell/jobcontrol_host.h"
#include "tests/support/fakeserver.h"

using fakeserver::FakeServers;

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kFolder = 0xE0000001;

class LockedEvents : public CEventsFramework {
 public:
  void FireEvent(int trigger) override {
    std::lock_guard<std::mutex> guard(lock);
    fired.push_back(trigger);
  }
  std::vector<int> Fired() {
    std::lock_guard<std::mutex> guard(lock);
    return fired;
  }
  std::mutex lock;
  std::vector<int> fired;
};

class JobControlNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    str_InternInit();
    srv_InitRegistries();
    net_sp_Initialize();
    net_sp_EnableSocketPool(0);
    query_InitEventQueue();
    query_ClearEvents();
    query_SetEventWindow(window.Handle());
    g_pViewFramework = new CViewFramework;
    g_changedServers = g_pViewFramework->GetOrCreateSet(0);
    g_shutdown = 0;
    g_lanShutdown = 0;
    g_stopRequested = 0;
    g_paused = 0;
    g_queryLimits.bytesPerSecond = 0;
    g_queryLimits.serverQueryTimeout = 1000;
    g_queryLimits.serverQueryAttempts = 1;
    g_queryLimits.concurrentQueries = 16;
    g_queryLimits.limitServerQueries = FALSE;
    g_queryLimits.pingServers = FALSE;
    g_queryTimeLimits.phaseIdleMs = 30000;
    g_queryTimeLimits.phaseStopMs = 5000;
    g_pEventsFramework = &events;
    host.item.exists = 1;
    host.item.code = kFolder;
    host.item.gameType = GAME_QUAKE3;
    control = std::make_unique<CJobControl>(&host);
  }
  void TearDown() override {
    control.reset();
    g_shutdown = 1;
    query_JoinAll();
    g_shutdown = 0;
    query_SetEventWindow(0);
    query_ClearEvents();
    g_pEventsFramework = nullptr;
    g_changedServers.reset();
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    g_queryLimits.bytesPerSecond = 7000;
    g_queryLimits.serverQueryTimeout = 768;
    g_queryLimits.concurrentQueries = 4;
    srv_FreeRegistries();
  }

  std::vector<CServerRecord*> Records(const FakeServers& fleet) {
    // the tree creates a folder's set when it shows the folder
    g_pViewFramework->GetOrCreateSet(kFolder)->SetIncludeAll(1);
    std::vector<CServerRecord*> records;
    for (int i = 0; i < fleet.Count(); ++i) {
      CServerRecord* record = srv_Create(nullptr, nullptr, fleet.AddressKey(i).c_str(), nullptr, nullptr, nullptr,
                                         kFolder, 1, GAME_QUAKE3);
      srv_RegisterServer(GAME_QUAKE3, record, 0);
      records.push_back(record);
    }
    return records;
  }

  // Plays the tree view's message loop: applies one event per WM_SV_JOBEVENT
  // that reached the window, until the refresh slot is empty.  react runs
  // after each applied event.
  bool PumpUntilIdle(const std::function<void()>& react = nullptr) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
    size_t handled = 0;
    while (Clock::now() < end) {
      const std::vector<CRecordingTarget::Message> messages = window.Messages();
      if (handled == messages.size()) {
        if (!control->IsAnySlotBusy()) return true;
        window.WaitForCount(handled + 1, 1000);
        continue;
      }
      const CRecordingTarget::Message m = messages[handled++];
      if (m.message != WM_SV_JOBEVENT) continue;
      control->OnJobEventMessage();
      if (react) react();
    }
    return false;
  }

  std::vector<std::string> EntryTexts() const {
    std::vector<std::string> texts;
    for (const StatusEntry& e : host.entries) texts.push_back(e.text);
    return texts;
  }

  CRecordingTarget window;
  RecordingHost host;
  LockedEvents events;
  std::unique_ptr<CJobControl> control;
};

TEST_F(JobControlNetTest, RefreshOfAFolderFillsTheRecordsAndEndsComplete) {
  FakeServers fleet(2);
  fleet.AddRule(-1, fakeserver::Quake3StatusRule());
  std::vector<CServerRecord*> servers = Records(fleet);
  g_stopRequested = 1;  // left over from a Stop with nothing running
  control->RefreshFolder();
  ASSERT_NE(control->GetJob(JOBSLOT_REFRESH), nullptr);
  EXPECT_EQ(g_busy.load(), 1);
  ASSERT_TRUE(PumpUntilIdle());

  EXPECT_EQ(EntryTexts(), (std::vector<std::string>{"Refreshing servers", "Complete"}));
  EXPECT_EQ(host.entries.back().colour, 0xFFFFFFu);
  ASSERT_FALSE(host.progressTexts.empty());
  EXPECT_EQ(host.progressTexts.back(), "Refreshing server 2 of 2");
  EXPECT_EQ(host.JobStates(), (std::vector<WPARAM>{1, 5, 5, 0}));
  EXPECT_EQ(events.Fired(), (std::vector<int>{EVENT_REFRESH_STARTED, EVENT_REFRESH_COMPLETED}));
  EXPECT_EQ(g_busy.load(), 0);
  EXPECT_EQ(query_GetEventCount(), 0);
  for (int i = 0; i < 2; ++i) {
    std::string name;
    srv_GetText(servers[i], SRV_TEXT_NAME, &name);
    EXPECT_EQ(name, "Fake " + std::to_string(i));
    EXPECT_EQ(servers[i]->answerCount.load(), 1);
  }
  // the server list was told about both (a cleared Stop lets the queries report)
  EXPECT_EQ(g_changedServers->GetCount(), 2);
}

TEST_F(JobControlNetTest, StopEndsARunningRefreshAsStopped) {
  FakeServers fleet(3);
  fleet.AddRule(-1, fakeserver::Quake3StatusRule(3000));
  Records(fleet);
  g_queryLimits.serverQueryTimeout = 4000;
  g_queryTimeLimits.phaseStopMs = 200;
  bool stopped = false;
  control->RefreshFolder();
  ASSERT_NE(control->GetJob(JOBSLOT_REFRESH), nullptr);
  ASSERT_TRUE(PumpUntilIdle([&] {
    if (!stopped && control->GetJob(JOBSLOT_REFRESH) != nullptr) {
      control->OnStop();
      stopped = true;
    }
  }));
  ASSERT_FALSE(host.entries.empty());
  EXPECT_EQ(host.entries.back().text, "Stopped");
  EXPECT_EQ(host.entries.back().icon, JOBCTL_ICON_STOPPED);
  EXPECT_EQ(g_stopRequested.load(), 0);
  EXPECT_EQ(g_busy.load(), 0);
  const std::vector<int> fired = events.Fired();
  EXPECT_NE(std::find(fired.begin(), fired.end(), EVENT_REFRESH_ABORTED), fired.end());
}

TEST_F(JobControlNetTest, ExitWhileTheJobRunsJoinsBeforeFreeing) {
  FakeServers fleet(4);
  fleet.AddRule(-1, fakeserver::Quake3StatusRule(800));
  Records(fleet);
  g_queryLimits.serverQueryTimeout = 1000;
  g_queryTimeLimits.phaseStopMs = 300;
  control->RefreshFolder();
  ASSERT_NE(control->GetJob(JOBSLOT_REFRESH), nullptr);
  ASSERT_TRUE(window.WaitForCount(1));  // the job's first event: its queries run
  // the frame sets the flags, then the view goes: no event is applied
  g_shutdown = 1;
  g_lanShutdown = 1;
  control->ShutdownJobs();
  EXPECT_EQ(control->GetJob(JOBSLOT_REFRESH), nullptr);
}

}  // namespace
