/*
 * Checks when a watched server's conditions fire and how the table of watches keeps its entries.
 * The first part feeds bare values to watch_EntryFires, with no table or record involved. The rest
 * goes through the global table: adding a watch stores an entry and marks the record's
 * watchStatus, watch_CheckServers returns an entry that fires, and removal resets the mark. The
 * table must exist before a watch can be added, and entries belong to a record, not to its
 * address. The last tests cover the re-query queue and the hook that drops a watch with its
 * server.
 */
#include "filters/serverwatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/neighbours/display.h"
#include "core/neighbours/views.h"
#include "core/neighbours/watches.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/scheduler.h"

namespace {

// Goes to srv_Create as well as to the registry calls, so the re-key test registers and looks up
// its record under the game it was made for.
constexpr int kQuake3 = 21;

// ---- the check, one entry against one server's values -----------------------

struct CheckCase {
  const char* what;
  // includeBots is handed to watch_EntryFires as an argument, so these cases do not depend on the
  // global g_includeBotsInPlayerCount that the table tests set.
  int players, bots, includeBots, maxPlayers, reserved;
  const char* map;
  const char* captured;
  // The flags combine as bits: 0x01 free slots, 0x02 enough players, 0x04 map in list, 0x08 fewer
  // players and 0x10 map changed. A threshold of -1 means not set, and a chosen condition with
  // such a threshold cannot hold.
  int flags, minPlayers, playersBelow, minFreeSlots;
  std::vector<std::string> maps;
  int fires;
};

TEST(WatchCheck, EveryConditionAndItsEdges) {
  // Free slots follow the bot setting: 8 of 8 with 2 bots leaves 8 - 6 = 2 when bots are not
  // counted and 0 when they are. Flags 0x13 join map change, enough players and free slots; with
  // 16 slots 6 players leave 10, but with 7 they leave 1, below the wanted 2, so nothing fires. In
  // the "no flags" row each condition would hold if it were chosen, which shows that choosing
  // nothing fires nothing.
  const CheckCase cases[] = {
      // fewer players: strictly fewer, 0 never holds
      {"5 players, below 5", 5, 0, 1, 16, 0, "q3dm1", "", 0x08, -1, 5, -1, {}, 0},
      {"4 players, below 5", 4, 0, 1, 16, 0, "q3dm1", "", 0x08, -1, 5, -1, {}, 1},
      {"0 players, below 0", 0, 0, 1, 16, 0, "q3dm1", "", 0x08, -1, 0, -1, {}, 0},
      // free slots: maximum less reserved less players
      {"16 max, 2 reserved, 14 players", 14, 0, 1, 16, 2, "q3dm1", "", 0x01, -1, -1, 1, {}, 0},
      {"16 max, 2 reserved, 13 players", 13, 0, 1, 16, 2, "q3dm1", "", 0x01, -1, -1, 1, {}, 1},
      {"more players than usable slots", 20, 0, 1, 16, 2, "q3dm1", "", 0x01, -1, -1, 1, {}, 0},
      {"want 3 free, 3 free", 5, 0, 1, 8, 0, "q3dm1", "", 0x01, -1, -1, 3, {}, 1},
      {"want 4 free, 3 free", 5, 0, 1, 8, 0, "q3dm1", "", 0x01, -1, -1, 4, {}, 0},
      // bots: subtracted unless counted, never below 0
      {"3 players, 4 bots, not counted: 0 players", 3, 4, 0, 16, 0, "q3dm1", "", 0x08, -1, 1, -1, {}, 1},
      {"3 players, 4 bots, counted", 3, 4, 1, 16, 0, "q3dm1", "", 0x08, -1, 1, -1, {}, 0},
      {"6 players, 2 bots, want 5, not counted", 6, 2, 0, 16, 0, "q3dm1", "", 0x02, 5, -1, -1, {}, 0},
      {"6 players, 2 bots, want 5, counted", 6, 2, 1, 16, 0, "q3dm1", "", 0x02, 5, -1, -1, {}, 1},
      {"bots free a slot when not counted", 8, 2, 0, 8, 0, "q3dm1", "", 0x01, -1, -1, 2, {}, 1},
      {"bots fill the server when counted", 8, 2, 1, 8, 0, "q3dm1", "", 0x01, -1, -1, 1, {}, 0},
      // enough players
      {"4 players, want 4", 4, 0, 1, 16, 0, "q3dm1", "", 0x02, 4, -1, -1, {}, 1},
      {"3 players, want 4", 3, 0, 1, 16, 0, "q3dm1", "", 0x02, 4, -1, -1, {}, 0},
      // map changed: any case-blind difference, also to an empty name
      {"map changed", 0, 0, 1, 16, 0, "q3dm2", "q3dm1", 0x10, -1, -1, -1, {}, 1},
      {"map changed to empty", 0, 0, 1, 16, 0, "", "q3dm1", 0x10, -1, -1, -1, {}, 1},
      {"map changed only in case", 0, 0, 1, 16, 0, "Q3DM1", "q3dm1", 0x10, -1, -1, -1, {}, 0},
      {"map the same", 0, 0, 1, 16, 0, "q3dm1", "q3dm1", 0x10, -1, -1, -1, {}, 0},
      // map in list: case-blind, counted once
      {"map in list", 0, 0, 1, 16, 0, "Q3DM7", "", 0x04, -1, -1, -1, {"q3dm1", "q3dm7"}, 1},
      {"map not in list", 0, 0, 1, 16, 0, "q3dm2", "", 0x04, -1, -1, -1, {"q3dm1", "q3dm7"}, 0},
      {"empty list", 0, 0, 1, 16, 0, "q3dm2", "", 0x04, -1, -1, -1, {}, 0},
      {"map twice, players not enough", 2, 0, 1, 16, 0, "q3dm1", "", 0x06, 4, -1, -1, {"q3dm1", "Q3DM1"}, 0},
      {"map twice, players enough", 4, 0, 1, 16, 0, "q3dm1", "", 0x06, 4, -1, -1, {"q3dm1", "Q3DM1"}, 1},
      // several conditions: all must hold
      {"all of three hold", 6, 0, 1, 16, 0, "q3dm7", "q3dm1", 0x13, 5, -1, 2, {}, 1},
      {"two of three hold", 6, 0, 1, 7, 0, "q3dm7", "q3dm1", 0x13, 5, -1, 2, {}, 0},
      // nothing chosen, or a chosen condition left at -1
      {"no flags", 0, 0, 1, 16, 0, "q3dm2", "q3dm1", 0x00, 0, 5, 1, {"q3dm2"}, 0},
      {"free slots chosen, minimum -1", 0, 0, 1, 16, 0, "q3dm1", "", 0x01, -1, -1, -1, {}, 0},
      {"enough players chosen, minimum -1", 9, 0, 1, 16, 0, "q3dm1", "", 0x02, -1, -1, -1, {}, 0},
      {"fewer players chosen, limit -1", 0, 0, 1, 16, 0, "q3dm1", "", 0x08, -1, -1, -1, {}, 0},
      {"-1 spoils a holding partner", 0, 0, 1, 16, 0, "q3dm2", "q3dm1", 0x11, -1, -1, -1, {}, 0},
      {"unchosen thresholds are not checked", 9, 0, 1, 16, 0, "q3dm1", "", 0x08, 99, 10, 99, {}, 1},
  };
  for (const CheckCase& c : cases) {
    // A fresh entry and fresh values for each case, so no threshold or map list carries over to
    // the next row.
    CServerWatchEntry entry;
    entry.flags = c.flags;
    entry.minPlayers = c.minPlayers;
    entry.playersBelow = c.playersBelow;
    entry.minFreeSlots = c.minFreeSlots;
    entry.mapNames = c.maps;
    // Set by hand here; in the table it is watch_AddServer that takes the map from the record.
    entry.capturedMap = c.captured;
    CWatchServerValues values;
    values.players = c.players;
    values.bots = c.bots;
    values.maxPlayers = c.maxPlayers;
    values.reservedSlots = c.reserved;
    values.map = c.map;
    EXPECT_EQ(watch_EntryFires(entry, values, c.includeBots), c.fires) << c.what;
  }
}

// ---- the table ---------------------------------------------------------------

class FakeTree : public CSorvenixView {
 public:
  // There is no window behind it. The re-query tests need a view pointer that is not null and
  // nothing more.
  HWND GetHwnd() override { return 0; }
};

// Sets up the registries and an empty watch table around each test. All state is global, so a test
// that destroys the table has to create it again before it ends.
class WatchTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_InitRegistries();
    // Bots count as players in these tests, so the free slots are simply maxPlayers less
    // currentPlayers.
    g_includeBotsInPlayerCount = 1;
    watch_CreateServerTable();
  }
  void TearDown() override {
    // Destroying the table resets watchStatus in the watched records, so it comes before the
    // registries are freed. The bot setting goes back to 0 because it is global and would reach
    // later tests.
    watch_DestroyServerTable();
    g_includeBotsInPlayerCount = 0;
    srv_FreeRegistries();
  }
  // By default the server is empty with 16 slots, so a free-slot watch on it fires at once. Tests
  // that need a quiet server pass 16 of 16.
  static CServerRecord* Make(const std::string& key, const char* map = "q3dm1", int players = 0, int maxPlayers = 16) {
    CServerRecord* record = srv_Create("s", nullptr, key.c_str(), nullptr, nullptr, nullptr, 0, 0, kQuake3);
    record->ipFlag = 1;
    record->currentPlayers = players;
    record->maxPlayers = maxPlayers;
    srv_SetMap(record, map);
    return record;
  }
  static void AddFreeSlotWatch(CServerRecord* server, int action = 1) {
    // The 2 is the state that ends up in watchStatus, and the final 1 is the least number of free
    // slots. The two -1 values leave the player thresholds unset.
    watch_AddServer(server, 2, action, WATCH_FREE_SLOTS, -1, nullptr, -1, 1);
  }
};

TEST_F(WatchTableTest, AddCapturesTheMapAndReplacesTheOldEntry) {
  CServerRecord* server = Make("10.0.0.1:27960", "q3dm6");
  const std::vector<std::string> maps{"q3dm7", "q3tourney2"};
  // Both map conditions are chosen, so the entry must hold the map the server is on now, q3dm6, as
  // well as the list of names.
  watch_AddServer(server, 2, 1, WATCH_MAP_CHANGED | WATCH_MAP_IN_LIST, -1, &maps, -1, -1);
  CServerWatchEntry* first = watch_FindServerEntry(server);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->server, server);
  EXPECT_EQ(first->capturedMap, "q3dm6");
  EXPECT_EQ(first->mapNames, maps);
  EXPECT_EQ(first->action, 1);
  EXPECT_EQ(server->watchStatus.load(), 2);

  // without 0x10 nothing is captured; the old entry is gone (ASan: freed once)
  watch_AddServer(server, 2, 0, WATCH_ENOUGH_PLAYERS, 3, nullptr, -1, -1);
  EXPECT_EQ(watch_GetServerCount(), 1);
  // The pointer first is no longer valid after the second add, so the entry has to be looked up
  // again.
  CServerWatchEntry* second = watch_FindServerEntry(server);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->capturedMap, "");
  EXPECT_TRUE(second->mapNames.empty());
  EXPECT_EQ(second->flags, WATCH_ENOUGH_PLAYERS);
  EXPECT_EQ(second->minPlayers, 3);
  EXPECT_EQ(second->playersBelow, -1);
  EXPECT_EQ(second->minFreeSlots, -1);

  // The criteria are read back into a separate struct, which must show the second watch only: no
  // map change, 3 players and no map names left from the first.
  CServerWatchCriteria criteria;
  ASSERT_EQ(watch_GetServerCriteria(server, &criteria), 1);
  EXPECT_EQ(criteria.mapChanges, 0);
  EXPECT_EQ(criteria.minPlayers, 3);
  EXPECT_EQ(criteria.mapCount, 0);
}

TEST_F(WatchTableTest, AnEntryStaysUntilRemovedAndIsReturnedAgain) {
  // 16 of 16 leaves no free slot, while 3 of 16 leaves 13. Only the second server can fire,
  // although it was added after the first.
  CServerRecord* idle = Make("10.0.0.1:27960", "q3dm1", 16, 16);
  CServerRecord* open = Make("10.0.0.2:27960", "q3dm1", 3, 16);
  AddFreeSlotWatch(idle);
  AddFreeSlotWatch(open);
  CServerWatchEntry* fired = watch_CheckServers();
  ASSERT_NE(fired, nullptr);
  EXPECT_EQ(fired->server, open);
  // A check does not consume the entry. The caller must remove the watch itself, or the same entry
  // comes back on each check and hides others that fire.
  EXPECT_EQ(watch_CheckServers(), fired) << "still in the table, so returned again";
  watch_RemoveServer(open);
  EXPECT_EQ(open->watchStatus.load(), 0);
  EXPECT_EQ(watch_CheckServers(), nullptr);

  // 16 - 15 = 1 free slot just meets the watch. The check reads the record's current numbers, so
  // the entry need not be added again.
  idle->currentPlayers = 15;  // a query thread's update
  fired = watch_CheckServers();
  ASSERT_NE(fired, nullptr);
  EXPECT_EQ(fired->server, idle);
}

TEST_F(WatchTableTest, EqualEntriesFireEachOnItsOwn) {
  CServerRecord* a = Make("10.0.0.1:27960", "q3dm1", 16, 16);
  CServerRecord* b = Make("10.0.0.2:27960", "q3dm1", 16, 16);
  AddFreeSlotWatch(a);
  AddFreeSlotWatch(b);
  EXPECT_EQ(watch_CheckServers(), nullptr);
  // The two entries have the same conditions and differ only in their server. With 6 slots free on
  // b alone, the check must pass over a, which was added first, and return b.
  b->currentPlayers = 10;
  ASSERT_NE(watch_CheckServers(), nullptr);
  EXPECT_EQ(watch_CheckServers()->server, b);
}

TEST_F(WatchTableTest, RemoveAllClearsEveryState) {
  std::vector<CServerRecord*> servers;
  for (int i = 1; i <= 3; ++i) {
    servers.push_back(Make("10.0.0." + std::to_string(i) + ":27960"));
    AddFreeSlotWatch(servers.back());
  }
  watch_RemoveAllServers();
  EXPECT_EQ(watch_GetServerCount(), 0);
  // The mark on each record is checked besides the table, because emptying the table alone would
  // leave servers shown as watched.
  for (CServerRecord* server : servers) {
    EXPECT_EQ(server->watchStatus.load(), 0);
    EXPECT_EQ(watch_FindServerEntry(server), nullptr);
  }
  EXPECT_EQ(watch_CheckServers(), nullptr);
}

TEST_F(WatchTableTest, WithoutATableNothingHappens) {
  CServerRecord* server = Make("10.0.0.1:27960", "q3dm1", 0, 16);
  watch_DestroyServerTable();
  // The hook is cleared together with the table, so the core does not call into a table that is
  // gone.
  EXPECT_EQ(g_watchRemoveServer.load(), nullptr);
  AddFreeSlotWatch(server);
  // With no table to hold the entry the record must stay unmarked, or it would look watched with
  // nothing able to fire.
  EXPECT_EQ(server->watchStatus.load(), 0);
  EXPECT_EQ(watch_FindServerEntry(server), nullptr);
  EXPECT_EQ(watch_CheckServers(), nullptr);
  EXPECT_EQ(watch_GetServerCriteria(server, nullptr), 0);
  watch_RemoveServer(server);
  watch_RemoveAllServers();
  FakeTree tree;
  watch_QueueServersForRequery(&tree);
  watch_CreateServerTable();  // for TearDown
  // From here the table exists again and the record is null instead: the lookup finds nothing and
  // the add stores nothing.
  EXPECT_EQ(watch_FindServerEntry(nullptr), nullptr);
  watch_AddServer(nullptr, 2, 1, WATCH_FREE_SLOTS, -1, nullptr, -1, 1);
  EXPECT_EQ(watch_GetServerCount(), 0);
}

TEST_F(WatchTableTest, DestroyEndsEveryWatch) {
  CServerRecord* server = Make("10.0.0.1:27960");
  AddFreeSlotWatch(server);
  watch_DestroyServerTable();
  // Destroying the table is more than freeing memory: each record that was watched gets its mark
  // reset.
  EXPECT_EQ(server->watchStatus.load(), 0);
  watch_CreateServerTable();
}

TEST_F(WatchTableTest, RequeryQueuesEachWatchedServerOnce) {
  CRefreshSchedulerList schedulers;
  CRefreshScheduler* queue = schedulers.GetScheduler(1);
  ASSERT_NE(queue, nullptr);
  queue->Pause();  // nothing is sent: the test only looks at the queue
  // Set only after the ASSERT above, since a failed ASSERT leaves the test at once and would
  // otherwise leave the global pointing at a local object.
  g_pRefreshSchedulers = &schedulers;
  CServerRecord* a = Make("10.0.0.1:27960");
  CServerRecord* b = Make("10.0.0.2:27960");
  CServerRecord* unwatched = Make("10.0.0.3:27960");
  AddFreeSlotWatch(a);
  AddFreeSlotWatch(b);
  AddFreeSlotWatch(a);  // replaced, still one entry

  watch_QueueServersForRequery(nullptr);
  EXPECT_EQ(queue->GetServerCount(), 0) << "no tree view, no re-query";
  FakeTree tree;
  watch_QueueServersForRequery(&tree);
  // The second call finds both servers already queued and must not add them again, so the count
  // stays at 2.
  watch_QueueServersForRequery(&tree);
  EXPECT_EQ(queue->GetServerCount(), 2);
  EXPECT_EQ(queue->ContainsServer(a), 1);
  EXPECT_EQ(queue->ContainsServer(b), 1);
  EXPECT_EQ(queue->ContainsServer(unwatched), 0);
  // schedulers is a local object, so the global pointer must be cleared before the test returns.
  g_pRefreshSchedulers = nullptr;
}

// A server whose address the user changed keeps its watch: the table finds
// it by the record, not by the key it had when the watch was added.
TEST_F(WatchTableTest, AReKeyedServerIsStillFoundAndRemoved) {
  CServerRecord* server = Make("10.0.0.1:27960", "q3dm1", 0, 16);
  ASSERT_GT(srv_RegisterServer(kQuake3, server, 1), 0);
  AddFreeSlotWatch(server);
  ASSERT_EQ(srv_ChangeServerAddress(kQuake3, server, "10.0.0.9:27961"), 1);

  EXPECT_NE(watch_FindServerEntry(server), nullptr);
  ASSERT_NE(watch_CheckServers(), nullptr);
  EXPECT_EQ(watch_CheckServers()->server, server);

  // the core's detach hook (deleting the server) reaches it too
  WatchRemoveServerFunction remove = g_watchRemoveServer.load();
  ASSERT_NE(remove, nullptr);
  // The hook returns the record when it removed a watch and null when there was none, which the
  // second call below confirms.
  EXPECT_EQ(remove(server), server);
  EXPECT_EQ(server->watchStatus.load(), 0);
  EXPECT_EQ(watch_FindServerEntry(server), nullptr);
  EXPECT_EQ(watch_CheckServers(), nullptr);
  EXPECT_EQ(remove(server), nullptr) << "no longer watched";

  AddFreeSlotWatch(server);
  ASSERT_EQ(srv_ChangeServerAddress(kQuake3, server, "10.0.0.10:27960"), 1);
  // Releasing the references must drop the watch too, even after another address change. From here
  // on the test asks only for the count and does not touch the record.
  srv_ReleaseReferences(server);
  EXPECT_EQ(watch_GetServerCount(), 0);
}

}  // namespace
