// The server list window under a display: servers queued as changed show up
// as rows with their values, a sort keeps the selected server selected, a
// server-available pop-up that reports its close twice is destroyed once,
// a name of a game with a glyph set is drawn in its glyphs, and "Watch
// server..." and "Stop watching server" start and end watches.
#include "shell/contentsview.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/propgrid/propgrid.h>

#include "controls/gfxglyphs.h"
#include "controls/gfxglyphs_wx.h"
#include "core/messages.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "filters/serverwatch.h"
#include "filters/wx/watchserver.h"
#include "platform/resources.h"
#include "shell/commandids.h"
#include "shell/frameglobals.h"
#include "tests/guisupport/gui.h"
#include "tests/support/tempdir.h"

namespace {

class ContentsViewGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    m_settings = new CSettingsFramework;
    m_settings->SetPath(m_dir.File("Settings.xml").c_str());
    m_settings->StartLoad(0);
    g_pSettingsFramework = m_settings;
    g_pViewFramework = new CViewFramework;
    g_changedServers = g_pViewFramework->GetOrCreateSet(0);
    m_all = g_pViewFramework->GetOrCreateSet(SET_ALL_SERVERS);
    m_frame = new wxFrame(nullptr, wxID_ANY, "Servers", wxDefaultPosition, wxSize(900, 400));
    m_view = new CContentsListView;
    ASSERT_TRUE(m_view->Create(m_frame, wxID_ANY, wxPoint(0, 0), wxSize(900, 400)));
    m_view->OnInitialUpdate();
    m_frame->Show();
    gui_Flush();
  }
  void TearDown() override {
    m_frame->Destroy();
    gui_Pump(50);
    g_changedServers.reset();
    m_all.reset();
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    g_pSettingsFramework = nullptr;
    delete m_settings;
    gfx_FreeGlyphSets();
    res_SetRoot("");
    unsetenv("SV_REGISTRY_DIR");
  }

  CServerRecord* NewServer(const char* key, const char* name, const char* map, int players, int maximum) {
    CServerRecord* server = srv_Create(nullptr, nullptr, key, nullptr, nullptr, nullptr, SET_ALL_SERVERS, 0, 1);
    server->gameType.store(1);
    srv_SetName(server, name);
    srv_SetMap(server, map);
    server->currentPlayers.store(players);
    server->maxPlayers.store(maximum);
    server->answerCount.store(1);
    m_all->Add(server, 0);
    return server;
  }

  TempDir m_dir;
  CSettingsFramework* m_settings = nullptr;
  CServerSetPtr m_all;
  wxFrame* m_frame = nullptr;
  CContentsListView* m_view = nullptr;
};

TEST_F(ContentsViewGuiTest, QueuedServersBecomeRowsWithTheirValues) {
  CListCtrlEx* list = m_view->GetListCtrl();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetColumnCount(), 22);
  CServerRecord* a = NewServer("127.0.0.1:27960", "Alpha Arena", "oa_dm1", 3, 12);
  CServerRecord* b = NewServer("127.0.0.1:27961", "Beta Base", "oa_ctf2", 0, 8);
  srv_NotifyChanged(a);
  srv_NotifyChanged(b);
  ASSERT_TRUE(gui_PumpUntil([&] { return list->GetItemCount() == 2; }, 3000));
  // The default sort is by name, descending, applied when a job ends.
  PostMessage(m_view->GetSafeHwnd(), WM_SV_JOBSTATE, 0, 0);
  gui_Pump(50);
  EXPECT_EQ(list->GetItemText(0, 4), "Beta Base");
  EXPECT_EQ(list->GetItemText(1, 4), "Alpha Arena");
  EXPECT_EQ(list->GetItemText(1, 5), "oa_dm1");
  EXPECT_EQ(list->GetItemText(1, 6), "3/12");
  EXPECT_EQ(list->GetItemText(1, 7), "127.0.0.1:27960");

  // Selecting a server and re-sorting keeps it selected.
  m_view->SelectServerRow(a, 1);
  EXPECT_EQ(m_view->GetSelectedServer(), a);
  list->SetSortColumn(4, 1);
  m_view->SortRows();
  EXPECT_EQ(list->GetItemText(0, 4), "Alpha Arena");
  EXPECT_EQ(list->GetFirstSelectedItem(), 0);
  std::vector<CServerRecord*> selected;
  m_view->GetSelectedServers(&selected);
  EXPECT_EQ(selected, std::vector<CServerRecord*>{a});
}

TEST_F(ContentsViewGuiTest, APopupReportingTwiceIsDestroyedOnce) {
  auto* popup = new wxFrame(nullptr, wxID_ANY, "Server available");
  int destroyed = 0;
  popup->Bind(wxEVT_DESTROY, [&destroyed](wxWindowDestroyEvent& event) {
    ++destroyed;
    event.Skip();
  });
  ASSERT_EQ(m_view->AddPopup(popup), 0);
  PostMessage(m_view->GetSafeHwnd(), WM_SV_DIALOGDONE, 442, reinterpret_cast<LPARAM>(popup));
  PostMessage(m_view->GetSafeHwnd(), WM_SV_DIALOGDONE, 442, reinterpret_cast<LPARAM>(popup));
  gui_Pump(100);
  EXPECT_EQ(destroyed, 1);
}

constexpr int kNameColumn = 4;
constexpr int kCellInset = 7;  // the list's text inset
constexpr int kAdvance = 9;    // set E, game 21

// Leftmost column of the area holding the colour, -1 when none does.
int FirstColumnOf(const wxImage& image, const RECT& area, COLORREF colour) {
  for (int x = area.left; x < area.right; ++x)
    for (int y = area.top; y < area.bottom; ++y)
      if (gui_PixelAt(image, x, y) == colour) return x;
  return -1;
}

// A Quake III server whose name carries colour codes shows it in the game's
// own glyphs, each run tinted in its colour, and no code characters.
TEST_F(ContentsViewGuiTest, AQuakeIIINameShowsTintedGlyphsNotCodes) {
  res_SetRoot(SV_GLYPH_RESOURCE_DIR);
  ASSERT_EQ(gfx_LoadGlyphSets(SV_GLYPH_INSTALL_DIR), 10);
  g_displayServerNamesInColor.store(1);
  CServerRecord* server =
      srv_Create(nullptr, nullptr, "127.0.0.1:27960", nullptr, nullptr, nullptr, SET_ALL_SERVERS, 0, 21);
  srv_SetName(server, "^1HH^2MM");
  server->answerCount.store(1);
  m_all->Add(server, 0);
  srv_NotifyChanged(server);
  CListCtrlEx* list = m_view->GetListCtrl();
  ASSERT_TRUE(gui_PumpUntil([&] { return list->GetItemCount() == 1; }, 3000));
  RECT cell{};
  ASSERT_EQ(list->GetCellRect(0, kNameColumn, &cell), 1);

  const wxImage shot = gui_Capture(list);
  // SV_SHOT keeps the screenshot for a look.
  if (const char* keep = std::getenv("SV_SHOT")) shot.SaveFile(keep, wxBITMAP_TYPE_PNG);
  const COLORREF red = RGB(255, 0, 0);
  const COLORREF green = RGB(0, 255, 0);
  const wxRect area(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top);
  EXPECT_GT(gui_CountPixels(shot, area, red), 10);
  EXPECT_GT(gui_CountPixels(shot, area, green), 10);
  // The red run is two glyphs and the green run the two after it: the
  // codes take no room, and nothing else (no code characters in the list's
  // dark text colour) is drawn in the cell.
  const int firstRed = FirstColumnOf(shot, cell, red);
  const int firstGreen = FirstColumnOf(shot, cell, green);
  ASSERT_GE(firstRed, cell.left + kCellInset);
  EXPECT_GE(firstGreen - firstRed, 2 * kAdvance - 2);
  EXPECT_LE(firstGreen - firstRed, 2 * kAdvance + 2);
  EXPECT_EQ(FirstColumnOf(shot, RECT{firstRed, cell.top, firstGreen, cell.bottom}, green), -1);
  EXPECT_EQ(FirstColumnOf(shot, RECT{firstGreen + 2 * kAdvance, cell.top, cell.right, cell.bottom}, green), -1)
      << "nothing after the four glyphs";
  int dark = 0;
  for (int y = cell.top; y < cell.bottom; ++y)
    for (int x = cell.left; x < cell.right; ++x)
      dark += shot.GetRed(x, y) < 96 && shot.GetGreen(x, y) < 96 && shot.GetBlue(x, y) < 96;
  EXPECT_EQ(dark, 0) << "no text of the list's own colour in the name cell";
}

}  // namespace

namespace {

// The open watch dialogs among the top-level windows.
std::vector<CWatchServer*> WatchDialogs() {
  std::vector<CWatchServer*> found;
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<CWatchServer*>(window); dialog && !window->IsBeingDeleted()) found.push_back(dialog);
  return found;
}

// "Watch server..." opens one dialog for the selected servers, a second
// command raises it, its close report destroys it; "Stop watching server"
// ends the watch of the selected server only.
TEST_F(ContentsViewGuiTest, WatchServerAndStopWatching) {
  watch_CreateServerTable();
  CListCtrlEx* list = m_view->GetListCtrl();
  CServerRecord* a = NewServer("127.0.0.1:27960", "Alpha Arena", "oa_dm1", 3, 12);
  CServerRecord* b = NewServer("127.0.0.1:27961", "Beta Base", "oa_ctf2", 0, 8);
  srv_NotifyChanged(a);
  srv_NotifyChanged(b);
  ASSERT_TRUE(gui_PumpUntil([&] { return list->GetItemCount() == 2; }, 3000));
  m_view->SelectAll();
  EXPECT_EQ(m_view->OnListCommand(ID_WATCH_SERVER), 1);
  EXPECT_EQ(m_view->OnListCommand(ID_WATCH_SERVER), 1);
  ASSERT_EQ(WatchDialogs().size(), 1u);
  CWatchServer* dialog = WatchDialogs()[0];
  ASSERT_TRUE(dialog->GetGrid()->ChangePropertyValue(dialog->GetItem(WATCH_ITEM_MIN_PLAYERS), wxVariant(20L)));
  wxCommandEvent click(wxEVT_BUTTON, CWatchServer::IDC_WATCH);
  click.SetEventObject(dialog->GetWatchButton());
  dialog->GetWatchButton()->GetEventHandler()->ProcessEvent(click);
  ASSERT_TRUE(gui_PumpUntil([] { return WatchDialogs().empty(); }, 3000));
  EXPECT_EQ(a->watchStatus.load(), 2);
  EXPECT_EQ(b->watchStatus.load(), 2);
  ASSERT_TRUE(gui_PumpUntil([&] { return list->GetItemText(0, 1).starts_with("Watching server until: "); }, 3000));
  // a condition that does not hold, so the list's watch timer keeps it
  EXPECT_EQ(list->GetItemText(1, 1), "Watching server until: there are at least 20 players");

  m_view->DeselectAll();
  m_view->SelectServerRow(a, 1);
  EXPECT_EQ(m_view->OnListCommand(ID_STOP_WATCHING), 1);
  EXPECT_EQ(a->watchStatus.load(), 0);
  EXPECT_EQ(watch_FindServerEntry(a), nullptr);
  EXPECT_EQ(b->watchStatus.load(), 2);
  watch_DestroyServerTable();
}

}  // namespace
