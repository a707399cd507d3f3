// A server window against a real OpenArena server on 127.0.0.1 that sits in
// a user folder: the window's own timer queries it through re-query
// scheduler 1, the Players and Rules tabs then show what quakestat reports,
// the title is the name, two blanks and the map in brackets, and the window
// is not blank.  Setting the query port in the Properties tab to a loopback
// fake server's moves the record, the frame's window registry and the
// folder entry, and the next query goes to the fake server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controls/listctrl.h"
#include "core/addresshelpers.h"
#include "core/intern.h"
#include "core/neighbours/mainframe.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "query/netsocket.h"
#include "query/queryworker.h"
#include "query/scheduler.h"
#include "query/stopflags.h"
#include "shell/folderstore.h"
#include "shell/playerview.h"
#include "shell/ruleview.h"
#include "shell/serverproperties.h"
#include "shell/serverview.h"
#include "shell/serverwindows.h"
#include "tests/guisupport/gui.h"
#include "tests/query/qstat_runner.h"
#include "tests/shell/test_settings.h"
#include "tests/support/fakeserver.h"
#include "tests/support/openarena.h"

namespace {

constexpr int kOpenArena = 113;
constexpr DWORD kFolderCode = FOLDER_CODE_BASE;  // user folder, slot 0
constexpr const char* kHostName = "Sorvenix Window";
constexpr int kBots = 2;

// The frame's registry without the frame.
class RegistryFrame : public CMainFrame {
 public:
  HWND FindServerWindow(const char* addressKey) override { return registry.Find(addressKey); }
  void RegisterServerWindow(HWND window, const char* addressKey) override { registry.Register(window, addressKey); }
  void UnregisterServerWindow(HWND window) override { registry.Unregister(window); }
  void RekeyServerWindow(const char* oldKey, const char* newKey) override { registry.Rekey(oldKey, newKey); }
  CServerWindowRegistry registry;
};

std::vector<std::string> ListColumn(CListCtrlEx* list, int column) {
  std::vector<std::string> texts;
  for (int row = 0; row < list->GetItemCount(); ++row) texts.push_back(list->GetItemText(row, column));
  std::sort(texts.begin(), texts.end());
  return texts;
}

class ServerWindowEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!openarena::Installed()) GTEST_SKIP() << "openarena-server is not installed";
    if (!qstat::Available()) GTEST_SKIP() << "quakestat is not installed";
    str_InternInit();
    srv_InitRegistries();
    net_sp_Initialize();
    g_shutdown = 0;
    g_lanShutdown = 0;
    g_changedServers = std::make_shared<CServerSet>(0);
    m_schedulers = new CRefreshSchedulerList;
    m_schedulers->GetScheduler(SRV_ONESHOT_SCHEDULER)->SetOneShot(1);
    g_pRefreshSchedulers.store(m_schedulers);
    g_pMainFrame.store(&m_frame);
  }
  void TearDown() override {
    if (m_view) m_view->OnClose();
    gui_Flush();
    g_pMainFrame.store(nullptr);
    g_pRefreshSchedulers.store(nullptr);
    g_shutdown = 1;
    delete m_schedulers;
    query_JoinAll();
    g_shutdown = 0;
    g_changedServers.reset();
    srv_FreeRegistries();
  }

  TempDir m_dir;
  TestSettings m_settings{m_dir};
  RegistryFrame m_frame;
  CRefreshSchedulerList* m_schedulers = nullptr;
  CServerView* m_view = nullptr;
};

TEST_F(ServerWindowEndToEnd, ARealServerInItsWindowThenMovedToAnotherPort) {
  const int port = openarena::FreeUdpPort();
  ASSERT_GT(port, 0);
  openarena::Server server;
  ASSERT_TRUE(server.Start(port, {"+set", "sv_hostname", kHostName, "+set", "sv_maxclients", "8", "+map", "oa_dm1",
                                  "+addbot", "Sarge", "1", "+addbot", "Grism", "1"}));
  const std::string address = "127.0.0.1:" + std::to_string(port);
  qstat::RawReport report;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    report = qstat::RunRaw("q3s", address, true);
    if (report.rows.size() == static_cast<size_t>(kBots) && report.server.size() > 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  ASSERT_EQ(report.rows.size(), static_cast<size_t>(kBots)) << "the server did not come up:\n" << report.output;

  // The server in entry 0 of user folder 0, as the folder loader makes it.
  folder_WriteEntry(m_settings.get(), 0, 0, CFolderEntry{address, "", "", 0, 0}, kOpenArena);
  CServerRecord* record =
      srv_Create(nullptr, nullptr, address.c_str(), nullptr, nullptr, nullptr, kFolderCode, 0, kOpenArena);
  record->ipFlag = 1;
  srv_RegisterServer(kOpenArena, record, 1);

  CServerView::OpenForServer(record, CServerView::PANE_DEFAULT);
  const HWND window = m_frame.registry.Find(address.c_str());
  ASSERT_NE(window, 0u);
  m_view = dynamic_cast<CServerView*>(wnd_FromHandle(window));
  ASSERT_NE(m_view, nullptr);

  // The window's timer asks scheduler 1; the answer reaches the window the
  // way the selected-server worker hands it on: a post from another thread.
  ASSERT_TRUE(gui_PumpUntil([&] { return record->answerCount.load() > 0 && record->playersReceived.load(); }, 20000))
      << "the window's query got no answer";
  std::thread([window] { CServerView::PostRefresh(window, 0); }).join();
  CListCtrlEx* players = m_view->GetPlayersPane()->GetListCtrl();
  CListCtrlEx* rules = m_view->GetRulesPane()->GetListCtrl();
  ASSERT_TRUE(gui_PumpUntil([&] { return players->GetItemCount() == kBots && rules->GetItemCount() > 0; }, 5000));

  EXPECT_EQ(ListColumn(players, PLAYER_COL_NAME), qstat::SortedNames(report.rows));
  // quakestat adds the keys of the info reply to the status reply's; every
  // rule the window shows must be among them with the same value.
  const std::set<std::string> reported(report.rules.begin(), report.rules.end());
  int compared = 0;
  for (int row = 0; row < rules->GetItemCount(); ++row) {
    const std::string key = rules->GetItemText(row, 0);
    // quakestat takes these as the server's name, map and size, leaves out
    // the challenge it sent, and reports the info reply's "gamename".
    if (key == "sv_hostname" || key == "mapname" || key == "sv_maxclients" || key == "challenge" ||
        key == "gamename")
      continue;
    const std::string rule = key + "=" + rules->GetItemText(row, 1);
    EXPECT_TRUE(reported.count(rule)) << "rule " << rule << " is not what quakestat reports";
    ++compared;
  }
  EXPECT_GT(compared, 5);
  EXPECT_EQ(std::string(m_view->GetTitle().utf8_str()), report.server[2] + "  (" + report.server[3] + ")");

  const wxImage shot = gui_Capture(m_view, 300);
  std::set<COLORREF> colours;
  for (int y = 0; y < shot.GetHeight(); y += 3)
    for (int x = 0; x < shot.GetWidth(); x += 3) colours.insert(gui_PixelAt(shot, x, y));
  EXPECT_GT(colours.size(), 8u) << "the window looks blank";

  // The query port moves to a fake server on loopback.
  fakeserver::FakeServers fake(1, 30000, 100);
  const std::string moved = fake.AddressKey(0);
  m_view->GetPropertiesPane()->EndEdit(PROP_QUERY_PORT, std::to_string(fake.Port(0)));
  std::string key;
  srv_GetAddressKey(record, &key);
  EXPECT_EQ(key, moved);
  EXPECT_EQ(srv_FindServer(kOpenArena, moved), record);
  EXPECT_EQ(srv_FindServer(kOpenArena, address), nullptr);
  EXPECT_EQ(m_frame.registry.Find(moved.c_str()), window);
  EXPECT_EQ(m_frame.registry.Find(address.c_str()), 0u);
  std::string entry;
  m_settings->GetString("Folders\\0\\Servers", "0", &entry, "", 0);
  EXPECT_EQ(entry, moved);
  // The re-key's own query may be skipped (the server was asked a moment
  // ago); the window's 10 s timer asks again, at the new port.
  EXPECT_TRUE(gui_PumpUntil([&] { return fake.RequestCount(0) >= 1; }, 15000))
      << "the next query did not go to the new port";
}

}  // namespace
