/*
 * Tests the frame's two background workers: one counts the servers of a set for the status bar
 * caption, the other follows the selected server and tells the panes about it. Server records are
 * made by hand and owned by the fixture, which frees them after the test body, when the workers
 * declared there are already gone. The selected-server worker runs on a fake clock, so a test
 * moves time on and then waits for the worker to settle before it looks at the recorded messages
 * and callbacks. What the worker thread records is guarded by a mutex.
 */
#include "shell/frameworkers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/neighbours/display.h"
#include "core/records.h"
#include "query/stopflags.h"
#include "shell/frameglobals.h"
#include "tests/support/fakeclock.h"

namespace {

struct ServerRow {
  int answered;
  int players;
  int bots;
  int maxPlayers;
  int reserved;
};

// The record is handed over to the caller; the fixture puts each one in m_records and frees it in
// TearDown.
CServerRecord* MakeServer(const ServerRow& row) {
  CServerRecord* record = srv_Create("s", nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 21);
  record->answerCount.store(row.answered);
  record->currentPlayers.store(row.players);
  record->bots.store(row.bots);
  record->maxPlayers.store(row.maxPlayers);
  record->reservedSlots.store(row.reserved);
  return record;
}

class FrameWorkersTest : public ::testing::Test {
 protected:
  // Puts the shared display settings and the shut-down flag back, because a value changed by one
  // test would alter the counts or stop the workers in the next.
  void TearDown() override {
    g_includeBotsInPlayerCount.store(0);
    g_excludeReservedSlots.store(1);
    g_shutdown.store(0);
    for (CServerRecord* record : m_records) srv_FreeServer(record);
  }
  CServerSetPtr MakeSet(const std::vector<ServerRow>& rows) {
    auto set = std::make_shared<CServerSet>(0);
    for (const ServerRow& row : rows) {
      m_records.push_back(MakeServer(row));
      set->Add(m_records.back(), 1);
    }
    return set;
  }
  CServerRecord* Server() {
    m_records.push_back(MakeServer({1, 0, 0, 0, 0}));
    return m_records.back();
  }
  std::vector<CServerRecord*> m_records;
};

// Players without bots stop at 0 for each server: 2 players with 5 bots count 0, not -3, so with 6
// - 1 the total is 5. Slots do not stop at 0: 4 - 6 and 10 - 2 add up to 6. A server that has not
// answered counts in Servers but adds no players or slots.
TEST_F(FrameWorkersTest, StatusCaptionCountsByTheDisplaySettings) {
  const struct {
    const char* name;
    std::vector<ServerRow> servers;
    int includeBots;
    int excludeReserved;
    const char* caption;
  } cases[] = {
      {"empty", {}, 0, 1, "Servers: 0 (active: 0)  Active players: 0  Player slots: 0"},
      {"bots above players, bots excluded", {{1, 2, 5, 10, 0}, {1, 6, 1, 8, 0}}, 0, 1,
       "Servers: 2 (active: 2)  Active players: 5  Player slots: 18"},
      {"bots counted", {{1, 2, 5, 10, 0}}, 1, 1, "Servers: 1 (active: 1)  Active players: 2  Player slots: 10"},
      {"reserved above maximum", {{1, 0, 0, 4, 6}, {1, 0, 0, 10, 2}}, 0, 1,
       "Servers: 2 (active: 2)  Active players: 0  Player slots: 6"},
      {"reserved slots kept", {{1, 0, 0, 4, 6}}, 0, 0, "Servers: 1 (active: 1)  Active players: 0  Player slots: 4"},
      {"not answered", {{0, 7, 0, 16, 0}, {1, 3, 0, 12, 0}}, 0, 1,
       "Servers: 2 (active: 1)  Active players: 3  Player slots: 12"},
  };
  for (const auto& c : cases) {
    // Both settings are set before the count, which reads them from the globals and not from
    // arguments.
    g_includeBotsInPlayerCount.store(c.includeBots);
    g_excludeReservedSlots.store(c.excludeReserved);
    CServerSetPtr set = MakeSet(c.servers);
    EXPECT_EQ(frame_StatusCaption(frame_CountServers(set.get(), nullptr)), c.caption) << c.name;
  }
}

TEST_F(FrameWorkersTest, StatusCounterCaptionsQueuedSetsAndDropsWhatItCannotTake) {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> captions;
  // The callback is run by the counter's thread and uses the three locals above by reference. They
  // are declared before the counter so that they outlive it.
  CStatusCounter counter([&](const std::string& caption) {
    std::lock_guard guard(lock);
    captions.push_back(caption);
    changed.notify_all();
  });
  CServerSetPtr set = MakeSet({{1, 3, 0, 8, 0}});
  // Queue returns 1 only for a set it accepts; before Start, after Stop and for a null set it
  // returns 0.
  EXPECT_EQ(counter.Queue(set), 0);  // the thread does not run yet
  ASSERT_EQ(counter.Start(), 1);
  EXPECT_EQ(counter.Queue(nullptr), 0);
  EXPECT_EQ(counter.Queue(set), 1);
  {
    std::unique_lock guard(lock);
    // The caption may arrive before the wait begins. The predicate looks at the list itself, so
    // that notification is not lost, and the time limit turns a stuck worker into a failure.
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return !captions.empty(); }));
    EXPECT_EQ(captions.front(), "Servers: 1 (active: 1)  Active players: 3  Player slots: 8");
  }
  counter.Stop();
  EXPECT_EQ(counter.Queue(set), 0);
}

// The selected-server worker on a clock of the test's own.
class SelectedServerTest : public FrameWorkersTest {
 protected:
  void SetUp() override {
    // Players and rules share one recorder, so one pass shows up as two messages there; the map
    // has its own.
    m_targets.players = m_panes.Handle();
    m_targets.rules = m_panes.Handle();
    m_targets.map = m_map.Handle();
    m_targets.refreshSelected = &m_refreshSelected;
    m_targets.requery = [this](CServerRecord* record) {
      std::lock_guard guard(m_lock);
      m_requeried.push_back(record);
      return 1;
    };
    m_targets.refreshServerWindow = [this](CServerRecord* record) {
      std::lock_guard guard(m_lock);
      m_refreshed.push_back(record);
    };
  }
  std::vector<CServerRecord*> Requeried() {
    std::lock_guard guard(m_lock);
    return m_requeried;
  }
  std::vector<CServerRecord*> Refreshed() {
    std::lock_guard guard(m_lock);
    return m_refreshed;
  }
  // Waiting after the clock moves lets the worker finish what has become due, so the checks that
  // follow do not race with it. A failed assertion here leaves only this helper, not the calling
  // test.
  void Step(CSelectedServerWorker& worker, uint32_t milliseconds) {
    m_clock.Advance(milliseconds);
    ASSERT_EQ(worker.WaitUntilSettled(), 1);
  }
  std::vector<LPARAM> MapRecords() {
    std::vector<LPARAM> records;
    for (const auto& m : m_map.Messages()) records.push_back(m.lParam);
    return records;
  }

  FakeClock m_clock;
  CRecordingTarget m_panes;
  CRecordingTarget m_map;
  std::atomic<int> m_refreshSelected{1};
  CSelectedServerTargets m_targets;
  std::mutex m_lock;
  std::vector<CServerRecord*> m_requeried;
  std::vector<CServerRecord*> m_refreshed;
};

TEST_F(SelectedServerTest, NewSelectionGoesToPlayersRulesThenMapAndUpdatesFollow) {
  CSelectedServerWorker worker(m_targets);
  ASSERT_EQ(worker.Start(), 1);
  CServerRecord* a = Server();
  worker.QueueSelectedServer(a);
  // The first selection is handled without moving the clock; later ones wait for the next pass.
  ASSERT_EQ(worker.WaitUntilSettled(), 1);
  const LPARAM la = reinterpret_cast<LPARAM>(a);
  ASSERT_EQ(m_panes.Messages().size(), 2u);
  for (const auto& m : m_panes.Messages()) {
    EXPECT_EQ(m.message, WM_SV_SERVERUPDATED);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(m.lParam, la);
  }
  ASSERT_EQ(m_map.Messages().size(), 1u);
  EXPECT_EQ(m_map.Messages()[0].message, WM_SV_MAPSERVER);
  EXPECT_EQ(m_map.Messages()[0].wParam, 1u);
  EXPECT_EQ(worker.GetSelectedServer(), a);
  EXPECT_TRUE(Refreshed().empty());

  // A reply to the same server: updates, and its server window refreshes.
  m_panes.Clear();
  m_map.Clear();
  worker.RequeueIfSelected(Server());  // another server: nothing
  worker.RequeueIfSelected(a);
  Step(worker, FRAME_SELECTED_PASS_MS);
  ASSERT_EQ(m_panes.Messages().size(), 2u);
  // wParam tells a new selection (1) from an update of the same server (0). On an update the
  // players and rules panes get no record, while the map still gets it.
  EXPECT_EQ(m_panes.Messages()[0].wParam, 0u);
  EXPECT_EQ(m_panes.Messages()[0].lParam, 0);
  ASSERT_EQ(m_map.Messages().size(), 1u);
  EXPECT_EQ(m_map.Messages()[0].wParam, 0u);
  EXPECT_EQ(m_map.Messages()[0].lParam, la);
  EXPECT_EQ(Refreshed(), std::vector<CServerRecord*>{a});
}

TEST_F(SelectedServerTest, OnlyTheLastOfABurstShows) {
  CSelectedServerWorker worker(m_targets);
  ASSERT_EQ(worker.Start(), 1);
  CServerRecord* a = Server();
  worker.QueueSelectedServer(a);
  ASSERT_EQ(worker.WaitUntilSettled(), 1);
  CServerRecord* b = Server();
  CServerRecord* c = Server();
  CServerRecord* d = Server();
  // The clock stands still: the three wait for the next pass together.
  worker.QueueSelectedServer(b);
  worker.QueueSelectedServer(c);
  worker.QueueSelectedServer(d);
  // Settled means that nothing is due at the present time, not that the queue is empty: b, c and d
  // are still waiting here.
  ASSERT_EQ(worker.WaitUntilSettled(), 1);
  Step(worker, FRAME_SELECTED_PASS_MS);
  EXPECT_EQ(MapRecords(), (std::vector<LPARAM>{reinterpret_cast<LPARAM>(a), reinterpret_cast<LPARAM>(d)}));
  EXPECT_EQ(worker.GetSelectedServer(), d);
}

TEST_F(SelectedServerTest, RequeriesAtTheFirstCheckThenEveryTenSeconds) {
  CSelectedServerWorker worker(m_targets);
  ASSERT_EQ(worker.Start(), 1);
  CServerRecord* a = Server();
  worker.QueueSelectedServer(a);
  ASSERT_EQ(worker.WaitUntilSettled(), 1);
  EXPECT_TRUE(Requeried().empty());
  Step(worker, FRAME_REQUERY_CHECK_MS);
  EXPECT_EQ(Requeried(), std::vector<CServerRecord*>{a});
  Step(worker, FRAME_REQUERY_CHECK_MS);
  // This brings the time since the first re-query to one check short of the interval, so the count
  // stays 1. The next step completes the interval and gives the second re-query.
  Step(worker, FRAME_REQUERY_INTERVAL_MS - 2 * FRAME_REQUERY_CHECK_MS);
  EXPECT_EQ(Requeried().size(), 1u);
  Step(worker, FRAME_REQUERY_CHECK_MS);
  EXPECT_EQ(Requeried().size(), 2u);

  // A new selection re-queries at its first check, not 10 s later.
  CServerRecord* b = Server();
  worker.QueueSelectedServer(b);
  Step(worker, FRAME_SELECTED_PASS_MS);
  Step(worker, FRAME_REQUERY_CHECK_MS);
  EXPECT_EQ(Requeried().back(), b);
  EXPECT_EQ(Requeried().size(), 3u);
}

TEST_F(SelectedServerTest, ClockSetBackDoesNotStopTheRequeries) {
  CSelectedServerWorker worker(m_targets);
  ASSERT_EQ(worker.Start(), 1);
  worker.QueueSelectedServer(Server());
  ASSERT_EQ(worker.WaitUntilSettled(), 1);
  Step(worker, FRAME_REQUERY_CHECK_MS);
  ASSERT_EQ(Requeried().size(), 1u);
  // One hour back, so the time of the last re-query now lies in the future. Comparing against it
  // alone would hold re-queries off for that hour.
  m_clock.Set(m_clock.Now() - 3600 * 1000);
  ASSERT_EQ(worker.WaitUntilSettled(), 1);
  Step(worker, FRAME_REQUERY_CHECK_MS);
  Step(worker, FRAME_REQUERY_INTERVAL_MS);
  // At least two, since the exact check at which re-querying resumes after the jump is left open.
  EXPECT_GE(Requeried().size(), 2u);
}

TEST_F(SelectedServerTest, SwitchedOffOrDeselectedNothingIsRequeried) {
  // The worker holds a pointer to this flag, so the change further down takes effect without a new
  // worker.
  m_refreshSelected.store(0);
  CSelectedServerWorker worker(m_targets);
  ASSERT_EQ(worker.Start(), 1);
  CServerRecord* a = Server();
  worker.QueueSelectedServer(a);
  ASSERT_EQ(worker.WaitUntilSettled(), 1);
  Step(worker, FRAME_REQUERY_INTERVAL_MS);
  EXPECT_TRUE(Requeried().empty());
  // The panes still follow the replies.
  worker.RequeueIfSelected(a);
  Step(worker, FRAME_SELECTED_PASS_MS);
  EXPECT_EQ(m_map.Messages().size(), 2u);

  // Switched on again first, so that the absence of re-queries at the end is due to the empty
  // selection and not to the flag.
  m_refreshSelected.store(1);
  worker.QueueSelectedServer(nullptr);
  Step(worker, FRAME_SELECTED_PASS_MS);
  EXPECT_EQ(worker.GetSelectedServer(), nullptr);
  EXPECT_EQ(m_map.Messages().back().wParam, 1u);  // the panes are cleared
  EXPECT_EQ(m_map.Messages().back().lParam, 0);
  Step(worker, 2 * FRAME_REQUERY_INTERVAL_MS);
  EXPECT_TRUE(Requeried().empty());
}

// Stopping joins the thread whatever it waits for; nothing arrives after.
TEST_F(SelectedServerTest, StopJoinsTheThreadAndDropsWhatWaits) {
  {
    CSelectedServerWorker worker(m_targets);
    ASSERT_EQ(worker.Start(), 1);
    worker.QueueSelectedServer(Server());
    ASSERT_EQ(worker.WaitUntilSettled(), 1);
    worker.QueueSelectedServer(Server());  // waits for the next pass
    worker.Stop();
    const size_t seen = m_map.Messages().size();
    // Far enough for the waiting selection to become due; an unchanged message count shows that no
    // thread is left to handle it.
    m_clock.Advance(FRAME_REQUERY_INTERVAL_MS);
    EXPECT_EQ(m_map.Messages().size(), seen);
    worker.QueueSelectedServer(Server());
  }
  {
    CSelectedServerWorker worker(m_targets);
    ASSERT_EQ(worker.Start(), 1);
    g_shutdown.store(1);
    worker.QueueSelectedServer(Server());  // dropped at shut-down
  }  // the destructor joins
  // Of the four selections only the first reached the map: one was waiting at Stop, one came after
  // it, and one was queued during shut-down.
  EXPECT_EQ(m_map.Messages().size(), 1u);
}

}  // namespace
