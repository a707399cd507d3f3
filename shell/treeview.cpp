/*
 * Shows the tree model in a wxTreeCtrl and is the window that start-up, jobs, dialogs and LAN code
 * talk to. The model holds order, labels and selection; its observer calls are mirrored onto
 * control items found through m_items, and user actions go back through the control's events and
 * the link stored on each item. WindowProc takes posted messages and passes them to the model, to
 * m_jobs or to the view's own handlers. Closing has a fixed order in OnDestroyWindow: workers end
 * first, then state is saved, and the observer is detached before the control's items go.
 */
#include "shell/treeview.h"

#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/toplevel.h>

#include "core/addresshelpers.h"
#include "core/messages.h"
#include "core/modcatalog.h"
#include "core/records.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "platform/icon.h"
#include "platform/msgbox.h"
#include "platform/syscolors.h"
#include "platform/windefs.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"
#include "query/directplay.h"
#include "query/lanlistener.h"
#include "query/pingframework.h"
#include "shell/app.h"
#include "shell/commandids.h"
#include "shell/gameicons_wx.h"
#include "shell/smallwindows.h"
#include "shell/updates.h"
#include "shell/versioncheck.h"
#include "shell/commandservice.h"
#include "shell/folderstore.h"
#include "shell/teststate.h"
#include "query/stopflags.h"

namespace {

// The control's root is hidden because it stands for TREE_ROOT; the model's top rows therefore
// appear as the first visible level.
constexpr long kTreeStyle = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxTR_HIDE_ROOT |
                            wxTR_SINGLE | wxTR_FULL_ROW_HIGHLIGHT;
// The main frame forwards this command with a server record: a one-shot
// ping of that server.
constexpr UINT kCommandPingServer = 1588;
constexpr UINT kCommandRefreshInternetMusic = 102;
// The one-second countdown timer; the test state follows it.
constexpr UINT kCountdownTimer = 6;

// The model node a control item stands for.
class CTreeItemLink : public wxTreeItemData {
 public:
  explicit CTreeItemLink(TreeItem item) : m_item(item) {}
  TreeItem Item() const { return m_item; }

 private:
  TreeItem m_item;
};

// A 16-pixel icon as a 17 x 16 image of the tree's list.
wxBitmap CellBitmap(HICON icon) {
  wxBitmap bitmap = wx_IconBitmap(icon);
  if (!bitmap.IsOk()) return bitmap;
  wxImage image = bitmap.ConvertToImage();
  if (!image.HasAlpha()) image.InitAlpha();
  // Resize changes the canvas without scaling, and the picture stays at the top left: a 16 x 16
  // icon gains one column at its right edge, which matches the cell size of the image list.
  image.Resize(wxSize(TREE_IMAGE_WIDTH, TREE_IMAGE_HEIGHT), wxPoint(0, 0));
  return wxBitmap(image);
}

}  // namespace

CSorvenixTreeView::CSorvenixTreeView(wxWindow* parent)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kTreeStyle),
      m_model(nullptr, this),
      m_jobs(this) {
  // Attached first, because the export object below is given this window's handle to notify.
  AttachWindow(this);
  m_export.SetNotifyWindow(GetSafeHwnd());
  SetName("SorvenixView");
  // Needed before the model reports any row: ControlItem answers TREE_ROOT with this item, and
  // top-level rows are inserted under it.
  AddRoot(wxString());
  wxFont italic = GetFont();
  italic.SetStyle(wxFONTSTYLE_ITALIC);
  m_italicFont = italic;
  Bind(wxEVT_TREE_SEL_CHANGED, &CSorvenixTreeView::OnSelChanged, this);
  Bind(wxEVT_TREE_ITEM_EXPANDED, [this](wxTreeEvent& event) { OnExpandedChanged(event, 1); });
  Bind(wxEVT_TREE_ITEM_COLLAPSED, [this](wxTreeEvent& event) { OnExpandedChanged(event, 0); });
  BindFolderEvents();
  // The activated row is selected in the model first, so that the refresh works on that row and
  // not on the one selected before.
  Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& event) {
    const TreeItem item = ModelItem(event.GetItem());
    if (item != TREE_ROOT) m_model.SelectTreeItem(item, 1);
    m_jobs.RefreshFolder();
  });
  // Called directly to set the first background colour through the same branch that later handles
  // colour changes.
  WindowProc(WM_SYSCOLORCHANGE, 0, 0);
  // Published at the end of construction, so other code that reads these globals finds the model,
  // jobs and bindings already set up.
  g_pTreeView.store(this);
  g_pLanViewHost.store(this);
}

// The close work is done here if it has not run yet. Each global is cleared only while it still
// points to this view, so a newer view that has registered itself is left alone.
CSorvenixTreeView::~CSorvenixTreeView() {
  OnDestroyWindow();
  CSorvenixView* self = this;
  g_pTreeView.compare_exchange_strong(self, nullptr);
  ILanViewHost* host = this;
  g_pLanViewHost.compare_exchange_strong(host, nullptr);
}

// ---- saving on close ------------------------------------------------------------------

void CSorvenixTreeView::OnDestroyWindow() {
  // Both the window's close and the destructor can lead here; the flag makes the second call do
  // nothing, so the settings are not written again from an emptied tree.
  if (m_saved) return;
  m_saved = 1;
  // The worker posts only; once it ended nothing more arrives from it.
  tree_JoinStartupThread();
  // Dialogs go while the model and the jobs are still whole.
  DestroyDialogs();
  // Imported and pasted lines still queued are dropped.
  folder_StopAddressWorker();
  m_jobs.ShutdownJobs();
  // The LAN sockets and listeners of the network start-up belong to the
  // tree: they close with it, after the watch on them ends.
  m_lanWatch.Stop();
  lan_CloseLanSockets();
  // Unbound before the items are deleted; a selection change raised by the deletion would
  // otherwise reach the model and alter the selection that is about to be saved.
  Unbind(wxEVT_TREE_SEL_CHANGED, &CSorvenixTreeView::OnSelChanged, this);
  m_model.SaveExpandState();
  // The selection is taken while the tree is still filled and written further down as
  // SelectedFolder, which the start-up worker reads at the next start.
  const DWORD current = m_model.Current().code;
  // Without an observer the model no longer calls back into a control whose items are about to
  // disappear.
  m_model.SetObserver(nullptr);
  DeleteAllItems();
  // The ids in the map refer to items just deleted, so none of them may be used again.
  m_items.clear();
  if (CSettingsFramework* settings = g_pSettingsFramework) {
    int minutes = 0;
    int seconds = 0;
    m_jobs.GetHtmlExportInterval(&minutes, &seconds);
    settings->SetInt("Settings\\HTML", "UpdateEveryMinutes", minutes);
    settings->SetInt("Settings\\HTML", "UpdateEverySeconds", seconds);
    settings->SetDword("Settings\\Folders", "SelectedFolder", current);
  }
  lan_ClearJediKnightLobbyCommandLine();
  lan_ClearSithLobbyCommandLine();
}

// ---- the mirror -------------------------------------------------------------------------

wxTreeItemId CSorvenixTreeView::ControlItem(TreeItem item) const {
  // An item the control does not show gives an invalid id, which callers test with IsOk before
  // using it.
  if (item == TREE_ROOT) return GetRootItem();
  auto found = m_items.find(item);
  return found == m_items.end() ? wxTreeItemId() : found->second;
}

// The way back from control to model. An invalid id and the hidden root, which carries no link,
// both give TREE_ROOT; callers take that as no row.
TreeItem CSorvenixTreeView::ModelItem(const wxTreeItemId& id) const {
  if (!id.IsOk()) return TREE_ROOT;
  auto* link = dynamic_cast<CTreeItemLink*>(GetItemData(id));
  return link ? link->Item() : TREE_ROOT;
}

// Writes everything visible of a row from the model, so insertion, change and redraw can share it.
// A row that either side no longer knows is skipped.
void CSorvenixTreeView::ApplyItem(TreeItem item, const wxTreeItemId& id) {
  const CTreeNode* node = m_model.Node(item);
  if (!node || !id.IsOk()) return;
  SetItemText(id, wx_FromBytes(m_model.GetDisplayLabel(item)));
  // An index the list does not hold becomes -1, no image: with 40 images, 39 is shown and 40 is
  // not. The same applies before the image list has been attached.
  const int image = m_images && m_model.GetDisplayImage(item) < m_images->GetImageCount()
                        ? m_model.GetDisplayImage(item)
                        : -1;
  SetItemImage(id, image, wxTreeItemIcon_Normal);
  SetItemImage(id, image, wxTreeItemIcon_Selected);
  SetItemBold(id, node->bold != 0);
  if ((node->code & TREEITEM_KIND_MASK) == TREEITEM_STANDARD) SetItemFont(id, m_italicFont);
}

void CSorvenixTreeView::OnItemInserted(TreeItem item) {
  const TreeItem parent = m_model.GetParent(item);
  const wxTreeItemId parentId = ControlItem(parent);
  if (!parentId.IsOk()) return;
  const std::vector<TreeItem>& siblings = m_model.GetChildren(parent);
  // The place is looked up among the model's children, so the new row gets the same index in the
  // control; appending it would break the shared order.
  size_t position = 0;
  while (position < siblings.size() && siblings[position] != item) ++position;
  // The control owns the link object and deletes it together with the item.
  const wxTreeItemId id = InsertItem(parentId, position, wxString(), -1, -1, new CTreeItemLink(item));
  m_items[item] = id;
  ApplyItem(item, id);
}

// Walks the model's children, so it must run while the model still knows them; afterwards the map
// would keep ids of deleted rows.
void CSorvenixTreeView::ForgetSubtree(TreeItem item) {
  for (TreeItem child : m_model.GetChildren(item)) ForgetSubtree(child);
  m_items.erase(item);
}

void CSorvenixTreeView::OnItemDeleting(TreeItem item) {
  // The id has to be fetched before ForgetSubtree erases it from the map. Delete then removes the
  // row together with its children in the control.
  const wxTreeItemId id = ControlItem(item);
  ForgetSubtree(item);
  if (!id.IsOk()) return;
  Delete(id);
}

void CSorvenixTreeView::OnItemChanged(TreeItem item) { ApplyItem(item, ControlItem(item)); }

void CSorvenixTreeView::OnChildrenSorted(TreeItem parent) {
  const wxTreeItemId id = ControlItem(parent);
  // With fewer than two children there is nothing to order. SortChildren calls OnCompareItems for
  // its comparisons.
  if (id.IsOk() && GetChildrenCount(id, false) > 1) SortChildren(id);
}

int CSorvenixTreeView::OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) {
  // The control takes the model's order, which the model already sorted.
  const TreeItem a = ModelItem(first);
  const TreeItem b = ModelItem(second);
  // Both rows are taken to be children of the first one's parent. Each comparison scans that list
  // once: positions 2 and 5 give -1, and a row that is not found counts as -1 and sorts first.
  const std::vector<TreeItem>& siblings = m_model.GetChildren(m_model.GetParent(a));
  int positionA = -1;
  int positionB = -1;
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i] == a) positionA = static_cast<int>(i);
    if (siblings[i] == b) positionB = static_cast<int>(i);
  }
  return positionA < positionB ? -1 : positionA > positionB ? 1 : 0;
}

void CSorvenixTreeView::OnItemExpanded(TreeItem item) {
  const wxTreeItemId id = ControlItem(item);
  if (id.IsOk() && ItemHasChildren(id)) Expand(id);
}

void CSorvenixTreeView::OnSelectItem(TreeItem item) {
  const wxTreeItemId id = ControlItem(item);
  if (!id.IsOk()) return;
  // Ends the round trip: a click reaches the model through OnSelChanged, and if the model reports
  // the selection back, the control already has it.
  if (GetSelection() == id) return;
  SelectItem(id);
}

void CSorvenixTreeView::OnEnsureVisible(TreeItem item) {
  const wxTreeItemId id = ControlItem(item);
  if (id.IsOk()) EnsureVisible(id);
}

void CSorvenixTreeView::OnCurrentItemChanged() { m_jobs.UpdateCommandStates(); }

void CSorvenixTreeView::RedrawItem(TreeItem item) { ApplyItem(item, ControlItem(item)); }

void CSorvenixTreeView::OnSelChanged(wxTreeEvent& event) {
  // During shutdown the selection changes raised by the control are not passed on to the model.
  if (g_lanShutdown.load()) return;
  const TreeItem item = ModelItem(event.GetItem());
  if (item != TREE_ROOT) m_model.SelectTreeItem(item, 0);
}

// Records in the model what the user opened or closed, which SaveExpandState stores on close.
void CSorvenixTreeView::OnExpandedChanged(wxTreeEvent& event, int expanded) {
  const TreeItem item = ModelItem(event.GetItem());
  if (item != TREE_ROOT) m_model.SetExpandedState(item, expanded);
}

// ---- images ---------------------------------------------------------------------------

void CSorvenixTreeView::AttachImages(std::vector<HICON>* images) {
  // Images are added in the vector's order, so the index of an image in the vector is the index
  // that the model's rows use.
  auto* list = new wxImageList(TREE_IMAGE_WIDTH, TREE_IMAGE_HEIGHT, true, 256);
  for (HICON icon : *images) {
    list->Add(wx_IconBitmap(icon));
    DestroyIcon(icon);
  }
  // The handles were destroyed in the loop. Emptying the vector keeps the step's destructor from
  // destroying them again.
  images->clear();
  // AssignImageList makes the control the owner, so m_images is only a borrowed pointer and must
  // not be deleted.
  AssignImageList(list);
  m_images = list;
}

void CSorvenixTreeView::OnModIconLoaded(DWORD entryId) {
  CModificationEntry entry;
  if (!m_images || !modcat_GetEntryCopy(entryId, &entry) || !entry.smallIcon) return;
  const wxBitmap bitmap = CellBitmap(entry.smallIcon);
  if (!bitmap.IsOk()) return;
  // Appended at the end, so indices already handed out stay valid. The new index goes both to the
  // catalogue and to the model, whose rows show it.
  const int index = m_images->Add(bitmap);
  if (index < 0) return;
  modcat_SetTreeImageIndex(entryId, index);
  m_model.OnModIconLoaded(entryId, index);
}

// Runs after the images are attached. An entry whose icon file is named but not loaded yet is
// skipped by OnModIconLoaded and can come in later with WM_SV_MODICONLOADED.
void CSorvenixTreeView::LoadModificationIcons() {
  for (const CModificationEntry& entry : m_model.Source()->CatalogueEntries())
    if (!entry.iconFile.empty()) OnModIconLoaded(entry.id);
}

// ---- folders and options ---------------------------------------------------------------------

TreeItem CSorvenixTreeView::HitTestFolder(const wxPoint* screenPoint, int game) {
  TreeItem found = TREE_ROOT;
  if (screenPoint) {
    int flags = 0;
    const wxTreeItemId id = HitTest(ScreenToClient(*screenPoint), flags);
    const TreeItem item = ModelItem(id);
    const DWORD code = m_model.GetItemCode(item);
    // Only the icon, label and state icon count; the free space beside a row is no drop target,
    // even though the row highlight spans the full width.
    const bool onItem = (flags & (wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL |
                                  wxTREE_HITTEST_ONITEMSTATEICON)) != 0;
    if (onItem && (code & TREEITEM_KIND_MASK) == TREEITEM_FOLDER && (code & TREEITEM_LOW_MASK) != TREEITEM_LOW_MASK) {
      // A folder's parent row carries the game id in its low bits. Game 0 accepts a folder of any
      // game.
      const DWORD parentGame = m_model.GetItemCode(m_model.GetParent(item)) & TREEITEM_LOW_MASK;
      if (game == 0 || parentGame == static_cast<DWORD>(game)) found = item;
    }
  }
  const wxTreeItemId target = found == TREE_ROOT ? wxTreeItemId() : ControlItem(found);
  // The old highlight is removed only when the target changes, so moving within one row does not
  // switch it off and on.
  if (m_dropTarget.IsOk() && m_dropTarget != target) SetItemDropHighlight(m_dropTarget, false);
  if (target.IsOk()) SetItemDropHighlight(target, true);
  m_dropTarget = target;
  return found;
}

// Takes over changed settings: the export interval, 0 minutes and 45 seconds by default, and the
// set of active games. Other modes do nothing.
void CSorvenixTreeView::ReadHtmlUpdateInterval(int mode) {
  if (mode != 1) return;
  if (CSettingsFramework* settings = g_pSettingsFramework)
    m_jobs.SetHtmlExportInterval(settings->GetInt("Settings\\HTML", "UpdateEveryMinutes", 0, 1),
                                 settings->GetInt("Settings\\HTML", "UpdateEverySeconds", 45, 1));
  bool changed = false;
  for (DWORD game = 1; game <= GAME_MAX_ID; ++game) {
    const BYTE active = g_gameActive[game].load();
    if (active == g_gameActivePrev[game].load()) continue;
    // The new state is remembered at once, so a change is applied one time: previous 1 and current
    // 0 removes the game, and the next call finds 0 and 0.
    g_gameActivePrev[game].store(active);
    if (active) m_model.AddGameToTree(game);
    else m_model.RemoveGameFromTree(game);
    changed = true;
  }
  // Done once after the loop, however many games have changed.
  if (changed) RefillFilterBrowsers();
}

// ---- start-up ---------------------------------------------------------------------------

void CSorvenixTreeView::LoadFolderServers(DWORD slot) {
  CSettingsFramework* settings = g_pSettingsFramework;
  // A slot of -1 stands for all folders. Stored host names are resolved on the calling thread, so
  // this can block while look-ups run.
  if (slot != static_cast<DWORD>(-1)) {
    tree_LoadFolderServers(settings, slot);
    return;
  }
  const DWORD count = settings ? settings->GetDword("Folders", "Count", 0, 1) : 0;
  for (DWORD each = 0; each < count && each < TREE_FOLDER_SLOTS; ++each) tree_LoadFolderServers(settings, each);
}

// The service functions stay empty and get their defaults in the worker. The settings and folder
// pointers are shared with it, so both must outlive the join in OnDestroyWindow. A call while an
// earlier worker has not been joined starts nothing.
void CSorvenixTreeView::StartStartupThread() {
  CTreeStartupContext context;
  context.tree = GetSafeHwnd();
  context.appFolder = g_appFolder;
  context.settings = g_pSettingsFramework;
  context.folders = g_pViewFramework;
  context.firstRun = g_firstRun.load();
  context.iconLoader = gfx_GetIconLoader();
  context.stop = &g_shutdown;
  tree_StartStartupThread(context);
}

// Returns 0 while there is no list pane; the code that posts to the list tests for that.
HWND CSorvenixTreeView::ServerList() {
  CContentsView* list = g_pContentsView.load();
  return list ? list->GetHwnd() : 0;
}

// ---- job control's host ---------------------------------------------------------------------

CJobTreeItem CSorvenixTreeView::GetCurrentItem() {
  const CTreeSelection& current = m_model.Current();
  CJobTreeItem item;
  // The remembered selection can name a row that has since been deleted, so it is checked against
  // the model. The other fields are filled in either way and mean little when exists is 0.
  item.exists = current.item != TREE_ROOT && m_model.Exists(current.item) ? 1 : 0;
  item.code = current.code;
  item.gameType = current.gameType;
  item.hasChildren = current.hasChildren;
  return item;
}

int CSorvenixTreeView::HasStatusPane() { return g_pStatusView.load() ? 1 : 0; }

// The status pane is optional. This and the progress calls below load the pointer once and do
// nothing when there is no pane.
void CSorvenixTreeView::SetStatusEntry(const char* text, int seconds, int kind, COLORREF colour, int iconId,
                                       const void* owner) {
  if (CStatusView* status = g_pStatusView.load()) status->SetEntry(text, seconds, kind, colour, iconId, owner);
}

void CSorvenixTreeView::ShowProgress(int visible, int total, const char* text) {
  if (CStatusView* status = g_pStatusView.load()) status->ShowProgress(visible, total, text);
}

void CSorvenixTreeView::SetProgressPos(int position, const char* text) {
  if (CStatusView* status = g_pStatusView.load()) status->SetProgressPos(position, text);
}

void CSorvenixTreeView::SetProgressText(const char* text) {
  if (CStatusView* status = g_pStatusView.load()) status->SetProgressText(text);
}

void CSorvenixTreeView::MinimizeMainWindow() {
  if (auto* top = wxDynamicCast(wxGetTopLevelParent(this), wxTopLevelWindow)) top->Iconize(true);
}

void CSorvenixTreeView::GetSelectedServers(std::vector<CServerRecord*>* servers) {
  if (!servers) return;
  // Cleared before the list is asked, so without a list pane the caller gets an empty result
  // instead of old entries.
  servers->clear();
  if (CContentsView* list = g_pContentsView.load()) list->GetSelectedServers(servers);
}

// ---- ILanViewHost ----------------------------------------------------------------------------

void CSorvenixTreeView::WatchLan() { m_lanWatch.Watch(lan_PollSockets()); }

void CSorvenixTreeView::SetLanTimer(UINT timerId, UINT milliseconds) { SetTimer(timerId, milliseconds); }

void CSorvenixTreeView::ShowStopMessage(const char* text) {
  app_MessageBox(GetSafeHwnd(), text, APP_PRODUCT_NAME, MB_OK | MB_ICONSTOP);
}

// ---- messages --------------------------------------------------------------------------------

void CSorvenixTreeView::OnCommandId(UINT command) {
  switch (command) {
    case ID_REFRESH_ALL: m_jobs.OnRefreshAll(); break;
    case ID_REFRESH_FOLDER: m_jobs.RefreshFolder(); break;
    case ID_PING_FOLDER: m_jobs.OnPingFolder(); break;
    case ID_PING_ALL: m_jobs.PingAll(); break;
    case ID_STOP: m_jobs.OnStop(); break;
    case ID_FIND_INTERNET_GAMES: m_jobs.OnFindInternetGames(); break;
    case ID_FIND_MUSIC: m_jobs.OnFindMusic(); break;
    case kCommandRefreshInternetMusic: m_jobs.OnRefreshInternetMusic(); break;
    case ID_REFRESH_SELECTED: m_jobs.OnRefreshSelected(); break;
    // Commands that are not job commands go on to the folder commands.
    default: OnFolderCommand(command); break;
  }
}

LRESULT CSorvenixTreeView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SV_PANECREATED:
      net_OnPaneCreated(this, &m_jobs);
      return 0;
    case WM_SV_TREESTARTUP: {
      // Takes ownership of the posted step, so it is freed on leaving this block, together with
      // any images the sink has not taken.
      std::unique_ptr<CTreeStartupStep> step(reinterpret_cast<CTreeStartupStep*>(lParam));
      tree_ApplyStartupStep(&m_model, this, step.get());
      return 0;
    }
    case WM_COMMAND:
      // Compared with the whole wParam before it is cut down, because this command carries a
      // server record in lParam.
      if (wParam == kCommandPingServer) {
        if (CPingFramework* ping = g_pPingFramework.load())
          ping->QueuePing(reinterpret_cast<CServerRecord*>(lParam), 0);
        return 0;
      }
      // The command id is in the low 16 bits of wParam; the upper half is dropped.
      OnCommandId(static_cast<UINT>(wParam & 0xFFFF));
      return 0;
    case WM_TIMER:
      m_jobs.OnTimer(static_cast<UINT>(wParam));
      if (wParam == kCountdownTimer && teststate_Enabled()) PublishPlaces();
      return 0;
    case WM_SV_JOBEVENT:
      return m_jobs.OnJobEventMessage();
    case WM_SV_SERVERUPDATED:
      return m_jobs.OnServerChanged(reinterpret_cast<CServerRecord*>(lParam));
    case WM_SV_HTMLEXPORTDONE:
      html_ShowExportOutcomes(this, &m_export);
      return 0;
    case WM_SV_PAUSE:
      return m_jobs.OnPause();
    case WM_SV_RESUME:
      return m_jobs.OnResume();
    case WM_SV_DIALOGDONE:
      OnDialogDone(wParam, lParam);
      return 0;
    case WM_SV_NEWSERVER:
      OnNewServer();
      return 0;
    case WM_SV_SHOWSETTINGS:
      ShowSettingsDialog(static_cast<int>(wParam), static_cast<int>(lParam));
      return 0;
    case WM_SV_SHOWSETUPWIZARD:
      return OnShowSetupWizard();
    case WM_SV_FOLDERNOTEMPTY:
      m_model.OnFolderNotEmpty(wParam, static_cast<DWORD>(lParam));
      return 0;
    case WM_SV_MODADDED:
      if (auto* entry = reinterpret_cast<CModificationEntry*>(lParam)) m_model.OnAddModification(entry->id);
      return 0;
    case WM_SV_MODCHANGED:
      if (auto* entry = reinterpret_cast<CModificationEntry*>(lParam)) m_model.OnModificationCountChanged(entry->id);
      return 0;
    case WM_SV_MODICONLOADED:
      OnModIconLoaded(static_cast<DWORD>(wParam));
      return 0;
    // Does on the window thread what the start-up worker does through its own steps: runs the
    // action, selects the server's row and asks the list to select the record. Without a resulting
    // server the selection stays.
    case WM_SV_RUNSTARTUPACTION: {
      if (!g_pStartupAction.load()) return 0;
      srv_RunStartupAction();
      CStartupAction* action = g_pStartupAction.load();
      CServerRecord* server = action ? action->server.load() : nullptr;
      if (!server) return 0;
      m_model.SelectByCode(server->treeItemCode.load(), 1);
      if (HWND list = ServerList()) PostMessage(list, WM_SV_SELECTSERVER, 1, reinterpret_cast<LPARAM>(server));
      return 0;
    }
    case WM_SYSCOLORCHANGE: {
      // A background colour chosen by the user takes precedence over the system's window colour.
      const COLORREF colour = g_backgroundColorOverride.load() == 1 ? g_backgroundColor.load()
                                                                    : GetSysColor(COLOR_WINDOW);
      SetBackgroundColour(wx_Colour(colour));
      Refresh();
      return 0;
    }
    default:
      return CWndBase::WindowProc(message, wParam, lParam);
  }
}

wxWindow* treeview_Create(wxWindow* parent) { return new CSorvenixTreeView(parent); }

void CSorvenixTreeView::StartVersionCheck() { update_StartVersionCheck(0); }

void CSorvenixTreeView::ShowNoListingTip(int gameType) {
  // The range is tested before the type is used as an index. The tip is shown only for games
  // marked in g_gameNoMaster.
  if (gameType < 0 || gameType >= GAME_TABLE_SIZE || !g_gameNoMaster[gameType].load()) return;
  app_ShowTip(GetSafeHwnd(), TIP_NO_LISTING, gameType, tip_Text(TIP_LINK_TEXT), tip_Text(TIP_LINK_TARGET));
}
