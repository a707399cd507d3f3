/*
 * Gives the search, friends and history windows callbacks and values through which they reach the
 * shell's tree, server list, icons and settings. The callbacks load the global view pointers at
 * each call, so they cope with a view that does not exist at that moment. The values that
 * searchlinks_Install copies, such as the game images and the reset flag, stay as they were at
 * that call until it runs again.
 */
#include "shell/searchlinks.h"

#include "core/neighbours/display.h"
#include "core/neighbours/views.h"
#include "filters/wx/friendswindow.h"
#include "filters/wx/historyview.h"
#include "filters/wx/searchwindow.h"
#include "shell/app.h"
#include "shell/appicons.h"
#include "shell/contentsview.h"
#include "shell/gameicons_wx.h"
#include "shell/servercells.h"
#include "shell/serverview.h"
#include "shell/teststate.h"
#include "shell/treeview.h"

namespace {

constexpr int kSmallIcon = 16;

// The cast gives null both for no tree and for a view of another type, so one null test in the
// callers covers both.
CSorvenixTreeView* Tree() { return dynamic_cast<CSorvenixTreeView*>(g_pTreeView.load()); }

DWORD CreateFolder(DWORD game) {
  CSorvenixTreeView* tree = Tree();
  // Without a tree the result is 0xFFFFFFFF.
  return tree ? tree->CreateFolder(game, "New Folder", 1, 1) : static_cast<DWORD>(-1);
}

wxWindow* TreeWindow() { return Tree(); }

DWORD HitTestFolder(const wxPoint* screen, int game) {
  CSorvenixTreeView* tree = Tree();
  if (!tree) return 0;
  const TreeItem item = tree->HitTestFolder(screen, game);
  // 0 stands for no folder under the point; a hit on TREE_ROOT counts as none.
  return item != TREE_ROOT ? tree->GetItemCode(item) : 0;
}

void ScrollTree(int lines) {
  if (CSorvenixTreeView* tree = Tree()) tree->ScrollLines(lines);
}

HWND ServerList() {
  CContentsView* list = g_pContentsView.load();
  return list ? list->GetHwnd() : 0;
}

int TooltipsEnabled() { return g_enableTooltips[0].load(); }

COLORREF BackgroundColor() {
  // A COLORREF colour leaves its top byte zero, so 0xFFFFFFFF cannot be mistaken for an override
  // colour.
  return g_backgroundColorOverride.load() ? g_backgroundColor.load() : static_cast<COLORREF>(-1);
}

int CurrentTheme() { return g_currentTheme.load(); }

int CountBots() { return g_includeBotsInPlayerCount.load(); }

// Does the same as AppIconFile but takes an int, as the search and friends links use this one and
// the history links the unsigned one.
HICON AppIcon(int number) { return app_LoadIconFile(static_cast<unsigned>(number), kSmallIcon, kSmallIcon); }

HICON AppIconFile(unsigned number) { return app_LoadIconFile(number, kSmallIcon, kSmallIcon); }

void MoveServerToFolder(CServerRecord* server, DWORD folderCode) {
  // Does nothing when the contents view is missing or is not a CContentsListView.
  if (auto* list = dynamic_cast<CContentsListView*>(g_pContentsView.load())) list->MoveServerToFolder(server, folderCode);
}

void CreateNamedFolder(DWORD game, const char* name) {
  if (CSorvenixTreeView* tree = Tree()) tree->CreateFolder(game, name, 1, 1);
}

void PublishHistory(const std::string& text) { teststate_Write("history", text); }

void OpenServerWindow(CServerRecord* server) { CServerView::OpenForServer(server, CServerView::PANE_DEFAULT); }

}  // namespace

void searchlinks_Install() {
  CSearchWindowLinks links;
  links.cellText = list_GetServerCellText;
  links.drawCell = list_ServerCellDrawFunc;
  links.gameIcons = g_gameIconList;
  links.createFolder = CreateFolder;
  links.treeWindow = TreeWindow;
  links.hitTestFolder = HitTestFolder;
  links.scrollTree = ScrollTree;
  links.serverList = ServerList;
  links.tooltipsEnabled = TooltipsEnabled;
  links.backgroundColor = BackgroundColor;
  links.currentTheme = CurrentTheme;
  links.countBots = CountBots;
  links.appIcon = AppIcon;
  links.resetGui = g_resetGui.load();
  searchwnd_SetLinks(links);
  CFriendsWindowLinks friends;
  friends.appIcon = AppIcon;
  friends.resetGui = g_resetGui.load();
  friendswnd_SetLinks(friends);
  CHistoryBrowserLinks history;
  history.appIcon = AppIconFile;
  history.moveServerToFolder = MoveServerToFolder;
  history.createFolder = CreateNamedFolder;
  history.openServerWindow = OpenServerWindow;
  // Set only while the test state is enabled; otherwise the member keeps its default.
  if (teststate_Enabled()) history.publish = PublishHistory;
  historybrowser_SetLinks(history);
}
