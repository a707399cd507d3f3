// Filter files against a real OpenArena server (Debian's openarena-server)
// on 127.0.0.1 in a user folder: a real refresh fills the record, the list's
// drain applies the filters read from a Filters tree, and the row is kept
// and coloured by a filter it matches, hidden by one it fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "controls/listmodel.h"
#include "core/game.h"
#include "core/intern.h"
#include "core/neighbours/views.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "filters/filterapply.h"
#include "filters/filterlist.h"
#include "filters/filterstore.h"
#include "filters/serverfilter.h"
#include "query/jobevents.h"
#include "query/netsocket.h"
#include "query/querylimits.h"
#include "query/queryworker.h"
#include "query/refreshjob.h"
#include "query/stopflags.h"
#include "shell/servercells.h"
#include "shell/serverlistmodel.h"
#include "tests/support/openarena.h"
#include "tests/support/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;
// The one folder id that SetUp, srv_Create and ShowFolder share. The record is added to the set
// with this id and the model shows that same set, so all of them must use the same value or the
// row count stays 0.
constexpr DWORD kUserFolder = 0xE0000001;

// A row control without a window. It remembers the count the model sets and otherwise reports
// fixed answers: top row 0, ten rows a page, nothing selected and no focused row (-1).
class NoRows : public IServerListRows {
 public:
  int count = 0;
  int GetRowCount() override { return count; }
  void SetRowCount(int n) override { count = n; }
  void EraseRows() override {}
  void RedrawVisibleRows() override {}
  void RedrawRow(int) override {}
  int GetTopRow() override { return 0; }
  int GetRowsPerPage() override { return 10; }
  void GetSelectedRows(std::vector<int>* rows) override { rows->clear(); }
  int GetFocusedRow() override { return -1; }
  void SetSelection(const std::vector<int>&, int) override {}
  void EnsureVisible(int) override {}
};

// Holds one server process, one list model and the globals the query code needs. A test calls
// Refresh, then LoadFilter, then ShownRows, since the drain judges the record by the answers
// already stored in it.
class FilterListPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!openarena::Installed()) GTEST_SKIP() << "openarena-server is not installed";
    str_InternInit();
    srv_InitRegistries();
    net_sp_Initialize();
    net_sp_EnableSocketPool(0);
    query_InitEventQueue();
    query_ClearEvents();
    g_shutdown = 0;
    g_stopRequested = 0;
    g_pViewFramework = new CViewFramework;
    g_changedServers = g_pViewFramework->GetOrCreateSet(0);
    m_folder = g_pViewFramework->GetOrCreateSet(kUserFolder);
    // These limits are globals, so TearDown puts other values back for the tests that follow. The
    // attempts value also feeds Refresh, which reserves 1 + 2 = 3 requests from it.
    g_queryLimits.bytesPerSecond = 0;
    g_queryLimits.serverQueryTimeout = 1000;
    g_queryLimits.serverQueryAttempts = 2;
    filter_SetSettingsStore(nullptr);
    filter_SetEnabled(1);
    m_port = openarena::FreeUdpPort();
    ASSERT_GT(m_port, 0);
    // A fatal failure here keeps the test body from running against a server that never came up.
    ASSERT_TRUE(m_server.Start(m_port, {"+set", "sv_hostname", "Filtered", "+map", "oa_dm1"}));
  }
  void TearDown() override {
    m_server.Stop();
    // The query threads are joined before the sets, the view framework and the registries go,
    // because a thread still running could reach into them.
    query_JoinAll();
    query_ClearEvents();
    filter_Shutdown();
    // Both set pointers are let go before the framework that handed them out is deleted.
    g_changedServers.reset();
    m_folder.reset();
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    g_queryLimits.bytesPerSecond = 7000;
    g_queryLimits.serverQueryTimeout = 768;
    g_queryLimits.serverQueryAttempts = 1;
    srv_FreeRegistries();
    // The clock started when the fixture was constructed, so the 90 seconds cover SetUp, the
    // refresh and the stopping of the server.
    EXPECT_LT(Clock::now() - m_start, std::chrono::seconds(90));
  }

  // One refresh job over the record, as the tree view runs it; true when the
  // server answered.
  bool Refresh(CServerRecord* record) {
    CRefreshJob* job = refresh_CreateJob();
    job->SetServers({record});
    job->pingFlag = 0;
    job->owner = this;
    job->state = JOBSTATE_BUILDING;
    CRecordingTarget jobWindow;
    query_SetEventWindow(jobWindow.Handle());
    m_spacer.Reserve(1 + g_queryLimits.serverQueryAttempts.load());
    if (refresh_StartJobThread(refresh_JobThread, job) == 1) {
      // Each turn waits for one more window message than the last and pops at most one event. The
      // loop ends on a done or stopped event, or when the next message fails to come in time.
      for (size_t posted = 1; jobWindow.WaitForCount(posted, 10000); ++posted) {
        CJobEvent* event = query_PopEvent();
        if (event == nullptr) continue;
        const int code = event->code;
        delete event;
        if (code == JOBEVENT_JOB_DONE || code == JOBEVENT_JOB_STOPPED) break;
      }
    }
    // The thread works on the job, so it is told to stop and joined before the job is freed. The
    // event window is cleared before jobWindow goes out of scope.
    job->stopRequested = 1;
    query_JoinAll();
    query_SetEventWindow(0);
    refresh_FreeJob(job);
    // Success is judged by the record's answers, not by how the job ended.
    return record->answerCount.load() > 0;
  }

  // The filters of a fresh Filters tree holding one game filter.
  void LoadFilter(const std::string& rule) {
    // Every call makes its own folder, so the second rule's tree holds just one file and the count
    // is 1 again.
    TempDir* tree = m_trees.emplace_back(std::make_unique<TempDir>()).get();
    mkdir(tree->File("Game").c_str(), 0755);
    tree->Write("Game/peer.svf", "description Peer\ngame OpenArena\nactive 1\n" + rule + "\n");
    filter_ReloadAll((tree->Path() + "/").c_str(), 0);
    ASSERT_EQ(filter_GetCount(), 1);
    // The file has no colour line, so the colour the row must show is set on the loaded filter and
    // then published.
    filter_GetFilter(0)->backgroundColor = 0x336699;
    filter_PublishFilter(filter_GetFilter(0));
  }

  // The list's drain over what the refresh changed, then the rows pulled.
  int ShownRows(CServerRecord* record) {
    // The flag stays 0, so the passes are not cut short and run until one returns 0.
    const std::atomic<int> stop{0};
    m_model.ApplyServerUpdate(record, 1);
    while (m_model.DrainPass(&stop) > 0) {
    }
    m_model.SyncRows(&m_rows);
    return m_model.GetRowCount();
  }

  const Clock::time_point m_start = Clock::now();
  openarena::Server m_server;
  openarena::RequestSpacer m_spacer;
  int m_port = 0;
  CServerSetPtr m_folder;
  CServerListModel m_model;
  NoRows m_rows;
  std::vector<std::unique_ptr<TempDir>> m_trees;
};

TEST_F(FilterListPeerTest, AMatchedFilterKeepsAndColoursTheRowAFailedOneHidesIt) {
  const std::string key = "127.0.0.1:" + std::to_string(m_port);
  CServerRecord* record =
      srv_Create(nullptr, nullptr, key.c_str(), nullptr, nullptr, nullptr, kUserFolder, 0, GAME_OPENARENA);
  ASSERT_NE(record, nullptr);
  record->gameType.store(GAME_OPENARENA);
  srv_RegisterServer(GAME_OPENARENA, record, 1);
  m_folder->Add(record, 0);
  m_model.ShowFolder(&m_rows, kUserFolder, 0);
  ASSERT_TRUE(Refresh(record));
  std::string map;
  srv_GetMap(record, &map);
  // The first rule rests on this value: "oa_dm1" starts with "oa". Without a fatal check, a wrong
  // map would look like a filter error.
  ASSERT_EQ(map, "oa_dm1");

  LoadFilter("if [$server_map] startswith \"oa\"");
  ASSERT_EQ(ShownRows(record), 1);
  EXPECT_EQ(m_model.GetServerAt(0), record);
  CListItemRecord* row = list_NewItemRecord();
  ASSERT_EQ(list_FillServerRow(record, -1, row), 1);
  EXPECT_EQ(row->bkColorUsed, 1);
  EXPECT_EQ(row->bkColor, 0x336699u);
  list_FreeItemRecord(row);

  // The test connects no players, so "> 99" fails and the row that was shown a moment ago must go.
  LoadFilter("if [$server_players_active] > 99");
  EXPECT_EQ(ShownRows(record), 0);
  std::vector<int> matched;
  filter_GetMatchedFilters(record, &matched);
  EXPECT_TRUE(matched.empty());
}

}  // namespace
