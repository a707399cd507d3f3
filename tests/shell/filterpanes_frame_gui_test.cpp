// The filter browsers in the main frame over a Filters tree in a temporary
// install folder: the Game Filters pane shows the groups and folders, a
// tick on a check box stores "Active" and asks the server list to filter
// again, and Delete Filter on the selected row takes the row, the filter
// and its file (to the trash).  The pane on the screen is not blank.  A
// double click opens the filter's editor, whose save shows in the row.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stc/stc.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "controls/listctrl.h"
#include "controls/menuids.h"
#include "core/game.h"
#include "core/messages.h"
#include "core/neighbours/views.h"
#include "core/settings.h"
#include "filters/filterlist.h"
#include "filters/filterpanehooks.h"
#include "filters/filterfiles.h"
#include "filters/filterstore.h"
#include "filters/serverfilter.h"
#include "filters/wx/filterbrowser.h"
#include "filters/wx/filtereditor.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "query/lanstate.h"
#include "query/stopflags.h"
#include "shell/app.h"
#include "shell/commandids.h"
#include "shell/frameglobals.h"
#include "shell/mainframe_wnd.h"
#include "tests/guisupport/gui.h"
#include "tests/shell/filterpanes_helpers.h"
#include "tests/support/tempdir.h"

namespace {

using namespace filterpanes;

// Kept outside the fixture so that lambdas without captures, such as the install folder hook and
// the file reader below, can use it.
std::string g_install;
int g_boxes = 0;
std::string g_lastBox;

// Takes the place of the message box, so a confirmation is answered with Yes and never blocks the
// test. The count and the last text let a test check how many boxes came up and print an
// unexpected one.
int AnswerYes(HWND, const char* text, const char*, UINT) {
  ++g_boxes;
  g_lastBox = text ? text : "";
  return IDYES;
}

// Runs the real main frame with a real list control, while plain panels fill the tree and status
// places. Settings, registry, trash and install folder all lie below m_dir. What the browser sends
// to the server list ends in m_list, where the tests count it.
class FilterPanesFrameGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables are set before the settings, the frame or a delete can read them, so nothing
    // is written to the user's own folders.
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    setenv("XDG_DATA_HOME", m_dir.File("data").c_str(), 1);  // the trash
    g_install = m_dir.File("install");
    std::string quake;
    // The game line uses the name the game table gives, not a literal, so that the filter reader
    // recognises it.
    game_GetCompactName(GAME_QUAKE3, &quake);
    // This file lies directly under Game and names no single game, so it appears under Any Game.
    // The two below go under the Quake III Arena group, one of them two folders deep.
    Write("Game/Any.svf", "description Everything\ngame any\n");
    Write("Game/Quake III Arena/Pings/Fast/fast.svf", "description Fast pings\ngame " + quake + "\n");
    Write("Game/Quake III Arena/full.svf", "description Full servers\ngame " + quake + "\n");
    // The copy below creates the Glyphs folder itself but not its parents, so those must exist
    // first.
    std::filesystem::create_directories(g_install + "/Graphics/Icons");
    std::filesystem::copy(std::string(SV_SHIPPED_DIR) + "/Graphics/Icons/Glyphs", g_install + "/Graphics/Icons/Glyphs");
    res_SetRoot(std::string(SV_SHIPPED_DIR) + "/resources");

    g_appFolder = g_install;
    g_configFolder = m_dir.Path();
    g_resetGui = 0;
    g_shutdown = 0;
    g_lanShutdown = 0;
    app_SetMessageBoxHook(AnswerYes);
    m_settings = std::make_unique<CSettingsFramework>();
    m_settings->SetPath(m_dir.File("Settings.xml").c_str());
    m_settings->StartLoad(0);
    // The globals hold plain pointers to the object that m_settings owns. TearDown clears them
    // before it resets m_settings.
    g_pSettingsFramework = m_settings.get();
    filter_SetSettingsStore(m_settings.get());
    filter_SetRootFolder(g_install.c_str());
    CFilterPaneHooks hooks;
    hooks.installFolder = [] { return g_install; };
    filterpane_SetHooks(hooks);
    // With a single game active the pane has few groups to show: Any Game and Quake III Arena.
    for (auto& active : g_gameActive) active = 0;
    g_gameActive[GAME_QUAKE3] = 1;
    g_pContentsView = &m_list;
    // The creators are globals, so the frame's own ones are kept here and put back in TearDown.
    m_creators[0] = g_frameCreateTreeView;
    m_creators[1] = g_frameCreateStatusView;
    m_creators[2] = g_frameCreateServerList;
    g_frameCreateServerList = [](wxWindow* parent) -> wxWindow* {
      auto* list = new CListCtrlEx;
      // The control is built in two steps. When the second fails, the half-made object is deleted
      // and the frame gets null.
      if (!list->Create(parent, wxID_ANY)) {
        delete list;
        return nullptr;
      }
      return list;
    };
    g_frameCreateTreeView = [](wxWindow* parent) -> wxWindow* { return new wxPanel(parent, wxID_ANY); };
    g_frameCreateStatusView = [](wxWindow* parent) -> wxWindow* { return new wxPanel(parent, wxID_ANY); };
  }
  void TearDown() override {
    // The weak reference turns null once the frame is destroyed, which also covers a test that
    // never opened one. Destruction finishes in the event loop, so the loop is pumped until then,
    // while the settings, hooks and list that the frame uses still exist.
    if (m_alive) {
      m_frame->Close(true);
      gui_PumpUntil([this] { return !m_alive; }, 3000);
    }
    g_frameCreateTreeView = m_creators[0];
    g_frameCreateStatusView = m_creators[1];
    g_frameCreateServerList = m_creators[2];
    g_pContentsView = nullptr;
    filterpane_SetHooks(CFilterPaneHooks());
    filter_SetSettingsStore(nullptr);
    filter_SetRootFolder("");
    g_pSettingsFramework = nullptr;
    m_settings.reset();
    app_SetMessageBoxHook(nullptr);
    res_SetRoot("");
    for (auto& active : g_gameActive) active = 0;
    g_shutdown = 0;
    g_lanShutdown = 0;
    unsetenv("XDG_DATA_HOME");
    unsetenv("SV_REGISTRY_DIR");
  }

  void Write(const std::string& relative, const std::string& text) {
    const std::string path = g_install + "/Filters/" + relative;
    std::filesystem::create_directories(path.substr(0, path.rfind('/')));
    // TempDir takes a path relative to its own root, so the root and the slash after it are cut
    // off, which leaves for example "install/Filters/Game/Any.svf".
    m_dir.Write(path.substr(m_dir.Path().size() + 1), text);
  }

  // The frame with the Game Filters tab in front and its browser filled.
  CFilterBrowserView* OpenGameFilters() {
    m_frame = new CMainFrameWnd;
    m_alive = m_frame;
    EXPECT_TRUE(m_frame->Create());
    m_frame->SetSize(0, 0, 1000, 700);
    m_frame->Show();
    gui_PumpUntil([this] { return m_frame->IsShownOnScreen(); });
    CFilterBrowserView* browser = nullptr;
    // The browser is looked up again on every turn, since it may not exist yet on the first ones.
    // Having top rows means that its tree has been read and filled in.
    gui_PumpUntil([&] {
      browser = dynamic_cast<CFilterBrowserView*>(m_frame->GetFilterBrowser(ID_PANE_GAMEFILTERS));
      return browser && !browser->GetModel()->TopRows().empty();
    }, 5000);
    if (!browser) return nullptr;
    wxWindow* pane = m_frame->GetPane(ID_PANE_GAMEFILTERS);
    // The tab is brought to the front first, because a page behind another one is not shown on the
    // screen and the wait below would run out.
    if (auto* book = dynamic_cast<wxNotebook*>(pane->GetParent())) book->SetSelection(book->FindPage(pane));
    gui_PumpUntil([&] { return browser->IsShownOnScreen(); });
    gui_Pump(200);
    return browser;
  }

  // Declared first and so destroyed last: the folder outlives the settings object whose file lies
  // in it.
  TempDir m_dir;
  std::unique_ptr<CSettingsFramework> m_settings;
  RecordingList m_list;
  FrameViewCreator m_creators[3] = {};
  CMainFrameWnd* m_frame = nullptr;
  wxWeakRef<wxFrame> m_alive;
};

TEST_F(FilterPanesFrameGui, GameFiltersShowTickAndDelete) {
  CFilterBrowserView* browser = OpenGameFilters();
  ASSERT_NE(browser, nullptr);
  // The names are the rows' raw texts. " Any Game" has a leading space, and the Quake name ends in
  // a real backslash followed by 021, not in an octal escape.
  for (const char* shown : {" Any Game", "Everything", "Quake III Arena\\021", "Pings", "Full servers"})
    EXPECT_FALSE(RectOf(browser, Row(browser, shown), 0).IsEmpty()) << shown;
  // The row exists in the model, but a row inside a closed folder has no rectangle.
  EXPECT_TRUE(RectOf(browser, Row(browser, "Fast"), 0).IsEmpty()) << "folders start collapsed";

  // The pane on the screen shows more than a flat colour.
  const wxRect screen(browser->GetScreenPosition(), browser->GetSize());
  const wxImage shot = gui_CaptureScreen(screen);
  // Each pixel is packed into one number, so red 255, green 128, blue 0 becomes 0xFF8000. A blank
  // pane would leave a single entry in the set.
  std::set<unsigned> colours;
  for (int y = 0; y < shot.GetHeight(); ++y)
    for (int x = 0; x < shot.GetWidth(); ++x)
      colours.insert((shot.GetRed(x, y) << 16) | (shot.GetGreen(x, y) << 8) | shot.GetBlue(x, y));
  EXPECT_GT(colours.size(), 8u);

  // A tick stores Active and the list filters again.
  CServerFilter* full = Row(browser, "Full servers")->filter;
  // Column 1 holds the check box and column 0 the name. Clicks take effect through the event loop,
  // hence the waits that follow.
  Click(browser, RectOf(browser, Row(browser, "Full servers"), 1));
  EXPECT_TRUE(gui_PumpUntil([&] { return full->active == 1; }));
  EXPECT_TRUE(m_settings->GetBool(filter_SettingsGroup(full).c_str(), "Active", 0, 0));
  EXPECT_TRUE(gui_PumpUntil([&] { return m_list.Count(WM_SV_REFILTER) >= 1; }));

  // Delete Filter on the selected row: the row, the filter and the file go.
  Click(browser, RectOf(browser, Row(browser, "Full servers"), 0));
  ASSERT_EQ(browser->GetSelectedFilter(), full);
  // The pane gets the focus before the command's state is read and the command is sent.
  browser->GetControl()->SetFocus();
  gui_Pump(100);
  EXPECT_TRUE(m_frame->GetCommandUi(ID_DELETE_FILTER).enabled);
  const std::string file = g_install + "/Filters/Game/Quake III Arena/full.svf";
  m_frame->OnCommand(ID_DELETE_FILTER);
  EXPECT_TRUE(gui_PumpUntil([&] { return Row(browser, "Full servers") == nullptr; }));
  // Exactly one question was asked, and AnswerYes agreed to it.
  EXPECT_EQ(g_boxes, 1);
  // From here on the old pointer is compared by address and not followed, since the filter has
  // been deleted.
  EXPECT_EQ(filter_IndexOf(full), -1);
  EXPECT_FALSE(std::filesystem::exists(file));
  // The trash lies below XDG_DATA_HOME, which SetUp pointed at the data folder, so the file can be
  // found there under its own name.
  EXPECT_TRUE(std::filesystem::exists(m_dir.File("data/Trash/files/full.svf")));
  EXPECT_NE(Row(browser, "Pings"), nullptr);
}

// A double click on a filter opens its editor; a rule inserted from the
// Insert menu and saved goes into the file, and the row shows the saved
// filter in bold.
TEST_F(FilterPanesFrameGui, ADoubleClickOpensTheEditorWhoseSaveTurnsTheRowBold) {
  CFilterBrowserView* browser = OpenGameFilters();
  ASSERT_NE(browser, nullptr);
  CServerFilter* full = Row(browser, "Full servers")->filter;
  // The counter is global and keeps what an earlier test counted, so it starts from 0 for the
  // check at the end.
  g_boxes = 0;
  Click(browser, RectOf(browser, Row(browser, "Full servers"), 0), true);
  ASSERT_TRUE(gui_PumpUntil([&] { return m_frame->GetFilterEditors().size() == 1; }));
  auto* editor = dynamic_cast<CFilterEditorFrameWnd*>(m_frame->GetFilterEditors()[0]);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetSourceFilter(), full);
  gui_PumpUntil([&] { return editor->IsShownOnScreen(); });
  editor->SelectLogicTab(true);
  gui_Pump(50);
  // The file on disk has no rule, so the logic view starts with the bare "if " for the user to
  // continue.
  EXPECT_EQ(editor->GetLogicView()->GetText(), "if ");
  std::unique_ptr<wxMenu> menu(editor->BuildInsertMenu());
  // The label gives the submenu's id, the id gives its item, and the command is then looked up in
  // that submenu alone.
  const int item = menu->FindItem(menu->FindItem("Pings / Response Time"))->GetSubMenu()->FindItem("ICMP ping");
  ASSERT_NE(item, wxNOT_FOUND);
  wxCommandEvent pick(wxEVT_MENU, item);
  // The event is handled before this call returns, so the text can be checked without pumping.
  editor->ProcessWindowEvent(pick);
  EXPECT_EQ(editor->GetLogicView()->GetText(), "if [$server_ping]");
  editor->GetLogicView()->GetEdit()->AppendTextRaw(" < 100");
  wxCommandEvent save(wxEVT_MENU, frame_CommandToWxId(FILTEREDITOR_SAVE));
  editor->ProcessWindowEvent(save);
  const std::string text = [] {
    std::ifstream in(g_install + "/Filters/Game/Quake III Arena/full.svf");
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }();
  std::string quake;
  game_GetCompactName(GAME_QUAKE3, &quake);
  // The whole file is compared. Fields the source file lacked are written with empty or zero
  // values, such as "version 0.0" and "active 0", and the rule comes last.
  EXPECT_EQ(text, "description Full servers\nversion 0.0\ngame " + quake +
                      "\nauthor \ncomments \nemail \nhomepage \ndirectory \nfilename \ncommandline \nactive 0\n"
                      "if [$server_ping] < 100\n");
  // The save puts a new filter object in place of the old one. The row must point to that object
  // and be bold, which happens only after the browser has handled its message.
  ASSERT_TRUE(gui_PumpUntil([&] {
    CFilterBrowserRow* row = Row(browser, "Full servers");
    return row && row->filter == editor->GetSourceFilter() && row->bold;
  }));
  EXPECT_NE(editor->GetSourceFilter(), full);
  EXPECT_EQ(g_boxes, 0) << g_lastBox;
}

}  // namespace
