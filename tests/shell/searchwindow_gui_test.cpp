// The server-search window on real windows: a search by name fills the
// result list, Copy puts both formats on the clipboard, the result menu
// shows the server in its folder and moves it, a deleted server leaves the
// results, and closing stores the placement and tells the main frame.
#include "filters/wx/searchwindow.h"

#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/propgrid/propgrid.h>

#include <cstdio>
#include <set>
#include <string>

#include "controls/listctrl.h"
#include "controls/listview.h"
#include "core/game.h"
#include "core/language.h"
#include "core/neighbours/mainframe.h"
#include "shell/servercells.h"
#include "shell/stringtable.h"
#include "tests/guisupport/gui.h"
#include "tests/shell/folder_fixture.h"

namespace {

// Drives a live search window over three stored servers and checks its rows, its clipboard data
// and the messages it sends to two recorders, one in place of the server list and one in place of
// the main frame. SetUp hands the module its links before a window exists; a test then opens a
// window through Open or searchwnd_Open, fills the name criterion and searches. Posted messages
// take effect only while the event loop runs, so checks on them follow a pump. TearDown removes
// the window before it clears the links and language data.
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecordsAtExit);

constexpr int kGame = GAME_QUAKE3;
constexpr DWORD kInternet = 0x20000000u | kGame;
// The high bits tell the kind of set and the low bits the folder slot or, as in kInternet, the
// game: kFolder | 1 is the folder that SetUp names "Clan".
constexpr DWORD kFolder = 0xE0000000u;
const std::string kResources = SV_SOURCE_RESOURCES;

// The result menu answered by the test instead of the user.
class CAnsweredSearchWnd : public CSearchServersWnd {
 public:
  // The command id TrackMenu reports as picked. It stays 0 where a test only needs the menu to
  // open.
  UINT answer = 0;
  std::string title;
  std::set<std::string> offered;

 protected:
  // Looks one level down, into submenus only, so plain items of the result menu itself never reach
  // offered. The labels are copied as strings, because the menu need not outlive the call. offered
  // is not cleared here: a second menu would add to the first one's labels.
  UINT TrackMenu(wxMenu& menu, const wxPoint&) override {
    title = menu.GetTitle().utf8_string();
    for (wxMenuItem* item : menu.GetMenuItems())
      if (wxMenu* sub = item->GetSubMenu())
        for (wxMenuItem* entry : sub->GetMenuItems())
          if (!entry->IsSeparator()) offered.insert(entry->GetItemLabelText().utf8_string());
    return answer;
  }
};

class SearchWindowGui : public FolderFixture {
 protected:
  void SetUp() override {
    FolderFixture::SetUp();
    ASSERT_GT(app_LoadStringTable(kResources + "/strings/strings.tsv"), 0);
    ASSERT_EQ(1, lang_LoadFile((kResources + "/Data/Languages/lang-en.xml").c_str()));
    lang_SetStringLoader([](unsigned id) { return app_StringKey(id); });
    CSearchWindowLinks links;
    links.cellText = list_GetServerCellText;
    links.drawCell = list_ServerCellDrawFunc;
    // Reads the static at each call, so a test can put another list in place after the links are
    // set.
    links.serverList = [] { return g_listHandle; };
    links.resetGui = 1;
    g_listHandle = m_list.target.Handle();
    searchwnd_SetLinks(links);
    AddFolder(1, "Clan");
    AddFolder(2, "Practice");
    // The red server is stored in folder "Clan" and listed in the game's
    // internet list too.
    m_red = Record("10.0.0.12:27961", "^1Red ^7Arena", "27960", kFolder | 1);
    // A join port of "0" counts as none: the copied text keeps the 27960 of the address key.
    m_redToo = Record("10.0.0.13:27960", "red zone", "0", kInternet);
    Record("10.0.1.5:27960", "Blue Base", "", kInternet);
    // A server gets one row for each set it is in. Two sets for m_red and one for m_redToo make
    // the 3 rows that a search for "red" must give.
    Include(m_red, kFolder | 1);
    Include(m_red, kInternet);
    Include(m_redToo, kInternet);
  }
  void TearDown() override {
    // wxWidgets may put off the deletion of a top-level window, so the queue is flushed while the
    // links and strings the window uses are still in place.
    if (m_window) m_window->Destroy();
    gui_Flush();
    searchwnd_SetLinks(CSearchWindowLinks{});
    lang_SetStringLoader(nullptr);
    lang_Shutdown();
    FolderFixture::TearDown();
  }
  void AddFolder(DWORD slot, const char* name) {
    char group[32];
    std::snprintf(group, sizeof group, "Folders\\%x", static_cast<unsigned>(slot));
    m_settings->SetInt(group, "GameType", kGame);
    m_settings->SetString(group, "Name", name);
    // Count is overwritten, not raised, so folders must be added in rising slot order: slots 1 and
    // 2 leave it at 3, the reverse order would leave 2 and put slot 2 beyond the end.
    m_settings->SetDword("Folders", "Count", slot + 1);
    m_sets.push_back(g_pViewFramework->GetOrCreateSet(kFolder | slot));
  }
  // connectPort is the port players join, kept apart from the one in the key. The fixed player
  // numbers give the "3/16" of the users column.
  CServerRecord* Record(const char* key, const char* name, const char* connectPort, DWORD folder) {
    CServerRecord* server = Server(kGame, key, folder);
    srv_SetName(server, name);
    srv_SetText(server, SRV_TEXT_JOINPORT, connectPort);
    server->currentPlayers = 3;
    server->maxPlayers = 16;
    return server;
  }
  void Include(CServerRecord* server, DWORD code) {
    m_sets.push_back(g_pViewFramework->GetOrCreateSet(code));
    g_pViewFramework->AddToSet(server, code, 1);
  }
  void Open() {
    m_window = new CAnsweredSearchWnd;
    ASSERT_TRUE(m_window->Create(nullptr, "Search Results"));
    m_window->SetMainFrame(m_frame.Handle());
    m_window->Show();
    gui_Flush();
  }
  // Goes the way of the search button's message instead of calling OnSearch: the post only queues
  // it and the pump lets it run. The result is the number of rows now in the list, so a search
  // that changes nothing returns the old count.
  int Search(const char* name) {
    m_window->GetSearchDialog()->SetItemText(CSearchServersSearchDlg::kName, name);
    PostMessage(m_window->GetSafeHwnd(), WM_SV_SEARCH, 0, 0);
    gui_Pump(50);
    return m_window->GetList()->GetItemCount();
  }
  std::string Cell(int row, int column) { return m_window->GetList()->GetItemText(row, column); }

  // Static because the serverList link is a lambda without captures and can't reach the fixture
  // object.
  static HWND g_listHandle;
  CRecordingTarget m_frame;
  CAnsweredSearchWnd* m_window = nullptr;
  CServerRecord* m_red = nullptr;
  CServerRecord* m_redToo = nullptr;
  std::vector<CServerSetPtr> m_sets;
};
HWND SearchWindowGui::g_listHandle = 0;

TEST_F(SearchWindowGui, GridHoldsTheCriteriaWithTheLanguageTitles) {
  Open();
  wxPropertyGrid* grid = m_window->GetSearchDialog()->GetGrid();
  ASSERT_NE(nullptr, grid);
  const struct {
    int id;
    const char* title;
    const char* value;
  } items[] = {{1, "IP Address", ""},   {103, "Name", ""},           {102, "Map", ""},
               {100, "Password", "Ignore"}, {101, "PunkBuster", "Ignore"}, {104, "Version", ""},
               {200, "Minimum Players", "0"}, {201, "Minimum Free Slots", "0"}, {202, "Bots", "Ignore"}};
  for (const auto& item : items) {
    wxPGProperty* property = grid->GetPropertyByName(wxString::Format("%d", item.id));
    ASSERT_NE(nullptr, property) << item.id;
    EXPECT_EQ(item.title, property->GetLabel().utf8_string());
    EXPECT_EQ(item.value, property->GetValueAsString().utf8_string());
  }
  // The address item starts selected.
  ASSERT_NE(nullptr, grid->GetSelection());
  EXPECT_EQ("1", grid->GetSelection()->GetName().utf8_string());
  // "Yes" and "No" are the titles the criteria are recognised by.
  grid->SetPropertyValue("202", 2);
  // Choice 1 is "Yes" and choice 2 is "No". Both set the used flag, so the password gives used 1
  // and wanted 1, the bots used 1 and wanted 0, while PunkBuster, left at "Ignore", keeps used 0.
  grid->SetPropertyValue("100", 1);
  const CSearchCriteria c = m_window->GetSearchDialog()->GetCriteria();
  EXPECT_EQ(1, c.botsUsed);
  EXPECT_EQ(0, c.botsWanted);
  EXPECT_EQ(1, c.passwordUsed);
  EXPECT_EQ(1, c.passwordWanted);
  EXPECT_EQ(0, c.punkBusterUsed);
}

TEST_F(SearchWindowGui, SearchByNameListsEachFolderAndCopiesBothFormats) {
  Open();
  ASSERT_EQ(3, Search("RED"));
  std::string game;
  game_GetName(kGame, &game);
  EXPECT_EQ("^1Red ^7Arena", Cell(0, SEARCH_COLUMN_NAME));
  EXPECT_EQ("10.0.0.12:27961", Cell(0, SEARCH_COLUMN_ADDRESS));
  EXPECT_EQ("3/16", Cell(0, SEARCH_COLUMN_USERS));
  EXPECT_EQ(game + ", \"Clan\"", Cell(0, SEARCH_COLUMN_LOCATION));
  EXPECT_EQ(game + ", Internet Games", Cell(1, SEARCH_COLUMN_LOCATION));
  EXPECT_EQ("10.0.0.13:27960", Cell(2, SEARCH_COLUMN_ADDRESS));

  const wxImage shot = gui_Capture(m_window);
  ASSERT_TRUE(shot.IsOk());
  const COLORREF corner = gui_PixelAt(shot, 0, 0);
  // A window that painted nothing would have the corner's colour everywhere and reach width times
  // height; a smaller count means something was drawn.
  EXPECT_LT(gui_CountPixels(shot, wxRect(0, 0, shot.GetWidth(), shot.GetHeight()), corner),
            shot.GetWidth() * shot.GetHeight());

  m_window->SelectAll();
  m_window->CopySelected();
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTextDataObject text;
  ASSERT_TRUE(wxTheClipboard->GetData(text));
  wxCustomDataObject keys(wxDataFormat("Sorvenix-Servers"));
  ASSERT_TRUE(wxTheClipboard->IsSupported(wxDataFormat("Sorvenix-Servers")));
  ASSERT_TRUE(wxTheClipboard->GetData(keys));
  wxTheClipboard->Close();
  // The text takes the join port, 27960 for m_red, while the private format below keeps the key's
  // 27961. m_red appears twice because both of its rows are selected and repeats are not merged.
  EXPECT_EQ("10.0.0.12:27960\r\n10.0.0.12:27960\r\n10.0.0.13:27960", text.GetText().utf8_string());
  const std::string keyBytes(static_cast<const char*>(keys.GetData()), keys.GetSize());
  EXPECT_EQ(std::string("10.0.0.12:27961\r\n10.0.0.12:27961\r\n10.0.0.13:27960") + '\0', keyBytes);

  // Nothing in use: the results stay as they are.
  EXPECT_EQ(3, Search(""));
}

TEST_F(SearchWindowGui, ResultMenuShowsTheServerThenMovesIt) {
  Open();
  ASSERT_EQ(2, Search("arena"));
  // Ids run from 2024 over the offered folders in slot order, so slot 2 gets the first id once
  // slot 1 is left out.
  m_window->answer = 2024;  // "Practice": the server's own folder "Clan" is not offered
  m_window->OnResultMenu(0, wxPoint(10, 10));
  EXPECT_EQ("Search Results", m_window->title);
  EXPECT_EQ((std::set<std::string>{"New Folder...", "Practice"}), m_window->offered);
  const auto messages = m_list.target.Messages();
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ(WM_SV_SHOWSERVERINFOLDER, messages[0].message);
  auto* pair = reinterpret_cast<CShowServerInFolder*>(messages[0].lParam);
  EXPECT_EQ(m_red, pair->server);
  EXPECT_EQ(kFolder | 1, pair->folderCode);
  delete pair;  // the server list's to free
  EXPECT_EQ(WM_SV_MOVETOFOLDER, messages[1].message);
  EXPECT_EQ(static_cast<LPARAM>(kFolder | 2), messages[1].lParam);
  std::string game;
  game_GetName(kGame, &game);
  EXPECT_EQ(game + ", \"Practice\"", Cell(0, SEARCH_COLUMN_LOCATION));

  // Double click and 33081 go to the server list with the row's server.
  m_list.target.Clear();
  PostMessage(m_window->GetSafeHwnd(), WM_SV_LISTDBLCLK, 1, 0);
  m_window->GetList()->SelectItem(1, 0, 1);
  m_window->RunMenuCommand(SEARCH_CMD_SHOW_IN_LIST, 1);
  // The double click is still queued here. The assertion also guards the reads of more[0] and
  // more[1] below.
  ASSERT_TRUE(gui_PumpUntil([this] { return m_list.target.Messages().size() >= 2; }));
  const auto more = m_list.target.Messages();
  EXPECT_EQ(WM_SV_SELECTSERVER, more[0].message);
  EXPECT_EQ(WM_SV_SERVERADDED, more[1].message);
  EXPECT_EQ(2u, more[1].wParam);
  EXPECT_EQ(reinterpret_cast<LPARAM>(m_red), more[1].lParam);
}

TEST_F(SearchWindowGui, DeletedServerLeavesTheResultsAndClosingTellsTheFrame) {
  // The main frame's open and raise go through the module.
  searchwnd_Open(m_frame.Handle(), nullptr);
  CSearchServersWnd* window = searchwnd_Get();
  ASSERT_NE(nullptr, window);
  searchwnd_Open(m_frame.Handle(), nullptr);
  EXPECT_EQ(window, searchwnd_Get());
  window->GetSearchDialog()->SetItemText(CSearchServersSearchDlg::kName, "red");
  window->OnSearch();
  ASSERT_EQ(3, window->GetList()->GetItemCount());
  // One call must take out both rows of m_red, which brings 3 rows down to 1.
  searchwnd_RemoveServer(m_red);
  ASSERT_EQ(1, window->GetList()->GetItemCount());
  EXPECT_EQ("10.0.0.13:27960", window->GetList()->GetItemText(0, SEARCH_COLUMN_ADDRESS));

  // Kept before Close, since the window can't be asked for its handle afterwards and the frame's
  // message carries it.
  const HWND handle = window->GetSafeHwnd();
  window->Close();
  ASSERT_TRUE(m_frame.WaitForCount(1));
  EXPECT_EQ(WM_SV_CHILDCLOSED, m_frame.Messages()[0].message);
  EXPECT_EQ(static_cast<LPARAM>(handle), m_frame.Messages()[0].lParam);
  EXPECT_EQ(nullptr, searchwnd_Get());
  EXPECT_TRUE(searchwnd_OnChildClosed(handle));
  // The first call made the module forget the handle, so the same handle is no longer recognised.
  EXPECT_FALSE(searchwnd_OnChildClosed(handle));
  EXPECT_TRUE(m_settings->Exists("Settings\\Window", "CSearchServersWnd"));
  gui_Flush();
}

// A drag shows its picture and ends on the button's release; the drop
// moves nothing (servers move only through the result menu).
TEST_F(SearchWindowGui, DragEndsWithoutMovingAnything) {
  Open();
  ASSERT_EQ(3, Search("red"));
  m_window->SelectAll();
  m_list.target.Clear();
  const wxPoint at = m_window->GetList()->ClientToScreen(wxPoint(20, 20));
  // SendMessage returns after the handler has run, so the drag state can be read without a pump.
  // The screen point travels as two 16-bit halves of lParam.
  SendMessage(m_window->GetSafeHwnd(), WM_SV_LISTBEGINDRAG, 0, MAKELPARAM(at.x, at.y));
  EXPECT_EQ(1, m_window->IsDragging());
  wxMouseEvent up(wxEVT_LEFT_UP);
  up.SetEventObject(m_window->GetList());
  m_window->GetList()->GetEventHandler()->ProcessEvent(up);
  EXPECT_EQ(0, m_window->IsDragging());
  // Gives a message posted by the drop time to arrive; without the pump an empty recorder would
  // prove nothing.
  gui_Pump(50);
  EXPECT_TRUE(m_list.target.Messages().empty());
}

// The show-in-folder pair is freed when the server list is gone before the
// message arrives (the leak checker of the sanitizer build sees it
// otherwise).
TEST_F(SearchWindowGui, ShowInFolderPairOfAGoneListIsFreed) {
  auto* host = new wxFrame(nullptr, wxID_ANY, "Server list");
  auto* list = new CListViewEx;
  ASSERT_TRUE(list->Create(host, wxID_ANY));
  g_listHandle = list->GetSafeHwnd();
  Open();
  ASSERT_EQ(3, Search("red"));
  m_window->OnResultMenu(0, wxPoint(1, 1));
  list->Destroy();  // a child goes at once, before the queued message
  host->Destroy();
  gui_Pump(50);
  g_listHandle = m_list.target.Handle();
}

}  // namespace
