/*
 * Feeds the friends engine replies from servers and checks what comes out: events popped per
 * listener window, history items, fired events and the servers the requery fake holds. A reply
 * that shows or lacks a watched player yields an event of kind 0 to 3, announced to the window by
 * a message. Engine, watch list, history and settings meet through global pointers, so the fixture
 * sets these before the engine exists and clears them after it is gone. Further tests feed popped
 * events to the row models, run threads against one engine, and check menu and command decisions,
 * which need no engine.
 */
#include "filters/friends.h"
#include "filters/friendsmodel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/intern.h"
#include "core/messages.h"
#include "core/neighbours/events.h"
#include "core/records.h"
#include "core/settings.h"
#include "filters/history.h"
#include "filters/playerwatch.h"
#include "tests/support/friendsfakes.h"
#include "tests/support/playerlist.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kQuake3 = 21;

// Two recording windows listen to one engine, so a test can tell what is queued per listener
// (events) from what happens once per transition (history items and fired events).
class FriendsEngineTest : public ::testing::Test {
 protected:
  // The globals are set before the engine is made and loaded, because it gets no history, events
  // or settings argument and reaches them through these pointers. Settings and registry both point
  // into the temporary directory, so a test starts without data from an earlier one.
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    str_InternInit();
    m_store = std::make_unique<CSettingsFramework>();
    m_store->SetPath(m_dir.File("Settings.xml").c_str());
    m_store->StartLoad(0);
    g_pSettingsFramework = m_store.get();
    watch_FreeAllPlayerEntries();
    g_pHistoryFramework = &m_history;
    g_pEventsFramework = &m_events;
    auto requery = std::make_unique<FakeRequery>();
    // The raw pointer is taken before the move. From then on the engine owns the fake, so
    // m_requery is valid only until m_engine is reset.
    m_requery = requery.get();
    // The engine reads its time from m_now, so a test passes 90 seconds by adding 90 and needs no
    // sleep.
    m_engine = std::make_unique<CFriendsEngine>(std::move(requery), [this] { return m_now.load(); });
    m_engine->Load(0);
    m_engine->AddListener(m_first.Handle());
    m_engine->AddListener(m_second.Handle());
  }
  // The engine goes first: it has been given pointers to the server records and uses the globals,
  // so freeing either before it would leave it with dangling pointers.
  void TearDown() override {
    m_engine.reset();
    for (CServerRecord* s : m_servers) srv_FreeServer(s);
    g_pHistoryFramework = nullptr;
    g_pEventsFramework = nullptr;
    watch_FreeAllPlayerEntries();
    g_pSettingsFramework = nullptr;
    m_store.reset();
    unsetenv("SV_REGISTRY_DIR");
  }

  // The key doubles as the server's name, which is why the history checks expect the address text
  // as the server name. TearDown frees the record, so a test must not free it.
  CServerRecord* Server(const char* key, int game = kQuake3) {
    CServerRecord* s = srv_Create(key, nullptr, key, nullptr, nullptr, nullptr, 0, 0, game);
    m_servers.push_back(s);
    return s;
  }
  // One reply: the server's players are now exactly these.
  void Reply(CServerRecord* s, std::initializer_list<const char*> names) {
    test_SetPlayers(s, names);
    m_engine->OnServerQueried(s);
  }
  // Game 0 matches a player on a server of whatever game; the tests below find such entries on
  // servers of games 5, 6 and 21.
  static void Watch(const char* name, int game = 0) { watch_AppendPlayerEntry(name, game, 0, 0, 1, 0, 1, 0, 0); }

  struct Seen {
    int kind;
    std::string player;
    CServerRecord* server;
    int key;
  };
  // Pops once for every message posted since the last pop, as the window
  // does; a purged place shows as kind -2.
  std::vector<Seen> Pop(HWND window) {
    // A handle other than the first window's is taken as the second's, so pass one of these two.
    CRecordingTarget& target = window == m_first.Handle() ? m_first : m_second;
    // The counter is a reference to a member, so the next call goes on where this one stopped and
    // returns just the events since then.
    size_t& popped = window == m_first.Handle() ? m_firstPops : m_secondPops;
    std::vector<Seen> seen;
    // The loop is driven by the number of messages, not by the first null: a purged event leaves
    // its message behind, and events queued after it must still be popped.
    for (; popped < target.Messages().size(); ++popped) {
      std::unique_ptr<CFriendEvent> e = m_engine->PopEvent(window);
      if (!e)
        seen.push_back({-2, "", nullptr, -1});
      else
        seen.push_back({e->kind, e->player ? e->player->GetName() : "", e->server, e->key});
    }
    // One pop more than there were messages has to give null; an event here would mean one was
    // queued without a message to announce it.
    EXPECT_EQ(m_engine->PopEvent(window), nullptr);
    return seen;
  }
  std::vector<int> Kinds(HWND window) {
    std::vector<int> kinds;
    for (const Seen& s : Pop(window)) kinds.push_back(s.kind);
    return kinds;
  }

  TempDir m_dir;
  std::unique_ptr<CSettingsFramework> m_store;
  RecordingHistory m_history;
  RecordingEvents m_events;
  FakeRequery* m_requery = nullptr;
  std::atomic<time_t> m_now{1000000};
  std::unique_ptr<CFriendsEngine> m_engine;
  CRecordingTarget m_first, m_second;
  // Tests that call PopEvent directly do not move these counters, so mixing direct pops with Pop
  // on the same window would miscount.
  size_t m_firstPops = 0, m_secondPops = 0;  // messages answered by a pop
  std::vector<CServerRecord*> m_servers;
};

TEST_F(FriendsEngineTest, FoundThenSecondServerGivesOneLogon) {
  Watch("Bob");
  CServerRecord* a = Server("1.1.1.1:27960");
  CServerRecord* b = Server("2.2.2.2:27960");
  Reply(a, {"Bob", "Eve"});
  Reply(b, {"Bob"});
  // Bob's first sighting gives kind 0 and his second server kind 2. Eve is on no watch list and
  // gives nothing.
  EXPECT_EQ(Kinds(m_first.Handle()), (std::vector<int>{0, 2}));
  EXPECT_EQ(Kinds(m_second.Handle()), (std::vector<int>{0, 2}));
  // Two servers and two listeners still make a single logon item, and it names the server where
  // Bob was found first.
  ASSERT_EQ(m_history.Types(), std::vector<int>{HISTORY_FRIEND_LOGON});
  EXPECT_EQ(m_history.items[0]->GetServerName(), "1.1.1.1:27960");
  EXPECT_EQ(m_history.items[0]->GetFriendName(), "Bob");
  EXPECT_EQ(m_history.items[0]->GetGameType(), kQuake3);
  EXPECT_EQ(m_events.Fired(), std::vector<int>{EVENT_FRIEND_LOGON});
  EXPECT_TRUE(m_requery->Holds(a));
  EXPECT_TRUE(m_requery->Holds(b));
  EXPECT_EQ(m_engine->GetFoundPlayerCount(), 1);
  EXPECT_EQ(m_engine->GetFirstServer(m_engine->GetFoundPlayer(0)), a);
  // One player is found, so index 1 is past the end and gives null instead of failing.
  EXPECT_EQ(m_engine->GetFoundPlayer(1), nullptr);
}

TEST_F(FriendsEngineTest, LeavingOneServerLogsOffWithDurationAndNextServerLogsOnAgain) {
  Watch("Bob");
  CServerRecord* a = Server("a:1");
  CServerRecord* b = Server("b:1");
  CServerRecord* c = Server("c:1");
  Reply(a, {"Bob"});
  Reply(b, {"Bob"});
  EXPECT_EQ(Kinds(m_first.Handle()), (std::vector<int>{0, 2}));
  m_now += 90;
  // Eve's name replaces Bob's in the reply, so Bob has left a. He is still on b, which makes this
  // kind 3 and not kind 1, yet a logoff is recorded all the same.
  Reply(a, {"Eve"});
  EXPECT_EQ(Kinds(m_first.Handle()), std::vector<int>{3});
  ASSERT_EQ(m_history.Types(), (std::vector<int>{HISTORY_FRIEND_LOGON, HISTORY_FRIEND_LOGOFF}));
  EXPECT_EQ(m_history.items[1]->GetDuration(), 90);
  // The logoff also writes the 90 seconds back into the logon item, so both tell how long the stay
  // was.
  EXPECT_EQ(m_history.items[0]->GetDuration(), 90);
  EXPECT_FALSE(m_requery->Holds(a));  // no found player left there
  EXPECT_TRUE(m_requery->Holds(b));
  // Bob never left b, but the logoff at a ended his recorded stay, so turning up on c counts as a
  // new logon.
  Reply(c, {"Bob"});
  EXPECT_EQ(Kinds(m_first.Handle()), std::vector<int>{2});
  EXPECT_EQ(m_history.Types().back(), HISTORY_FRIEND_LOGON);
  EXPECT_EQ(m_events.Fired(), (std::vector<int>{EVENT_FRIEND_LOGON, EVENT_FRIEND_LOGOFF, EVENT_FRIEND_LOGON}));
}

TEST_F(FriendsEngineTest, GoneThenBackGivesKindTwoAndKeepsTheRecord) {
  Watch("Bob");
  CServerRecord* a = Server("a:1");
  Reply(a, {"Bob"});
  EXPECT_EQ(Kinds(m_first.Handle()), std::vector<int>{0});
  // An empty reply takes Bob off his last server. The found record stays, with a server count of 0
  // and no first server.
  Reply(a, {});
  EXPECT_EQ(m_engine->GetFoundPlayerCount(), 1);
  EXPECT_EQ(m_engine->GetServerCount(m_engine->GetFoundPlayer(0)), 0);
  EXPECT_EQ(m_engine->GetFirstServer(m_engine->GetFoundPlayer(0)), nullptr);
  Reply(a, {"Bob"});
  // Both events have waited since the last pop: 1 for leaving the last server, then 2 for the
  // return. The return is not 0 because the record was kept.
  EXPECT_EQ(Kinds(m_first.Handle()), (std::vector<int>{1, 2}));
  EXPECT_EQ(m_history.Types(),
            (std::vector<int>{HISTORY_FRIEND_LOGON, HISTORY_FRIEND_LOGOFF, HISTORY_FRIEND_LOGON}));
}

TEST_F(FriendsEngineTest, LogoffAfterTheStoreDroppedTheLogonHasNoDuration) {
  Watch("Bob");
  CServerRecord* a = Server("a:1");
  Reply(a, {"Bob"});
  // Emptying the history takes away the logon that the duration is worked out from, so the logoff
  // reports 0 although 50 seconds have passed.
  m_history.Reset();
  m_now += 50;
  Reply(a, {});
  ASSERT_EQ(m_history.Types(), std::vector<int>{HISTORY_FRIEND_LOGOFF});
  EXPECT_EQ(m_history.items[0]->GetDuration(), 0);
}

TEST_F(FriendsEngineTest, IdenticalReportsQueueOnceAndLeavingPurgesTheStaleOnes) {
  // The list is empty, so index 5 names no entry, yet the event is queued. The second call finds
  // the same event still waiting and adds neither an event nor a message.
  m_engine->RemoveWatchedPlayer(5);
  m_engine->RemoveWatchedPlayer(5);
  EXPECT_EQ(m_first.Messages().size(), 1u);
  EXPECT_EQ(Kinds(m_first.Handle()), std::vector<int>{FRIEND_EVENT_WATCH_DELETED});
  m_engine->RemoveWatchedPlayer(5);  // popped: queued again
  EXPECT_EQ(Kinds(m_first.Handle()), std::vector<int>{FRIEND_EVENT_WATCH_DELETED});
  Watch("Bob");
  CServerRecord* a = Server("a:1");
  Reply(a, {"Bob"});
  Reply(a, {});
  // leaving a purges the waiting 0 of (Bob, a): its message pops null
  EXPECT_EQ(Kinds(m_first.Handle()), (std::vector<int>{-2, 1}));
}

TEST_F(FriendsEngineTest, DeletingAnEntryQueuesKind16AndPlayersLeaveAtTheNextReply) {
  Watch("Al");
  Watch("Bob");
  CServerRecord* a = Server("a:1", 6);
  Reply(a, {"Bob"});
  // Both queues are emptied here so that the pops after the deletion show its events alone.
  Pop(m_first.Handle());
  Pop(m_second.Handle());
  // Al has index 0 and Bob index 1, so this deletes Bob. The event carries the index as its key
  // and no server.
  m_engine->RemoveWatchedPlayer(1);
  for (HWND w : {m_first.Handle(), m_second.Handle()}) {
    std::vector<Seen> seen = Pop(w);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, FRIEND_EVENT_WATCH_DELETED);
    EXPECT_EQ(seen[0].key, 1);
    EXPECT_EQ(seen[0].server, nullptr);
  }
  EXPECT_EQ(watch_GetPlayerEntry(1), nullptr);
  // The removal reaches the settings too: of the two stored entries one is left.
  EXPECT_EQ(m_store->GetInt("Settings\\Friends\\Players", "Count", -1, 0), 1);
  // Deleting the entry does not take Bob off the server by itself. The next reply still lists him,
  // but no entry matches any more, so he leaves with kind 1 and the server is released.
  Reply(a, {"Bob"});
  EXPECT_EQ(Kinds(m_first.Handle()), std::vector<int>{1});
  EXPECT_FALSE(m_requery->Holds(a));
}

TEST_F(FriendsEngineTest, PausedRepliesChangeNothing) {
  Watch("Bob");
  CServerRecord* a = Server("a:1");
  m_engine->Pause();
  EXPECT_EQ(m_requery->paused.load(), 1);
  // A reply during the pause is dropped without a found player or a message; it takes the second
  // reply, after Resume, to find Bob.
  Reply(a, {"Bob"});
  EXPECT_EQ(m_engine->GetFoundPlayerCount(), 0);
  EXPECT_TRUE(m_first.Messages().empty());
  m_engine->Resume();
  EXPECT_EQ(m_requery->paused.load(), 0);
  Reply(a, {"Bob"});
  EXPECT_EQ(m_engine->GetFoundPlayerCount(), 1);
}

TEST_F(FriendsEngineTest, ForgettingAServerPurgesItsEventsAndDropsItFromPlayers) {
  Watch("Bob");
  Watch("Al");
  CServerRecord* a = Server("a:1");
  CServerRecord* b = Server("b:1");
  Reply(a, {"Bob", "Al"});
  Reply(b, {"Bob"});
  // Forgetting a server works like a reply in which its players are gone: Bob falls back to b, Al
  // has nowhere left. The result is 1 for a known server and 0 for null.
  EXPECT_EQ(m_engine->RemoveServer(a), 1);
  EXPECT_EQ(m_engine->RemoveServer(nullptr), 0);
  EXPECT_FALSE(m_requery->Holds(a));
  std::vector<Seen> seen = Pop(m_first.Handle());
  // the events for a were purged: two empty places, then Bob's 2 at b, and
  // Bob still on b gives 3, Al gives 1
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].kind, -2);
  EXPECT_EQ(seen[1].kind, -2);
  EXPECT_EQ(seen[2].kind, 2);
  EXPECT_EQ(seen[2].server, b);
  EXPECT_EQ(seen[3].kind, 3);
  EXPECT_EQ(seen[3].player, "Bob");
  EXPECT_EQ(seen[4].kind, 1);
  EXPECT_EQ(seen[4].player, "Al");
}

TEST_F(FriendsEngineTest, InactiveListenersGetNothingAndCanComeBack) {
  Watch("Bob");
  CServerRecord* a = Server("a:1");
  m_engine->RemoveListener(m_second.Handle());
  Reply(a, {"Bob"});
  EXPECT_TRUE(m_second.Messages().empty());
  EXPECT_EQ(m_engine->PopEvent(m_second.Handle()), nullptr);
  m_engine->AddListener(m_second.Handle());
  Reply(a, {});
  // The window hears of the departure only. The arrival it missed while it was removed is not sent
  // later.
  EXPECT_EQ(m_second.Messages().size(), 1u);
  EXPECT_EQ(m_engine->PopEvent(static_cast<HWND>(12345)), nullptr);
  // the first listener recorded the transitions: one of each
  EXPECT_EQ(m_history.Types(), (std::vector<int>{HISTORY_FRIEND_LOGON, HISTORY_FRIEND_LOGOFF}));
}

TEST_F(FriendsEngineTest, ColouredNamesMatchByTheirVisibleCharacters) {
  watch_AppendPlayerEntry("^1Bob", kQuake3, 0, 0, 1, 0, 1, 0, 0);
  CServerRecord* a = Server("a:1");
  // The second colour code in ^1B^1ob repeats the colour already set, so its visible characters
  // equal those of ^1Bob. The found player keeps the spelling from the reply, not that of the
  // entry.
  Reply(a, {"^2Bob", "^1B^1ob"});
  ASSERT_EQ(m_engine->GetFoundPlayerCount(), 1);
  EXPECT_EQ(m_engine->GetFoundPlayer(0)->GetName(), "^1B^1ob");
}

// Delete A, add D through the dialog's path (append, save, load: the list is
// renumbered), then delete C from its row: C goes, D stays.
TEST_F(FriendsEngineTest, RowIndicesFollowARebuiltList) {
  Watch("A");
  Watch("B");
  Watch("C");
  CServerRecord* s = Server("s:1");
  Reply(s, {"A", "C"});
  // A and C are the watched players in the reply, so C is found player 1 although its place in the
  // watch list is 2.
  CFoundPlayer* c = m_engine->GetFoundPlayer(1);
  ASSERT_EQ(c->GetName(), "C");
  EXPECT_EQ(m_engine->GetWatchIndex(c), 2);
  m_engine->RemoveWatchedPlayer(m_engine->GetWatchIndex(m_engine->GetFoundPlayer(0)));
  CWatchMask mask;
  ASSERT_EQ(watch_AddNewEntry("D", 0, mask), 1);
  // Without A the rebuilt list is B, C, D, which puts C at 1. The index is looked up again at the
  // moment of use; the old value 2 would now delete D.
  EXPECT_EQ(m_engine->GetWatchIndex(c), 1);
  m_engine->RemoveWatchedPlayer(m_engine->GetWatchIndex(c));
  // Loading the list again makes the check below cover what was stored, not just what memory
  // holds.
  watch_LoadPlayerList("check");
  std::vector<std::string> names;
  for (int i = 0; i < watch_GetPlayerEntryCount(); ++i)
    if (CPlayerWatchEntry* e = watch_GetPlayerEntry(i)) names.push_back(e->name);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "D"}));
}

// The real scheduler and thread: made, loaded on its own thread, stopped.
TEST(FriendsEngineLifetime, CreatesLoadsAndStops) {
  CFriendFramework* made = friends_CreateFramework();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(g_friendThreadRun.load(), 1);
  auto* engine = dynamic_cast<CFriendsEngine*>(made);
  ASSERT_NE(engine, nullptr);
  // The global is set for this one lookup and cleared before the delete, so it does not point at a
  // destroyed engine.
  g_pFriendFramework = made;
  EXPECT_EQ(friends_GetEngine(), engine);
  g_pFriendFramework = nullptr;
  delete made;
  EXPECT_EQ(g_friendThreadRun.load(), 0);
}

// Eight workers match and report shared servers while the window thread
// edits the list, the listeners and the queues (run under ThreadSanitizer).
TEST_F(FriendsEngineTest, WorkersAndWindowThreadShareTheEngine) {
  for (const char* name : {"p0", "p1", "p2", "p3"}) Watch(name);
  std::vector<CServerRecord*> servers;
  for (int i = 0; i < 4; ++i) servers.push_back(Server(("s" + std::to_string(i) + ":1").c_str()));
  std::atomic<int> stop{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&, w] {
      for (int round = 0; round < 200 && !stop.load(); ++round) {
        // Eight workers share four servers, so two start on the same one: workers 0 and 4 both
        // begin with servers[0].
        CServerRecord* s = servers[static_cast<size_t>((w + round) % 4)];
        // Clear, update, purge is how a reply replaces a player list: whoever was not updated
        // since the clear is dropped. Here one name is left.
        srv_ClearPlayersSeen(s);
        // Five names against four servers make the pairs shift from round to round. p4 is on no
        // watch list, so some replies match nobody.
        const std::string name = "p" + std::to_string((w + round) % 5);
        srv_UpdatePlayer(s, name.c_str(), 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, -1, nullptr, 0, 0, 0, 0, 1);
        srv_PurgeUnseenPlayers(s);
        m_engine->OnServerQueried(s);
      }
    });
  }
  for (int round = 0; round < 100; ++round) {
    m_engine->PopEvent(m_first.Handle());
    if (round % 10 == 0) m_engine->RemoveWatchedPlayer(round % 4);
    if (round % 10 == 3) {
      watch_SavePlayerList("t");
      watch_LoadPlayerList("t");
    }
    // The list is rebuilt every tenth round because the deletions above would otherwise leave the
    // workers with little to match.
    if (round % 10 == 5) {
      watch_FreeAllPlayerEntries();
      for (const char* name : {"p0", "p1", "p2", "p3"}) Watch(name);
    }
    if (round % 10 == 7) m_engine->RemoveListener(m_second.Handle());
    if (round % 10 == 8) m_engine->AddListener(m_second.Handle());
    if (round % 10 == 9) m_engine->RemoveServer(servers[static_cast<size_t>(round % 4)]);
    // Workers may add players between the count and the lookups. The results are thrown away; what
    // matters is that reading runs alongside matching.
    for (int i = 0; i < m_engine->GetFoundPlayerCount(); ++i) {
      CFoundPlayer* p = m_engine->GetFoundPlayer(i);
      m_engine->GetFirstServer(p);
      m_engine->GetWatchIndex(p);
    }
  }
  stop = 1;
  // The workers hold references to this function's locals and the final count must not move, so
  // they are joined first.
  for (std::thread& t : workers) t.join();
  // Five names are in play, which bounds the found players however the threads interleave.
  EXPECT_LE(m_engine->GetFoundPlayerCount(), 5);
}

// ---- the panes' row model and decisions --------------------------------------------

TEST_F(FriendsEngineTest, RowModelFollowsTheEventsOfEachKind) {
  watch_AppendPlayerEntry("Bob", 0, 0, 0, 1, 0, 1, 0, 0);
  watch_AppendPlayerEntry("Al", 0, 0, 0, 1, 0, 1, 0, 0);
  CServerRecord* q3 = Server("a:1", kQuake3);
  CServerRecord* other = Server("b:1", 5);
  CServerRecord* third = Server("c:1", kQuake3);
  auto indexOf = [this](CFoundPlayer* p) { return m_engine->GetWatchIndex(p); };
  CFriendsRowModel floating(0, indexOf);
  CFriendsRowModel docked(1, indexOf);
  std::vector<int> popups;
  // Stops at the first null, which a purged event would also give. It is therefore called before a
  // later reply could purge something still waiting.
  auto feed = [&] {
    for (;;) {
      std::unique_ptr<CFriendEvent> e = m_engine->PopEvent(m_first.Handle());
      if (!e) break;
      popups.push_back(floating.Apply(*e));
      EXPECT_EQ(docked.Apply(*e), 0);  // the docked pane never pops up
    }
  };
  Reply(q3, {"Bob"});
  Reply(other, {"Bob"});  // another game: a record of its own
  Reply(third, {"Bob"});  // kind 2 with a row already: nothing
  feed();
  // Bob's first sighting in each game adds a row and asks for a popup (1, 1); his second server in
  // the same game does neither (0).
  EXPECT_EQ(popups, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(floating.Rows().size(), 2u);
  EXPECT_EQ(docked.Rows().size(), 2u);
  Reply(third, {});  // kind 3: Bob still plays on a, the row stays
  feed();
  EXPECT_EQ(floating.Rows().size(), 2u);
  Reply(other, {});  // kind 1: gone
  feed();
  EXPECT_EQ(floating.Rows().size(), 1u);
  Reply(other, {"Bob", "Al"});  // kind 2 brings the row back, Al is new
  feed();
  EXPECT_EQ(floating.Rows().size(), 3u);
  // deleting Bob's entry removes his rows of both games, Al's stays
  m_engine->RemoveWatchedPlayer(0);
  feed();
  ASSERT_EQ(floating.Rows().size(), 1u);
  EXPECT_EQ(floating.Rows()[0]->GetName(), "Al");
  EXPECT_EQ(docked.Rows().size(), 1u);
}

TEST(FriendsDecisions, MinimizeOrHide) {
  struct Case {
    int disabled, onTop, minimizeTo, tray;
    FriendsWindowAction action;
  };
  // The cases show the order of the decision: a disabled window hides even when on top, an on-top
  // window stays, and only then does minimizeTo count. With 1 the window goes to the tray if there
  // is one and else minimizes, 0 minimizes, and other values such as 2 or -1 hide.
  const Case cases[] = {
      {1, 1, 0, 1, FRIENDS_HIDE},     {0, 1, 0, 1, FRIENDS_KEEP},     {0, 1, 1, 1, FRIENDS_KEEP},
      {0, 0, 1, 1, FRIENDS_TO_TRAY},  {0, 0, 1, 0, FRIENDS_MINIMIZE}, {0, 0, 0, 1, FRIENDS_MINIMIZE},
      {0, 0, 2, 1, FRIENDS_HIDE},     {0, 0, -1, 1, FRIENDS_HIDE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(friends_MinimizeOrHide(c.disabled, c.onTop, c.minimizeTo, c.tray), c.action)
        << c.disabled << c.onTop << c.minimizeTo << c.tray;
}

TEST(FriendsDecisions, HideSecondsStayWithin0To255) {
  EXPECT_EQ(friends_ClampHideSeconds(300), 255);
  EXPECT_EQ(friends_ClampHideSeconds(-5), 0);
  EXPECT_EQ(friends_ClampHideSeconds(4), 4);
}

TEST(FriendsDecisions, ClickActionsAndCommands) {
  // These pointers are plain numbers with no object behind them, so the functions under test may
  // pass them on but must not read through them.
  CServerRecord* server = reinterpret_cast<CServerRecord*>(0x1000);
  const LPARAM s = reinterpret_cast<LPARAM>(server);
  struct Case {
    int choice;
    CFriendsMessage::Target target;
    UINT message;
    WPARAM wParam;
  };
  // Choices 0 and 2 send the same message and differ in wParam alone; choice 3 does nothing.
  const Case cases[] = {
      {0, CFriendsMessage::SERVER_LIST, WM_SV_SERVERADDED, 2},
      {1, CFriendsMessage::TREE_VIEW, WM_SV_CONNECT, 0},
      {2, CFriendsMessage::SERVER_LIST, WM_SV_SERVERADDED, 3},
      {3, CFriendsMessage::NONE, 0, 0},
  };
  for (const Case& c : cases) {
    CFriendsMessage m = friends_ClickMessage(c.choice, server);
    EXPECT_EQ(m.target, c.target) << c.choice;
    EXPECT_EQ(m.message, c.message) << c.choice;
    EXPECT_EQ(m.wParam, c.wParam) << c.choice;
    if (c.target != CFriendsMessage::NONE) {
      EXPECT_EQ(m.lParam, s);
    }
  }
  EXPECT_EQ(friends_ClickMessage(0, nullptr).target, CFriendsMessage::NONE);

  CFoundPlayer* row = reinterpret_cast<CFoundPlayer*>(0x2000);
  // The watch index 7 travels in wParam for delete but in lParam for modify, where wParam is 4.
  CFriendsMessage del = friends_CommandMessage(ID_FRIENDS_DELETE, row, server, 7);
  EXPECT_EQ(del.message, WM_SV_REMOVEPLAYERWATCH);
  EXPECT_EQ(del.wParam, 7u);
  CFriendsMessage modify = friends_CommandMessage(ID_FRIENDS_MODIFY, row, server, 7);
  EXPECT_EQ(modify.message, WM_SV_SHOWSETTINGS);
  EXPECT_EQ(modify.wParam, 4u);
  EXPECT_EQ(modify.lParam, 7);
  // A command that lacks what it acts on, a server for connect or a row for delete, gives no
  // target. Adding and settings need neither.
  EXPECT_EQ(friends_CommandMessage(ID_FRIENDS_CONNECT, row, nullptr, 7).target, CFriendsMessage::NONE);
  EXPECT_EQ(friends_CommandMessage(ID_FRIENDS_DELETE, nullptr, nullptr, -1).target, CFriendsMessage::NONE);
  EXPECT_EQ(friends_CommandMessage(ID_FRIENDS_ADD, nullptr, nullptr, -1).message, WM_SV_EDITPLAYERWATCH);
  EXPECT_EQ(friends_CommandMessage(ID_FRIENDS_SETTINGS, nullptr, nullptr, -1).wParam, 3u);
  EXPECT_EQ(friends_CommandShown(ID_FRIENDS_ALWAYS_ON_TOP, 1), 0);
  EXPECT_EQ(friends_CommandShown(ID_FRIENDS_ALWAYS_ON_TOP, 0), 1);
  EXPECT_EQ(friends_CommandEnabled(ID_FRIENDS_DELETE, 0), 0);
  EXPECT_EQ(friends_CommandEnabled(ID_FRIENDS_ADD, 0), 1);
}

// The context menu as each pane shows it: ids in order, enabled rows, marks.
TEST(FriendsDecisions, ContextMenuByPaneRowAndMarks) {
  auto ids = [](const std::vector<CFriendsMenuItem>& menu) {
    std::vector<UINT> out;
    for (const CFriendsMenuItem& item : menu) out.push_back(item.id);
    return out;
  };
  // A missing id gives a default item with id 0, which the docked check below relies on.
  // Separators have id 0 as well, so do not search for 0.
  auto find = [](const std::vector<CFriendsMenuItem>& menu, UINT id) {
    for (const CFriendsMenuItem& item : menu)
      if (item.id == id) return item;
    return CFriendsMenuItem();
  };
  CFriendsMenuState floating;
  floating.alwaysOnTop = 1;
  const std::vector<CFriendsMenuItem> free = friends_ContextMenu(floating);
  EXPECT_EQ(ids(free), (std::vector<UINT>{ID_FRIENDS_ADD, ID_FRIENDS_MODIFY, ID_FRIENDS_DELETE, 0, ID_FRIENDS_CONNECT,
                                          ID_FRIENDS_HIGHLIGHT_SERVER, ID_FRIENDS_OPEN_SERVER_WINDOW, 0,
                                          ID_FRIENDS_ALWAYS_ON_TOP, ID_FRIENDS_BACKGROUND_COLOR, 0,
                                          ID_FRIENDS_SETTINGS}));
  EXPECT_EQ(find(free, ID_FRIENDS_ALWAYS_ON_TOP).checked, 1);
  // The state has no row selected, so the commands that act on a row are greyed while adding stays
  // possible.
  for (UINT id : {ID_FRIENDS_MODIFY, ID_FRIENDS_DELETE, ID_FRIENDS_CONNECT}) EXPECT_EQ(find(free, id).enabled, 0) << id;
  EXPECT_EQ(find(free, ID_FRIENDS_ADD).enabled, 1);

  CFriendsMenuState docked;
  docked.docked = 1;
  docked.haveRow = 1;
  docked.automaticColour = 1;
  const std::vector<CFriendsMenuItem> pane = friends_ContextMenu(docked);
  // The docked pane has no always-on-top entry at all; it is left out, not greyed.
  EXPECT_EQ(find(pane, ID_FRIENDS_ALWAYS_ON_TOP).id, 0u);
  EXPECT_EQ(find(pane, ID_FRIENDS_DELETE).enabled, 1);
  const CFriendsMenuItem colours = find(pane, ID_FRIENDS_BACKGROUND_COLOR);
  ASSERT_EQ(colours.items.size(), 2u);
  EXPECT_EQ(colours.items[0].id, static_cast<UINT>(ID_FRIENDS_AUTOMATIC_COLOR));
  EXPECT_EQ(colours.items[0].checked, 1);
  EXPECT_EQ(colours.items[1].id, static_cast<UINT>(ID_FRIENDS_MORE_COLORS));
}

}  // namespace
