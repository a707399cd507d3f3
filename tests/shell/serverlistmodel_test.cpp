// The server list's rows without a window: ApplyServerUpdate against a
// recording list, the pull of row changes, sorting, folder switches, the
// drain and re-filter passes, the pop-up slots, and a stress of all of them
// at once.
#include "shell/serverlistmodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "core/messages.h"
#include "core/neighbours/events.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "platform/winmsg.h"

namespace {

constexpr DWORD kFolder = 0xE0000001;

// The list control as the model sees it, recording what it was told.
class RecordingRows : public IServerListRows {
 public:
  int count = 0;
  int top = 0;
  int page = 4;
  std::vector<int> selected;
  int focused = -1;
  int setCount = 0, erases = 0, pageRedraws = 0;
  std::vector<int> rowRedraws;

  int GetRowCount() override { return count; }
  void SetRowCount(int n) override {
    ++setCount;
    count = n;
    // As the control does: states of rows beyond the count go.
    selected.erase(std::remove_if(selected.begin(), selected.end(), [n](int r) { return r >= n; }), selected.end());
    if (focused >= n) focused = -1;
  }
  void EraseRows() override { ++erases; }
  void RedrawVisibleRows() override { ++pageRedraws; }
  void RedrawRow(int row) override { rowRedraws.push_back(row); }
  int GetTopRow() override { return top; }
  int GetRowsPerPage() override { return page; }
  void GetSelectedRows(std::vector<int>* rows) override { *rows = selected; }
  int GetFocusedRow() override { return focused; }
  void SetSelection(const std::vector<int>& rows, int f) override {
    selected.clear();
    for (int r : rows)
      if (r >= 0 && r < count) selected.push_back(r);
    focused = f < count ? f : -1;
  }
  void EnsureVisible(int) override {}
  void ClearLog() {
    setCount = erases = pageRedraws = 0;
    rowRedraws.clear();
  }
};

class CountingEvents : public CEventsFramework {
 public:
  void FireEvent(int trigger) override {
    if (trigger == EVENT_FOUND_LANSERVER) ++lanEvents;
  }
  std::atomic<int> lanEvents{0};
};

// The filter decision of the tests: a server passes unless its bot count is
// odd.
int PassUnlessOddBots(CServerRecord* server) { return server->bots.load() % 2 == 0 ? 1 : 0; }

class ServerListModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pViewFramework = new CViewFramework;
    g_changedServers = g_pViewFramework->GetOrCreateSet(0);
    srv_InitRegistries();
    m_folder = g_pViewFramework->GetOrCreateSet(kFolder);
    m_model.SetDecideFunction(PassUnlessOddBots);
    m_model.SetNotifyWindow(m_window.Handle());
    m_model.SetTreeWindow(m_tree.Handle());
  }
  void TearDown() override {
    g_pEventsFramework.store(nullptr);
    g_changedServers.reset();
    m_folder.reset();
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    srv_FreeRegistries();
  }

  CServerRecord* NewServer(int index, int game = 1) {
    char key[32];
    std::snprintf(key, sizeof key, "10.0.%d.%d:27960", index / 250, index % 250 + 1);
    CServerRecord* server = srv_Create(nullptr, nullptr, key, nullptr, nullptr, nullptr, kFolder, 0, game);
    server->gameType.store(game);
    srv_RegisterServer(game, server, 1);
    return server;
  }
  // n servers in the folder, all included, shown and pulled.
  std::vector<CServerRecord*> ShowFolderWith(int n) {
    std::vector<CServerRecord*> servers;
    for (int i = 0; i < n; ++i) {
      servers.push_back(NewServer(i));
      m_folder->Add(servers.back(), 1);
    }
    m_model.ShowFolder(&m_rows, kFolder, 0);
    m_rows.ClearLog();
    return servers;
  }
  int PostsOf(const CRecordingTarget& target, UINT message) {
    int n = 0;
    for (const auto& m : target.Messages()) n += m.message == message;
    return n;
  }
  std::vector<CServerRecord*> SelectedServers() { return m_model.ServersOfRows(m_rows.selected); }

  CServerListModel m_model;
  RecordingRows m_rows;
  CRecordingTarget m_window;
  CRecordingTarget m_tree;
  CServerSetPtr m_folder;
};

// ---- ApplyServerUpdate with the pull ------------------------------------------------

TEST_F(ServerListModelTest, ApplyServerUpdateTable) {
  struct Case {
    const char* what;
    int changed;              // server index whose filter result flips (or a new server: -1)
    std::vector<int> select;  // rows selected before
    int expectCount;
    std::vector<int> expectSelectedServers;  // server indices
    int expectPageRedraw;
    std::vector<int> expectRowRedraws;
  };
  const Case cases[] = {
      {"a server above the selection stops passing: the selection moves up", 1, {3, 5}, 7, {3, 5}, 1, {}},
      {"a selected server stops passing: it leaves the selection", 3, {3, 5}, 7, {5}, 1, {}},
      {"a server below the page stops passing: same servers selected", 6, {2}, 7, {2}, 0, {}},
      {"a row on the page shows new values: that row only", -2, {}, 8, {}, 0, {2}},
      {"a new member below the page: appended, no page redraw", -1, {0}, 9, {0}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    m_window.Clear();
    std::vector<CServerRecord*> servers = ShowFolderWith(8);
    m_rows.page = 4;
    m_rows.selected = c.select;
    CServerRecord* target = nullptr;
    if (c.changed >= 0) {
      target = servers[static_cast<size_t>(c.changed)];
      target->bots.store(1);  // now fails
    } else if (c.changed == -2) {
      target = servers[2];  // passes as before
    } else {
      target = NewServer(100);
      m_folder->Add(target, 0);
      servers.push_back(target);
    }
    m_model.ApplyServerUpdate(target, 1);
    EXPECT_EQ(PostsOf(m_window, WM_SV_ROWSPENDING), 1);
    m_model.SyncRows(&m_rows);
    EXPECT_EQ(m_rows.count, c.expectCount);
    EXPECT_EQ(m_model.GetRowCount(), m_folder->GetIncludedCount());
    std::vector<CServerRecord*> expected;
    for (int i : c.expectSelectedServers) expected.push_back(servers[static_cast<size_t>(i)]);
    EXPECT_EQ(SelectedServers(), expected);
    EXPECT_EQ(m_rows.pageRedraws, c.expectPageRedraw);
    EXPECT_EQ(m_rows.rowRedraws, c.expectRowRedraws);
  }
}

TEST_F(ServerListModelTest, UpdatesPostOnceUntilPulledAndRefilterUpdatesDoNotPost) {
  std::vector<CServerRecord*> servers = ShowFolderWith(6);
  for (CServerRecord* s : servers) m_model.ApplyServerUpdate(s, 1);
  EXPECT_EQ(PostsOf(m_window, WM_SV_ROWSPENDING), 1);
  m_model.SyncRows(&m_rows);
  m_window.Clear();
  servers[0]->bots.store(3);
  m_model.ApplyServerUpdate(servers[0], 0);
  EXPECT_EQ(PostsOf(m_window, WM_SV_ROWSPENDING), 0);
  // The next pull still finds the row gone.
  m_model.SyncRows(&m_rows);
  EXPECT_EQ(m_rows.count, 5);
}

TEST_F(ServerListModelTest, EmptyingTheFolderErasesAtOnceAndNullServersAreIgnored) {
  std::vector<CServerRecord*> servers = ShowFolderWith(2);
  m_model.ApplyServerUpdate(nullptr, 1);
  for (CServerRecord* s : servers) {
    s->bots.store(1);
    m_model.ApplyServerUpdate(s, 1);
  }
  m_model.SyncRows(&m_rows);
  EXPECT_EQ(m_rows.count, 0);
  EXPECT_EQ(m_rows.erases, 1);
}

// A server can leave the shown set behind the model's back (LAN expiry, a
// duplicate record the master client drops); a pull after another server
// arrived still shows exactly the set's servers.
TEST_F(ServerListModelTest, AServerDroppedFromEverySetLeavesTheRowsAtTheNextPull) {
  std::vector<CServerRecord*> servers = ShowFolderWith(3);
  g_pViewFramework->RemoveFromAllSets(servers[1]);
  CServerRecord* late = NewServer(7);
  m_folder->Add(late, 1);
  m_model.ApplyServerUpdate(late, 1);
  m_model.SyncRows(&m_rows);
  ASSERT_EQ(m_model.GetRowCount(), 3);
  EXPECT_EQ(m_model.GetServerAt(0), servers[0]);
  EXPECT_EQ(m_model.GetServerAt(1), servers[2]);
  EXPECT_EQ(m_model.GetServerAt(2), late);
  EXPECT_EQ(m_rows.count, 3);
}

TEST_F(ServerListModelTest, AFolderWithoutASetHasNoRows) {
  ShowFolderWith(3);
  m_model.ShowFolder(&m_rows, 0xE0000077, 0);
  EXPECT_EQ(m_rows.count, 0);
  EXPECT_GE(m_rows.erases, 1);
  EXPECT_EQ(m_model.SortRows(&m_rows, 4, 1), -1);
  EXPECT_EQ(m_model.GetServerAt(0), nullptr);
}

TEST_F(ServerListModelTest, LanServerIsAnnouncedOnceAndJoinsTheLanSets) {
  CountingEvents events;
  g_pEventsFramework.store(&events);
  CServerSetPtr lanAll = g_pViewFramework->GetOrCreateSet(SET_LAN_ALL_GAMES);
  CServerSetPtr gameNode = g_pViewFramework->GetOrCreateSet(0x10000001);
  ShowFolderWith(1);
  CServerRecord* lan = NewServer(50);
  lan->lanFlag.store(1);
  m_model.ApplyServerUpdate(lan, 1);
  m_model.ApplyServerUpdate(lan, 1);
  EXPECT_EQ(events.lanEvents.load(), 1);
  EXPECT_EQ(lanAll->IsIncluded(lan), 1);
  EXPECT_EQ(gameNode->IsIncluded(lan), 1);
  auto posts = m_tree.Messages();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].message, WM_SV_FOLDERNOTEMPTY);
  EXPECT_EQ(posts[0].wParam, 1u);
  EXPECT_EQ(posts[0].lParam, static_cast<LPARAM>(kFolder));
}

TEST_F(ServerListModelTest, InternetServerGoesToTheGameSetsThenIsApplied) {
  CServerSetPtr internet = g_pViewFramework->GetOrCreateSet(0x20000001);
  CServerSetPtr standard = g_pViewFramework->GetOrCreateSet(0x60000001);
  m_model.ShowFolder(&m_rows, 0x20000001, 0);
  CServerRecord* server = NewServer(7);
  m_model.OnInternetServer(server);
  m_model.OnInternetServer(nullptr);
  EXPECT_EQ(internet->IsIncluded(server), 1);
  EXPECT_EQ(standard->IsIncluded(server), 1);
  m_model.SyncRows(&m_rows);
  EXPECT_EQ(m_rows.count, 1);
  EXPECT_EQ(m_model.GetServerAt(0), server);
}

// ---- folders and sorting ------------------------------------------------------------

TEST_F(ServerListModelTest, SwitchingFoldersDropsTheSelectionAReloadKeepsIt) {
  std::vector<CServerRecord*> servers = ShowFolderWith(5);
  m_rows.selected = {1, 3};
  m_rows.focused = 3;
  servers[0]->bots.store(1);
  m_model.ApplyServerUpdate(servers[0], 0);
  m_model.ShowFolder(&m_rows, kFolder, 1);  // reload
  EXPECT_EQ(SelectedServers(), (std::vector<CServerRecord*>{servers[1], servers[3]}));
  EXPECT_EQ(m_model.GetServerAt(m_rows.focused), servers[3]);
  g_pViewFramework->GetOrCreateSet(0xE0000002);
  m_model.ShowFolder(&m_rows, 0xE0000002, 0);
  EXPECT_TRUE(m_rows.selected.empty());
  EXPECT_EQ(m_rows.focused, -1);
  EXPECT_EQ(m_model.GetFolderCode(), 0xE0000002u);
}

TEST_F(ServerListModelTest, SortKeepsSelectedAndFocusedServersAndIsStable) {
  std::vector<CServerRecord*> servers = ShowFolderWith(6);
  const int bots[] = {4, 2, 4, 0, 2, 4};
  for (int i = 0; i < 6; ++i) servers[static_cast<size_t>(i)]->bots.store(bots[i]);
  m_rows.selected = {0, 3};
  m_rows.focused = 3;
  const int focused = m_model.SortRows(&m_rows, 21 /* Bots */, 1);
  std::vector<CServerRecord*> order;
  for (int r = 0; r < 6; ++r) order.push_back(m_model.GetServerAt(r));
  EXPECT_EQ(order, (std::vector<CServerRecord*>{servers[3], servers[1], servers[4], servers[0], servers[2], servers[5]}));
  EXPECT_EQ(focused, 0);
  EXPECT_EQ(m_model.GetServerAt(m_rows.focused), servers[3]);
  EXPECT_EQ(SelectedServers(), (std::vector<CServerRecord*>{servers[3], servers[0]}));
  // The set's own rows are the sorted ones.
  EXPECT_EQ(m_folder->GetIncludedAt(0, 1), servers[3]);
  EXPECT_EQ(m_folder->GetIncludedIndex(servers[5], 1), 5);
}

// ---- drain and re-filter ------------------------------------------------------------

// The re-filter thread sorts the rows before the window reloads them; the
// reload's sort then leaves them as they are, unless the set changed since.
// Later sorts (after a refresh) take the newer values.
TEST_F(ServerListModelTest, ThePresortStandsInForTheReloadsSortOnly) {
  constexpr int kBots = 21;
  std::vector<CServerRecord*> servers = ShowFolderWith(4);
  auto setBots = [&](std::vector<int> values) {
    for (size_t i = 0; i < values.size(); ++i) servers[i]->bots.store(values[i]);
  };
  auto rowsNow = [&] {
    std::vector<CServerRecord*> order;
    for (int r = 0; r < m_model.GetRowCount(); ++r) order.push_back(m_model.GetServerAt(r));
    return order;
  };
  setBots({6, 4, 2, 0});
  m_model.SortRows(&m_rows, kBots, 1);  // the column the presort takes
  EXPECT_EQ(rowsNow(), (std::vector<CServerRecord*>{servers[3], servers[2], servers[1], servers[0]}));

  setBots({0, 2, 4, 6});
  m_model.PresortShownSet();
  setBots({6, 0, 4, 2});  // values change, the set does not
  m_model.ShowFolder(&m_rows, kFolder, 1);
  m_model.SortRows(&m_rows, kBots, 1);
  EXPECT_EQ(rowsNow(), (std::vector<CServerRecord*>{servers[0], servers[1], servers[2], servers[3]}));
  m_model.SortRows(&m_rows, kBots, 1);  // as when a refresh ends
  EXPECT_EQ(rowsNow(), (std::vector<CServerRecord*>{servers[1], servers[3], servers[2], servers[0]}));

  m_model.SortRows(&m_rows, kBots, 0);
  EXPECT_EQ(rowsNow(), (std::vector<CServerRecord*>{servers[0], servers[2], servers[3], servers[1]}));
  m_model.PresortShownSet();
  CServerRecord* late = NewServer(9);
  late->bots.store(8);
  m_folder->Add(late, 1);  // the set changed after the presort
  m_model.SortRows(&m_rows, kBots, 0);
  EXPECT_EQ(rowsNow(), (std::vector<CServerRecord*>{late, servers[0], servers[2], servers[3], servers[1]}));
}

TEST_F(ServerListModelTest, DrainTakesSixteenAPassInQueueOrder) {
  std::vector<CServerRecord*> servers;
  for (int i = 0; i < 20; ++i) {
    servers.push_back(NewServer(i));
    m_folder->Add(servers.back(), 0);
  }
  m_model.ShowFolder(&m_rows, kFolder, 0);
  for (CServerRecord* s : servers) srv_NotifyChanged(s);
  EXPECT_EQ(m_model.DrainPass(nullptr), 16);
  m_model.SyncRows(&m_rows);
  for (int r = 0; r < 16; ++r) EXPECT_EQ(m_model.GetServerAt(r), servers[static_cast<size_t>(r)]);
  EXPECT_EQ(m_model.DrainPass(nullptr), 4);
  EXPECT_EQ(m_model.DrainPass(nullptr), 0);
  std::atomic<int> stop{1};
  srv_NotifyChanged(servers[0]);
  EXPECT_EQ(m_model.DrainPass(&stop), 0);
}

TEST_F(ServerListModelTest, RefilterWalksEveryRegistry) {
  std::vector<CServerRecord*> servers;
  for (int i = 0; i < 5; ++i) {
    servers.push_back(NewServer(i, i % 2 ? 3 : 126));
    m_folder->Add(servers.back(), 0);
  }
  m_model.ShowFolder(&m_rows, kFolder, 0);
  EXPECT_EQ(m_model.TakeRefilterRequest(), 0);
  m_model.RequestRefilter();
  EXPECT_EQ(m_model.TakeRefilterRequest(), 1);
  EXPECT_EQ(m_model.TakeRefilterRequest(), 0);
  EXPECT_EQ(m_model.RefilterAll(nullptr), 1);
  EXPECT_EQ(m_folder->GetIncludedCount(), 5);
  std::atomic<int> stop{1};
  EXPECT_EQ(m_model.RefilterAll(&stop), 0);
}

// ---- pop-up slots -------------------------------------------------------------------

TEST(PopupSlotsTest, APopupIsTakenOnceAndSlotsAreBounded) {
  CPopupSlots slots;
  int popups[CPopupSlots::kCount + 1];
  for (int i = 0; i < CPopupSlots::kCount; ++i) EXPECT_EQ(slots.Add(&popups[i]), i);
  EXPECT_EQ(slots.Add(&popups[CPopupSlots::kCount]), -1);
  EXPECT_EQ(slots.Add(nullptr), -1);
  EXPECT_EQ(slots.Take(&popups[2]), 1);
  EXPECT_EQ(slots.Take(&popups[2]), 0);  // a repeated close report
  EXPECT_EQ(slots.Take(&popups[CPopupSlots::kCount]), 0);
  EXPECT_EQ(slots.Add(&popups[CPopupSlots::kCount]), 2);
  EXPECT_EQ(slots.TakeAll().size(), static_cast<size_t>(CPopupSlots::kCount));
  EXPECT_TRUE(slots.TakeAll().empty());
}

// ---- the list's threads ----------------------------------------------------------------

// Neither thread looks for work on a timer while idle: a changed server wakes
// the drain and a re-filter request the re-filter thread, as it happens.
TEST_F(ServerListModelTest, TheListThreadsWakeForAChangedServerAndForARefilterRequest) {
  std::vector<CServerRecord*> servers = ShowFolderWith(3);
  m_window.Clear();
  CRecordingTarget reload;
  CServerListThreads threads(&m_model);
  threads.Start(reload.Handle());
  servers[1]->bots = 1;  // odd: the filter drops it
  srv_NotifyChanged(servers[1]);
  ASSERT_TRUE(m_window.WaitForCount(1));
  EXPECT_EQ(PostsOf(m_window, WM_SV_ROWSPENDING), 1);
  EXPECT_FALSE(m_folder->IsIncluded(servers[1]));
  m_model.RequestRefilter();
  ASSERT_TRUE(reload.WaitForCount(1));
  EXPECT_EQ(reload.Messages()[0].message, static_cast<UINT>(WM_SV_SHOWFOLDER));
  threads.Stop();
}

// ---- stress -------------------------------------------------------------------------

// Eight threads at once for a bounded time: the real drain and re-filter
// threads, three producers queueing changed servers, a thread flipping the
// filter results, a master-list thread, and the "window" thread pulling,
// sorting and switching folders, which checks after every step that the
// rows it holds are the shown set's and its selection lies inside them.
TEST_F(ServerListModelTest, StressDrainRefilterSortAndFolderSwitches) {
  constexpr int kServers = 600;
  CServerSetPtr other = g_pViewFramework->GetOrCreateSet(0xE0000002);
  g_pViewFramework->GetOrCreateSet(0x20000001);
  std::vector<CServerRecord*> servers;
  for (int i = 0; i < kServers; ++i) {
    servers.push_back(NewServer(i));
    m_folder->Add(servers.back(), 1);
    if (i % 3 == 0) other->Add(servers.back(), 1);
  }
  m_model.ShowFolder(&m_rows, kFolder, 0);
  CServerListThreads threads(&m_model);
  threads.Start(m_window.Handle());

  std::atomic<int> stop{0};
  std::vector<std::thread> workers;
  for (int p = 0; p < 3; ++p) {
    workers.emplace_back([&, p] {
      std::mt19937 random(static_cast<unsigned>(p));
      while (!stop.load()) srv_NotifyChanged(servers[random() % kServers]);
    });
  }
  workers.emplace_back([&] {
    std::mt19937 random(7);
    while (!stop.load()) {
      CServerRecord* s = servers[random() % kServers];
      s->bots.fetch_add(1);
      m_model.ApplyServerUpdate(s, 1);
    }
  });
  workers.emplace_back([&] {
    std::mt19937 random(9);
    while (!stop.load()) {
      m_model.OnInternetServer(servers[random() % kServers]);
      m_model.RequestRefilter();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  std::mt19937 random(11);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  int steps = 0;
  while (std::chrono::steady_clock::now() < end) {
    switch (random() % 6) {
      case 0: m_model.SortRows(&m_rows, static_cast<int>(random() % 22), static_cast<int>(random() % 2)); break;
      case 1: {
        const DWORD codes[] = {kFolder, 0xE0000002, 0x20000001, 0xE0000099};
        m_model.ShowFolder(&m_rows, codes[random() % 4], static_cast<int>(random() % 2));
        break;
      }
      case 2:
        if (m_rows.count > 0) m_rows.SetSelection({static_cast<int>(random() % m_rows.count)}, -1);
        break;
      default: m_model.SyncRows(&m_rows); break;
    }
    ASSERT_EQ(m_rows.count, m_model.GetRowCount());
    for (int r : m_rows.selected) ASSERT_LT(r, m_rows.count);
    ++steps;
  }
  stop.store(1);
  for (std::thread& t : workers) t.join();
  threads.Stop();
  m_model.SyncRows(&m_rows);
  CServerSetPtr shown = m_model.GetShownSet();
  const int expected = shown ? shown->GetIncludedCount() : 0;
  EXPECT_EQ(m_model.GetRowCount(), expected);
  for (int r = 0; r < expected; ++r) ASSERT_EQ(m_model.GetServerAt(r), shown->GetIncludedAt(r, 1));
  EXPECT_GT(steps, 10);
}

}  // namespace
