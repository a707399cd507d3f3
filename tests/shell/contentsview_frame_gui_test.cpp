// The server list inside the main frame: the column chooser of the View menu
// and of the Configuration toolbar with its commands, showing a server in a
// given folder, a folder whose colours changed passing them on to its
// servers, and Paste following the clipboard without asking it as a menu
// opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/aui/auibar.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "controls/listctrl.h"
#include "core/columns.h"
#include "core/messages.h"
#include "core/neighbours/views.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "platform/msgbox.h"
#include "query/stopflags.h"
#include "shell/app.h"
#include "shell/commandids.h"
#include "shell/contentsview.h"
#include "shell/mainframe_wnd.h"
#include "tests/guisupport/gui.h"
#include "tests/support/tempdir.h"

namespace {

constexpr DWORD kFolderA = 0xE0000001;  // user folder 1 ("Folders\1")
constexpr DWORD kFolderB = 0xE0000002;

// The tree view as the list reaches it: it records the folders it is asked
// to select and says it could.
class CTreeStandIn : public CSorvenixView {
 public:
  HWND GetHwnd() override { return m_target.Handle(); }
  int SelectFolder(DWORD folderCode) override {
    asked.push_back(folderCode);
    return 1;
  }
  std::vector<DWORD> asked;

 private:
  CRecordingTarget m_target;
};

int AnswerYes(HWND, const char*, const char*, UINT) { return IDYES; }

// Another X client (Tk) that owns the clipboard with a text while it lives.
class CForeignClipboardOwner {
 public:
  explicit CForeignClipboardOwner(const char* text) {
    static const char* const kScript =
        "import sys, tkinter\n"
        "r = tkinter.Tk(); r.withdraw()\n"
        "r.clipboard_clear(); r.clipboard_append(sys.argv[1]); r.update()\n"
        "print('ready', flush=True)\n"
        "r.after(60000, r.destroy); r.mainloop()\n";
    int out[2];
    if (pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execlp("python3", "python3", "-c", kScript, text, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    pollfd fd{out[0], POLLIN, 0};
    char line[8] = {};
    m_ready = m_pid > 0 && poll(&fd, 1, 20000) == 1 && read(out[0], line, 5) == 5 && std::string(line) == "ready";
    close(out[0]);
  }
  ~CForeignClipboardOwner() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  bool Ready() const { return m_ready; }

 private:
  pid_t m_pid = -1;
  bool m_ready = false;
};

int W(UINT command) { return frame_CommandToWxId(command); }

class ServerListInFrameGui : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_config.File("registry").c_str(), 1);
    g_appFolder = m_install.Path();
    g_configFolder = m_config.Path();
    g_resetGui = 0;
    g_shutdown = 0;
    g_lanShutdown = 0;
    app_SetMessageBoxHook(AnswerYes);
    m_settings = std::make_unique<CSettingsFramework>();
    m_settings->SetPath(m_config.File("Settings.xml").c_str());
    m_settings->StartLoad(0);
    g_pSettingsFramework = m_settings.get();
    g_pViewFramework = new CViewFramework;
    g_changedServers = g_pViewFramework->GetOrCreateSet(0);
    // The tree makes the sets of the user folders when it loads them.
    for (DWORD set : {SET_ALL_SERVERS, kFolderA, kFolderB}) g_pViewFramework->GetOrCreateSet(set);
    g_pTreeView = &m_tree;
    m_treeCreator = g_frameCreateTreeView;
    m_statusCreator = g_frameCreateStatusView;
    g_frameCreateTreeView = [](wxWindow* parent) -> wxWindow* { return new wxPanel(parent); };
    g_frameCreateStatusView = [](wxWindow* parent) -> wxWindow* { return new wxPanel(parent); };

    m_frame = new CMainFrameWnd;
    m_alive = m_frame;
    ASSERT_TRUE(m_frame->Create());
    m_frame->Show();
    ASSERT_TRUE(gui_PumpUntil([this] { return m_frame->IsShownOnScreen(); }));
    m_list = dynamic_cast<CContentsListView*>(m_frame->GetServerList());
    ASSERT_NE(m_list, nullptr);
    ASSERT_EQ(g_pContentsView.load(), static_cast<CContentsView*>(m_list));
    gui_Pump(50);
  }

  void TearDown() override {
    if (m_alive) m_frame->Close(true);
    gui_PumpUntil([this] { return !m_alive; }, 3000);
    g_frameCreateTreeView = m_treeCreator;
    g_frameCreateStatusView = m_statusCreator;
    g_pTreeView = nullptr;
    g_changedServers.reset();
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    g_pSettingsFramework = nullptr;
    m_settings.reset();
    app_SetMessageBoxHook(nullptr);
    g_shutdown = 0;
    g_lanShutdown = 0;
    unsetenv("SV_REGISTRY_DIR");
  }

  // A queried server of the game, registered and put into the folder.
  CServerRecord* NewServer(int game, const char* key, DWORD folder, DWORD slot) {
    CServerRecord* server = srv_Create(key, nullptr, key, nullptr, nullptr, nullptr, folder, slot, game);
    server->answerCount.store(1);
    EXPECT_GT(srv_RegisterServer(game, server, 1), 0);
    srv_NotifyChanged(server);
    return server;
  }

  void OpenMenu(const char* title) {
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_NE(bar->FindMenu(title), wxNOT_FOUND);
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, bar->GetMenu(static_cast<size_t>(bar->FindMenu(title))));
    m_frame->ProcessWindowEvent(open);
  }

  void OpenViewMenu() {
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_NE(bar->FindMenu("&View"), wxNOT_FOUND);
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, bar->GetMenu(static_cast<size_t>(bar->FindMenu("&View"))));
    m_frame->ProcessWindowEvent(open);
  }

  struct Entry {
    std::string title;
    int id;
    bool checked;
    bool operator==(const Entry& other) const {
      return title == other.title && id == other.id && checked == other.checked;
    }
  };
  std::vector<Entry> ChooserEntries() {
    std::vector<Entry> entries;
    wxMenu* menu = m_frame->GetColumnsMenu();
    for (size_t i = 0; menu && i < menu->GetMenuItemCount(); ++i) {
      wxMenuItem* item = menu->FindItemByPosition(i);
      entries.push_back({item->GetItemLabelText().utf8_string(),
                         static_cast<int>(frame_WxIdToCommand(item->GetId())), item->IsChecked()});
    }
    return entries;
  }

  int RowOf(CServerRecord* server) {
    CListCtrlEx* list = m_list->GetListCtrl();
    for (int row = 0; row < list->GetItemCount(); ++row)
      if (list->GetItemText(row, SRV_COLUMN_NAME) == server->addressKey) return row;
    return -1;
  }

  TempDir m_install;
  TempDir m_config;
  std::unique_ptr<CSettingsFramework> m_settings;
  CTreeStandIn m_tree;
  FrameViewCreator m_treeCreator = nullptr;
  FrameViewCreator m_statusCreator = nullptr;
  CMainFrameWnd* m_frame = nullptr;
  wxWeakRef<wxFrame> m_alive;
  CContentsListView* m_list = nullptr;
};

TEST_F(ServerListInFrameGui, TheColumnsMenuListsEveryColumnAndTogglesThem) {
  CListCtrlEx* list = m_list->GetListCtrl();
  // Renamed in lower case: a case-sensitive sort would move them last.
  snprintf(list->Columns().FindColumnInfo(20)->title, 257, "comments");
  snprintf(list->Columns().FindColumnInfo(16)->title, 257, "kBits/s");
  m_list->ToggleColumn(5);
  m_list->ToggleColumn(20);
  ASSERT_EQ(m_list->IsColumnShown(5), 0);

  OpenViewMenu();
  const std::vector<Entry> expected = {
      {"Address", 1007, true},        {"Average Ping", 1009, true}, {"Average Response Time", 1011, true},
      {"Bots", 1021, true},           {"comments", 1020, false},    {"Fraglimit", 1017, true},
      {"Game", 1002, true},           {"Game Type", 1014, true},    {"kBits/s", 1016, true},
      {"Map", 1005, false},           {"Max Rank", 1019, true},     {"Mod", 1013, true},
      {"Ping", 1008, true},           {"Private Server", 1000, true}, {"Region", 1012, true},
      {"Response Time", 1010, true},  {"Server Name", 1004, true},  {"Status", 1001, true},
      {"Steam", 1003, true},          {"Timelimit", 1018, true},    {"Users", 1006, true},
      {"Version", 1015, true},
  };
  EXPECT_EQ(ChooserEntries(), expected);

  // A chosen entry toggles its column; the next opening shows it.
  wxMenu* chooser = m_frame->GetColumnsMenu();
  chooser->SendEvent(W(ID_COLUMN_FIRST + 5));
  chooser->SendEvent(W(ID_COLUMN_FIRST + 4));
  EXPECT_EQ(m_list->IsColumnShown(5), 1);
  EXPECT_EQ(m_list->IsColumnShown(4), 0);
  EXPECT_EQ(list->Columns().DisplayColumns().back().id, 5);  // shown again at the end
  EXPECT_EQ(m_frame->GetCommandUi(ID_COLUMN_FIRST + 4).checked, 0);
  EXPECT_EQ(m_frame->GetCommandUi(ID_COLUMN_FIRST + 5).checked, 1);
  OpenViewMenu();
  const std::vector<Entry> after = ChooserEntries();
  ASSERT_EQ(after.size(), 22u);
  EXPECT_EQ(after[9], (Entry{"Map", 1005, true}));
  EXPECT_EQ(after[16], (Entry{"Server Name", 1004, false}));

  // The same commands through the frame's message; a column command that
  // some child window's menu let bubble up is not the chooser's.
  SendMessage(m_frame->GetSafeHwnd(), WM_COMMAND, ID_COLUMN_FIRST + 4, 0);
  EXPECT_EQ(m_list->IsColumnShown(4), 1);
  wxCommandEvent stray(wxEVT_MENU, W(ID_COLUMN_FIRST + 6));
  m_frame->ProcessWindowEvent(stray);
  EXPECT_EQ(m_list->IsColumnShown(6), 1);
}

// The toolkit's own opening of the View menu (F10, then two menus to the
// right) fills the chooser before it can be shown.
TEST_F(ServerListInFrameGui, OpeningTheViewMenuFillsTheChooser) {
  m_list->ToggleColumn(5);
  ASSERT_EQ(m_frame->GetColumnsMenu()->GetMenuItemCount(), 0u);
  m_frame->Raise();
  m_frame->SetFocus();
  gui_Pump(100);
  wxUIActionSimulator keys;
  keys.Char(WXK_F10);
  gui_Pump(200);
  keys.Char(WXK_RIGHT);
  gui_Pump(100);
  keys.Char(WXK_RIGHT);
  EXPECT_TRUE(gui_PumpUntil([this] { return m_frame->GetColumnsMenu()->GetMenuItemCount() == 22; }));
  const std::vector<Entry> entries = ChooserEntries();
  ASSERT_EQ(entries.size(), 22u);
  EXPECT_EQ(entries[9], (Entry{"Map", 1005, false}));
  keys.Char(WXK_ESCAPE);
  keys.Char(WXK_ESCAPE);
  gui_Pump(100);
}

// The Configuration toolbar's Columns button drops the same chooser down;
// the first entry (Address) is picked with the keys.
TEST_F(ServerListInFrameGui, TheToolbarButtonDropsTheChooserDown) {
  wxAuiToolBar* bar = m_frame->GetToolbar(579);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(m_list->IsColumnShown(7), 1);
  m_frame->Raise();
  gui_Pump(100);
  wxUIActionSimulator keys;
  // The pop-up is modal: the keys come from its own loop, and should they
  // arrive before it takes the keyboard, a late Escape still closes it.
  bar->CallAfter([&keys] {
    keys.Char(WXK_DOWN);
    keys.Char(WXK_RETURN);
  });
  wxTimer guard;
  guard.Bind(wxEVT_TIMER, [&keys](wxTimerEvent&) { keys.Char(WXK_ESCAPE); });
  guard.StartOnce(3000);
  wxCommandEvent click(wxEVT_TOOL, W(ID_COLUMNS));
  click.SetEventObject(bar);
  bar->ProcessWindowEvent(click);
  guard.Stop();
  EXPECT_TRUE(gui_PumpUntil([this] { return m_list->IsColumnShown(7) == 0; }));
}

TEST_F(ServerListInFrameGui, ShowsAServerInTheFolderOfThePair) {
  CServerRecord* a = NewServer(1, "127.0.0.1:27960", kFolderA, 0);
  CServerRecord* b = NewServer(1, "127.0.0.1:27961", kFolderB, 1);
  CListCtrlEx* list = m_list->GetListCtrl();
  ASSERT_TRUE(gui_PumpUntil([&] { return list->GetItemCount() == 2; }, 3000));

  // All Servers is shown: a's own folder is not, yet the pair names the
  // shown one, so a is selected right here.
  auto* pair = new CShowServerInFolder{SET_ALL_SERVERS, a};
  ASSERT_TRUE(PostMessage(m_list->GetSafeHwnd(), WM_SV_SHOWSERVERINFOLDER, 1, reinterpret_cast<LPARAM>(pair)));
  ASSERT_TRUE(gui_PumpUntil([&] { return m_list->GetSelectedServer() == a; }));
  EXPECT_EQ(list->GetFirstSelectedItem(), RowOf(a));
  EXPECT_TRUE(m_tree.asked.empty());

  // Another folder: the tree is asked for it, and once it shows the folder
  // the server is selected there.
  pair = new CShowServerInFolder{kFolderB, b};
  ASSERT_TRUE(PostMessage(m_list->GetSafeHwnd(), WM_SV_SHOWSERVERINFOLDER, 1, reinterpret_cast<LPARAM>(pair)));
  ASSERT_TRUE(gui_PumpUntil([&] { return !m_tree.asked.empty(); }));
  EXPECT_EQ(m_tree.asked, std::vector<DWORD>{kFolderB});
  PostMessage(m_list->GetSafeHwnd(), WM_SV_SHOWFOLDER, 0, kFolderB);
  ASSERT_TRUE(gui_PumpUntil([&] { return m_list->GetSelectedServer() == b; }));
  EXPECT_EQ(list->GetItemCount(), 1);
  EXPECT_EQ(list->GetFirstSelectedItem(), 0);

  // A null pair is ignored.
  PostMessage(m_list->GetSafeHwnd(), WM_SV_SHOWSERVERINFOLDER, 1, 0);
  gui_Pump(20);
  EXPECT_EQ(m_list->GetSelectedServer(), b);
}

TEST_F(ServerListInFrameGui, NewFolderColoursReachOnlyThatFoldersServersOfTheGame) {
  CServerRecord* a = NewServer(1, "127.0.0.1:27960", kFolderA, 3);
  CServerRecord* b = NewServer(1, "127.0.0.1:27961", kFolderB, 4);
  CServerRecord* c = NewServer(2, "127.0.0.1:27962", kFolderA, 5);
  PostMessage(m_list->GetSafeHwnd(), WM_SV_SHOWFOLDER, 0, kFolderA);
  CListCtrlEx* list = m_list->GetListCtrl();
  ASSERT_TRUE(gui_PumpUntil([&] { return list->GetItemCount() == 2; }, 3000));
  ASSERT_EQ(a->textColor.load(), static_cast<COLORREF>(-1));

  m_settings->SetDword("Folders\\1", "TextColor_Normal", 0x112233);
  m_settings->SetDword("Folders\\1", "BackgroundColor_Normal", 0x445566);
  m_settings->SetDword("Folders\\2", "TextColor_Normal", 0x778899);
  PostMessage(m_list->GetSafeHwnd(), WM_SV_FOLDERCOLORSCHANGED, 1, kFolderA);
  ASSERT_TRUE(gui_PumpUntil([&] { return a->textColor.load() == 0x112233; }));
  EXPECT_EQ(a->backgroundColor.load(), 0x445566u);
  EXPECT_EQ(a->treeItemCode.load(), kFolderA);
  EXPECT_EQ(a->folderSlot.load(), 3u);
  EXPECT_EQ(b->textColor.load(), static_cast<COLORREF>(-1));  // another folder
  EXPECT_EQ(c->textColor.load(), static_cast<COLORREF>(-1));  // another game's registry
  gui_Pump(50);
  EXPECT_EQ(list->GetItemCount(), 2);
  EXPECT_GE(RowOf(a), 0);
  EXPECT_GE(RowOf(c), 0);

  // A redraw request keeps the rows.
  PostMessage(m_list->GetSafeHwnd(), WM_SV_REDRAWLIST, 0, 0);
  gui_Pump(50);
  EXPECT_EQ(list->GetItemCount(), 2);
}

TEST_F(ServerListInFrameGui, PasteFollowsTheClipboardWithoutAskingItAsAMenuOpens) {
  CClipboardWatch& watch = m_list->ClipboardWatch();
  wxMenuItem* paste = m_frame->GetMenuBar()->FindItem(W(ID_EDIT_PASTE));
  ASSERT_NE(paste, nullptr);
  const auto pasteEnabled = [this] { return m_frame->GetCommandUi(ID_EDIT_PASTE).enabled; };
  // Asks again until the answer is the one expected (the X server may still
  // be handing the clipboard over).
  const auto heard = [&](int expected, const std::function<void()>& ask) {
    return gui_PumpUntil(
        [&] {
          if (!watch.IsAsking() && watch.Has() != expected) ask();
          return !watch.IsAsking() && watch.Has() == expected;
        },
        5000);
  };
  const auto activate = [this] {
    wxActivateEvent event(wxEVT_ACTIVATE, true, m_frame->GetId());
    m_frame->ProcessWindowEvent(event);
  };

  // An emptied clipboard: nothing to paste, heard when the window is activated.
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->SetData(new wxTextDataObject("x"));
  wxTheClipboard->Clear();
  wxTheClipboard->Close();
  ASSERT_TRUE(heard(0, activate));
  EXPECT_EQ(pasteEnabled(), 0);

  // Our own copy is known at once, without a question.
  CServerRecord* server = NewServer(1, "127.0.0.1:27960", kFolderA, 0);
  ASSERT_TRUE(gui_PumpUntil([&] { return RowOf(server) >= 0; }, 3000));
  ASSERT_EQ(m_list->SelectServerRow(server, 1), 1);
  m_list->CopySelectedToClipboard();
  EXPECT_EQ(watch.Has(), 1);
  EXPECT_EQ(pasteEnabled(), 1);
  EXPECT_TRUE(paste->IsEnabled()) << "the menu item follows at once";
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->Clear();
  wxTheClipboard->Close();
  ASSERT_TRUE(heard(0, activate));
  EXPECT_FALSE(paste->IsEnabled());

  // Another program's text, heard as the Edit menu opens: the open menu's
  // item follows the answer when it comes.
  {
    CForeignClipboardOwner owner("192.0.2.7:27960");
    if (!owner.Ready()) GTEST_SKIP() << "no python3 with Tk to own the clipboard";
    ASSERT_TRUE(heard(1, [this] { OpenMenu("&Edit"); }));
    EXPECT_EQ(pasteEnabled(), 1);
    EXPECT_TRUE(paste->IsEnabled());
  }
  // Its owner gone, the clipboard is empty again.
  ASSERT_TRUE(heard(0, activate));
  EXPECT_EQ(pasteEnabled(), 0);
  EXPECT_FALSE(paste->IsEnabled());
}

}  // namespace
