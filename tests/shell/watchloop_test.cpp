/*
 * Runs the watch timer's pass over hand-made servers, with the launcher's two function pointers
 * replaced by recorders and the query queue paused so that its content can be counted. A test
 * creates servers with a chosen player count, adds watches to the global table and calls Run,
 * which returns how many entries fired. The recorders append to globals that SetUp empties, and
 * the watch table has to exist before a watch is added. TearDown takes back the global pointers,
 * since the schedulers belong to the fixture and die with it.
 */
#include "shell/watchloop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/neighbours/views.h"
#include "core/passwords.h"
#include "core/records.h"
#include "filters/serverwatch.h"
#include "launch/connect.h"
#include "launch/serveravailable.h"
#include "query/scheduler.h"
#include "query/stopflags.h"
#include "shell/servercells.h"
#include "shell/serverlistmodel.h"
#include "tests/shell/test_settings.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kQuake3 = 21;

class FakeTree : public CSorvenixView {
 public:
  HWND GetHwnd() override { return 0; }
};

struct Connected {
  CServerRecord* server;
  std::string password;
  int stillWatched;  // the server's entry when the launcher was called
};
std::vector<Connected> g_connected;
std::vector<CServerAvailable> g_alerts;
// When set, RecordConnect removes all watches while the timer's loop is still running over them,
// so the loop must cope with entries that vanish under it.
int g_launcherEndsWatches = 0;
char g_windows[16];  // stand-in pop-up windows

void RecordConnect(CSorvenixView*, CServerRecord* server, int recordDemo, const char* password, int last) {
  EXPECT_EQ(recordDemo, 0);
  EXPECT_EQ(last, 0);
  // Looked up before the removal below, so it tells whether the loop itself had already ended this
  // server's watch. A null password is stored as an empty string.
  g_connected.push_back({server, password ? password : "", watch_FindServerEntry(server) != nullptr});
  if (g_launcherEndsWatches) watch_RemoveAllServers();
}

void* RecordAlert(const CServerAvailable& popup) {
  g_alerts.push_back(popup);
  // Stands for the new window: a non-null pointer, different for each of the first 16 alerts,
  // which the loop can put in a pop-up slot. Nothing reads through it.
  return &g_windows[g_alerts.size() % sizeof g_windows];
}

class WatchLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_connected.clear();
    g_alerts.clear();
    g_launcherEndsWatches = 0;
    watch_CreateServerTable();
    g_launchConnectToServer = &RecordConnect;
    g_launchCreateServerAvailable = &RecordAlert;
    m_queue = m_schedulers.GetScheduler(1);
    // A running queue would send real queries and empty itself, and the counts the tests check
    // would depend on timing.
    m_queue->Pause();  // the test only looks at the queue
    g_pRefreshSchedulers = &m_schedulers;
  }
  void TearDown() override {
    g_pRefreshSchedulers = nullptr;
    g_launchConnectToServer = nullptr;
    g_launchCreateServerAvailable = nullptr;
    watch_DestroyServerTable();
  }
  // The key is built from i, so each server in a test needs its own number. With 16 slots, the
  // default of 0 players leaves all free, and 16 players make the server full.
  static CServerRecord* Make(int i, int players = 0) {
    const std::string key = "10.0.0." + std::to_string(i) + ":27960";
    CServerRecord* record = srv_Create("s", nullptr, key.c_str(), nullptr, nullptr, nullptr, 0, 0, kQuake3);
    record->currentPlayers = players;
    record->maxPlayers = 16;
    srv_SetMap(record, "q3dm1");
    return record;
  }
  int Run() { return list_CheckServerWatches(&m_tree, 0, &m_slots); }

  FakeTree m_tree;
  CPopupSlots m_slots;
  CRefreshSchedulerList m_schedulers;
  CRefreshScheduler* m_queue = nullptr;
};

TEST_F(WatchLoopTest, AlertsTakeEveryFiredEntryOutOneAtATime) {
  CServerRecord* a = Make(1);
  CServerRecord* b = Make(2);
  CServerRecord* waiting = Make(3, 16);
  const std::vector<std::string> maps{"q3dm1"};
  watch_AddServer(a, 2, 1, WATCH_FREE_SLOTS, -1, nullptr, -1, 1);
  watch_AddServer(b, 2, 1, WATCH_MAP_IN_LIST | WATCH_FREE_SLOTS, -1, &maps, -1, 1);
  watch_AddServer(waiting, 2, 1, WATCH_FREE_SLOTS, -1, nullptr, -1, 1);

  // a and b have 16 free slots against the one asked for, and b's map is in its list. The full
  // server does not fire and is not counted.
  EXPECT_EQ(Run(), 2);
  ASSERT_EQ(g_alerts.size(), 2u);
  EXPECT_EQ(g_alerts[0].GetWatch().server, a);
  EXPECT_EQ(g_alerts[0].GetDialogKind(), SERVER_AVAILABLE_KIND);
  EXPECT_EQ(g_alerts[0].GetCaptionId(), 179);
  EXPECT_EQ(g_alerts[1].GetWatch().server, b);
  EXPECT_EQ(g_alerts[1].GetWatch().mapNames, maps);
  EXPECT_EQ(g_alerts[1].GetWatch().minFreeSlots, 1);
  // two conditions: the pop-up's own texts
  EXPECT_EQ(g_alerts[1].GetMessageId(), 237);
  EXPECT_EQ(g_alerts[1].GetEventCode(), 250);
  EXPECT_EQ(a->watchStatus.load(), 0);
  EXPECT_EQ(b->watchStatus.load(), 0);
  EXPECT_EQ(watch_GetServerCount(), 1);
  EXPECT_EQ(waiting->watchStatus.load(), 2);
  EXPECT_TRUE(g_connected.empty());
  // the re-query after the loop: only the server still watched
  EXPECT_EQ(m_queue->GetServerCount(), 1);
  EXPECT_EQ(m_queue->ContainsServer(waiting), 1);

  // "watch again" from the pop-up
  g_alerts[1].WatchAgain();
  // The pass took b's entry out of the table, so the pop-up has to rebuild it from the criteria it
  // carries itself.
  ASSERT_NE(watch_FindServerEntry(b), nullptr);
  EXPECT_EQ(watch_FindServerEntry(b)->flags, WATCH_MAP_IN_LIST | WATCH_FREE_SLOTS);
  EXPECT_EQ(b->watchStatus.load(), 2);
}

TEST_F(WatchLoopTest, ConnectEndsTheWatchBeforeTheLauncherRuns) {
  CServerRecord* a = Make(1);
  CServerRecord* b = Make(2);
  CServerRecord* other = Make(3, 16);
  TempDir dir;
  TestSettings settings(dir);
  srv_SetPassword(a, SRV_PASSWORD_CONNECT, "secret");
  CServerFull::WaitForFreeSlot(a, 0);
  CServerFull::WaitForFreeSlot(b, 0);
  // This server is full and can't fire in this pass, so only the launcher's clearing of the table
  // can end its watch.
  CServerFull::WaitForFreeSlot(other, 1);
  g_launcherEndsWatches = 1;

  // b has free slots as well, but its entry is gone once the launcher for a has run. A loop that
  // still used it would count 2 or connect twice.
  EXPECT_EQ(Run(), 1) << "the first connect ends every other watch";
  ASSERT_EQ(g_connected.size(), 1u);
  EXPECT_EQ(g_connected[0].server, a);
  EXPECT_EQ(g_connected[0].password, "secret");
  EXPECT_EQ(g_connected[0].stillWatched, 0);
  EXPECT_EQ(watch_GetServerCount(), 0);
  EXPECT_EQ(b->watchStatus.load(), 0);
  EXPECT_EQ(other->watchStatus.load(), 0);
}

// Only a single condition has texts of its own. A combination returns 0 but still fills in the
// general set 179, 237, 250: 0x14 joins 0x04 and 0x10, which alone both give 239, 240, 252, and
// yet it falls back.
TEST_F(WatchLoopTest, AlertTextsByExactFlags) {
  struct Case {
    int flags;
    int known;
    CAlertTexts texts;
  } const cases[] = {
      {0x01, 1, {179, 237, 250}}, {0x02, 1, {236, 238, 251}}, {0x08, 1, {236, 238, 251}},
      {0x04, 1, {239, 240, 252}}, {0x10, 1, {239, 240, 252}}, {0x03, 0, {179, 237, 250}},
      {0x14, 0, {179, 237, 250}},
  };
  for (const Case& c : cases) {
    CAlertTexts texts;
    EXPECT_EQ(list_AlertTexts(c.flags, &texts), c.known) << c.flags;
    EXPECT_EQ(texts.captionId, c.texts.captionId) << c.flags;
    EXPECT_EQ(texts.messageId, c.texts.messageId) << c.flags;
    EXPECT_EQ(texts.eventCode, c.texts.eventCode) << c.flags;
  }
}

TEST_F(WatchLoopTest, WithEverySlotTakenTheWatchEndsWithoutAPopup) {
  char taken[CPopupSlots::kCount];
  // Fills all the slots with the addresses of local characters, which only need to differ from
  // each other.
  for (char& slot : taken) ASSERT_GE(m_slots.Add(&slot), 0);
  CServerRecord* a = Make(1);
  watch_AddServer(a, 2, 1, WATCH_FREE_SLOTS, -1, nullptr, -1, 1);
  // The entry counts as fired and leaves the table even though no slot was free to show it in.
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(g_alerts.empty());
  EXPECT_EQ(watch_GetServerCount(), 0);
  EXPECT_EQ(a->watchStatus.load(), 0);

  // a pop-up the launcher could not make: nothing shown, the watch ends
  m_slots.TakeAll();
  g_launchCreateServerAvailable = nullptr;
  watch_AddServer(a, 2, 1, WATCH_FREE_SLOTS, -1, nullptr, -1, 1);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(watch_GetServerCount(), 0);
  EXPECT_TRUE(m_slots.HasFree());
  // The failed pop-up left nothing behind in the slots, not even a null entry.
  EXPECT_EQ(m_slots.TakeAll().size(), 0u);
}

TEST_F(WatchLoopTest, NothingOnceShuttingDown) {
  CServerRecord* a = Make(1);
  watch_AddServer(a, 2, 1, WATCH_FREE_SLOTS, -1, nullptr, -1, 1);
  g_shutdown = 1;
  EXPECT_EQ(Run(), 0);
  // Reset before the remaining checks, because the flag is global and would stop the passes of
  // later tests. The watch would have fired otherwise; instead it stays, and no re-query is
  // queued.
  g_shutdown = 0;
  EXPECT_EQ(watch_GetServerCount(), 1);
  EXPECT_EQ(m_queue->GetServerCount(), 0);
}

// The Status cell and its tooltip describe the entry the table holds.
TEST_F(WatchLoopTest, TheStatusCellDescribesTheEntry) {
  CServerRecord* a = Make(1);
  const std::vector<std::string> maps{"q3dm1", "q3dm7"};
  // The 4 is the least number of players. The -1 at the end leaves free slots out of the watch,
  // and they don't appear in the text either.
  watch_AddServer(a, 2, 1, WATCH_MAP_CHANGED | WATCH_ENOUGH_PLAYERS | WATCH_MAP_IN_LIST, 4, &maps, -1, -1);
  CServerWatchCriteria criteria;
  ASSERT_EQ(watch_GetServerCriteria(a, &criteria), 1);
  EXPECT_EQ(list_WatchDescription(&criteria),
            "Watching server until: the current map changes, there are at least 4 players, any of 2 maps are being "
            "played");
  // Waiting for a slot on a server already watched replaces its criteria as a whole, so the map
  // and player conditions are gone from the next description.
  CServerFull::WaitForFreeSlot(a, 1);
  ASSERT_EQ(watch_GetServerCriteria(a, &criteria), 1);
  EXPECT_EQ(list_WatchDescription(&criteria), "Watching server until: there is at least 1 free slot");
  watch_RemoveServer(a);
  EXPECT_EQ(watch_GetServerCriteria(a, &criteria), 0);
}

}  // namespace
