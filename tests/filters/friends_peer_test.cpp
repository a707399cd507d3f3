// The friends engine behind real refreshes: against a real OpenArena server
// (Debian's openarena-server) on 127.0.0.1 with one bot that is watched, a
// refresh finds it, and once the remote console has kicked it the next
// refresh reports it gone, with the time it played; against a loopback
// Quake III responder whose players carry colour codes, an entry that
// compares colours finds the player in its colours only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "filters/friends.h"
#include "filters/playerwatch.h"
#include "query/jobevents.h"
#include "query/netsocket.h"
#include "query/querylimits.h"
#include "query/queryworker.h"
#include "query/refreshjob.h"
#include "query/stopflags.h"
#include "tests/support/fakeserver.h"
#include "tests/support/friendsfakes.h"
#include "tests/support/openarena.h"

namespace {

using Clock = std::chrono::steady_clock;
const char* const kConsolePassword = "sorvenix-friends";

// The query pipeline and a friends engine with recording history, events
// and listener; the watch list is the test's.
class FriendsRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    str_InternInit();
    srv_InitRegistries();
    net_sp_Initialize();
    net_sp_EnableSocketPool(0);
    query_InitEventQueue();
    query_ClearEvents();
    g_shutdown = 0;
    g_stopRequested = 0;
    g_changedServers = std::make_shared<CServerSet>(0);
    g_queryLimits.bytesPerSecond = 0;
    g_queryLimits.serverQueryTimeout = 1000;
    g_queryLimits.serverQueryAttempts = 2;
    watch_FreeAllPlayerEntries();
    g_pHistoryFramework = &history;
    g_pEventsFramework = &events;
    engine = std::make_unique<CFriendsEngine>(std::make_unique<FakeRequery>(), [this] { return now; });
    engine->Load(0);
    engine->AddListener(window.Handle());
    g_pFriendFramework = engine.get();
  }
  void TearDown() override {
    query_JoinAll();
    query_ClearEvents();
    g_pFriendFramework = nullptr;
    engine.reset();
    g_pHistoryFramework = nullptr;
    g_pEventsFramework = nullptr;
    watch_FreeAllPlayerEntries();
    g_changedServers.reset();
    g_queryLimits.bytesPerSecond = 7000;
    g_queryLimits.serverQueryTimeout = 768;
    g_queryLimits.serverQueryAttempts = 1;
    srv_FreeRegistries();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(90));
  }

  // One refresh job over the record, as the tree view runs it.
  void Refresh(CServerRecord* record) {
    CRefreshJob* job = refresh_CreateJob();
    job->SetServers({record});
    job->pingFlag = 0;
    job->owner = this;
    job->state = JOBSTATE_BUILDING;
    CRecordingTarget jobWindow;
    query_SetEventWindow(jobWindow.Handle());
    Space();
    if (refresh_StartJobThread(refresh_JobThread, job) == 1) {
      for (size_t posted = 1; jobWindow.WaitForCount(posted, 10000); ++posted) {
        CJobEvent* event = query_PopEvent();
        if (event == nullptr) continue;
        const int code = event->code;
        delete event;
        if (code == JOBEVENT_JOB_DONE || code == JOBEVENT_JOB_STOPPED) break;
      }
    }
    job->stopRequested = 1;
    query_JoinAll();
    query_SetEventWindow(0);
    refresh_FreeJob(job);
  }
  // Refreshes until the engine knows of kinds events more than before (the
  // bot needs a moment to join and to leave); false when it did not happen.
  std::vector<int> RefreshUntilEvent(CServerRecord* record) {
    const size_t before = window.Messages().size();
    const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end && window.Messages().size() == before) Refresh(record);
    std::vector<int> kinds;
    while (std::unique_ptr<CFriendEvent> e = engine->PopEvent(window.Handle())) kinds.push_back(e->kind);
    return kinds;
  }

  // Waits as the server needs between requests.
  virtual void Space() {}

  const Clock::time_point start = Clock::now();
  time_t now = 5000;
  RecordingHistory history;
  RecordingEvents events;
  CRecordingTarget window;
  std::unique_ptr<CFriendsEngine> engine;
};

class FriendsPeerTest : public FriendsRefreshTest {
 protected:
  void SetUp() override {
    if (!openarena::Installed()) GTEST_SKIP() << "openarena-server is not installed";
    FriendsRefreshTest::SetUp();
    port = openarena::FreeUdpPort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(server.Start(port, {"+set", "sv_hostname", "Friends", "+set", "rconpassword", kConsolePassword,
                                    "+devmap", "oa_dm1", "+addbot", "Sarge", "1"}));
    watch_AppendPlayerEntry("Sarge", 0, 0, 0, 1, 0, 0, 0, 0);
  }
  void TearDown() override {
    server.Stop();
    FriendsRefreshTest::TearDown();
  }
  void Space() override { spacer.Reserve(1 + g_queryLimits.serverQueryAttempts.load()); }

  openarena::Server server;
  openarena::RequestSpacer spacer;
  int port = 0;
};

TEST_F(FriendsPeerTest, AWatchedBotIsFoundAndLoggedOffAfterTheKick) {
  const std::string key = "127.0.0.1:" + std::to_string(port);
  CServerRecord* record = srv_Create(nullptr, nullptr, key.c_str(), nullptr, nullptr, nullptr, SRV_NO_FOLDER,
                                     SRV_NO_FOLDER, GAME_QUAKE3);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(RefreshUntilEvent(record), std::vector<int>{FRIEND_EVENT_FOUND});
  ASSERT_EQ(history.Types(), std::vector<int>{HISTORY_FRIEND_LOGON});
  EXPECT_EQ(history.items[0]->GetFriendName(), "Sarge");
  EXPECT_EQ(history.items[0]->GetQueryPort(), port);
  EXPECT_EQ(events.Fired(), std::vector<int>{EVENT_FRIEND_LOGON});

  now += 42;
  spacer.Reserve(1);
  ASSERT_TRUE(openarena::Rcon(port, kConsolePassword, "kick Sarge"));
  EXPECT_EQ(RefreshUntilEvent(record), std::vector<int>{FRIEND_EVENT_GONE});
  ASSERT_EQ(history.Types(), (std::vector<int>{HISTORY_FRIEND_LOGON, HISTORY_FRIEND_LOGOFF}));
  EXPECT_EQ(history.items[1]->GetDuration(), 42);
  EXPECT_EQ(events.Fired(), (std::vector<int>{EVENT_FRIEND_LOGON, EVENT_FRIEND_LOGOFF}));
}

// A Quake III status reply lists each player as: frags ping "name", the name
// with its colour codes.  Watched: a red "Bob" with colours compared, and
// "Ace" anywhere without.  The green Bob and the red "Bobby" are not the
// watched Bob; "[SV]^4Ace" holds Ace.
TEST_F(FriendsRefreshTest, ColouredNamesOfAQuake3ReplyAreMatchedInTheirColours) {
  const std::string oob = "\xff\xff\xff\xff";
  fakeserver::FakeServers fleet(1);
  fleet.AddRule(-1, fakeserver::When(oob + "getstatus",
                                     fakeserver::Reply({oob + "statusResponse\n\\sv_hostname\\Colours\\mapname\\q3dm6"
                                                              "\\sv_maxclients\\8\n"
                                                              "3 40 \"^2Bob\"\n"
                                                              "5 60 \"^1Bobby\"\n"
                                                              "7 80 \"^1Bob\"\n"
                                                              "9 90 \"[SV]^4Ace\"\n"})));
  watch_AppendPlayerEntry("^1Bob", GAME_QUAKE3, 0, 0, 1, 0, 1, 0, 0);
  watch_AppendPlayerEntry("Ace", 0, 0, 0, 1, 1, 0, 0, 0);
  CServerRecord* record = srv_Create(nullptr, nullptr, fleet.AddressKey(0).c_str(), nullptr, nullptr, nullptr,
                                     SRV_NO_FOLDER, SRV_NO_FOLDER, GAME_QUAKE3);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(RefreshUntilEvent(record), (std::vector<int>{FRIEND_EVENT_FOUND, FRIEND_EVENT_FOUND}));
  std::vector<std::string> found;
  for (int i = 0; i < engine->GetFoundPlayerCount(); ++i) found.push_back(engine->GetFoundPlayer(i)->GetName());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"[SV]^4Ace", "^1Bob"}));
  ASSERT_EQ(history.Types(), (std::vector<int>{HISTORY_FRIEND_LOGON, HISTORY_FRIEND_LOGON}));
}

}  // namespace
