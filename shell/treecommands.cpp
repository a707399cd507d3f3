// The folder commands of the tree view, its context menu, keys and label
// edits, and the dialogs it opens (add server, folder properties, options,
// first-run wizard).  Window thread only.
#include <cstdio>

#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/toplevel.h>

#include "core/game.h"
#include "core/messages.h"
#include "core/modcatalog.h"
#include "core/neighbours/mainframe.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "options/dialogs.h"
#include "platform/msgbox.h"
#include "platform/wx/wxstring.h"
#include "shell/addserver.h"
#include "shell/app.h"
#include "shell/commandids.h"
#include "shell/commandservice.h"
#include "shell/contentsview.h"
#include "shell/folderstore.h"
#include "shell/frameglobals.h"
#include "shell/menuwx.h"
#include "shell/splash.h"
#include "shell/teststate.h"
#include "shell/treeview.h"

namespace {

constexpr UINT kHideGame = 116;
constexpr UINT kHideEntry = 117;
constexpr UINT kCommandPaste = 57637;
constexpr const char* kNewFolderName = "New Folder";
constexpr const char* kDeleteQuestion = "Are you sure you want to delete the selected folder and all its contents?";
constexpr const char* kFolderDialogFailed = "Sorry, the Folder dialog could not be created.";

// The top four bits of an item code are its kind: 0x1000002A gives 1. The rest, taken with
// TREEITEM_LOW_MASK, is the game, folder or entry number within that kind.
DWORD KindOf(DWORD code) { return code >> 28; }

wxWindow* MainWindow(wxWindow* from) { return wxGetTopLevelParent(from); }

void BringToTop(wxWindow* window) {
  if (auto* top = wxDynamicCast(window, wxTopLevelWindow)) {
    if (top->IsIconized()) top->Iconize(false);
  }
  window->Raise();
}

std::string ToBytes(const wxString& text) { return std::string(text.utf8_str()); }

}  // namespace

void CSorvenixTreeView::BindFolderEvents() {
  Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CSorvenixTreeView::OnBeginLabelEdit, this);
  Bind(wxEVT_TREE_END_LABEL_EDIT, &CSorvenixTreeView::OnEndLabelEdit, this);
  Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, &CSorvenixTreeView::OnRClick, this);
  Bind(wxEVT_TREE_KEY_DOWN, &CSorvenixTreeView::OnKeyDown, this);
  // Bound without an id, so it takes every menu event that reaches the tree; the wx id is turned
  // back into a command number first, since the handlers compare command numbers.
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) { OnCommandId(frame_WxIdToCommand(event.GetId())); });
}

// The common guard of the commands that work on user folders only. With nothing selected the item
// is TREE_ROOT and the answer is 0.
int CSorvenixTreeView::IsCurrentUserFolder() const {
  const CTreeSelection& current = m_model.Current();
  return current.item != TREE_ROOT && KindOf(current.code) == FOLDER_KIND_USER;
}

// ---- folders ------------------------------------------------------------------------

DWORD CSorvenixTreeView::CreateFolder(DWORD game, const char* name, int select, int edit) {
  const TreeItem node = m_model.CreateFolder(game, name);
  if (node == TREE_ROOT) return static_cast<DWORD>(-1);
  if (select == 1) {
    m_model.SelectTreeItem(node, 1);
    m_model.EnsureBranchVisible(m_model.Current().item);
  }
  if (edit == 1) {
    const wxTreeItemId id = ControlItem(node);
    // The folder exists even when the control has no item for it; then just the label edit is left
    // out.
    if (id.IsOk()) EditLabel(id);
  }
  return m_model.GetItemCode(node);
}

void CSorvenixTreeView::OnNewFolder() {
  const TreeItem item = m_model.Current().item;
  if (item == TREE_ROOT) return;
  const TreeItem parent = m_model.GetParent(item);
  // A selected game has TREE_ROOT as parent and stands for itself; an item directly below a game
  // stands for that game. So with a folder selected, the new one becomes its sibling: a parent
  // code of 0x10000005 has kind 1 and passes the test below.
  const DWORD code = m_model.GetItemCode(parent != TREE_ROOT ? parent : item);
  if (KindOf(code) == 0x1) CreateFolder(code & TREEITEM_LOW_MASK, kNewFolderName, 1, 1);
}

void CSorvenixTreeView::Rename() {
  if (!IsCurrentUserFolder()) return;
  const wxTreeItemId id = ControlItem(m_model.Current().item);
  if (id.IsOk()) EditLabel(id);
}

void CSorvenixTreeView::OnBeginLabelEdit(wxTreeEvent& event) {
  // The control can start an edit without going through Rename, so the kind is tested here as
  // well, for the item of the event and not for the current one.
  if (KindOf(m_model.GetItemCode(ModelItem(event.GetItem()))) != FOLDER_KIND_USER) event.Veto();
}

void CSorvenixTreeView::OnEndLabelEdit(wxTreeEvent& event) {
  const TreeItem item = ModelItem(event.GetItem());
  const DWORD code = m_model.GetItemCode(item);
  // The model gives the control its label; the control's own change is
  // refused either way.
  event.Veto();
  // A cancelled edit leaves both the settings and the model as they were.
  if (event.IsEditCancelled() || KindOf(code) != FOLDER_KIND_USER) return;
  const std::string name = ToBytes(event.GetLabel());
  if (CSettingsFramework* settings = g_pSettingsFramework)
    settings->SetString(folder_Group(code & TREEITEM_LOW_MASK).c_str(), "Name", name.c_str());
  m_model.SetItemText(item, name);
  // The new name may belong at another place among its siblings.
  m_model.SortChildren(m_model.GetParent(item));
}

// Takes every server of the set out of the program, not just out of this set: a server that is
// also in another folder leaves that one too. Does nothing when no set has the code.
void CSorvenixTreeView::DetachSetServers(DWORD code) {
  CViewFramework* sets = g_pViewFramework;
  CServerSetPtr set = sets ? sets->FindSet(code) : nullptr;
  if (!set) return;
  // The members are copied first, because the loop below removes them from the very set being read
  // and its positions would shift.
  std::vector<CServerRecord*> members;
  for (int i = 0; i < set->GetCount(); ++i)
    if (CServerRecord* server = set->GetAt(i)) members.push_back(server);
  CMainFrame* frame = g_pMainFrame.load();
  for (CServerRecord* server : members) {
    // Search results, references and sets let go of the record before it is unregistered, so that
    // none of them still lists a server the registry no longer has.
    if (frame) frame->RemoveFromSearchResults(server);
    srv_ReleaseReferences(server);
    sets->RemoveFromAllSets(server);
    srv_UnregisterServer(server->gameType.load(), server);
  }
}

// Works only on an item directly below a game, and there only on a user folder or an item of kind
// 2. A user folder goes completely; the kind 2 item stays in the tree and loses just its servers.
void CSorvenixTreeView::OnDeleteFolder() {
  const TreeItem item = m_model.Current().item;
  // Copied by value: the code is still needed after DeleteItem, when the model's selection may be
  // another one.
  const DWORD code = m_model.Current().code;
  if (item == TREE_ROOT || KindOf(m_model.GetItemCode(m_model.GetParent(item))) != 0x1) return;
  const bool userFolder = KindOf(code) == FOLDER_KIND_USER;
  if (!userFolder && KindOf(code) != 0x2) return;
  if (app_MessageBox(GetSafeHwnd(), kDeleteQuestion, APP_PRODUCT_NAME, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  if (userFolder) {
    // The whole group goes, its servers included: a folder made later in
    // the slot starts empty.
    folder_Delete(g_pSettingsFramework, code & TREEITEM_LOW_MASK);
    m_model.DeleteItem(item);
  }
  // Must come before DeleteSet, since it finds the servers through the set of this code.
  DetachSetServers(code);
  if (userFolder && g_pViewFramework) g_pViewFramework->DeleteSet(code);
  if (HWND list = ServerList()) PostMessage(list, WM_SV_SHOWFOLDER, static_cast<WPARAM>(-1), 0);
}

void CSorvenixTreeView::OnFolderProperties() {
  if (!IsCurrentUserFolder()) return;
  // One properties dialog at a time: while it is open the command only raises it, even if another
  // folder has been selected since. OnDialogDone clears the pointer and so allows the next one.
  if (m_folderDialog) {
    BringToTop(m_folderDialog);
    return;
  }
  m_folderDialog = options_CreateFolderDialog(GetSafeHwnd(), MainWindow(this), m_model.Current().code,
                                              m_model.Current().gameType);
  if (!m_folderDialog)
    app_MessageBox(GetSafeHwnd(), kFolderDialogFailed, APP_PRODUCT_NAME, MB_OK | MB_ICONSTOP);
}

void CSorvenixTreeView::OnQueryWhenRefreshing() {
  if (!IsCurrentUserFolder()) return;
  folder_ToggleQuery(g_pSettingsFramework, m_model.Current().code);
  // The toggle changes a stored setting and not the model, so the item and the command states are
  // refreshed by hand.
  RedrawItem(m_model.Current().item);
  m_jobs.UpdateCommandStates();
}

void CSorvenixTreeView::OnExportServers() {
  if (!IsCurrentUserFolder() || !g_pViewFramework) return;
  CServerSetPtr set = g_pViewFramework->FindSet(m_model.Current().code);
  // A folder without servers ends here, before any file dialog is shown.
  if (!set || set->GetCount() == 0) return;
  wxFileDialog dialog(this, wxString(), wxString(), FOLDER_FILE_NAME, FOLDER_FILE_FILTER,
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return;
  std::vector<CServerRecord*> servers;
  // Collected after the dialog has closed, so the file gets the members the set has then and not
  // those it had when the dialog opened.
  for (int i = 0; i < set->GetCount(); ++i) servers.push_back(set->GetAt(i));
  folder_ExportServers(ToBytes(dialog.GetPath()).c_str(), servers, GetSafeHwnd());
}

void CSorvenixTreeView::OnImportServers() {
  if (!IsCurrentUserFolder()) return;
  wxFileDialog dialog(this, wxString(), wxString(), FOLDER_FILE_NAME, FOLDER_FILE_FILTER,
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  std::vector<std::string> lines;
  // A result other than 0 means the file gave nothing to use, and no address is queued.
  if (folder_ReadImportFile(ToBytes(dialog.GetPath()).c_str(), &lines, GetSafeHwnd()) != 0) return;
  // Names are looked up on the worker, never on the window thread.
  folder_QueueAddresses(std::move(lines), m_model.Current().code);
}

// ---- games and modifications --------------------------------------------------------

void CSorvenixTreeView::OnHideGame() {
  // A copy, not a reference as in other commands: the tree is changed below, and the model may
  // move its selection while current is still being read.
  const CTreeSelection current = m_model.Current();
  if (current.item == TREE_ROOT) return;
  if (KindOf(current.code) == 0x5) {
    // Hiding a modification switches its catalogue entry off and then removes the node; an entry
    // the catalogue no longer knows still loses its node.
    if (CModificationEntry* entry = modcat_FindById(current.low)) modcat_SetEnabled(entry, 0);
    m_model.DeleteItem(current.item);
    return;
  }
  if (KindOf(current.code) != 0x1) return;
  const DWORD game = current.low;
  std::string key;
  game_GetCompactName(game, &key);
  if (CSettingsFramework* settings = g_pSettingsFramework)
    settings->SetBool(tree_LocationGroup(key).c_str(), "Active", 0);
  m_model.RemoveGameFromTree(game);
  // Cleared before the browsers are refilled, as refilling reads this flag. The test keeps the
  // index inside the array.
  if (game <= GAME_MAX_ID) g_gameActive[game].store(0);
  RefillFilterBrowsers();
}

// The frame's answer to a filter reload fills both browsers again, and
// filling reads which games are active.
void CSorvenixTreeView::RefillFilterBrowsers() {
  CMainFrame* frame = g_pMainFrame.load();
  // Without a frame the handle is 0 and nothing is posted.
  if (HWND window = frame ? frame->GetHwnd() : 0) PostMessage(window, WM_SV_FILTERSRELOADED, 0, 0);
}

// The command's distance from TREE_MENU_MOD_FIRST is a position in the table filled for the last
// context menu: the first command plus 2 means the third id. A position past the table's end is
// ignored.
void CSorvenixTreeView::OnToggleModification(UINT command) {
  const size_t position = command - TREE_MENU_MOD_FIRST;
  if (position >= m_modMenuTable.size()) return;
  const DWORD id = m_modMenuTable[position];
  CModificationEntry copy;
  CModificationEntry* entry = modcat_FindById(id);
  // The state is read from a copy made by the catalogue; the entry pointer serves only to set the
  // new state.
  if (!entry || !modcat_GetEntryCopy(id, &copy)) return;
  const int enabled = copy.enabled ? 0 : 1;
  modcat_SetEnabled(entry, enabled);
  // The tree follows the new state: enabling lets the model add the entry, disabling removes its
  // node, if there is one.
  if (enabled) {
    m_model.OnAddModification(id);
    return;
  }
  const TreeItem node = m_model.FindItemByData(TREEITEM_ENTRY | id);
  if (node != TREE_ROOT) m_model.DeleteItem(node);
}

void CSorvenixTreeView::OnInstallLocation() {
  const TreeItem item = m_model.Current().item;
  if (item == TREE_ROOT) return;
  const TreeItem parent = m_model.GetParent(item);
  // Finds the game as OnNewFolder does, from the selected game itself or from an item directly
  // below it.
  const DWORD code = m_model.GetItemCode(parent != TREE_ROOT ? parent : item);
  if (KindOf(code) != 0x1) return;
  const int game = static_cast<int>(code & TREEITEM_LOW_MASK);
  // The music game has its own settings page, 1, which needs no game number; the others open page
  // 0 at their game.
  if (game == static_cast<int>(TREE_MUSIC_GAME)) ShowSettingsDialog(1, -1);
  else ShowSettingsDialog(0, game);
}

// ---- dialogs --------------------------------------------------------------------------

void CSorvenixTreeView::OnNewServer() {
  const CTreeSelection& current = m_model.Current();
  if (current.item == TREE_ROOT) return;
  DWORD game = 0;
  // 0xFFFFFFFF stands for no folder, as when the server is added to a game. For a user folder the
  // game comes from the parent item, because the folder's own code carries a folder number there.
  DWORD folder = static_cast<DWORD>(-1);
  if (KindOf(current.code) == FOLDER_KIND_USER) {
    game = m_model.GetItemCode(m_model.GetParent(current.item)) & TREEITEM_LOW_MASK;
    folder = current.code;
  } else if (KindOf(current.code) == 0x1) {
    game = current.low;
  } else {
    return;
  }
  // An open dialog is replaced and not raised: its game and folder were fixed when it was
  // constructed and may differ from the present selection.
  if (m_addServer) m_addServer->Destroy();
  m_addServer = nullptr;
  auto* dialog = new CAddServer(GetSafeHwnd(), game, folder);
  if (!dialog->CreateAndShow(MainWindow(this))) {
    dialog->Destroy();
    return;
  }
  // Held only once it is showing, so a failed creation leaves no pointer behind.
  m_addServer = dialog;
}

void CSorvenixTreeView::ShowSettingsDialog(int page, int subItem) {
  // What the dialog changes is compared with this after it closed.
  for (DWORD game = 1; game <= GAME_MAX_ID; ++game) g_gameActivePrev[game].store(g_gameActive[game].load());
  if (m_settingsDialog) {
    BringToTop(m_settingsDialog);
    return;
  }
  m_settingsDialog = options_CreateSettingsDialog(GetSafeHwnd(), MainWindow(this), page, subItem);
}

LRESULT CSorvenixTreeView::OnShowSetupWizard() {
  if (m_setupWizard) BringToTop(m_setupWizard);
  else m_setupWizard = options_CreateSetupWizard(GetSafeHwnd(), MainWindow(this));
  return 0;
}

void CSorvenixTreeView::ShowSplash() {
  // A splash already held is kept. m_splash is set only after Create succeeded, so a failed
  // attempt can be repeated.
  if (m_splash) return;
  auto* splash = new CSplash(GetSafeHwnd());
  if (!splash->Create(nullptr, MainWindow(this))) {
    delete splash;
    return;
  }
  splash->Show();
  m_splash = splash;
}

void CSorvenixTreeView::OnDialogDone(WPARAM kind, LPARAM) {
  // A dialog repeats its report until it is gone: only one still held is
  // destroyed.
  wxWindow** held = nullptr;
  // Picks the member that holds the reporting dialog, so that one piece of code below can destroy
  // and clear whichever it is. An unknown kind changes nothing.
  switch (kind) {
    case DIALOG_KIND_SPLASH: held = &m_splash; break;
    case DIALOG_KIND_ADD_SERVER: held = &m_addServer; break;
    case DIALOG_KIND_FOLDER: held = &m_folderDialog; break;
    case DIALOG_KIND_SETTINGS: held = &m_settingsDialog; break;
    case DIALOG_KIND_SETUP_WIZARD: held = &m_setupWizard; break;
    default: return;
  }
  if (!*held) return;
  (*held)->Destroy();
  *held = nullptr;
  if (kind == DIALOG_KIND_FOLDER) {
    // The dialog may have changed what the item and the commands show. The refresh goes to the
    // item selected now.
    RedrawItem(m_model.Current().item);
    m_jobs.UpdateCommandStates();
  }
  if (kind == DIALOG_KIND_SETTINGS) ReadHtmlUpdateInterval(1);
  // The tree's splash is the start-up one (About is modal and reports to
  // nobody); its end opens the wizard on a first run.
  if (kind == DIALOG_KIND_SPLASH && g_firstRun.load() == 1) OnShowSetupWizard();
}

void CSorvenixTreeView::DestroyDialogs() {
  // Addresses of the members, so that clearing through held clears the member itself. A report
  // arriving later finds a null pointer in OnDialogDone and is ignored.
  for (wxWindow** held : {&m_addServer, &m_folderDialog, &m_settingsDialog, &m_setupWizard, &m_splash}) {
    if (*held) (*held)->Destroy();
    *held = nullptr;
  }
}

// ---- context menu and keys --------------------------------------------------------------

CMenuModel CSorvenixTreeView::BuildContextMenu() {
  const CTreeSelection& current = m_model.Current();
  CTreeMenuInput input;
  input.code = current.code;
  input.game = static_cast<DWORD>(current.gameType);
  input.busy = g_busy.load();
  if (const CTreeNode* node = m_model.Node(current.item)) input.label = node->text;
  const DWORD kind = KindOf(current.code);
  // Only these kinds get the list of modifications, limited to those of the selected item's game.
  // m_modMenuTable is handed over with it, and OnToggleModification later reads the chosen id from
  // there.
  if (kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0x7) {
    for (const CModificationEntry& entry : m_model.Source()->CatalogueEntries())
      if (static_cast<DWORD>(entry.gameType) == input.game) input.entries.push_back({entry.id, entry.name, entry.enabled});
  }
  return menu_TreeContextMenu(input, &m_modMenuTable);
}

void CSorvenixTreeView::OnRClick(wxTreeEvent& event) {
  const TreeItem item = ModelItem(event.GetItem());
  // Selected first, because the menu and its commands work on the current selection and not on the
  // clicked item. A click that hits no item leaves the selection, and the menu is then for that.
  if (item != TREE_ROOT) m_model.SelectTreeItem(item, 1);
  if (m_model.Current().item == TREE_ROOT) return;
  std::unique_ptr<wxMenu> menu(menu_ToWxMenu(BuildContextMenu()));
  // PopupMenu returns once the menu is dismissed, so the menu may be freed at the end of this
  // method.
  PopupMenu(menu.get());
}

void CSorvenixTreeView::OnKeyDown(wxTreeEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_F2: Rename(); break;
    case WXK_DELETE: OnDeleteFolder(); break;
    case WXK_INSERT: OnNewFolder(); break;
    // Skip passes other keys on to the control, whose own navigation depends on them.
    default: event.Skip(); break;
  }
}

// Returns 1 when the command belongs to the tree, even if its method found nothing to do, and 0
// when the caller should look elsewhere.
int CSorvenixTreeView::OnFolderCommand(UINT command) {
  // The range is half open: TREE_MENU_MOD_FIRST + TREE_MENU_MOD_MAX is no longer a modification
  // command.
  if (command >= TREE_MENU_MOD_FIRST && command < TREE_MENU_MOD_FIRST + TREE_MENU_MOD_MAX) {
    OnToggleModification(command);
    return 1;
  }
  switch (command) {
    case ID_NEW_FOLDER: OnNewFolder(); return 1;
    case ID_NEW_SERVER: OnNewServer(); return 1;
    case ID_RENAME: Rename(); return 1;
    case ID_DELETE_FOLDER: OnDeleteFolder(); return 1;
    case ID_FOLDER_PROPERTIES: OnFolderProperties(); return 1;
    case ID_QUERY_WHEN_REFRESHING: OnQueryWhenRefreshing(); return 1;
    case ID_EXPORT: OnExportServers(); return 1;
    case ID_IMPORT: OnImportServers(); return 1;
    case ID_ADD_GAMES: ShowSettingsDialog(0, -1); return 1;
    case ID_INSTALL_LOCATION: OnInstallLocation(); return 1;
    // Both commands share one method, which goes by the kind of the selected item and not by the
    // command number.
    case kHideGame:
    case kHideEntry: OnHideGame(); return 1;
    case kCommandPaste:
      // Pasting is the server list's work; without a list the command counts as handled and has no
      // effect.
      if (HWND list = ServerList()) PostMessage(list, WM_COMMAND, kCommandPaste, 0);
      return 1;
    default: return 0;
  }
}

// ---- end-to-end test state ---------------------------------------------------------------

void CSorvenixTreeView::PublishPlaces() {
  std::string text;
  for (const auto& [item, id] : m_items) {
    const DWORD code = m_model.GetItemCode(item);
    wxRect rect;
    // Only folders that can be clicked are reported: hidden ones have no place on the screen. The
    // last argument limits the rectangle to the label's text.
    if (KindOf(code) != FOLDER_KIND_USER || !IsVisible(id) || !GetBoundingRect(id, rect, true)) continue;
    // The middle of the label in screen coordinates: x 20 and width 60 give 50 before the
    // conversion.
    const wxPoint centre = ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
    char line[64];
    std::snprintf(line, sizeof line, "folder %08x %d %d\n", code, centre.x, centre.y);
    text += line;
  }
  char current[32];
  std::snprintf(current, sizeof current, "current %08x\n", m_model.Current().code);
  text += current;
  // The cast gives null when there is no contents pane or it is of another class; the text then
  // ends with the current item.
  if (auto* list = dynamic_cast<CContentsListView*>(g_pContentsView.load())) list->DescribePlaces(&text);
  teststate_Write("places", text);
}
