// The server window in a real window: its tabs per game, the pane it opens
// on, the title and status bar from the record (also when asked from a
// worker), the mapshot row, the Properties pane's grid, and what closing
// writes.
#include "shell/serverview.h"

#include <gtest/gtest.h>

#include <thread>

#include <wx/propgrid/manager.h>
#include <wx/statusbr.h>

#include "controls/hostviews.h"
#include "core/intern.h"
#include "core/messages.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "filters/serverwatch.h"
#include "filters/watches.h"
#include "launch/connect.h"
#include "platform/msgbox.h"
#include "shell/playerview.h"
#include "shell/ruleview.h"
#include "shell/serverproperties.h"
#include "tests/guisupport/gui.h"
#include "tests/shell/test_settings.h"

namespace {

// Opens real server windows on registered records and pumps the message loop to see them react.
// Each test makes its records, opens a window through the fixture, then drives it by posted
// messages, commands or property edits, and reads the outcome from the window, the records or the
// settings. String interning and the server registries live exactly as long as one test, and the
// windows must be closed before the registries go.
constexpr int kQuake3 = 21;
constexpr int kNeverwinter = 49;  // no player list
// A namespace global because the message box hook below is a lambda without captures; it is zeroed
// before use.
int g_boxes = 0;

// Registers the record under its game and key, so that a lookup or a port edit can run into it.
// The tests only borrow the pointer and never free it themselves.
CServerRecord* NewServer(const char* key, int game) {
  CServerRecord* server = srv_Create(nullptr, nullptr, key, nullptr, nullptr, nullptr, SRV_NO_FOLDER, 0, game);
  server->ipFlag = 1;
  srv_RegisterServer(game, server, 1);
  return server;
}

class ServerViewGui : public ::testing::Test {
 protected:
  void SetUp() override {
    str_InternInit();
    srv_InitRegistries();
  }
  void TearDown() override {
    // Closing comes first and the flush second, so that whatever the windows still have queued
    // runs while their records exist. Only then are the registries freed.
    for (CServerView* view : m_views) view->OnClose();
    gui_Flush();
    srv_FreeRegistries();
  }
  // Only a view whose window was created reaches m_views, and TearDown closes each view listed
  // there. A test that closes a view itself must take it off the list first. The forced refresh
  // fills in the title and status bar before the test looks.
  CServerView* Open(CServerRecord* server, int pane) {
    auto* view = new CServerView(server, pane);
    if (!view->CreateWindowFor()) return nullptr;
    view->Show();
    view->Refresh(1);
    m_views.push_back(view);
    return view;
  }
  std::string Title(CServerView* view) { return std::string(view->GetTitle().utf8_str()); }

  // Declared before m_settings, which is built from it; members are destroyed in reverse, so the
  // folder outlives the settings.
  TempDir m_dir;
  TestSettings m_settings{m_dir};
  std::vector<CServerView*> m_views;
};

TEST_F(ServerViewGui, TabsPerGameAndTheInitialPane) {
  CServerRecord* quake = NewServer("10.0.7.1:27960", kQuake3);
  CServerView* view = Open(quake, CServerView::PANE_PROPERTIES);
  ASSERT_NE(view, nullptr);
  EXPECT_NE(view->GetPlayersPane(), nullptr);
  EXPECT_NE(view->GetRulesPane(), nullptr);
  ASSERT_NE(view->GetPropertiesPane(), nullptr);
  EXPECT_EQ(view->GetTabPane(SV_TAB_ADMIN), nullptr) << "no Administration pane without its factory";
  EXPECT_EQ(view->GetTabView()->GetActiveView(), view->GetPropertiesPane());

  // The selection is posted, not sent, so the tab changes only when the loop runs. That is why the
  // result is pumped for instead of being read at once.
  PostMessage(view->GetSafeHwnd(), WM_SV_SELECTPANE, 0, 0);
  ASSERT_TRUE(gui_PumpUntil([&] { return view->GetTabView()->GetActiveView() == view->GetRulesPane(); }));
  PostMessage(view->GetSafeHwnd(), WM_SV_SELECTPANE, 1, 0);  // no such pane: nothing
  // The -1 travels as a huge unsigned WPARAM and still ends on Players, the tab for an index that
  // names no other pane.
  PostMessage(view->GetSafeHwnd(), WM_SV_SELECTPANE, static_cast<WPARAM>(-1), 0);
  ASSERT_TRUE(gui_PumpUntil([&] { return view->GetTabView()->GetActiveView() == view->GetPlayersPane(); }));

  CServerView* other = Open(NewServer("10.0.7.2:5121", kNeverwinter), CServerView::PANE_DEFAULT);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetPlayersPane(), nullptr) << "a game without a player list";
  EXPECT_EQ(other->GetTabView()->GetActiveView(), other->GetRulesPane()) << "the first tab stays active";
}

TEST_F(ServerViewGui, TitleAndStatusBarFollowTheRecordAlsoFromAWorker) {
  CServerRecord* server = NewServer("10.0.7.3:27960", kQuake3);
  srv_SetName(server, "Arena");
  srv_SetMap(server, "q3dm1");
  // Set before opening, so the first refresh already has to show the status bar.
  server->partial = 1;
  CServerView* view = Open(server, CServerView::PANE_DEFAULT);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Title(view), "Arena  (q3dm1)");
  EXPECT_EQ(view->IsStatusBarShown(), 1);
  EXPECT_TRUE(view->GetStatusBar()->IsShown());
  EXPECT_EQ(std::string(view->GetStatusBar()->GetStatusText(1).utf8_str()),
            "Some server data was not received.  Players or rules may be missing.");

  // Both values change without a window call, so the next refresh has a new map and a dropped
  // partial flag to act on even though it is not forced.
  srv_SetMap(server, "q3dm2");
  server->partial = 0;
  std::thread worker([&] { view->Refresh(0); });
  // After the join the worker's Refresh has surely returned, so the old title below proves that it
  // changed nothing itself. The new one appears once this thread pumps.
  worker.join();
  EXPECT_EQ(Title(view), "Arena  (q3dm1)") << "a worker only posts";
  ASSERT_TRUE(gui_PumpUntil([&] { return Title(view) == "Arena  (q3dm2)"; }));
  EXPECT_EQ(view->IsStatusBarShown(), 0);
  EXPECT_FALSE(view->GetStatusBar()->IsShown());
}

// Watch Server and Stop Watching follow the watch table's entry for the
// window's server.
TEST_F(ServerViewGui, WatchCommandsFollowTheWatchTable) {
  watch_CreateServerTable();
  CServerRecord* server = NewServer("10.0.7.9:27960", kQuake3);
  CServerView* view = Open(server, CServerView::PANE_DEFAULT);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsCommandEnabled(SV_ID_WATCH));
  EXPECT_FALSE(view->IsCommandEnabled(SV_ID_STOP_WATCHING));
  watch_AddServer(server, WATCH_STATE_WATCHED, WATCH_ACTION_ALERT, WATCH_FREE_SLOTS, -1, nullptr, -1, 1);
  // No refresh or pumping lies between the table change and the question, so the answer has to
  // come from the table at the time of asking.
  EXPECT_FALSE(view->IsCommandEnabled(SV_ID_WATCH));
  EXPECT_TRUE(view->IsCommandEnabled(SV_ID_STOP_WATCHING));
  watch_RemoveServer(server);
  EXPECT_TRUE(view->IsCommandEnabled(SV_ID_WATCH));
  watch_DestroyServerTable();
}

// Connect and record a demo goes straight to the launcher with the demo flag.
TEST_F(ServerViewGui, ConnectAndRecordADemoStartsTheLauncher) {
  // Static, because the lambda is stored as a plain function pointer and so cannot capture locals.
  static CServerRecord* launched = nullptr;
  static int demo = -1;
  g_launchConnectToServer.store([](CSorvenixView*, CServerRecord* server, int recordDemo, const char*, int) {
    launched = server;
    demo = recordDemo;
  });
  CServerRecord* server = NewServer("10.0.7.10:27960", kQuake3);
  CServerView* view = Open(server, CServerView::PANE_DEFAULT);
  ASSERT_NE(view, nullptr);
  view->RunCommand(SV_ID_CONNECT_DEMO);
  g_launchConnectToServer.store(nullptr);
  EXPECT_EQ(launched, server);
  EXPECT_EQ(demo, 1);
}

TEST_F(ServerViewGui, MapshotRowToggleAndCloseSettings) {
  CServerRecord* server = NewServer("10.0.7.4:27960", kQuake3);
  CServerView* view = Open(server, CServerView::PANE_DEFAULT);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->IsMapshotVisible(), 1);
  view->RunCommand(SV_ID_MAPSHOT);
  EXPECT_EQ(view->IsMapshotVisible(), 0);
  // The list is emptied before closing by hand, otherwise TearDown would call OnClose on the same
  // view again.
  m_views.clear();
  view->OnClose();
  gui_Flush();
  const char* own = "Servers\\10.0.7.4:27960\\WindowAttributes";
  // The default passed is 1, so reading false proves that the close wrote a 0 here and did not
  // just leave the value out.
  EXPECT_FALSE(m_settings->GetBool(own, "MapshotVisible", 1, 0));
  EXPECT_FALSE(m_settings->GetBool("Servers\\WindowAttributes", "MapshotVisible", 1, 0));
  EXPECT_TRUE(m_settings->Exists(own, "Position"));
  EXPECT_TRUE(m_settings->Exists("Servers\\WindowAttributes", "Position"));
  EXPECT_GT(m_settings->GetInt(own, "players_width", 0, 0), 0);
  EXPECT_TRUE(m_settings->Exists("Servers\\10.0.7.4:27960", "LastOpened"));

  CServerView* again = Open(server, CServerView::PANE_DEFAULT);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->IsMapshotVisible(), 0) << "kept hidden for the server";
}

TEST_F(ServerViewGui, PropertiesGridShowsAndEditsTheServer) {
  CServerRecord* server = NewServer("10.0.7.5:27960", kQuake3);
  // Occupies port 27961 on the same address, so that moving the first server there must collide.
  CServerRecord* neighbour = NewServer("10.0.7.5:27961", kQuake3);
  CServerView* view = Open(server, CServerView::PANE_PROPERTIES);
  ASSERT_NE(view, nullptr);
  CServerPropertiesView* properties = view->GetPropertiesPane();
  ASSERT_NE(properties->GetGrid(), nullptr);
  wxPGProperty* port = properties->FindItem(PROP_QUERY_PORT);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->GetLabel(), "Query Port");
  EXPECT_EQ(port->GetValueAsString(), "27960");
  EXPECT_TRUE(properties->FindItem(PROP_CONNECT_PORT)->HasFlag(wxPG_PROP_READONLY));
  EXPECT_TRUE(properties->FindItem(PROP_QUERY_AS_LAN)->HasFlag(wxPG_PROP_READONLY)) << "Quake III keeps no LAN flag";

  g_boxes = 0;
  // Counts only the duplicate-server text, so a box with any other wording does not disturb the
  // count of one expected below.
  app_SetMessageBoxHook([](HWND, const char* text, const char*, UINT) {
    if (std::string(text) == "This server already exists.") ++g_boxes;
    return 1;
  });
  // Neither edit may take effect: 0 is no usable port and 27961 belongs to the neighbour. The key
  // is read after both and must still end in 27960.
  properties->EndEdit(PROP_QUERY_PORT, "0");
  properties->EndEdit(PROP_QUERY_PORT, "27961");
  std::string key;
  srv_GetAddressKey(server, &key);
  EXPECT_EQ(key, "10.0.7.5:27960");
  EXPECT_EQ(g_boxes, 1) << "the neighbour's key is refused";
  EXPECT_EQ(srv_FindServer(kQuake3, "10.0.7.5:27961"), neighbour);
  // A free port is accepted, and the record's own key moves with it.
  properties->EndEdit(PROP_QUERY_PORT, "27962");
  srv_GetAddressKey(server, &key);
  EXPECT_EQ(key, "10.0.7.5:27962");
  app_SetMessageBoxHook(nullptr);
}

}  // namespace
