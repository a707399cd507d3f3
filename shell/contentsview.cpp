/*
 * Joins a row model to a virtual list control. Worker threads announce changes by message,
 * WindowProc answers with PullRows, and the model then updates the control through the Rows
 * adapter on the window's own thread. Cell contents go the other way on demand: the control calls
 * FillRow, which finds the server by row number. A selection reported by the control is resolved
 * to a server, kept with its row, passed to the main frame and followed by new command states.
 * Create connects these parts before it starts the threads, and Destroy stops timer and threads
 * before the window goes.
 */
#include "shell/contentsview.h"

#include <algorithm>
#include <cstdio>

#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include "controls/menuhelpers.h"
#include "controls/viewfactory.h"
#include "core/columns.h"
#include "core/messages.h"
#include "core/neighbours/mainframe.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/settings.h"
#include "platform/icon.h"
#include "platform/wx/wxcanvas.h"
#include "query/pingframework.h"
#include "shell/app.h"
#include "shell/gameicons_wx.h"
#include "shell/servercells.h"
#include "shell/servercolumns.h"
#include "shell/serverview.h"
#include "shell/teststate.h"
#include "shell/commandids.h"
#include "shell/rcon.h"
#include "shell/textoutput.h"
#include "shell/watchloop.h"
#include <wx/menu.h>

namespace {

constexpr int kRowHeight = 17;
// Kinds carried in wParam by WM_SV_DIALOGDONE. With this one lParam is the pop-up's pointer; the
// next one means the single watch dialog and lParam is not read.
constexpr int kPopupKind = 442;
constexpr int kWatchDialogKind = 12;

// Application icon file n at 16 by 16 pixels, null when it is missing.
HICON LoadAppIconFile(int number) {
  if (number <= 0) return nullptr;
  char path[1200];
  std::snprintf(path, sizeof path, "%s/Graphics/Icons/Application/%d.ico", g_appFolder.c_str(), number);
  if (!wxFileExists(path)) return nullptr;
  // Loading with an explicit ICO type fails unless the handler is registered. The test keeps later
  // calls from adding another one, and wxImage owns the handler from here on.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxImage::AddHandler(new wxICOHandler);
  // Silences wxWidgets' log messages until the function returns, so an unreadable icon file gives
  // a null result and no message box.
  wxLogNull quiet;
  wxImage image;
  if (!image.LoadFile(path, wxBITMAP_TYPE_ICO) || !image.IsOk()) return nullptr;
  // The loops and the 256-entry buffer below assume exactly 16 by 16 pixels, so other sizes are
  // scaled before a pixel is read.
  if (image.GetWidth() != 16 || image.GetHeight() != 16) image.Rescale(16, 16, wxIMAGE_QUALITY_HIGH);
  std::vector<uint32_t> argb(16 * 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Without an alpha channel the mask decides: a masked pixel gets 0, every other pixel 255.
      const uint32_t alpha = image.HasAlpha() ? image.GetAlpha(x, y) : (image.IsTransparent(x, y) ? 0 : 255);
      // Pixels are stored row by row as alpha, red, green, blue from the top byte down. Pixel x 3,
      // y 2 goes to index 35, and opaque pure red becomes 0xFFFF0000.
      argb[static_cast<size_t>(y * 16 + x)] = (alpha << 24) | (static_cast<uint32_t>(image.GetRed(x, y)) << 16) |
                                              (static_cast<uint32_t>(image.GetGreen(x, y)) << 8) |
                                              image.GetBlue(x, y);
    }
  }
  return icon_Create(16, 16, argb.data());
}

HICON HeaderIcon(int column) { return LoadAppIconFile(list_ServerColumnIconFile(column)); }

// The global is loaded once into a local, so the pointer tested is the pointer used even if
// another thread changes it in between.
HWND FrameWindow() {
  CMainFrame* frame = g_pMainFrame.load();
  return frame ? frame->GetHwnd() : 0;
}

// A null server is passed on as it is; callers use that to report that nothing is selected.
void TellSelected(CServerRecord* server) {
  if (CMainFrame* frame = g_pMainFrame.load()) frame->SetSelectedServer(server);
}

}  // namespace

// The list control as the row model sees it.
class CContentsListView::Rows : public IServerListRows {
 public:
  // The view pointer is borrowed: the view creates this adapter in its constructor and deletes it
  // in its destructor. The adapter exists before Create has run, so each method fetches the list
  // again and has an answer for when there is none.
  explicit Rows(CContentsListView* view) : m_view(view) {}
  CListCtrlEx* List() { return m_view->GetListCtrl(); }
  int GetRowCount() override { return List() ? List()->GetItemCount() : 0; }
  void SetRowCount(int count) override {
    if (List()) List()->SetVirtualItemCount(count);
  }
  void EraseRows() override {
    if (!List()) return;
    // Refresh only marks the area for painting; Update paints it at once, before the caller goes
    // on.
    List()->Refresh(true);
    List()->Update();
  }
  void RedrawVisibleRows() override {
    if (List()) List()->RedrawVisibleItems();
  }
  void RedrawRow(int row) override {
    if (List()) List()->RedrawItem(row);
  }
  int GetTopRow() override { return List() ? List()->GetTopIndex() : 0; }
  // Without a list a page counts as one row, so a caller never gets a page size of zero from that
  // case.
  int GetRowsPerPage() override { return List() ? List()->GetCountPerPage() : 1; }
  void GetSelectedRows(std::vector<int>* rows) override {
    rows->clear();
    if (!List()) return;
    CListModel& model = List()->Model();
    // The search starts before the first row with -1, continues from the row just found and ends
    // at a negative result.
    for (int row = model.GetNextSelected(-1); row >= 0; row = model.GetNextSelected(row)) rows->push_back(row);
  }
  int GetFocusedRow() override { return List() ? List()->GetFocusedItem() : -1; }
  void SetSelection(const std::vector<int>& rows, int focused) override {
    CListCtrlEx* list = List();
    if (!list) return;
    // The same servers stay selected: no selection notices for the moves.
    list->SetReadOnly(1);
    CListModel& model = list->Model();
    // Clearing first makes the given rows the whole selection and not an addition to the old one.
    model.ClearSelection();
    for (int row : rows) model.SetState(row, LIST_STATE_SELECTED, LIST_STATE_SELECTED);
    model.SetFocused(focused);
    // The anchor follows the focus, so a later range selection starts from the focused row. A
    // focus of -1 leaves the anchor alone.
    if (focused >= 0) model.SetAnchor(focused);
    list->SetReadOnly(0);
  }
  void EnsureVisible(int row) override {
    if (List()) List()->EnsureVisible(row);
  }

 private:
  CContentsListView* m_view;
};

// Every successful ICMP ping re-applies the filters to its server.
CContentsListView::CContentsListView() : m_rows(new Rows(this)) {
  if (CPingFramework* ping = g_pPingFramework.load()) ping->SetResultCallback(&CContentsView::OnPingResult, this);
}

// The order matters. Callers on other threads are cut off first, then the view's own threads stop,
// then the model loses its window, and only after that are the row adapter and the icons freed.
CContentsListView::~CContentsListView() {
  // Each returns once no worker is handing a server to this view any more.
  view_ReleaseContentsView(this);
  if (CPingFramework* ping = g_pPingFramework.load()) ping->SetResultCallback(nullptr, nullptr);
  m_threads.Stop();
  m_model.SetNotifyWindow(0);
  delete m_rows;
  for (HICON icon : m_gameImages) DestroyIcon(icon);
  list_DestroyPingBarFont();
}

// Returns false when the window or its list control cannot be made; nothing after that point has
// then been started.
bool CContentsListView::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  EnableVirtualMode();
  if (!CListViewEx::Create(parent, id, pos, size)) return false;
  CListCtrlEx* list = GetListCtrl();
  if (!list) return false;
  list->SetFillItemCallback(&CContentsListView::FillRow, this);
  list->SetNotifyWnd(GetSafeHwnd());
  list->SetGridLines(1);
  ApplyTooltipSetting();
  AddCellIcons();
  AddGameImages();
  if (CSettingsFramework* settings = g_pSettingsFramework) list_SetupServerColumns(&list->Columns(), settings, HeaderIcon);
  list->SetRowHeight(kRowHeight);
  // The model learns its window before the threads start, so the first change a worker makes can
  // already be announced.
  m_model.SetNotifyWindow(GetSafeHwnd());
  m_threads.Start(GetSafeHwnd());
  BindActionEvents();
  // Drives the server watches: each tick comes back as WM_TIMER and runs list_CheckServerWatches.
  // Destroy kills it.
  SetTimer(LIST_WATCH_TIMER, LIST_WATCH_INTERVAL_MS);
  return true;
}

void CContentsListView::OnInitialUpdate() {
  list_CreatePingBarFont();
  list_LoadPingThresholds(g_pSettingsFramework);
  // The first argument is 0 and not -1, so the model's current folder is shown as if newly picked
  // and not as a reload.
  ShowFolder(0, m_model.GetFolderCode());
  UpdateCommandStates();
}

// The window handle dies with the base call at the end, so whatever ticks or posts to it is
// stopped first, and the windows this view owns are destroyed while it still exists.
bool CContentsListView::Destroy() {
  KillTimer(LIST_WATCH_TIMER);
  EndDrag();
  if (m_traceWindow) m_traceWindow->Destroy();
  m_traceWindow = nullptr;
  m_threads.Stop();
  m_model.SetNotifyWindow(0);
  for (void* popup : m_popups.TakeAll()) static_cast<wxWindow*>(popup)->Destroy();
  if (m_watchDialog) m_watchDialog->Destroy();
  m_watchDialog = nullptr;
  return CListViewEx::Destroy();
}

// The Game column falls back to image g + 4 of the game icon list for a
// game without an icon of its own.
void CContentsListView::AddGameImages() {
  CListCtrlEx* list = GetListCtrl();
  if (!g_gameIconList || !list) return;
  // One icon is made per bitmap in the same order, so an image index means the same in both lists.
  for (int i = 0; i < g_gameIconList->GetImageCount(); ++i)
    m_gameImages.push_back(wx_IconFromBitmap(g_gameIconList->GetBitmap(i)));
  // The list is given the address of the member vector. The icons stay the view's own and are
  // destroyed in its destructor.
  list->SetCellImageList(&m_gameImages);
}

void CContentsListView::AddCellIcons() {
  CListCtrlEx* list = GetListCtrl();
  // Gives the icon's index in the list, or -1 when its file cannot be loaded. A failed file adds
  // nothing, so an icon must be found by its stored index and not by the order of these calls.
  auto add = [list](int file) {
    HICON icon = LoadAppIconFile(file);
    if (!icon) return -1;
    const int index = list->AddIcon(icon);
    DestroyIcon(icon);
    return index;
  };
  g_serverCellIcons.steam = add(74);
  g_serverCellIcons.password = add(41);
  g_serverCellIcons.watched = add(58);
  g_serverCellIcons.storedPassword = add(42);
  g_serverCellIcons.bots = add(38);
  add(84);  // takes its place in the icon array; nothing draws it
}

// Static because the list calls it through a plain function pointer; context is the view that
// Create passed to SetFillItemCallback. The server is looked up at each call, so after a sort the
// same row number yields the server now standing there.
int CContentsListView::FillRow(int row, int column, CListItemRecord* record, void* context) {
  auto* view = static_cast<CContentsListView*>(context);
  return list_FillServerRow(view->m_model.GetServerAt(row), column, record);
}

// Changes the model only. The list control catches up when PullRows runs.
void CContentsListView::ApplyServerUpdate(CServerRecord* server, int updateRows) {
  m_model.ApplyServerUpdate(server, updateRows);
}

void CContentsListView::OnInternetServer(CServerRecord* server) { m_model.OnInternetServer(server); }

void CContentsListView::PullRows() {
  m_model.SyncRows(m_rows);
  // Asked after the sync, so a recount that the sync itself calls for is passed to the frame in
  // the same call.
  if (m_model.TakeRecountRequest())
    if (CMainFrame* frame = g_pMainFrame.load()) frame->RecountServers(m_model.GetFolderCode());
  if (teststate_Enabled()) PublishRows();
}

// Tells an end-to-end test what the rows show (name, map and users cells);
// only when the test-state folder is set.
void CContentsListView::PublishRows() {
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < m_model.GetRowCount(); ++row) {
    CServerRecord* server = m_model.GetServerAt(row);
    // A row without a server is left out, so the published list can be shorter than the row count.
    if (!server) continue;
    std::vector<std::string> cells(3);
    list_GetServerCellText(SRV_COLUMN_NAME, server, &cells[0], nullptr);
    list_GetServerCellText(SRV_COLUMN_MAP, server, &cells[1], nullptr);
    list_GetServerCellText(SRV_COLUMN_USERS, server, &cells[2], nullptr);
    rows.push_back(std::move(cells));
  }
  teststate_PublishRows(rows);
}

void CContentsListView::ShowFolder(WPARAM wParam, DWORD folderCode) {
  // A wParam of -1 means reload: the folder code that came with it is ignored and the model's
  // current one is used.
  const bool reload = wParam == static_cast<WPARAM>(-1);
  if (reload) folderCode = m_model.GetFolderCode();
  m_model.ShowFolder(m_rows, folderCode, reload ? 1 : 0);
  // The old row number and server belong to the previous contents. They are cleared before
  // UpdateCommandStates, which reads m_selectedServer.
  m_focusedRow = -1;
  m_selectedServer = nullptr;
  UpdateCommandStates();
  // The rows are pulled in first so that the sort covers them.
  PullRows();
  SortRows();
  // OnSelectServer leaves a server here when it had to switch folders first. The member is cleared
  // before use, so a later folder change does not select that server again, and the early return
  // skips the scroll to the top and the empty selection report.
  if (m_pendingServer) {
    CServerRecord* pending = m_pendingServer;
    m_pendingServer = nullptr;
    DeselectAll();
    SelectServerRow(pending, 1);
    return;
  }
  m_rows->EnsureVisible(0);
  TellSelected(nullptr);
}

// Sorts by the column and direction the list has now. The focused row that the model returns is
// ignored, so a sort after a background change does not scroll the view; OnListSort, for a sort
// asked for in the list, does scroll to it.
void CContentsListView::SortRows() {
  CListCtrlEx* list = GetListCtrl();
  if (!list) return;
  int ascending = 0;
  const int column = list->GetSortColumn(&ascending);
  m_model.SortRows(m_rows, column, ascending);
}

void CContentsListView::OnListSort() {
  CListCtrlEx* list = GetListCtrl();
  if (!list) return;
  int ascending = 0;
  const int column = list->GetSortColumn(&ascending);
  const int focused = m_model.SortRows(m_rows, column, ascending);
  if (focused >= 0) m_rows->EnsureVisible(focused);
}

int CContentsListView::SelectServerRow(CServerRecord* server, int makeCurrent) {
  CListCtrlEx* list = GetListCtrl();
  if (!list || !server) return 0;
  // A server just added to the model may not have a row yet, so waiting changes are pulled in
  // before the search.
  PullRows();
  const int row = m_model.FindRow(server);
  if (row < 0) return 0;
  list->SelectItem(row, makeCurrent == 1 ? 1 : 0, 1);
  TellSelected(server);
  // With any other value the row is still selected and the frame told, but the view's own current
  // server and the command states stay as they were.
  if (makeCurrent == 1) {
    m_focusedRow = row;
    m_selectedServer = server;
    UpdateCommandStates();
  }
  return 1;
}

void CContentsListView::DeselectAll() {
  if (CListCtrlEx* list = GetListCtrl()) list->Model().ClearSelection();
  TellSelected(nullptr);
}

void CContentsListView::SelectAll() {
  CListCtrlEx* list = GetListCtrl();
  // An empty list would otherwise give the range 0 to -1. With 5 rows the range is 0 to 4.
  if (!list || list->GetItemCount() == 0) return;
  list->Model().SelectRange(0, list->GetItemCount() - 1);
}

void CContentsListView::GetSelectedServers(std::vector<CServerRecord*>* servers) {
  if (!servers) return;
  std::vector<int> rows;
  m_rows->GetSelectedRows(&rows);
  // Appends without clearing, so a caller that wants only the selection passes an empty vector.
  for (CServerRecord* server : m_model.ServersOfRows(rows)) servers->push_back(server);
}

void CContentsListView::UpdateCommandStates() {
  const HWND frame = FrameWindow();
  if (!frame) return;
  CServerRecord* server = m_selectedServer;
  const int rcon = server ? rcon_IsSupported(server->gameType.load()) : 0;
  // The states are posted, not sent, so this returns before the frame has handled them. Without a
  // selected server they are worked out from a null server and an rcon value of 0.
  for (const CListCommandState& state : list_CommandStates(server, rcon))
    PostMessage(frame, WM_SV_COMMANDSTATE, state.wParam, state.command);
}

void CContentsListView::ToggleColumn(int id) {
  CListCtrlEx* list = GetListCtrl();
  if (!list || id < 0 || id >= SRV_COLUMN_COUNT) return;
  if (list->IsColumnShown(id)) list->RemoveColumn(id);
  else list->RestoreColumn(id, -1);
}

int CContentsListView::IsColumnShown(int id) {
  CListCtrlEx* list = GetListCtrl();
  return list && list->IsColumnShown(id) ? 1 : 0;
}

void CContentsListView::FillColumnsMenu(std::vector<CColumnsMenuEntry>* entries) {
  if (!entries) return;
  entries->clear();
  CListCtrlEx* list = GetListCtrl();
  if (!list) return;
  for (int id = 0; id < SRV_COLUMN_COUNT; ++id) {
    const CListColumnRecord* record = list->Columns().FindColumnInfo(id);
    // An id the list has no record of gets no menu entry. Each entry carries its id, so sorting by
    // title below does not break the link to its column; equal titles stay in id order.
    if (!record) continue;
    entries->push_back({id, record->title, IsColumnShown(id)});
  }
  std::stable_sort(entries->begin(), entries->end(), [](const CColumnsMenuEntry& a, const CColumnsMenuEntry& b) {
    return menu_CompareNoCase(a.title, b.title) < 0;
  });
}

void CContentsListView::ApplyTooltipSetting() {
  if (CListCtrlEx* list = GetListCtrl()) list->EnableCellToolTips(g_enableTooltips[0].load());
}

void CContentsListView::SaveColumns() {
  CListCtrlEx* list = GetListCtrl();
  if (list && g_pSettingsFramework) list_SaveServerColumns(&list->Columns(), g_pSettingsFramework);
}

int CContentsListView::AddPopup(wxWindow* popup) { return m_popups.Add(popup); }

void CContentsListView::OnDialogDone(WPARAM kind, LPARAM result) {
  if (kind == kPopupKind) {
    // The dialog repeats its report until it is gone; only a pointer still
    // in a slot is destroyed, so a repeated report frees nothing twice.
    auto* popup = reinterpret_cast<wxWindow*>(result);
    if (m_popups.Take(popup)) popup->Destroy();
    return;
  }
  // The pointer is cleared along with the dialog, so a repeated report does nothing and
  // OnWatchServer can open a new dialog.
  if (kind == kWatchDialogKind && m_watchDialog) {
    m_watchDialog->Destroy();
    m_watchDialog = nullptr;
    UpdateCommandStates();
  }
}

void CContentsListView::OnSelectServer(WPARAM raise, CServerRecord* server, DWORD folder) {
  if (!server) return;
  // A server of the folder on show is selected at once. For another folder the tree is asked to
  // switch, and the server waits in m_pendingServer for the ShowFolder call that follows; if the
  // tree refuses, nothing is kept.
  if (folder == m_model.GetFolderCode()) {
    DeselectAll();
    SelectServerRow(server, 1);
  } else if (CSorvenixView* tree = g_pTreeView.load()) {
    if (tree->SelectFolder(folder)) m_pendingServer = server;
  }
  // Zero brings the program to the front, and a minimized window is restored before it is raised.
  // Any other value leaves the window as it is.
  if (raise == 0) {
    if (auto* top = wxDynamicCast(wxGetTopLevelParent(this), wxTopLevelWindow)) {
      if (top->IsIconized()) top->Iconize(false);
      top->Raise();
    }
  }
}

// Each server of the folder takes the folder's colours again.
void CContentsListView::OnFolderColorsChanged(int gameType, DWORD folder) {
  const int count = srv_GetServerCount(gameType);
  for (int position = 0; position < count; ++position) {
    CServerRecord* server = srv_GetServerAt(gameType, position);
    if (!server || server->treeItemCode.load() != folder) continue;
    // Folder and slot are the server's present ones, so it stays in place and only takes the
    // colours again.
    srv_SetFolder(server, folder, server->folderSlot.load());
    ApplyServerUpdate(server, 1);
  }
  PullRows();
  if (CListCtrlEx* list = GetListCtrl()) list->Refresh();
}

// Kinds 1 to 4 first drop the old selection, even when the server is null. Kinds 2 and 4 then post
// a select request that does not raise the window, kind 3 one that does, and kind 2 also opens the
// server view. The request matters when the server lies in another folder: SelectServerRow finds
// no row for it, and the posted message switches folders.
void CContentsListView::OnServerAdded(WPARAM kind, CServerRecord* server) {
  if (kind >= 1 && kind <= 4) DeselectAll();
  if (!server) return;
  SelectServerRow(server, 1);
  if (kind == 2 || kind == 4) PostMessage(GetSafeHwnd(), WM_SV_SELECTSERVER, 1, reinterpret_cast<LPARAM>(server));
  if (kind == 3) PostMessage(GetSafeHwnd(), WM_SV_SELECTSERVER, 0, reinterpret_cast<LPARAM>(server));
  if (kind == 2) CServerView::OpenForServer(server, CServerView::PANE_DEFAULT);
}

LRESULT CContentsListView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SV_ROWSPENDING: PullRows(); return 0;
    case WM_INITIALUPDATE: OnInitialUpdate(); return 0;
    case WM_SV_SHOWFOLDER: ShowFolder(wParam, static_cast<DWORD>(lParam)); return 0;
    case WM_SV_REFILTER: m_model.RequestRefilter(); return 0;
    case WM_SV_JOBSTATE:
      if (wParam == 0) SortRows();
      return 0;
    case WM_SV_SERVERADDED: OnServerAdded(wParam, reinterpret_cast<CServerRecord*>(lParam)); return 0;
    case WM_SV_SHOWSERVERPROPERTIES: {
      // Null: the selected server; none selected: nothing.
      auto* server = reinterpret_cast<CServerRecord*>(lParam);
      CServerView::OpenForServer(server ? server : m_selectedServer, CServerView::PANE_PROPERTIES);
      return 0;
    }
    case WM_SV_SELECTSERVER: {
      auto* server = reinterpret_cast<CServerRecord*>(lParam);
      if (server) OnSelectServer(wParam, server, server->treeItemCode.load());
      return 0;
    }
    case WM_SV_SHOWSERVERINFOLDER: {
      auto* pair = reinterpret_cast<CShowServerInFolder*>(lParam);
      if (!pair) return 0;
      // The message carries a heap object that this handler owns. It is copied and freed before
      // the selection starts, so no later path can leak it.
      const CShowServerInFolder shown = *pair;
      delete pair;
      OnSelectServer(wParam, shown.server, shown.folderCode);
      return 0;
    }
    case WM_SV_FOLDERCOLORSCHANGED:
      OnFolderColorsChanged(static_cast<int>(wParam), static_cast<DWORD>(lParam));
      return 0;
    case WM_SV_REDRAWLIST:
      if (CListCtrlEx* list = GetListCtrl()) list->Refresh();
      return 0;
    case WM_SV_DIALOGDONE: OnDialogDone(wParam, lParam); return 0;
    case WM_SV_LISTSELCHANGED: {
      // wParam is unsigned, so the row passes through a signed type of the same width; a row of
      // -1, meaning none, arrives as -1 again.
      const int row = static_cast<int>(static_cast<intptr_t>(wParam));
      m_focusedRow = row;
      m_selectedServer = row >= 0 ? m_model.GetServerAt(row) : nullptr;
      TellSelected(m_selectedServer);
      UpdateCommandStates();
      return 0;
    }
    case WM_SV_LISTSORT: OnListSort(); return 0;
    case WM_COMMAND:
      // The low 16 bits hold the command id. A command that is not one of the list's goes on to
      // the base class.
      if (OnListCommand(static_cast<UINT>(wParam & 0xFFFF))) return 0;
      break;
    case WM_SV_LISTDBLCLK: OnDoubleClick(static_cast<int>(static_cast<intptr_t>(wParam))); return 0;
    case WM_SV_LISTKEYDOWN: OnKeyDown(static_cast<int>(wParam)); return 0;
    case WM_SV_LISTRCLICK: OnRClick(static_cast<int>(static_cast<intptr_t>(wParam)), lParam); return 0;
    case WM_SV_LISTBEGINDRAG: OnBeginDrag(static_cast<int>(static_cast<intptr_t>(wParam)), lParam); return 0;
    case WM_TIMER:
      if (wParam == LIST_DRAG_TIMER) {
        OnDragTimer();
        return 0;
      }
      if (wParam == LIST_WATCH_TIMER) {
        list_CheckServerWatches(g_pTreeView.load(), GetSafeHwnd(), &m_popups);
        return 0;
      }
      break;
    case WM_SV_MOVETOFOLDER: MoveSelectedToFolder(static_cast<DWORD>(lParam)); return 0;
    case WM_SV_BUSYCHANGED:
      m_busy = wParam ? 1 : 0;
      // A menu may be open while the state changes, so its Stop entry is updated in place. The
      // lookup comes first because the open menu need not have that entry.
      if (m_openMenu && m_openMenu->FindItem(frame_CommandToWxId(ID_STOP)))
        m_openMenu->Enable(frame_CommandToWxId(ID_STOP), m_busy != 0);
      return 0;
    case WM_SV_CHILDCLOSED:
      // Compares handles, so a close report from some other child does not destroy the trace
      // window.
      if (m_traceWindow && static_cast<HWND>(lParam) == m_traceWindow->GetSafeHwnd()) {
        m_traceWindow->Destroy();
        m_traceWindow = nullptr;
      }
      return 0;
  }
  return CListViewEx::WindowProc(message, wParam, lParam);
}
