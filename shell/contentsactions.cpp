// The server list's actions: commands, double click, keys, the context
// menu, the clipboard, delete and moves, the drag onto the tree and the
// trace route.  Window thread only.
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/popupwin.h>
#include <wx/settings.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "controls/dragpicture.h"
#include "controls/listctrl.h"
#include "core/columns.h"
#include "core/game.h"
#include "core/messages.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/watches.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "platform/msgbox.h"
#include "platform/syscolors.h"
#include "platform/vkeys.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"
#include "query/pingframework.h"
#include "shell/app.h"
#include "shell/appwindow.h"
#include "shell/commandids.h"
#include "shell/commandservice.h"
#include "shell/contentsview.h"
#include "shell/folderstore.h"
#include "shell/frameglobals.h"
#include "shell/gameicons_wx.h"
#include "shell/menuwx.h"
#include "shell/rcon.h"
#include "shell/serverview.h"
#include "shell/textoutput.h"
#include "shell/treeview.h"

namespace {

constexpr UINT kCopy = 57634;
constexpr UINT kPaste = 57637;
constexpr UINT kSelectAll = 57642;
constexpr const char* kTraceTitle = "Traceroute results";
constexpr const char* kDialogFailed = "Sorry, the dialog could not be created.";
constexpr const char* kServerListGroup = "Settings\\Servers\\ServerList";
constexpr const char* kServersGroup = "Settings\\Servers";

// Commands the list hands to the main window as they are, and the
// "Launch Your Own Server" entries it hands on under other ids.
constexpr UINT kFrameCommands[] = {33323, 33181, 33288, 33195};
// The first id of a pair is the one the list receives, the second the one it posts to the frame:
// 32883 goes out as 32882.
constexpr std::pair<UINT, UINT> kLaunchCommands[] = {
    {32883, 32882}, {32932, 32887}, {32933, 32888}, {32878, 32877}, {32935, 32934}};

HWND TreeWindow() {
  CSorvenixView* tree = g_pTreeView.load();
  return tree ? tree->GetHwnd() : 0;
}

HWND FrameWindow() {
  CMainFrame* frame = g_pMainFrame.load();
  return frame ? frame->GetHwnd() : 0;
}

// Null when there is no tree view or when it is of another type, so callers test the result before
// using it.
CSorvenixTreeView* TreeView() { return dynamic_cast<CSorvenixTreeView*>(g_pTreeView.load()); }

}  // namespace

// The list control must exist before this is called: without it only the menu handler is bound,
// and neither the drag events nor the clipboard watch are set up.
void CContentsListView::BindActionEvents() {
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) { OnListCommand(frame_WxIdToCommand(event.GetId())); });
  CListCtrlEx* list = GetListCtrl();
  if (!list) return;
  // The list holds the mouse from the press on, so the drag follows its
  // events; the list still sees each one.
  list->Bind(wxEVT_MOTION, &CContentsListView::OnDragMotion, this);
  list->Bind(wxEVT_LEFT_UP, &CContentsListView::OnDragEnd, this);
  m_clipboard.Watch(wxGetTopLevelParent(this));
}

wxWindow* CContentsListView::GetTraceWindow() const { return m_traceWindow; }

// Keeps m_focusedRow and m_selectedServer in step; a negative row clears the server. The commands
// act on m_selectedServer, so a click handler calls this before it starts an action or builds a
// menu.
void CContentsListView::FollowRow(int row) {
  m_focusedRow = row;
  m_selectedServer = row >= 0 ? m_model.GetServerAt(row) : nullptr;
  UpdateCommandStates();
}

// ---- commands -----------------------------------------------------------------------

int CContentsListView::OnListCommand(UINT command) {
  CServerRecord* server = m_selectedServer;
  // These ids come from the last context menu built, so they are looked up in m_moveTo before the
  // fixed ids are tried.
  for (const CMoveToEntry& entry : m_moveTo) {
    if (entry.command != command) continue;
    MoveSelectedToFolder(entry.folder);
    return 1;
  }
  for (UINT forwarded : kFrameCommands) {
    if (forwarded != command) continue;
    // Posted, so the frame acts on it after this handler has returned. The command counts as
    // handled even when there is no frame.
    if (HWND frame = FrameWindow()) PostMessage(frame, WM_COMMAND, command, 0);
    return 1;
  }
  for (const auto& launch : kLaunchCommands) {
    if (launch.first != command) continue;
    if (HWND frame = FrameWindow()) PostMessage(frame, WM_COMMAND, launch.second, 0);
    return 1;
  }
  switch (command) {
    case ID_CONNECT:
    case ID_CONNECT_PASSWORD:
      // Only the record's address travels in lParam, so the record must still exist when the tree
      // takes the message from its queue.
      if (server) PostMessage(TreeWindow(), WM_SV_CONNECT, 0, reinterpret_cast<LPARAM>(server));
      return 1;
    case ID_REMOTE_ADMIN: CServerView::OpenForServer(server, CServerView::PANE_ADMINISTRATION); return 1;
    case ID_OPEN_SERVER_WINDOW: CServerView::OpenForServer(server, CServerView::PANE_DEFAULT); return 1;
    case ID_SERVER_PROPERTIES: CServerView::OpenForServer(server, CServerView::PANE_PROPERTIES); return 1;
    case ID_WATCH_SERVER: OnWatchServer(); return 1;
    case ID_STOP_WATCHING: OnStopWatching(); return 1;
    case ID_NEW_SERVER: PostMessage(TreeWindow(), WM_SV_NEWSERVER, 0, 0); return 1;
    case ID_OPEN_CONTAINING_FOLDER:
      if (server) OnSelectServer(0, server, server->treeItemCode.load());
      return 1;
    case ID_PING_SELECTED:
      if (CPingFramework* ping = g_pPingFramework.load()) {
        // Pings the whole selection, not just the focused server.
        std::vector<CServerRecord*> servers;
        GetSelectedServers(&servers);
        for (CServerRecord* each : servers) ping->QueuePing(each, 0);
      }
      return 1;
    case ID_TRACEROUTE: OnTraceRoute(); return 1;
    case kCopy: CopySelectedToClipboard(); return 1;
    case kPaste: PasteFromClipboard(); return 1;
    case kSelectAll: SelectAll(); return 1;
    case ID_DELETE: OnDelete(); return 1;
    case ID_MOVE_TO_NEW_FOLDER:
    case ID_NEW_FOLDER:
      if (CSorvenixTreeView* tree = TreeView(); tree && server) {
        const DWORD code = tree->CreateFolder(static_cast<DWORD>(server->gameType.load()), "New Folder", 1, 1);
        // The test for -1 matters beyond skipping a move: MoveServersToFolder reads -1 as "the
        // last drop folder", so passing it on would send the servers there. ID_NEW_FOLDER stops
        // once the folder is created.
        if (command == ID_MOVE_TO_NEW_FOLDER && code != static_cast<DWORD>(-1)) MoveSelectedToFolder(code);
      }
      return 1;
    case ID_REFRESH_ALL: PostMessage(TreeWindow(), WM_SV_SERVERUPDATED, 0, 0); return 1;
    case ID_REFRESH_FOLDER:
    case ID_PING_FOLDER:
    case ID_STOP: PostMessage(TreeWindow(), WM_COMMAND, command, 0); return 1;
    default: return 0;
  }
}

void CContentsListView::OnStopWatching() {
  std::vector<CServerRecord*> servers;
  GetSelectedServers(&servers);
  for (CServerRecord* server : servers) {
    // The selection may mix watched and unwatched servers; only those with status 2 are taken off
    // the watch and announced as changed.
    if (server->watchStatus.load() != 2) continue;
    if (WatchRemoveServerFunction remove = g_watchRemoveServer.load()) remove(server);
    srv_NotifyChanged(server);
  }
  UpdateCommandStates();
}

void CContentsListView::OnDoubleClick(int row) {
  FollowRow(row);
  if (!m_selectedServer) return;
  // 0 opens the server window and 1 connects. Without a settings object the 0 stands. Connecting
  // goes through OnListCommand, so it takes the same path as the menu entry.
  int action = 0;
  if (CSettingsFramework* settings = g_pSettingsFramework)
    action = settings->GetInt(kServerListGroup, "DoubleClickServerAction", 0, 1);
  if (action == 1) OnListCommand(ID_CONNECT);
  else CServerView::OpenForServer(m_selectedServer, CServerView::PANE_DEFAULT);
}

void CContentsListView::OnKeyDown(int vk) {
  // vk carries no modifiers, so the Control key is read from the keyboard state. Only the letter
  // shortcuts depend on it; Delete and Insert act with or without it.
  const bool control = wxGetKeyState(WXK_CONTROL);
  if (vk == VK_DELETE) OnDelete();
  else if (vk == VK_INSERT) PostMessage(TreeWindow(), WM_SV_NEWSERVER, 0, 0);
  else if (control && vk == 'C') CopySelectedToClipboard();
  else if (control && vk == 'V') PasteFromClipboard();
}

// Appends one text line per place, in screen coordinates, to what out already holds. Folder
// 0x90000001 with 3 rows starts with "shown 90000001 3"; the row0 line gives the middle of the
// first name cell and is left out when the list is empty or the cell has no rectangle.
void CContentsListView::DescribePlaces(std::string* out) {
  CListCtrlEx* list = GetListCtrl();
  if (!list || !out) return;
  const wxPoint centre = list->ClientToScreen(wxPoint(list->GetClientSize().x / 2, list->GetClientSize().y / 2));
  // The longest line needs 28 bytes: 6 for "shown ", 8 hex digits, a blank, up to 11 characters
  // for the number, the line feed and the closing zero.
  char shown[32];
  std::snprintf(shown, sizeof shown, "shown %08x %d\n", m_model.GetFolderCode(), m_model.GetRowCount());
  *out += shown;
  *out += "list " + std::to_string(centre.x) + " " + std::to_string(centre.y) + "\n";
  RECT cell;
  if (m_model.GetRowCount() > 0 && list->GetCellRect(0, SRV_COLUMN_NAME, &cell)) {
    const wxPoint row = list->ClientToScreen(wxPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    *out += "row0 " + std::to_string(row.x) + " " + std::to_string(row.y) + "\n";
  }
}

// ---- context menu -------------------------------------------------------------------

CMenuModel CContentsListView::BuildContextMenu() {
  CServerRecord* server = m_selectedServer;
  CServerMenuInput input;
  input.busy = m_busy || g_busy.load();
  input.shownFolder = m_model.GetFolderCode();
  // Cleared even when no server is selected, so that OnListCommand cannot match move entries left
  // from an earlier menu.
  m_moveTo.clear();
  if (server) {
    input.hasServer = 1;
    input.game = static_cast<DWORD>(server->gameType.load());
    input.serverFolder = server->treeItemCode.load();
    input.region = server->regionId.load();
    input.watched = server->watchStatus.load() == 2;
    input.requiresPassword = server->passwordFlag.load() != 0;
    input.canSpectate = game_CanSpectate(input.game);
    input.spectateOn = g_spectateOnConnect.load();
    // The menu gets only command and name; the folder stays behind in m_moveTo, where
    // OnListCommand finds it again by the command.
    m_moveTo = list_MoveToEntries(g_pSettingsFramework, input.game, input.serverFolder);
    for (const CMoveToEntry& entry : m_moveTo) input.moveTo.emplace_back(entry.command, entry.name);
  }
  return menu_ServerContextMenu(input);
}

// The row is followed first because BuildContextMenu describes m_selectedServer. The point is in
// the list's client coordinates, as PopupMenu expects.
void CContentsListView::OnRClick(int row, LPARAM point) {
  FollowRow(row);
  CListCtrlEx* list = GetListCtrl();
  if (!list) return;
  std::unique_ptr<wxMenu> menu(menu_ToWxMenu(BuildContextMenu()));
  // A borrowed pointer for OnClipboardChanged, set before the clipboard is asked so that a new
  // answer can reach this menu. PopupMenu returns once the menu is dismissed, and the pointer must
  // be cleared then because the unique_ptr deletes the menu on return.
  m_openMenu = menu.get();
  m_clipboard.Refresh();
  list->PopupMenu(menu.get(), wxPoint(GET_X_LPARAM(point), GET_Y_LPARAM(point)));
  m_openMenu = nullptr;
}

// ---- clipboard ----------------------------------------------------------------------

void CContentsListView::CopySelectedToClipboard() {
  std::string lineTemplate;
  if (CSettingsFramework* settings = g_pSettingsFramework)
    settings->GetString(kServersGroup, "ClipboardTextFormat", &lineTemplate, "", 0);
  std::vector<CServerRecord*> servers;
  GetSelectedServers(&servers);
  // The selection is tested first, so an empty one leaves the clipboard unopened and its content
  // in place. From here on a successful Open needs its Close.
  if (servers.empty() || !wxTheClipboard->Open()) return;
  std::string text;
  std::string keys;
  clip_BuildCopyTexts(servers, lineTemplate, &text, &keys);
  // One copy offers two forms: plain text for other programs, marked as preferred, and the server
  // keys in the program's own format, which PasteFromClipboard tries first. The composite owns
  // both parts.
  auto* both = new wxDataObjectComposite;
  both->Add(new wxTextDataObject(wx_FromBytes(text)), true);
  auto* serversData = new wxCustomDataObject(g_serversClipboardFormat);
  // The closing zero is stored too: keys of 10 bytes go out as 11.
  serversData->SetData(keys.size() + 1, keys.c_str());
  both->Add(serversData);
  // The clipboard takes ownership of the composite here, so it must not be deleted afterwards.
  const bool set = wxTheClipboard->SetData(both);
  wxTheClipboard->Close();
  if (set) m_clipboard.SetKnown(1);
}

// Takes the program's own format when it is there and can be read, otherwise plain text as UTF-8.
// When neither can be read, bytes stays empty and list_PasteLines gets a length of 0.
void CContentsListView::PasteFromClipboard() {
  if (!wxTheClipboard->Open()) return;
  std::string bytes;
  wxCustomDataObject servers(g_serversClipboardFormat);
  wxTextDataObject plain;
  if (wxTheClipboard->IsSupported(g_serversClipboardFormat) && wxTheClipboard->GetData(servers))
    bytes.assign(static_cast<const char*>(servers.GetData()), servers.GetSize());
  else if (wxTheClipboard->IsSupported(wxDF_TEXT) && wxTheClipboard->GetData(plain))
    bytes = std::string(plain.GetText().utf8_str());
  // Closed before the lines are worked on, so other programs are not kept from the clipboard
  // meanwhile.
  wxTheClipboard->Close();
  list_PasteLines(bytes.data(), bytes.size(), m_model.GetFolderCode());
}

int CContentsListView::HasServersOnClipboard() { return m_clipboard.Has(); }

// The menus already shown follow a new answer: the frame's, and the list's
// own while it is open.
void CContentsListView::OnClipboardChanged() {
  if (wxWindow* top = wxGetTopLevelParent(this)) top->UpdateWindowUI();
  if (m_openMenu) m_openMenu->UpdateUI();
}

// ---- delete and move ----------------------------------------------------------------

// After servers left the shown set: the rows follow, and an emptied LAN
// folder tells the tree.
void CContentsListView::AfterRowsLeft(DWORD shown) {
  // Selection, server and focused row are dropped before PullRows, since row numbers shift and the
  // remembered server may no longer be in this folder.
  DeselectAll();
  m_selectedServer = nullptr;
  m_focusedRow = -1;
  PullRows();
  const int count = m_model.GetRowCount();
  // The top four bits of the code tell the kind of folder: 0x90000002 >> 28 is 9. The message goes
  // out with one row left as well as with none, and its wParam carries the count.
  if ((shown >> 28) == 0x9 && count <= 1) PostMessage(TreeWindow(), WM_SV_FOLDERNOTEMPTY, count, shown);
  UpdateCommandStates();
  if (CListCtrlEx* list = GetListCtrl()) list->Refresh();
}

void CContentsListView::OnDelete() {
  std::vector<CServerRecord*> servers;
  GetSelectedServers(&servers);
  // The records, not the rows: the rows may move while the question is open.
  if (list_ConfirmAndDeleteServers(g_pSettingsFramework, g_pViewFramework, servers, GetSafeHwnd()) == 0) return;
  AfterRowsLeft(m_model.GetFolderCode());
}

void CContentsListView::MoveServersToFolder(const std::vector<CServerRecord*>& servers, DWORD target) {
  if (servers.empty()) return;
  // -1 stands for the folder that the last drag pointed at, which OnDragEnd relies on.
  if (target == static_cast<DWORD>(-1)) target = m_dropFolder;
  // Read before the move, so AfterRowsLeft judges the folder the servers came from.
  const DWORD shown = m_model.GetFolderCode();
  if (list_MoveServersToFolder(g_pSettingsFramework, g_pViewFramework, servers, target, shown) == 0) return;
  AfterRowsLeft(shown);
}

void CContentsListView::MoveSelectedToFolder(DWORD target) {
  std::vector<CServerRecord*> servers;
  GetSelectedServers(&servers);
  MoveServersToFolder(servers, target);
}

// Moves one server whether or not it is selected; a successful move still clears the whole
// selection through AfterRowsLeft.
void CContentsListView::MoveServerToFolder(CServerRecord* server, DWORD target) {
  if (server) MoveServersToFolder({server}, target);
}

// ---- drag onto the tree -------------------------------------------------------------

void CContentsListView::OnBeginDrag(int row, LPARAM point) {
  // Clears away the picture and timer of a drag that never saw its button release.
  EndDrag();
  CServerRecord* server = m_model.GetServerAt(row);
  std::vector<CServerRecord*> selected;
  GetSelectedServers(&selected);
  if (!server || selected.empty()) return;
  // The game of the pressed row stands for the whole drag: it picks the icon and is what the
  // tree's hit test is given, while the picture's count covers all selected servers.
  m_dragGame = server->gameType.load();
  m_dragging = 1;
  // 0 means no target, so a release before any motion moves nothing.
  m_dropFolder = 0;
  auto* picture =
      new CDragPicture(this, drag_ServerPicture(nullptr, g_gameIconList, m_dragGame, static_cast<int>(selected.size())));
  picture->Position(wxPoint(GET_X_LPARAM(point), GET_Y_LPARAM(point)), wxSize(0, 0));
  picture->Show();
  m_dragImage = picture;
}

void CContentsListView::OnDragMotion(wxMouseEvent& event) {
  event.Skip();
  if (!m_dragging) return;
  CListCtrlEx* list = GetListCtrl();
  CSorvenixTreeView* tree = TreeView();
  const wxPoint screen = list ? list->ClientToScreen(event.GetPosition()) : wxGetMousePosition();
  // Worked out afresh on each motion, so a pointer that has left a folder no longer has a target.
  m_dropFolder = 0;
  if (tree && tree->GetScreenRect().Contains(screen)) {
    const int y = tree->ScreenToClient(screen).y;
    // Motions arrive in quick succession near an edge, so the timer is started only when it is not
    // running yet.
    if (list_DragScrollDirection(y, tree->GetClientSize().y, 1) != 0 && !IsTimerRunning(LIST_DRAG_TIMER))
      SetTimer(LIST_DRAG_TIMER, LIST_DRAG_SCROLL_MS);
    const TreeItem target = tree->HitTestFolder(&screen, m_dragGame);
    // TREE_ROOT is the hit test's answer for no folder here; the target then stays 0 and the
    // cursor shows no entry.
    if (target != TREE_ROOT) m_dropFolder = tree->GetItemCode(target);
  } else if (tree) {
    tree->HitTestFolder(nullptr, 0);
  }
  if (list) list->SetCursor(m_dropFolder ? drag_DropCursor() : wxCursor(wxCURSOR_NO_ENTRY));
  // The picture trails the pointer by 12 pixels each way: a pointer at 100, 200 puts it at 112,
  // 212.
  if (m_dragImage) m_dragImage->Move(screen.x + 12, screen.y + 12);
}

// Keeps the tree scrolling while the pointer rests near an edge and sends no motion events, which
// is why the position is asked for here. The timer stops itself once there is no drag, no tree or
// no direction; OnDragMotion starts it again.
void CContentsListView::OnDragTimer() {
  CSorvenixTreeView* tree = TreeView();
  if (!m_dragging || !tree) {
    KillTimer(LIST_DRAG_TIMER);
    return;
  }
  const wxPoint screen = wxGetMousePosition();
  const int inside = tree->GetScreenRect().Contains(screen);
  const int direction = list_DragScrollDirection(tree->ScreenToClient(screen).y, tree->GetClientSize().y, inside);
  if (direction == 0) KillTimer(LIST_DRAG_TIMER);
  else tree->ScrollLines(direction);
}

void CContentsListView::OnDragEnd(wxMouseEvent& event) {
  event.Skip();
  if (!m_dragging) return;
  const DWORD target = m_dropFolder;
  // Picture, timer and cursor are put back before the servers move and the rows change.
  EndDrag();
  // -1: the drop target, which stays remembered after the drag.
  if (target) MoveSelectedToFolder(static_cast<DWORD>(-1));
}

// Can be called with no drag in progress: the picture is tested for null and the rest is skipped.
// It leaves m_dropFolder alone, because OnDragEnd moves the servers only after this call.
void CContentsListView::EndDrag() {
  if (m_dragImage) {
    m_dragImage->Hide();
    m_dragImage->Destroy();
  }
  m_dragImage = nullptr;
  if (!m_dragging) return;
  m_dragging = 0;
  KillTimer(LIST_DRAG_TIMER);
  if (CSorvenixTreeView* tree = TreeView()) tree->HitTestFolder(nullptr, 0);
  if (CListCtrlEx* list = GetListCtrl()) list->SetCursor(wxNullCursor);
}

// ---- trace route --------------------------------------------------------------------

void CContentsListView::OnTraceRoute() {
  // One output window serves repeated traces: an existing one is restored if minimised and brought
  // to the front, otherwise one is created. It has to exist before StartTraceRoute, which is given
  // its handle.
  CServerRecord* server = m_selectedServer;
  if (!server) return;
  if (m_traceWindow) {
    m_traceWindow->Iconize(false);
    m_traceWindow->Raise();
  } else {
    m_traceWindow = new CTextOutput(GetSafeHwnd());
    m_traceWindow->Create(this);
    m_traceWindow->SetTitle(kTraceTitle);
    m_traceWindow->Show();
  }
  if (CPingFramework* ping = g_pPingFramework.load()) ping->StartTraceRoute(server, m_traceWindow->GetSafeHwnd());
}
