// The friends windows for real: the "Add a Friend" dialog and the floating
// friends window fed by the friends engine.
#include "filters/wx/friendswindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/menu.h>

#include "controls/gfxglyphs.h"
#include "controls/gfxglyphs_wx.h"
#include "controls/headerctrl.h"
#include "controls/listctrl.h"
#include "controls/menuids.h"
#include "controls/playernameedit.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/settings.h"
#include "filters/friends.h"
#include "filters/playerwatch.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "tests/guisupport/gui.h"
#include "tests/support/friendsfakes.h"
#include "tests/support/playerlist.h"
#include "tests/support/tempdir.h"

namespace {

// Message boxes raised since SetUp, which sets this back to 0 for each test.
int g_boxes = 0;
// Takes the place of the real message box, so a test can't block on a modal window; it returns 1,
// the value of IDOK.
int CountingBox(HWND, const char*, const char*, UINT) {
  ++g_boxes;
  return 1;
}

// Gives each test its own settings store, registry directory and friends engine under a temporary
// directory, and publishes the store and the engine through the globals the windows use. A test
// drives the engine with Server and Reply, then pumps the GUI until the window has followed.
class FriendsWindowGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before any store or engine is loaded, so that registry access lands in the temporary
    // directory from the start.
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    str_InternInit();
    m_store.SetPath(m_dir.File("Settings.xml").c_str());
    m_store.StartLoad(0);
    g_pSettingsFramework = &m_store;
    // The watched players are global to the process and not part of the fixture. Entries left by
    // an earlier test would break checks such as the count of 1 after Finish, so they are freed
    // here and again in TearDown.
    watch_FreeAllPlayerEntries();
    m_engine = std::make_unique<CFriendsEngine>(std::make_unique<FakeRequery>());
    m_engine->Load(0);
    // The global is a plain pointer and m_engine stays the owner, so TearDown clears the global
    // before it resets the engine.
    g_pFriendFramework = m_engine.get();
    app_SetMessageBoxHook(CountingBox);
    g_boxes = 0;
  }
  void TearDown() override {
    app_SetMessageBoxHook(nullptr);
    // wx defers the deletion of destroyed top-level windows. The flush finishes it while the
    // engine and the settings are still there for the destructors.
    gui_Flush();
    g_pFriendFramework = nullptr;
    m_engine.reset();
    // Freed after the engine is gone, because Reply handed it these pointers.
    for (CServerRecord* s : m_servers) srv_FreeServer(s);
    watch_FreeAllPlayerEntries();
    g_pSettingsFramework = nullptr;
    unsetenv("SV_REGISTRY_DIR");
  }
  // Makes a server whose key is also its name; the fixture keeps it for TearDown to free. Type 21
  // is Quake III, whose names carry colour codes such as ^1.
  CServerRecord* Server(const char* key) {
    CServerRecord* s = srv_Create(key, nullptr, key, nullptr, nullptr, nullptr, 0, 0, 21);
    m_servers.push_back(s);
    return s;
  }
  // Plays one finished query: the names are the server's whole player list, so a player left out
  // of the next Reply counts as gone.
  void Reply(CServerRecord* s, std::initializer_list<const char*> names) {
    test_SetPlayers(s, names);
    m_engine->OnServerQueried(s);
  }

  TempDir m_dir;
  CSettingsFramework m_store;
  std::unique_ptr<CFriendsEngine> m_engine;
  std::vector<CServerRecord*> m_servers;
};

TEST_F(FriendsWindowGuiTest, DialogStripsNamedColourCodesAndFinishAppendsAndSaves) {
  CModifyPlayerWatch* open = nullptr;
  // The literal is split because a hex escape takes in every hex digit after it: A, c and e would
  // otherwise become part of \x05.
  auto* dialog = new CModifyPlayerWatch("^#\x05" "Ace", 69);
  open = dialog;
  // The dialog sets this pointer to null when it closes. After a successful Finish the test looks
  // at open and no longer at dialog, which may be deleted by then.
  dialog->SetOwnerPointer(&open);
  ASSERT_TRUE(dialog->Create(nullptr));
  dialog->Show();
  gui_Pump(100);
  EXPECT_EQ(dialog->GetEditor()->GetText(), "Ace");
  EXPECT_EQ(dialog->GetGameType(), 69);
  // "3 characters" from the beginning on a 3-character name, then Finish
  dialog->ApplyMaskCommand(ID_WATCH_FROM_BEGINNING_NONE + 3);
  // The menu commands run on from the NONE entry, so the offset is the number of characters: NONE
  // + 3 gives 3, the full length of "Ace".
  EXPECT_EQ(dialog->Mask().MatchStart, 3);
  EXPECT_EQ(dialog->Finish(), 1);
  EXPECT_EQ(open, nullptr);
  gui_Flush();
  ASSERT_EQ(watch_GetPlayerEntryCount(), 1);
  EXPECT_EQ(watch_GetPlayerEntry(0)->name, "Ace");
  EXPECT_EQ(watch_GetPlayerEntry(0)->GameType, 69);
  // The default of -1 can't be mistaken for a stored count, so 1 proves that Finish also wrote the
  // list to the settings.
  EXPECT_EQ(m_store.GetInt("Settings\\Friends\\Players", "Count", -1, 0), 1);
}

TEST_F(FriendsWindowGuiTest, DialogOnAFullListSaysSoAndStaysOpen) {
  while (watch_GetPlayerEntryCount() < WATCH_MAX_ENTRIES) watch_AppendPlayerEntry("x", 0, 0, 0, 1, 0, 1, 0, 0);
  CModifyPlayerWatch* open = nullptr;
  auto* dialog = new CModifyPlayerWatch("Zed", 0);
  open = dialog;
  dialog->SetOwnerPointer(&open);
  ASSERT_TRUE(dialog->Create(nullptr));
  dialog->Show();
  gui_Pump(50);
  EXPECT_EQ(dialog->Finish(), 0);
  EXPECT_EQ(g_boxes, 1);
  // The refused Finish leaves the owner pointer alone, so the dialog is still alive and may be
  // closed below.
  EXPECT_EQ(open, dialog);
  EXPECT_TRUE(dialog->IsShown());
  dialog->Close();
  EXPECT_EQ(open, nullptr);
}

TEST_F(FriendsWindowGuiTest, FloatingWindowShowsFoundPlayersAgainAfterItWasClosed) {
  // colours not compared: the red Bob of the server is the watched Bob
  watch_AppendPlayerEntry("Bob", 0, 0, 0, 1, 0, 0, 0, 0);
  watch_AppendPlayerEntry("Al", 0, 0, 0, 1, 0, 0, 0, 0);
  auto* window = new CFriendsListFrameWnd;
  ASSERT_TRUE(window->Create());
  // Starts hidden, so that the found player alone has to bring the window up.
  window->SetHidden(1);
  gui_Pump(50);
  CServerRecord* a = Server("1.2.3.4:27960");
  Reply(a, {"^1Bob"});
  // The engine's news reaches the view through the event loop, so the row count is polled rather
  // than read right after Reply.
  ASSERT_TRUE(gui_PumpUntil([&] { return window->GetView()->Model().Rows().size() == 1; }));
  EXPECT_TRUE(gui_PumpUntil([&] { return window->IsShown(); }));
  EXPECT_EQ(window->IsHidden(), 0);
  EXPECT_EQ(window->GetView()->GetListCtrl()->GetItemText(0, 2), "Bob");

  window->Close();  // minimises (MinimizeTo 0) and stops listening
  gui_Pump(50);
  Reply(a, {"^1Bob", "Al"});
  gui_Pump(100);
  // Al is on the server and watched, yet the count stays at 1, because the closed window no longer
  // listens.
  EXPECT_EQ(window->GetView()->Model().Rows().size(), 1u);

  window->Reactivate();  // the Friends Window command on a closed window
  // Read without pumping: Reactivate itself refills the rows from the engine, catching up on the
  // Al it missed.
  EXPECT_EQ(window->GetView()->Model().Rows().size(), 2u);
  Reply(a, {"Al"});  // Bob leaves: the shown window follows again
  ASSERT_TRUE(gui_PumpUntil([&] { return window->GetView()->Model().Rows().size() == 1; }));
  EXPECT_EQ(window->GetView()->Model().Rows()[0]->GetName(), "Al");

  wxImage shot = gui_Capture(window);
  ASSERT_TRUE(shot.IsOk());
  std::set<COLORREF> colours;
  // Every fourth pixel each way is enough here, as a blank window would give a single colour.
  for (int y = 0; y < shot.GetHeight(); y += 4)
    for (int x = 0; x < shot.GetWidth(); x += 4) colours.insert(gui_PixelAt(shot, x, y));
  EXPECT_GT(colours.size(), 1u);
  // Destroy rather than Close, which would only minimise this window.
  window->Destroy();
  gui_Flush();
}

// A docked pane whose menu is answered by the test.
class AnsweredPane : public CFriendsListView {
 public:
  AnsweredPane() : CFriendsListView(nullptr) {}
  // The wx id the menu returns; wxID_NONE stands for a menu dismissed without a choice.
  int answer = wxID_NONE;
  std::vector<std::string> labels;

 protected:
  // Records the top-level labels without mnemonics and doesn't enter submenus, then answers at
  // once, so no popup waits for input.
  int TrackMenu(wxMenu& menu, const wxPoint&) override {
    labels.clear();
    for (wxMenuItem* item : menu.GetMenuItems())
      if (!item->IsSeparator()) labels.push_back(item->GetItemLabelText().ToStdString());
    return answer;
  }
};

TEST_F(FriendsWindowGuiTest, PaneRowsAreSortedColouredAndTheMenuFollowsThePane) {
  // Quake III names are drawn in the game's glyphs.
  res_SetRoot(SV_GLYPH_RESOURCE_DIR);
  ASSERT_EQ(gfx_LoadGlyphSets(SV_GLYPH_INSTALL_DIR), 10);
  watch_AppendPlayerEntry("Bob", 0, 0, 0, 1, 0, 0, 0, 0);
  watch_AppendPlayerEntry("Zed", 0, 0, 0, 1, 0, 0, 0, 0);
  Reply(Server("1.2.3.4:27960"), {"^1Bob", "Zed"});
  auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(0, 0), wxSize(240, 200));
  auto* pane = new AnsweredPane;
  ASSERT_TRUE(pane->Create(frame, wxID_ANY));
  pane->SetSize(frame->GetClientSize());
  pane->OnInitialUpdate();
  frame->Show();
  CListCtrlEx* list = pane->GetListCtrl();
  EXPECT_EQ(list->GetRowHeight(), 18);
  EXPECT_FALSE(list->GetHeaderCtrlEx()->IsShown());
  // The stored sort: the Friend column, descending.
  ASSERT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(list->GetItemText(0, 2), "Zed");
  EXPECT_EQ(list->GetItemText(1, 2), "Bob");

  // Bob's name is drawn in its own red on the automatic background.
  wxImage shot = gui_Capture(pane);
  ASSERT_TRUE(shot.IsOk());
  int red = 0;
  // With the header hidden the rows start at y 0 and are 18 high, so 18 to 35 is the second row,
  // which the descending sort gives to Bob.
  for (int y = 18; y < 36; ++y)
    for (int x = 24; x < 120; ++x) {
      const COLORREF c = gui_PixelAt(shot, x, y);
      // The limits are loose because smoothed glyph edges blend with the background; only clearly
      // red pixels count.
      red += GetRValue(c) > 160 && GetGValue(c) < 90 && GetBValue(c) < 90;
    }
  EXPECT_GT(red, 5);

  // The docked pane has no Always on top; Automatic Color is offered and
  // a picked colour leaves it.
  pane->SetBackgroundChoice(RGB(0, 0, 128));
  EXPECT_EQ(m_store.GetDword("Settings\\Window\\FriendsView", "BackgroundColor", 0, 0), RGB(0, 0, 128));
  // Has to be the wx id and not the command itself, as OpenMenu gets back what a real wx menu
  // would return.
  pane->answer = frame_CommandToWxId(ID_FRIENDS_AUTOMATIC_COLOR);
  pane->OpenMenu(-1, wxPoint(10, 10));
  EXPECT_EQ(std::count(pane->labels.begin(), pane->labels.end(), "Always on top"), 0);
  EXPECT_EQ(std::count(pane->labels.begin(), pane->labels.end(), "Background Color"), 1);
  EXPECT_EQ(pane->IsAutomaticBackground(), 1);
  EXPECT_EQ(pane->GetBackgroundColor(), FRIENDS_AUTOMATIC_BACKGROUND);
  EXPECT_EQ(m_store.Delete("Settings\\Window\\FriendsView", "BackgroundColor"), 0);
  frame->Destroy();
  gui_Flush();
  // The glyph sets and the resource root outlive the fixture, so they are undone here, after the
  // flush has removed the pane that draws with them.
  gfx_FreeGlyphSets();
  res_SetRoot("");
}

TEST_F(FriendsWindowGuiTest, AlwaysOnTopKeepsTheWindowThroughCloseButStopsItsListener) {
  watch_AppendPlayerEntry("Bob", 0, 0, 0, 1, 0, 0, 0, 0);
  watch_AppendPlayerEntry("Al", 0, 0, 0, 1, 0, 0, 0, 0);
  auto* window = new CFriendsListFrameWnd;
  ASSERT_TRUE(window->Create());
  window->SetHidden(0);
  window->ToggleAlwaysOnTop();
  EXPECT_EQ(m_store.GetBool("Settings\\PlayerWatch\\FoundPlayersWindow", "AlwaysOnTop", 0, 0), 1);
  EXPECT_TRUE(window->GetWindowStyleFlag() & wxSTAY_ON_TOP);
  window->Close();
  gui_Pump(100);
  EXPECT_TRUE(window->IsShown());
  EXPECT_FALSE(window->IsIconized());
  Reply(Server("1.2.3.4:27960"), {"Bob"});
  // A fixed wait, since there is no event to poll for when nothing should happen. Bob is watched
  // and online, so an active listener would have added a row by now.
  gui_Pump(100);
  EXPECT_EQ(window->GetView()->Model().Rows().size(), 0u);
  window->ToggleAlwaysOnTop();
  EXPECT_FALSE(window->GetWindowStyleFlag() & wxSTAY_ON_TOP);
  window->Destroy();
  gui_Flush();
}

}  // namespace
