// The main frame in a real window: its bars, panes and status fields, the
// routing of commands to the tree view, the command-state cache, the
// private messages, and the close sequence with the saved layout.
#include "shell/mainframe_wnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/aui/auibar.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/taskbar.h>
#include <wx/uiaction.h>
#include <wx/stc/stc.h>
#include <wx/weakref.h>

#include "controls/caption.h"
#include "controls/listctrl.h"
#include "core/intern.h"
#include "core/messages.h"
#include "core/records.h"
#include "filters/filtercreate.h"
#include "filters/filterlist.h"
#include "filters/serverfilter.h"
#include "filters/wx/filtereditor.h"
#include "core/neighbours/views.h"
#include "core/settings.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "query/stopflags.h"
#include "shell/app.h"
#include "shell/commandids.h"
#include "shell/frameglobals.h"
#include "shell/customizedlg.h"
#include "shell/framelayout.h"
#include "shell/frametables.h"
#include "shell/layoutdialogs.h"
#include "shell/playerview.h"
#include "shell/ruleview.h"
#include "shell/updates.h"
#include "tests/guisupport/gui.h"
#include "tests/support/tempdir.h"

namespace {

// The tree view as the frame reaches it: its messages are recorded.
class CTreeStandIn : public CSorvenixView {
 public:
  // Whoever posts to the tree view's window reaches the recording target, so the tests read the
  // traffic without a real view.
  HWND GetHwnd() override { return m_target.Handle(); }
  std::vector<CRecordingTarget::Message> Messages() const { return m_target.Messages(); }
  void Clear() { m_target.Clear(); }
  // Looks through everything recorded since the last Clear, at any position, and leaves lParam out
  // of the comparison.
  bool Received(UINT message, WPARAM wParam) const {
    for (const auto& m : m_target.Messages()) {
      if (m.message == message && m.wParam == wParam) return true;
    }
    return false;
  }

 private:
  CRecordingTarget m_target;
};

// Gives a fixed answer to the question asked before a quit. DestroyEditor only counts, so an
// instance on the stack of a test can still be read after the frame has let go of it.
class CFakeEditor : public IFrameFilterEditor {
 public:
  explicit CFakeEditor(BOOL answer) : m_answer(answer) {}
  BOOL PromptSaveChanges() override {
    ++prompts;
    return m_answer;
  }
  void DestroyEditor() override { ++destroyed; }
  int prompts = 0;
  int destroyed = 0;

 private:
  BOOL m_answer;
};

// Counts its deletion in an int that the test owns, because the object itself can't be asked once
// it is gone.
class CFakeOffer : public CUpdatesAvailable {
 public:
  explicit CFakeOffer(int* deleted) : m_deleted(deleted) {}
  ~CFakeOffer() override { ++*m_deleted; }

 private:
  int* m_deleted;
};

int AnswerYes(HWND, const char*, const char*, UINT) { return IDYES; }

// The toolkit's id of a command.
int W(UINT command) { return frame_CommandToWxId(command); }

std::vector<int> ToolIds(wxAuiToolBar* bar) {
  std::vector<int> ids;
  for (size_t i = 0; i < bar->GetToolCount(); ++i) {
    wxAuiToolBarItem* item = bar->FindToolByIndex(static_cast<int>(i));
    // Separators become 0, the form the button tables use, and toolkit ids are turned back into
    // command ids. The result compares directly with the buttons of a CToolbarSpec, gaps included.
    ids.push_back(item->GetKind() == wxITEM_SEPARATOR ? 0 : static_cast<int>(frame_WxIdToCommand(item->GetId())));
  }
  return ids;
}

std::vector<std::string> PageTitles(wxNotebook* book) {
  std::vector<std::string> titles;
  for (size_t i = 0; i < book->GetPageCount(); ++i) titles.push_back(book->GetPageText(i).utf8_string());
  return titles;
}

// SetUp prepares globals and folders but opens no frame, so a test can first write layout files or
// settings. OpenFrame and CloseFrame can be repeated within one test on the same folders, which is
// how a restart is played through.
class MainFrameGui : public testing::Test {
 protected:
  void SetUp() override {
    g_appFolder = m_install.Path();
    g_configFolder = m_config.Path();
    g_resetGui = 0;
    g_shutdown = 0;
    g_lanShutdown = 0;
    g_busy = 0;
    g_minimizeToTray = 0;
    // A real message box would wait for a user and stall the run, so a hook answers in its place.
    app_SetMessageBoxHook(AnswerYes);
    m_settings = std::make_unique<CSettingsFramework>();
    // The global only borrows the object that m_settings owns; TearDown clears the global before
    // the object is destroyed.
    g_pSettingsFramework = m_settings.get();
    m_settings->SetPath(m_config.File("Settings.xml").c_str());
    m_settings->StartLoad(0);
    g_pTreeView = &m_tree;
    // The frame's own views would take the place of the fake tree view.
    m_treeCreator = g_frameCreateTreeView;
    m_statusCreator = g_frameCreateStatusView;
    m_listCreator = g_frameCreateServerList;
    // The list is created in two steps. Its parent owns it only after Create succeeds, so on
    // failure it has to be deleted here before null is returned.
    g_frameCreateServerList = [](wxWindow* parent) -> wxWindow* {
      auto* list = new CListCtrlEx;
      if (!list->Create(parent, wxID_ANY)) {
        delete list;
        return nullptr;
      }
      list->SetName("ContentsView");
      return list;
    };
    // Plain panels stand in for the real views. They carry the window names that the first test
    // looks up.
    g_frameCreateTreeView = [](wxWindow* parent) -> wxWindow* { return new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "SorvenixView"); };
    g_frameCreateStatusView = [](wxWindow* parent) -> wxWindow* { return new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "StatusView"); };
  }

  void TearDown() override {
    // The frame has to go first: its close still writes the placement and column layouts to the
    // settings, which are destroyed further down.
    if (m_frame) CloseFrame(true);
    g_frameCreateTreeView = m_treeCreator;
    g_frameCreateStatusView = m_statusCreator;
    g_frameCreateServerList = m_listCreator;
    g_pTreeView = nullptr;
    g_pSettingsFramework = nullptr;
    m_settings.reset();
    app_SetMessageBoxHook(nullptr);
    g_shutdown = 0;
    g_lanShutdown = 0;
    g_resetGui = 0;
  }

  CMainFrameWnd* OpenFrame() {
    // A finished close leaves both flags at 1. Without the reset, a second frame in the same test
    // would start as if the program were already ending.
    g_shutdown = 0;
    g_lanShutdown = 0;
    m_frame = new CMainFrameWnd;
    // The weak reference turns null when the window is destroyed, which the raw pointer m_frame
    // can't show.
    m_alive = m_frame;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so work only in
    // void functions.
    EXPECT_TRUE(m_frame->Create());
    m_frame->Show();
    gui_PumpUntil([this] { return m_frame->IsShownOnScreen(); });
    gui_Pump(50);
    return m_frame;
  }

  // True when the frame went away.
  bool CloseFrame(bool force, int timeoutMs = 3000) {
    if (!m_alive) return true;
    if (force)
      m_frame->Close(true);
    else
      PostMessage(m_frame->GetSafeHwnd(), WM_SV_QUIT, 0, 0);
    // Both branches above merely start the close; a top-level window is deleted later from the
    // event loop. The loop therefore has to run until the weak reference is null or the time is
    // up.
    gui_PumpUntil([this] { return !m_alive; }, timeoutMs);
    // After a refused close the pointer is kept, so that the test can go on using the frame and
    // TearDown can force it shut.
    if (!m_alive) m_frame = nullptr;
    return !m_alive;
  }

  wxAuiPaneInfo& AuiPaneOf(UINT paneId) {
    wxWindow* pane = m_frame->GetPane(paneId);
    // The docking manager knows a notebook, not the pages inside it. For a tabbed pane such as
    // ID_PANE_PLAYERS the notebook is looked up, for the others the pane window itself.
    wxWindow* docked = dynamic_cast<wxNotebook*>(pane->GetParent()) ? pane->GetParent() : pane;
    return m_frame->GetPaneManager().GetPane(docked);
  }

  TempDir m_install;
  TempDir m_config;
  std::unique_ptr<CSettingsFramework> m_settings;
  CTreeStandIn m_tree;
  FrameViewCreator m_treeCreator = nullptr;
  FrameViewCreator m_statusCreator = nullptr;
  FrameViewCreator m_listCreator = nullptr;
  CMainFrameWnd* m_frame = nullptr;
  wxWeakRef<wxFrame> m_alive;
};

TEST_F(MainFrameGui, BuildsItsBarsPanesAndStatusStrip) {
  CMainFrameWnd* frame = OpenFrame();
  EXPECT_EQ(frame->GetTitle(), "Sorvenix");
  EXPECT_EQ(g_pMainFrame.load(), static_cast<CMainFrame*>(frame));
  EXPECT_EQ(frame->GetHwnd(), frame->GetSafeHwnd());

  // Six toolbars in their order, with their buttons.
  int position = -1;
  for (const CToolbarSpec& entry : frame_Toolbars()) {
    wxAuiToolBar* bar = frame->GetToolbar(entry.resourceId);
    ASSERT_NE(bar, nullptr) << entry.title;
    // The expected ids come from the same table that describes the bars, so this checks that the
    // order and the separators survive the way into the toolkit and back.
    std::vector<int> expected(entry.buttons.begin(), entry.buttons.end());
    EXPECT_EQ(ToolIds(bar), expected) << entry.title;
    wxAuiPaneInfo& info = frame->GetPaneManager().GetPane(bar);
    EXPECT_TRUE(info.IsToolbar() && info.IsShown()) << entry.title;
    EXPECT_EQ(info.dock_direction, wxAUI_DOCK_TOP);
    EXPECT_EQ(info.dock_row, 0);
    // Each right of the one before.
    EXPECT_GT(info.dock_pos, position) << entry.title;
    // Starting from -1 lets the first bar stand at position 0; after that an equal position fails
    // just as a smaller one does.
    position = info.dock_pos;
  }

  // The menu bar carries the commands; the Theme menu is there.
  wxMenuBar* menu = frame->GetMenuBar();
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(menu->FindMenu("&Theme"), wxNOT_FOUND);
  for (UINT id : {ID_REFRESH_ALL, ID_STOP, ID_EXIT, ID_PANE_HISTORY, ID_THEME_OFFICE2007})
    EXPECT_NE(menu->FindItem(W(id)), nullptr) << id;

  // Every pane, named for its title; the tabbed ones in their notebooks.
  for (const CPaneSpec& entry : frame_Panes()) {
    wxWindow* pane = frame->GetPane(entry.id);
    ASSERT_NE(pane, nullptr) << entry.title;
    EXPECT_EQ(pane->GetName().utf8_string(), entry.title);
    EXPECT_EQ(frame->GetPaneState(entry.id), PANE_STATE_SHOWN) << entry.title;
  }
  EXPECT_EQ(frame->GetPane(ID_PANE_NONE_244), nullptr);
  EXPECT_EQ(frame->GetPane(ID_PANE_NONE_250), nullptr);
  // A tabbed pane is a page, so its parent is the notebook. The cast yields null if the pane is
  // docked by itself.
  auto* right = dynamic_cast<wxNotebook*>(frame->GetPane(ID_PANE_REGIONFILTERS)->GetParent());
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(PageTitles(right),
            (std::vector<std::string>{"Region Filters", "Music Filters", "Game Filters", "History"}));
  EXPECT_EQ(right->GetSelection(), 0);
  auto* bottom = dynamic_cast<wxNotebook*>(frame->GetPane(ID_PANE_PLAYERS)->GetParent());
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(PageTitles(bottom), (std::vector<std::string>{"Players", "Rules"}));
  EXPECT_EQ(AuiPaneOf(ID_PANE_GAMESFOLDERS).dock_direction, wxAUI_DOCK_LEFT);
  EXPECT_EQ(AuiPaneOf(ID_PANE_MAPSHOT).dock_direction, wxAUI_DOCK_LEFT);
  EXPECT_EQ(AuiPaneOf(ID_PANE_MAPSHOT).dock_pos, 1);
  EXPECT_EQ(AuiPaneOf(ID_PANE_REGIONFILTERS).dock_direction, wxAUI_DOCK_RIGHT);
  EXPECT_EQ(AuiPaneOf(ID_PANE_PLAYERS).dock_direction, wxAUI_DOCK_BOTTOM);
  EXPECT_EQ(AuiPaneOf(ID_PANE_FRIENDS).dock_pos, 1);
  EXPECT_NE(wxWindow::FindWindowByName("SorvenixView", frame), nullptr);
  EXPECT_NE(wxWindow::FindWindowByName("CaptionMapView", frame), nullptr);

  // Five status fields.
  ASSERT_NE(frame->GetStatusBar(), nullptr);
  EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 5);

  // The client strip: the status view above the "Contents" caption view
  // that hosts the server list.
  wxWindow* status = frame->GetStatusStrip();
  CCaptionView* contents = frame->GetContentsCaption();
  ASSERT_NE(status, nullptr);
  ASSERT_NE(contents, nullptr);
  EXPECT_EQ(status->GetName(), "StatusView");
  EXPECT_EQ(contents->GetName(), "Contents");
  EXPECT_EQ(contents->GetView(), frame->GetServerList());
  EXPECT_EQ(frame->GetServerList()->GetName(), "ContentsView");
  // Screen coordinates put both windows in one system, whatever their parents are.
  const wxRect statusRect = status->GetScreenRect();
  const wxRect contentsRect = contents->GetScreenRect();
  // GetBottom names the last row inside the rectangle. A strip that starts at 100 and is 22 high
  // ends at 121, so contents starting at 122 pass and an overlap of two rows fails.
  EXPECT_LE(statusRect.GetBottom(), contentsRect.GetTop());
  EXPECT_LE(statusRect.GetHeight(), 22);
  EXPECT_GT(contentsRect.GetHeight(), statusRect.GetHeight());

  // The tree view is told that its pane exists.
  EXPECT_TRUE(m_tree.Received(WM_SV_PANECREATED, 0));

  // What the frame shows is not blank.
  const wxImage shot = gui_Capture(frame);
  ASSERT_TRUE(shot.IsOk());
  std::set<unsigned> colours;
  // Every seventh pixel in both directions is enough to tell a drawn window from a blank one,
  // which would give a single colour. The three channels are packed into one number: 0x12, 0x34
  // and 0x56 become 0x123456.
  for (int y = 0; y < shot.GetHeight(); y += 7) {
    for (int x = 0; x < shot.GetWidth(); x += 7)
      colours.insert((shot.GetRed(x, y) << 16) | (shot.GetGreen(x, y) << 8) | shot.GetBlue(x, y));
  }
  EXPECT_GE(colours.size(), 3u);
}

// The docked Players and Rules panes follow the selected server through the
// frame's selected-server worker, and the close saves the players pane's
// layout under the server's game type.
TEST_F(MainFrameGui, DockedPanesFillForTheSelectedServer) {
  str_InternInit();
  CMainFrameWnd* frame = OpenFrame();
  auto* players = dynamic_cast<CPlayerView*>(frame->GetPane(ID_PANE_PLAYERS)->GetChildren().GetFirst()->GetData());
  auto* rules = dynamic_cast<CRuleView*>(frame->GetPane(ID_PANE_RULES)->GetChildren().GetFirst()->GetData());
  ASSERT_NE(players, nullptr);
  ASSERT_NE(rules, nullptr);
  // Before any selection: the default columns of no game, no rows.
  EXPECT_EQ(players->GetListCtrl()->GetItemCount(), 0);
  EXPECT_GT(players->GetListCtrl()->GetColumnCount(), 0);

  CServerRecord* server =
      srv_Create(nullptr, nullptr, "127.0.0.1:27960", nullptr, nullptr, nullptr, 0xE0000001, 0, 1);
  // The type number becomes part of the settings path: the columns read at the end of the test are
  // under Type\1.
  server->gameType.store(1);
  const char* names[] = {"zed", "Amy", "kim"};
  // The ids 0, 1 and 2 keep the players apart, and the numbers derived from them (10, 9, 8 and 0,
  // 20, 40) differ from row to row.
  for (int id = 0; id < 3; ++id)
    srv_UpdatePlayer(server, names[id], 10 - id, 0, 20 * id, nullptr, 0, 0, 0, 0, 0, 0, 0, id, nullptr, -1, 0, 0,
                     static_cast<COLORREF>(-1), 1);
  srv_SetRule(server, "sv_hostname", "Loopback", 1);
  srv_SetRule(server, "fraglimit", "20", 1);
  frame->SetSelectedServer(server);
  // SetSelectedServer can return before the lists are filled, so the rows are read only after both
  // counts are right. Three players and two rules have to be there at the same time.
  EXPECT_TRUE(gui_PumpUntil([&] {
    return players->GetListCtrl()->GetItemCount() == 3 && rules->GetListCtrl()->GetItemCount() == 2;
  }, 5000));
  EXPECT_EQ(players->GetServer(), server);
  EXPECT_EQ(rules->GetServer(), server);
  // Sorted by the Player column (the default sort), descending.
  std::vector<std::string> shown;
  for (int row = 0; row < 3; ++row) shown.push_back(players->GetListCtrl()->GetItemText(row, PLAYER_COL_NAME));
  // The players were added as zed, Amy, kim, so this order can't be the order of insertion. It is
  // the same whether or not the comparison heeds upper case.
  EXPECT_EQ(shown, (std::vector<std::string>{"zed", "kim", "Amy"}));
  std::vector<std::string> settings;
  for (int row = 0; row < 2; ++row) settings.push_back(rules->GetListCtrl()->GetItemText(row, 0));
  // The order of the rules is not under test, so the names are sorted before they are compared.
  std::sort(settings.begin(), settings.end());
  EXPECT_EQ(settings, (std::vector<std::string>{"fraglimit", "sv_hostname"}));

  // Create Filter on the selected rule hands a new filter to the frame.
  rules->GetListCtrl()->SelectItem(1, 0, 0);
  ASSERT_TRUE(rules->HasSelection());
  // The count is read beforehand, so the wait below looks for exactly one more whatever the
  // counter held.
  const int taken = frame->GetFiltersTakenForEditing();
  // The command goes to the rules view and not to the frame. The view builds the filter from its
  // selected row, which is why a selection is asserted first.
  PostMessage(rules->GetSafeHwnd(), WM_COMMAND, 33176, 0);
  EXPECT_TRUE(gui_PumpUntil([&] { return frame->GetFiltersTakenForEditing() == taken + 1; }, 5000));

  // Nothing selected: both panes empty again.
  frame->SetSelectedServer(nullptr);
  EXPECT_TRUE(gui_PumpUntil([&] {
    return players->GetListCtrl()->GetItemCount() == 0 && rules->GetListCtrl()->GetItemCount() == 0;
  }, 5000));
  // Choosing the same server again has to fill the list anew. It also leaves type 1 showing when
  // the close stores the columns.
  frame->SetSelectedServer(server);
  EXPECT_TRUE(gui_PumpUntil([&] { return players->GetListCtrl()->GetItemCount() == 3; }, 5000));
  EXPECT_TRUE(CloseFrame(true));
  // The default of -1 makes a missing entry fail the check, just as an empty column list of 0
  // does.
  EXPECT_GT(m_settings->GetInt("Settings\\Window\\Servers\\Type\\1\\Players\\Columns\\Sequence", "Count",
                               -1, 0),
            0);
}

TEST_F(MainFrameGui, HandsRefreshAllAndStopToTheTreeView) {
  CMainFrameWnd* frame = OpenFrame();
  // Opening the frame already sent messages to the tree, WM_SV_PANECREATED among them. They are
  // dropped so that the count of three below is exact.
  m_tree.Clear();

  // As the menu, a toolbar button or a shortcut delivers them.
  wxCommandEvent refresh(wxEVT_MENU, W(ID_REFRESH_ALL));
  frame->ProcessWindowEvent(refresh);
  wxCommandEvent stop(wxEVT_MENU, W(ID_STOP));
  frame->ProcessWindowEvent(stop);
  // As another window posts them.
  PostMessage(frame->GetSafeHwnd(), WM_COMMAND, ID_HIDE_MODIFICATION, 0);
  // The two events above were handled inside their calls, but a posted message waits in the queue
  // until the loop runs.
  gui_Pump(50);
  const auto messages = m_tree.Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].message, WM_COMMAND);
  EXPECT_EQ(messages[0].wParam, ID_REFRESH_ALL);
  EXPECT_EQ(messages[1].wParam, ID_STOP);
  // The message posted as ID_HIDE_MODIFICATION arrives under the id of ID_HIDE_GAME.
  EXPECT_EQ(messages[2].wParam, ID_HIDE_GAME);

  // F5 is Refresh All in the frame's shortcuts, and a key press on the
  // focused server list reaches the tree as that command.
  wxKeyEvent f5(wxEVT_KEY_DOWN);
  // Only the key code is set and no modifier, so the table has to hold an entry for F5 alone.
  f5.m_keyCode = WXK_F5;
  wxAcceleratorTable* table = frame->GetAcceleratorTable();
  ASSERT_TRUE(table && table->IsOk());
  EXPECT_EQ(table->GetCommand(f5), W(ID_REFRESH_ALL));
  m_tree.Clear();
  // A simulated key goes to whichever window has the focus on the desktop. The frame is raised,
  // the list focused, and the loop given time for both to take effect before the key is sent.
  frame->Raise();
  frame->GetServerList()->SetFocus();
  gui_Pump(100);
  wxUIActionSimulator simulator;
  simulator.Char(WXK_F5);
  EXPECT_TRUE(gui_PumpUntil([&] { return m_tree.Received(WM_COMMAND, ID_REFRESH_ALL); }));

  // Without a tree view the commands go nowhere.
  g_pTreeView = nullptr;
  // Nothing is compared here: the handlers just have to return without using the null pointer. The
  // fake is put back afterwards.
  frame->ProcessWindowEvent(refresh);
  frame->ProcessWindowEvent(stop);
  g_pTreeView = &m_tree;
}

TEST_F(MainFrameGui, KeepsTheCommandStatesTheViewsReport) {
  CMainFrameWnd* frame = OpenFrame();
  wxAuiToolBar* server = frame->GetToolbar(590);
  wxAuiToolBar* refreshing = frame->GetToolbar(585);
  gui_Pump(50);
  // The states before any report: New Server and Stop start disabled, while Refresh All is enabled
  // without a view asking for it.
  EXPECT_FALSE(server->GetToolEnabled(W(ID_NEW_SERVER)));
  EXPECT_FALSE(refreshing->GetToolEnabled(W(ID_STOP)));
  EXPECT_TRUE(refreshing->GetToolEnabled(W(ID_REFRESH_ALL)));

  // New Server from the server list, Folder Properties refused from it.
  PostMessage(frame->GetSafeHwnd(), WM_SV_COMMANDSTATE, CMDSTATE_ON | CMDSTATE_SENDER_LIST, ID_NEW_SERVER);
  // wParam carries the on flag together with the sender, lParam the command. The sender matters:
  // the same report that enables New Server leaves Folder Properties at 0, since the list has no
  // say over it.
  PostMessage(frame->GetSafeHwnd(), WM_SV_COMMANDSTATE, CMDSTATE_ON | CMDSTATE_SENDER_LIST, ID_FOLDER_PROPERTIES);
  PostMessage(frame->GetSafeHwnd(), WM_SV_COMMANDSTATE, CMDSTATE_ON | CMDSTATE_SENDER_TREE,
              ID_QUERY_WHEN_REFRESHING);
  // Enabled and checked are two states with a message each, so the command is first enabled and
  // then ticked.
  PostMessage(frame->GetSafeHwnd(), WM_SV_COMMANDCHECK, CMDSTATE_ON | CMDSTATE_SENDER_TREE,
              ID_QUERY_WHEN_REFRESHING);
  // Stop gets no report from a view; it follows this flag. The tool buttons are brought up to date
  // while the loop runs below.
  g_busy = 1;
  gui_Pump(100);
  EXPECT_EQ(frame->GetCommandStates().IsEnabled(ID_NEW_SERVER), 1);
  EXPECT_EQ(frame->GetCommandStates().IsEnabled(ID_FOLDER_PROPERTIES), 0);
  EXPECT_TRUE(server->GetToolEnabled(W(ID_NEW_SERVER)));
  EXPECT_TRUE(refreshing->GetToolEnabled(W(ID_STOP)));
  EXPECT_FALSE(frame->GetToolbar(581)->GetToolEnabled(W(ID_FOLDER_PROPERTIES)));
  EXPECT_TRUE(frame->GetToolbar(581)->GetToolToggled(W(ID_QUERY_WHEN_REFRESHING)));
  g_busy = 0;

  // The menus follow the same rules.
  wxMenuBar* menu = frame->GetMenuBar();
  // No menu is opened here and no idle time passes, so the update of the items is run by hand.
  // Otherwise they could still show the states from before the reports.
  frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  for (size_t i = 0; i < menu->GetMenuCount(); ++i) menu->GetMenu(i)->UpdateUI(frame);
  EXPECT_TRUE(menu->IsEnabled(W(ID_NEW_SERVER)));
  // g_busy is back at 0, so Stop is disabled again although its button was enabled a moment ago.
  EXPECT_FALSE(menu->IsEnabled(W(ID_STOP)));
  EXPECT_TRUE(menu->IsChecked(W(ID_PANE_HISTORY)));

  // The taskbar progress is kept for the job display.
  frame->SetTaskbarProgress(3, 10);
  CTaskbarProgress progress = frame->GetTaskbarProgress();
  EXPECT_EQ(progress.shown, 1);
  EXPECT_EQ(progress.completed, 3u);
  EXPECT_EQ(progress.total, 10u);
  // The local copy still holds 3 of 10 after this call, so the frame is asked again for the
  // cleared state.
  frame->ClearTaskbarProgress();
  EXPECT_EQ(frame->GetTaskbarProgress().shown, 0);
}

TEST_F(MainFrameGui, AnswersDialogsActivationAndFilterReloads) {
  CMainFrameWnd* frame = OpenFrame();

  // A finished modeless dialog is destroyed and forgotten; other kinds are
  // not the frame's.
  auto* dialog = new wxDialog(frame, wxID_ANY, "quick connect");
  // The frame destroys the dialog, so a weak reference is needed to see when that has happened.
  wxWeakRef<wxDialog> dialogAlive(dialog);
  frame->SetModelessDialog(FRAME_DIALOG_QUICKCONNECT, dialog);
  // 99 is not the kind under which the dialog was registered, so the dialog has to survive this
  // message.
  PostMessage(frame->GetSafeHwnd(), WM_SV_DIALOGDONE, 99, 1);
  gui_Pump(50);
  EXPECT_TRUE(dialogAlive);
  PostMessage(frame->GetSafeHwnd(), WM_SV_DIALOGDONE, FRAME_DIALOG_QUICKCONNECT, 1);
  gui_PumpUntil([&] { return !dialogAlive; });
  EXPECT_FALSE(dialogAlive);
  EXPECT_EQ(frame->GetModelessDialog(FRAME_DIALOG_QUICKCONNECT), nullptr);
  int offersDeleted = 0;
  // The offer is handed over through the global. When its dialog is done, the frame deletes the
  // object and sets the pointer to null, so the test must not delete it as well.
  g_pUpdatesAvailable = new CFakeOffer(&offersDeleted);
  PostMessage(frame->GetSafeHwnd(), WM_SV_DIALOGDONE, FRAME_DIALOG_UPDATEOFFER, 1);
  gui_Pump(50);
  EXPECT_EQ(offersDeleted, 1);
  EXPECT_EQ(g_pUpdatesAvailable.load(), nullptr);

  // A second start brings the window back.
  frame->Hide();
  gui_Pump(50);
  PostMessage(frame->GetSafeHwnd(), WM_SV_ACTIVATEINSTANCE, 1, 2);
  gui_PumpUntil([&] { return frame->IsShown(); });
  EXPECT_TRUE(frame->IsShown());

  // Minimising to the tray never hides the window without a tray icon.
  g_minimizeToTray = 1;
  // The event is built by hand and given to the frame, so the result doesn't depend on how the
  // desktop minimises windows.
  wxIconizeEvent iconize(frame->GetId(), true);
  iconize.SetEventObject(frame);
  frame->ProcessWindowEvent(iconize);
  // Whether a tray exists depends on the desktop the test runs on, so both outcomes are covered.
  // Without an icon a hidden window would leave the user no way back to it.
  if (!wxTaskBarIcon::IsAvailable()) {
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->HasTrayIcon(FRAME_TRAY_MAIN), 0);
  } else {
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(frame->HasTrayIcon(FRAME_TRAY_MAIN), 1);
    // Activating the hidden instance has to undo both halves: the window is shown and its tray
    // icon removed.
    PostMessage(frame->GetSafeHwnd(), WM_SV_ACTIVATEINSTANCE, 1, 2);
    gui_PumpUntil([&] { return frame->HasTrayIcon(FRAME_TRAY_MAIN) == 0; });
    EXPECT_TRUE(frame->IsShown());
  }
  g_minimizeToTray = 0;

  // The filter browsers come once the frame's creation has loaded the
  // filters, and only once.
  gui_PumpUntil([&] { return frame->GetFilterBrowser(ID_PANE_GAMEFILTERS) != nullptr; });
  // Kept for the comparison after the reload message: a browser built a second time would be a
  // different window.
  wxWindow* games = frame->GetFilterBrowser(ID_PANE_GAMEFILTERS);
  wxWindow* music = frame->GetFilterBrowser(ID_PANE_MUSICFILTERS);
  ASSERT_NE(games, nullptr);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(games->GetParent(), frame->GetPane(ID_PANE_GAMEFILTERS));
  EXPECT_EQ(music->GetName(), "FilterBrowserView");
  // The message that leads to the creation of the browsers is sent once more. The same pointer and
  // a single child in the pane show that nothing was built twice.
  PostMessage(frame->GetSafeHwnd(), WM_SV_FILTERSRELOADED, 0, 0);
  gui_Pump(50);
  EXPECT_EQ(frame->GetFilterBrowser(ID_PANE_GAMEFILTERS), games);
  EXPECT_EQ(frame->GetPane(ID_PANE_GAMEFILTERS)->GetChildren().GetCount(), 1u);

  // Create Filter's filter reaches the frame, which keeps it for its editor.
  ASSERT_EQ(filter_PostCreateFilter(frame->GetSafeHwnd(), 21, {{"sv_hostname", "x"}}), 1);
  // The frame is new and has taken no filter yet, so the plain count of 1 can be awaited.
  EXPECT_TRUE(gui_PumpUntil([&] { return frame->GetFiltersTakenForEditing() == 1; }));
}

TEST_F(MainFrameGui, PaneCommandsCloseAndReopenATabInPlace) {
  CMainFrameWnd* frame = OpenFrame();
  auto* right = dynamic_cast<wxNotebook*>(frame->GetPane(ID_PANE_REGIONFILTERS)->GetParent());
  ASSERT_NE(right, nullptr);
  // A pane command is a toggle: this call takes the page out of the notebook, and the same call
  // further down puts it back.
  frame->OnCommand(ID_PANE_MUSICFILTERS);
  EXPECT_EQ(frame->GetPaneState(ID_PANE_MUSICFILTERS), PANE_STATE_HIDDEN);
  EXPECT_EQ(PageTitles(right), (std::vector<std::string>{"Region Filters", "Game Filters", "History"}));
  frame->OnCommand(ID_PANE_MUSICFILTERS);
  EXPECT_EQ(frame->GetPaneState(ID_PANE_MUSICFILTERS), PANE_STATE_SHOWN);
  EXPECT_EQ(PageTitles(right),
            (std::vector<std::string>{"Region Filters", "Music Filters", "Game Filters", "History"}));
  // The reopened page returns to its old index 1 instead of the end, and it becomes the selected
  // one.
  EXPECT_EQ(right->GetSelection(), 1);

  frame->OnCommand(ID_PANE_MAPSHOT);
  EXPECT_EQ(frame->GetPaneState(ID_PANE_MAPSHOT), PANE_STATE_HIDDEN);
  // A pane that is docked by itself stays known to the docking manager and is merely hidden,
  // whereas a tabbed one loses its page.
  EXPECT_FALSE(AuiPaneOf(ID_PANE_MAPSHOT).IsShown());
  frame->OnCommand(ID_PANE_NONE_244);  // names no pane: nothing happens
  EXPECT_EQ(frame->GetPane(ID_PANE_NONE_244), nullptr);
  frame->OnCommand(ID_RESET_PANE_LAYOUT);
  EXPECT_EQ(frame->GetPaneState(ID_PANE_MAPSHOT), PANE_STATE_SHOWN);
}

TEST_F(MainFrameGui, ACancelledQuitLeavesEverythingRunning) {
  CMainFrameWnd* frame = OpenFrame();
  // TRUE lets the quit go on, FALSE cancels it. The agreeing editor is added first, so it has
  // already been destroyed when the second one refuses.
  CFakeEditor saved(TRUE);
  CFakeEditor refusing(FALSE);
  frame->AddFilterEditor(&saved);
  frame->AddFilterEditor(&refusing);
  // The frame is expected to stay, so the whole timeout is waited out; 300 ms keeps that short.
  EXPECT_FALSE(CloseFrame(false, 300));
  EXPECT_EQ(saved.prompts, 1);
  // Editors are dealt with one after the other: one that agreed is gone even though the quit is
  // cancelled afterwards.
  EXPECT_EQ(saved.destroyed, 1);
  EXPECT_EQ(refusing.prompts, 1);
  EXPECT_EQ(refusing.destroyed, 0);
  // The shutdown flags may be set only once the editors have agreed, because the rest of the
  // program takes them as the sign to end.
  EXPECT_EQ(g_shutdown.load(), 0);
  EXPECT_EQ(g_lanShutdown.load(), 0);
  EXPECT_TRUE(frame->IsShown());
  // A cancelled quit stores nothing either: the frame doesn't count its layout as saved, and no
  // file appears in the settings folder.
  EXPECT_EQ(frame->IsLayoutSaved(), 0);
  EXPECT_FALSE(path_Exists(m_config.File(FRAME_SETTINGS_FILE)));
  // Exit asks again; it is still refused.
  frame->OnCommand(ID_EXIT);
  gui_Pump(50);
  EXPECT_EQ(refusing.prompts, 2);
  EXPECT_EQ(g_shutdown.load(), 0);
  EXPECT_TRUE(frame->IsShown());

  // A close that cannot be refused (the session ends) still destroys the
  // editor that is left.
  EXPECT_TRUE(CloseFrame(true));
  // The forced close sets aside the refusal that stopped the two attempts before.
  EXPECT_EQ(refusing.destroyed, 1);
  EXPECT_EQ(g_shutdown.load(), 1);
}

TEST_F(MainFrameGui, CloseSavesTheLayoutIntoTheSettingsFolderOnly) {
  // A first start: the layout comes from the copy shipped in Data.
  const std::string shipped =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n  <NormalLayout>\n"
      "    <CommandBars></CommandBars>\n    <DockingPane></DockingPane>\n  </NormalLayout>\n</Settings>\n";
  // Written before the frame is opened, because the path of the layout is settled while the frame
  // is being created.
  m_install.Write("Data/FrameSettings.xml", shipped);
  CMainFrameWnd* frame = OpenFrame();
  // The settings folder holds no layout yet, so reading falls back to the shipped copy. Saving
  // doesn't use this path, as the checks after the close show.
  EXPECT_EQ(frame->GetLayoutPath(), m_install.File("Data/FrameSettings.xml"));
  frame->SetTaskbarProgress(1, 2);

  ASSERT_TRUE(CloseFrame(false));
  EXPECT_EQ(g_shutdown.load(), 1);
  EXPECT_EQ(g_lanShutdown.load(), 1);
  EXPECT_EQ(g_pMainFrame.load(), nullptr);

  // The settings folder has the layout; the shipped copy is untouched.
  EXPECT_EQ(m_install.Read("Data/FrameSettings.xml"), shipped);
  const std::string saved = m_config.Read(FRAME_SETTINGS_FILE);
  EXPECT_NE(saved.find("<NormalLayout>"), std::string::npos);
  CFrameLayout layout;
  ASSERT_EQ(frame_ReadLayoutFile(m_config.File(FRAME_SETTINGS_FILE), &layout), 0);
  EXPECT_NE(layout.dockingPanes.find("name=pane243"), std::string::npos);
  EXPECT_NE(layout.commandBars.find("name=toolbar579"), std::string::npos);
  // Toolbars and panes are kept in separate parts of the file. Restoring the toolbars alone from a
  // layout in an older pane format depends on this split.
  EXPECT_EQ(layout.commandBars.find("name=pane"), std::string::npos);

  // The window placement went to the settings; the pane format is current.
  WINDOWPLACEMENT placement;
  EXPECT_EQ(m_settings->RestoreWindowPlacement("Settings\\Window", "Application", &placement, nullptr), 1);
  EXPECT_GT(placement.normalRight - placement.normalLeft, 0);
  // The version stored here decides at the next start whether the docking part of the file may be
  // used.
  EXPECT_EQ(m_settings->GetInt("Settings\\Frame", "PaneCount", 0, 0), FRAME_PANE_LAYOUT_VERSION);
}

// What a stored layout restores: everything when it was stored in the
// current pane format, only the toolbars otherwise, nothing with -resetgui.
TEST_F(MainFrameGui, RestoresTheStoredLayoutByItsFormat) {
  CMainFrameWnd* frame = OpenFrame();
  frame->OnCommand(ID_PANE_MAPSHOT);
  // Hiding a pane only changes its record; the docking manager applies it in Update.
  frame->GetPaneManager().GetPane("toolbar745").Hide();
  frame->GetPaneManager().Update();
  ASSERT_TRUE(CloseFrame(false));
  const std::string stored = m_config.Read(FRAME_SETTINGS_FILE);
  ASSERT_FALSE(stored.empty());

  // One start of the program: the pane format and reset flag it finds, then whether the Mapshot
  // pane and toolbar 745 are expected to be visible.
  struct Case {
    const char* what;
    int paneCount;
    int resetGui;
    bool mapshotShown;
    bool filtersBarShown;
  };
  // The stored file hides both the pane and the bar. With format 3 the docking part is skipped, so
  // the pane shows while the bar stays hidden. With -resetgui neither part is used and both show.
  const Case cases[] = {
      {"current format", FRAME_PANE_LAYOUT_VERSION, 0, false, false},
      {"older format", 3, 0, true, false},
      {"-resetgui", FRAME_PANE_LAYOUT_VERSION, 1, true, true},
  };
  // File and pane format are written again for each case, because a run of the frame changes them:
  // after opening, PaneCount already has the current version.
  for (const Case& c : cases) {
    m_config.Write(FRAME_SETTINGS_FILE, stored);
    m_settings->SetInt("Settings\\Frame", "PaneCount", c.paneCount);
    g_resetGui = c.resetGui;
    frame = OpenFrame();
    EXPECT_EQ(frame->GetPaneState(ID_PANE_MAPSHOT) == PANE_STATE_SHOWN, c.mapshotShown) << c.what;
    EXPECT_EQ(frame->GetPaneManager().GetPane("toolbar745").IsShown(), c.filtersBarShown) << c.what;
    // Even the older format and the reset leave the current version behind, so the layout saved
    // next is stored under the right number.
    EXPECT_EQ(m_settings->GetInt("Settings\\Frame", "PaneCount", 0, 0), FRAME_PANE_LAYOUT_VERSION) << c.what;
    g_resetGui = 0;
    ASSERT_TRUE(CloseFrame(true));
  }
}

// The icon loader's report can come after the close: it is dropped, not
// applied to the released docking manager.
TEST_F(MainFrameGui, IconsReadyAfterTheCloseAreDropped) {
  CMainFrameWnd* frame = OpenFrame();
  // The handle is fetched while the frame is open, since the message below is sent after the close
  // has been handled.
  const HWND window = frame->GetSafeHwnd();
  frame->Close(true);
  ASSERT_TRUE(m_alive);  // destroyed at the next idle time
  // SendMessage delivers at once, within the gap between the handled close and the deletion of the
  // window. A posted message might find the window already gone.
  SendMessage(window, WM_SV_ICONSREADY, 0, 0);
  gui_PumpUntil([this] { return !m_alive; }, 3000);
  EXPECT_FALSE(m_alive);
  // The frame was closed without CloseFrame, which normally clears this pointer. Left as it was,
  // it would point to a deleted window.
  m_frame = nullptr;
}

// The customize dialog opens on the asked page and edits a copy; OK's
// result hides a toolbar, moves a key, and both come back from the layout
// file at the next start.
TEST_F(MainFrameGui, CustomizeWritesTheToolbarsAndShortcutsOfTheLayout) {
  CMainFrameWnd* frame = OpenFrame();
  auto* dialog = new CCustomizeDlg(frame, frame->MakeCustomizeModel(), CUSTOMIZE_KEYBOARD, true);
  EXPECT_EQ(dialog->GetNotebook()->GetSelection(), CUSTOMIZE_KEYBOARD);
  dialog->Show();
  gui_Pump(50);
  dialog->SelectKeyboardCommand(ID_REFRESH_ALL);
  EXPECT_EQ(dialog->GetKeyList()->GetCount(), 1u);  // F5
  // Ctrl+F already belongs to the Search command. Setting it as pending just shows its present
  // owner; AssignPendingKey then gives it to Refresh All, whose list grows from one key to two.
  dialog->SetPendingKey(ACCEL_CTRL, 'F');
  EXPECT_TRUE(dialog->GetAssignedTo()->GetLabel().Contains("Search"));
  dialog->AssignPendingKey();
  EXPECT_EQ(dialog->GetKeyList()->GetCount(), 2u);
  // The edited model is copied out before the dialog that holds it is destroyed.
  CCustomizeModel model = dialog->GetModel();
  dialog->Destroy();
  // The frame's shortcuts still equal the built-in table, so the dialog changed nothing but its
  // own copy.
  EXPECT_EQ(customize_FormatShortcuts(frame->GetShortcuts()), customize_FormatShortcuts(frame_Accelerators()));

  for (size_t i = 0; i < model.Toolbars().size(); ++i)
    if (model.Toolbars()[i].resourceId == 745) model.SetToolbarVisible(i, false);
  // Applying takes effect at once: the bar disappears and the layout file is written while the
  // frame is still open.
  frame->ApplyCustomize(model, false);
  EXPECT_FALSE(frame->GetPaneManager().GetPane("toolbar745").IsShown());
  // A shortcut is stored as modifier, plus sign, key code, equals sign, command and semicolon.
  // Ctrl+F gives 2+70, where 70 is the code of the letter F.
  const std::string key = "2+70=" + std::to_string(ID_REFRESH_ALL) + ";";
  CFrameLayout written;
  ASSERT_EQ(frame_ReadLayoutFile(m_config.File(FRAME_SETTINGS_FILE), &written), 0);
  EXPECT_NE(written.shortcuts.find(key), std::string::npos);
  ASSERT_TRUE(CloseFrame(true));

  frame = OpenFrame();
  EXPECT_NE(customize_FormatShortcuts(frame->GetShortcuts()).find(key), std::string::npos);
  EXPECT_FALSE(frame->GetPaneManager().GetPane("toolbar745").IsShown());
}

// ---- the frame's commands, Pause, named layouts and themes --------------------------------

class CListRecorder : public CContentsView {
 public:
  // Plays the part of the server list: its window is the recording target, and the clipboard
  // question is answered from a field.
  HWND GetHwnd() override { return target.Handle(); }
  int HasServersOnClipboard() override { return onClipboard; }
  CRecordingTarget target;
  int onClipboard = 0;
};

int Count(const std::vector<CRecordingTarget::Message>& messages, UINT message) {
  int count = 0;
  // The comparison counts as 1 or 0, so the sum is the number of messages of that kind.
  for (const auto& m : messages) count += m.message == message;
  return count;
}

TEST_F(MainFrameGui, CommandsAreHandedToTheirViews) {
  OpenFrame();
  CListRecorder list;
  // The global points to an object on the stack, so it has to be cleared before the test returns.
  g_pContentsView = &list;
  enum { TREE, LIST };
  // The command given to the frame, the view that has to receive it, and the id under which it
  // arrives there.
  const struct {
    UINT command;
    int target;
    UINT arrives;
  } cases[] = {
      {ID_NEW_FOLDER, TREE, ID_NEW_FOLDER},   {ID_HIDE_GAME, TREE, ID_HIDE_GAME},
      {ID_HIDE_MODIFICATION, TREE, ID_HIDE_GAME},  // 117 arrives as 116
      {ID_PING_FOLDER, TREE, ID_PING_FOLDER}, {ID_INSTALL_LOCATION, TREE, ID_INSTALL_LOCATION},
      {ID_DELETE, LIST, ID_DELETE},           {ID_TRACEROUTE, LIST, ID_TRACEROUTE},
      {2024, LIST, 2024},                     {2151, LIST, 2151},
      // The Edit menu and its keys (Ctrl+C, Ctrl+V) act on the list.
      {ID_EDIT_COPY, LIST, ID_EDIT_COPY},     {ID_EDIT_PASTE, LIST, ID_EDIT_PASTE},
      {ID_EDIT_SELECT_ALL, LIST, ID_EDIT_SELECT_ALL},
  };
  for (const auto& c : cases) {
    // Adds the command number to any failure in this round, since the checks themselves don't name
    // it.
    SCOPED_TRACE(c.command);
    m_tree.Clear();
    list.target.Clear();
    m_frame->OnCommand(c.command);
    const auto tree = m_tree.Messages();
    const auto listed = list.target.Messages();
    // The expected receiver must have exactly one message and the other view none, so a command
    // that is sent to both views fails too.
    const auto& to = c.target == TREE ? tree : listed;
    ASSERT_EQ(to.size(), 1u);
    EXPECT_EQ(to[0].message, WM_COMMAND);
    EXPECT_EQ(to[0].wParam, c.arrives);
    EXPECT_TRUE((c.target == TREE ? listed : tree).empty());
  }
  g_pContentsView = nullptr;
}

TEST_F(MainFrameGui, PausingTwicePostsOnceAndRenamesTheControls) {
  OpenFrame();
  // SetUp doesn't touch this flag, so the test sets it at the start and clears it again at the
  // end.
  g_paused = 0;
  wxMenuItem* item = m_frame->GetMenuBar()->FindItem(frame_CommandToWxId(ID_PAUSE));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(m_frame->GetPauseControlCommand(), ID_PAUSE);
  // The fake tree view records the message but pauses nothing, so the flag is set by hand below.
  // The second call then finds the program paused and posts no further message.
  m_frame->PauseProgram();
  g_paused = 1;  // as the tree view does when it pauses the jobs
  m_frame->PauseProgram();
  EXPECT_EQ(Count(m_tree.Messages(), WM_SV_PAUSE), 1);
  EXPECT_EQ(m_frame->GetPauseControlCommand(), ID_RESUME);
  EXPECT_EQ(item->GetItemLabelText().utf8_string(), "Resume Program");

  // The control now carries Resume.
  m_frame->OnCommand(ID_PAUSE);
  // The menu entry keeps the id ID_PAUSE while its label and action change. With g_paused at 1 the
  // same command posts a resume, and the label goes back before the flag is cleared.
  EXPECT_EQ(Count(m_tree.Messages(), WM_SV_RESUME), 1);
  EXPECT_EQ(m_frame->GetPauseControlCommand(), ID_PAUSE);
  EXPECT_EQ(item->GetItemLabelText().utf8_string(), "Pause Program");
  g_paused = 0;
}

TEST_F(MainFrameGui, ANamedLayoutBringsAMovedPaneBack) {
  OpenFrame();
  ASSERT_EQ(m_frame->GetPaneState(ID_PANE_MAPSHOT), PANE_STATE_SHOWN);
  m_frame->OnCommand(ID_PANE_MAPSHOT);  // closed
  ASSERT_EQ(m_frame->GetPaneState(ID_PANE_MAPSHOT), PANE_STATE_HIDDEN);
  ASSERT_EQ(m_frame->SaveNewLayout("without mapshot"), 0);
  // The pane is opened again so that the load has something to change; otherwise a load that did
  // nothing would pass.
  m_frame->OnCommand(ID_PANE_MAPSHOT);
  ASSERT_EQ(m_frame->GetPaneState(ID_PANE_MAPSHOT), PANE_STATE_SHOWN);

  m_frame->OnCommand(ID_LAYOUT_FIRST);
  gui_Pump(50);
  // Asks the docking manager, so it checks that the pane is really out of the window and not just
  // noted as hidden.
  EXPECT_FALSE(m_frame->GetPaneManager().GetPane(m_frame->GetPane(ID_PANE_MAPSHOT)).IsShown());
  ASSERT_NE(m_frame->GetLayouts().GetName(0), nullptr);
  EXPECT_EQ(*m_frame->GetLayouts().GetName(0), "without mapshot");
}

TEST_F(MainFrameGui, BuiltInThemesLookDifferentFromDefault) {
  OpenFrame();
  // Taken before any theme command, as the picture that the themed ones are measured against.
  const wxImage plain = gui_Capture(m_frame);
  ASSERT_TRUE(plain.IsOk());
  for (UINT command : {ID_THEME_GLOSSY, ID_THEME_OFFICE2007, ID_THEME_BLACK, ID_THEME_BLUE, ID_THEME_SILVER}) {
    SCOPED_TRACE(command);
    m_frame->OnCommand(command);
    const wxImage themed = gui_Capture(m_frame);
    ASSERT_TRUE(themed.IsOk());
    const CThemeLook& look = m_frame->GetAppliedLook();
    const wxRect all(0, 0, themed.GetWidth(), themed.GetHeight());
    // The theme's background shows on screen, and not in the Default look.
    EXPECT_GT(gui_CountPixels(themed, all, look.colours.background), 100);
    // The default look may happen to contain a few pixels of the same colour, so the count has to
    // be lower than in the themed picture instead of zero.
    EXPECT_LT(gui_CountPixels(plain, all, look.colours.background), gui_CountPixels(themed, all, look.colours.background));
  }
  // Going back to no theme has to reach both the global and the settings. The default of -1 shows
  // that a 0 was really stored.
  m_frame->OnCommand(ID_THEME_NONE);
  EXPECT_EQ(g_currentTheme.load(), 0);
  EXPECT_EQ(m_settings->GetInt("Settings\\Theme", "CurrentTheme", -1, 0), 0);
}


TEST_F(MainFrameGui, LayoutDialogsSaveRenameAndDelete) {
  OpenFrame();
  // The dialog is modeless, so the command returns with it open and the test can fill in its
  // field.
  m_frame->OnCommand(ID_LAYOUT_SAVE);
  auto* save = dynamic_cast<CLayoutSaveDlg*>(m_frame->GetModelessDialog(LAYOUT_DIALOG_SAVE));
  ASSERT_NE(save, nullptr);
  save->GetNameField()->SetValue("evening");
  // Called directly, in place of the message a finished dialog posts. The second argument is the
  // result: 0 stands for OK and 1 for Cancel, as the manage dialog shows below. The pointer to the
  // dialog must not be used afterwards.
  m_frame->OnDialogDone(LAYOUT_DIALOG_SAVE, 0);
  EXPECT_EQ(m_frame->GetModelessDialog(LAYOUT_DIALOG_SAVE), nullptr);
  ASSERT_NE(m_frame->GetLayouts().GetName(0), nullptr);
  EXPECT_EQ(*m_frame->GetLayouts().GetName(0), "evening");
  EXPECT_TRUE(std::filesystem::exists(frame_NamedLayoutPath(m_config.Path(), 0)));

  // Cancel changes nothing; OK renames, then deletes.
  m_frame->OnCommand(ID_LAYOUT_MANAGE);
  auto* manage = dynamic_cast<CLayoutManageDlg*>(m_frame->GetModelessDialog(LAYOUT_DIALOG_MANAGE));
  ASSERT_NE(manage, nullptr);
  ASSERT_EQ(manage->GetList()->GetItemCount(), 1);
  // Changes the text in the list as an edit by the user would; the slots learn of it only when the
  // dialog ends with OK.
  manage->GetList()->SetItemText(0, "night");
  m_frame->OnDialogDone(LAYOUT_DIALOG_MANAGE, 1);
  EXPECT_EQ(*m_frame->GetLayouts().GetName(0), "evening");
  // The cancelled dialog is gone, so a new one is opened and looked up. It starts from the stored
  // name again.
  m_frame->OnCommand(ID_LAYOUT_MANAGE);
  manage = dynamic_cast<CLayoutManageDlg*>(m_frame->GetModelessDialog(LAYOUT_DIALOG_MANAGE));
  ASSERT_NE(manage, nullptr);
  manage->GetList()->SetItemText(0, "night");
  m_frame->OnDialogDone(LAYOUT_DIALOG_MANAGE, 0);
  EXPECT_EQ(*m_frame->GetLayouts().GetName(0), "night");
  m_frame->OnCommand(ID_LAYOUT_MANAGE);
  manage = dynamic_cast<CLayoutManageDlg*>(m_frame->GetModelessDialog(LAYOUT_DIALOG_MANAGE));
  ASSERT_NE(manage, nullptr);
  // DeleteSelected works on the selected rows, so the row has to be selected first. The slot and
  // its file go when OK is reported.
  manage->GetList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  manage->DeleteSelected();
  m_frame->OnDialogDone(LAYOUT_DIALOG_MANAGE, 0);
  EXPECT_EQ(m_frame->GetLayouts().GetName(0), nullptr);
  EXPECT_FALSE(std::filesystem::exists(frame_NamedLayoutPath(m_config.Path(), 0)));
}

// ---- filter editors ------------------------------------------------------------------------

int g_editorAnswer = IDYES;
// The hook is a plain function with nowhere to keep state, so its answer and its count are
// globals. The tests that install it set both beforehand.
int g_editorBoxes = 0;
int AnswerEditorBox(HWND, const char*, const char*, UINT) {
  ++g_editorBoxes;
  return g_editorAnswer;
}

// Gives null when there are fewer editors, or when the entry isn't a real editor window, so the
// caller can test one pointer for both.
CFilterEditorFrameWnd* EditorAt(CMainFrameWnd* frame, size_t index) {
  const auto& editors = frame->GetFilterEditors();
  return index < editors.size() ? dynamic_cast<CFilterEditorFrameWnd*>(editors[index]) : nullptr;
}

TEST_F(MainFrameGui, CreateFilterOpensAnEditorWithItsRules) {
  CMainFrameWnd* frame = OpenFrame();
  ASSERT_EQ(filter_PostCreateFilter(frame->GetSafeHwnd(), 21, {{"sv_hostname", "x"}, {"g_gametype", "4"}, {"fraglimit", "20"}}),
            1);
  // The filter travels in a posted message, so the editor appears only once the loop has run.
  ASSERT_TRUE(gui_PumpUntil([&] { return frame->GetFilterEditors().size() == 1; }));
  CFilterEditorFrameWnd* editor = EditorAt(frame, 0);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->IsShown());
  EXPECT_EQ(editor->GetTitle(), "A new filter");
  // Each rule becomes one line: the first starts with "if", the following ones with "and if".
  // Values are quoted even when they are numbers, as "4" and "20" show.
  EXPECT_EQ(editor->GetLogicView()->GetText(),
            "if rule(\"sv_hostname\") == \"x\"\nand if rule(\"g_gametype\") == \"4\"\n"
            "and if rule(\"fraglimit\") == \"20\"\n");
  // The text written by the program itself doesn't count as a change, so the quit below isn't held
  // up by a question about saving.
  EXPECT_FALSE(editor->IsModified());
  // The frame's close asks it and destroys it.
  EXPECT_TRUE(CloseFrame(false));
}

TEST_F(MainFrameGui, DeletingAFilterClosesItsEditors) {
  CMainFrameWnd* frame = OpenFrame();
  CServerFilter* filter = filter_NewFilter();
  filter_SetText(filter->description, "Doomed");
  ASSERT_GE(filter_AddFilter(filter), 0);
  CServerFilter* other = filter_NewFilter();
  filter_SetText(other->description, "Other");
  ASSERT_GE(filter_AddFilter(other), 0);
  PostMessage(frame->GetSafeHwnd(), WM_SV_EDITFILTER, 0, reinterpret_cast<LPARAM>(filter));
  // A second request for the same filter opens a second editor. The deletion therefore has two
  // windows to find, and the editor of the other filter must be left alone.
  PostMessage(frame->GetSafeHwnd(), WM_SV_EDITFILTER, 0, reinterpret_cast<LPARAM>(filter));
  PostMessage(frame->GetSafeHwnd(), WM_SV_EDITFILTER, 0, reinterpret_cast<LPARAM>(other));
  ASSERT_TRUE(gui_PumpUntil([&] { return frame->GetFilterEditors().size() == 3; }));
  // Taken before the deletion, because afterwards the list no longer holds these windows and the
  // raw pointers would be stale.
  wxWeakRef<wxWindow> first(EditorAt(frame, 0));
  wxWeakRef<wxWindow> second(EditorAt(frame, 1));
  // Even with changes the deleted filter's editors go without asking.
  EditorAt(frame, 0)->GetLogicView()->GetEdit()->AppendTextRaw("and if [$server_ping] < 5\n");
  // Counting starts here, just before the hook is exchanged. A question about the changed text
  // would raise the count to 2.
  g_editorBoxes = 0;
  g_editorAnswer = IDYES;
  app_SetMessageBoxHook(AnswerEditorBox);
  PostMessage(frame->GetSafeHwnd(), WM_SV_DELETEFILTER, 0, reinterpret_cast<LPARAM>(filter));
  EXPECT_TRUE(gui_PumpUntil([&] { return !first && !second; }));
  EXPECT_EQ(g_editorBoxes, 1);  // the delete question only
  ASSERT_EQ(frame->GetFilterEditors().size(), 1u);
  // The remaining entry is checked by its filter, since the size alone wouldn't show that the
  // right editors were closed.
  EXPECT_EQ(frame->GetFilterEditors()[0]->GetSourceFilter(), other);
  EXPECT_EQ(filter_IndexOf(filter), -1);
  EXPECT_TRUE(CloseFrame(false));
}

TEST_F(MainFrameGui, AnEditorWhoseCloseWasCancelledStaysListedAndIsAskedAtExit) {
  CMainFrameWnd* frame = OpenFrame();
  CServerFilter* filter = filter_NewFilter();
  filter_SetText(filter->description, "Kept");
  ASSERT_GE(filter_AddFilter(filter), 0);
  PostMessage(frame->GetSafeHwnd(), WM_SV_EDITFILTER, 0, reinterpret_cast<LPARAM>(filter));
  ASSERT_TRUE(gui_PumpUntil([&] { return frame->GetFilterEditors().size() == 1; }));
  CFilterEditorFrameWnd* editor = EditorAt(frame, 0);
  wxWeakRef<wxWindow> alive(editor);
  // The added text marks the editor as changed; an unchanged one would close without a question.
  editor->GetLogicView()->GetEdit()->AppendTextRaw("[$server_ping] < 5");
  g_editorBoxes = 0;
  g_editorAnswer = IDCANCEL;
  app_SetMessageBoxHook(AnswerEditorBox);
  // The argument false makes this a request that the editor may refuse, which it does when the box
  // is answered with Cancel.
  editor->Close(false);
  gui_Pump(100);
  // ASSERT, because the editor pointer is used again further down and would be stale if the window
  // had gone.
  ASSERT_TRUE(alive);
  EXPECT_EQ(g_editorBoxes, 1);
  EXPECT_EQ(frame->GetFilterEditors().size(), 1u);
  // Quitting asks it again; Cancel keeps everything running.
  EXPECT_FALSE(CloseFrame(false, 300));
  // One question for the editor's own close and one for the quit make two.
  EXPECT_EQ(g_editorBoxes, 2);
  EXPECT_TRUE(alive);
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(g_shutdown.load(), 0);
  // A close answered No: the editor goes and the frame forgets it.
  g_editorAnswer = IDNO;
  editor->Close(false);
  // Both have to happen: a window that was destroyed but still listed would be asked again at the
  // next quit.
  EXPECT_TRUE(gui_PumpUntil([&] { return !alive && frame->GetFilterEditors().empty(); }));
  // With no editor left there is nobody to ask, so the quit goes through although the hook is
  // still installed.
  EXPECT_TRUE(CloseFrame(false));
}

}  // namespace
