/*
 * Runs the server search window: a criteria grid on the left, a result list on the right, and the
 * free functions through which the main frame opens, finds and closes it. The Search button posts
 * WM_SV_SEARCH, the window reads the grid into a CSearchCriteria, runs search_Run and fills the
 * list with one row per hit. Each row keeps its CServerRecord pointer and the folder code of its
 * location, and the menu, drag and clipboard code works from these two. Actions on servers are
 * posted to the server list's window instead of being done here. Outside services come through
 * g_links, so searchwnd_SetLinks has to run before the window is opened for them to take effect.
 */
#include "filters/wx/searchwindow.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/propgrid/manager.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>

#include "controls/dragpicture.h"
#include "controls/gridtheme.h"
#include "controls/hostviews.h"
#include "controls/listctrl.h"
#include "controls/listview.h"
#include "controls/menuids.h"
#include "controls/splitviews.h"
#include "controls/windowplacement.h"
#include "core/game.h"
#include "core/language.h"
#include "core/messages.h"
#include "core/records.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "platform/icon.h"
#include "platform/syscolors.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"

namespace {

constexpr const char* kWindowGroup = "Settings\\Window";
constexpr const char* kPlacementId = "CSearchServersWnd";
constexpr const char* kServersFormat = "Sorvenix-Servers";
constexpr int kAppIconSearch = 52;
constexpr int kDialogWidth = 240;
constexpr int kResultsWidth = 200;
constexpr int kRowHeight = 16;
constexpr int kHelpPanelHeight = 96;
constexpr int kFormatCentre = 2;
// Language ids of the category titles; Category also builds the grid names from them.
constexpr int kCategoryNetwork = 33340;
constexpr int kCategorySettings = 269;
constexpr int kCategoryPlayers = 270;
constexpr int kCursorOffset = 12;
// OnKeyDown compares these with the key code in the message, so they are the plain letters; the
// Ctrl state is tested separately.
constexpr int kVkControlA = 'A';
constexpr int kVkControlC = 'C';

// The hooks in here may be unset: each is tested before it is called, and a missing one gives a
// fallback value or skips the step.
CSearchWindowLinks g_links;
// The one open search window, or null. It is set after Create succeeded and cleared as soon as
// closing starts, before wx really deletes the frame.
CSearchServersWnd* g_window = nullptr;
// The handle of the window last opened: its WM_SV_CHILDCLOSED arrives after
// the window is gone.
HWND g_openedHandle = 0;

// The id, not the place in the table, names a column in later SetCell calls; the place only gives
// the position at which it is added.
struct CResultColumn {
  const char* title;
  int width;
  int id;
  int format;
};
constexpr CResultColumn kColumns[] = {
    {"Game", 40, SEARCH_COLUMN_GAME, kFormatCentre},   {"Server name", 200, SEARCH_COLUMN_NAME, 0},
    {"Network address", 130, SEARCH_COLUMN_ADDRESS, 0}, {"Users", 46, SEARCH_COLUMN_USERS, 0},
    {"Ping", 46, SEARCH_COLUMN_PING, 0},                {"Response Time", 46, SEARCH_COLUMN_RESPONSE_TIME, 0},
    {"Location", 160, SEARCH_COLUMN_LOCATION, 0},
};

// The property grid finds its items by name, so an item's number in decimal is its name: 7 becomes
// "7". ItemText, ItemNumber and SetItemText depend on the same spelling.
wxString IdName(int id) { return wxString::Format("%d", id); }

// The description may be null when the caller wants just the title, as for the entries of a
// choice.
std::string LanguageTitle(unsigned id, std::string* description) {
  std::string title;
  lang_GetTitleById(id, &title, description);
  return title;
}

// A choice item: the three titles of the ids that follow the item's own.
wxPGProperty* ChoiceItem(int itemId, unsigned stringId) {
  std::string help;
  const std::string title = LanguageTitle(stringId, &help);
  wxPGChoices choices;
  // The labels sit at the next three ids and get the values 0 to 2. For the password item, 260 is
  // the title and 261, 262 and 263 are the choices; the item starts on the first. New language
  // strings must keep this spacing.
  for (unsigned offset = 1; offset <= 3; ++offset)
    choices.Add(wx_FromBytes(LanguageTitle(stringId + offset, nullptr)), static_cast<int>(offset - 1));
  auto* item = new wxEnumProperty(wx_FromBytes(title), IdName(itemId), choices, 0);
  item->SetHelpString(wx_FromBytes(help));
  return item;
}

wxPGProperty* TextItem(int itemId, unsigned stringId) {
  std::string help;
  auto* item = new wxStringProperty(wx_FromBytes(LanguageTitle(stringId, &help)), IdName(itemId));
  item->SetHelpString(wx_FromBytes(help));
  return item;
}

wxPGProperty* NumberItem(int itemId, unsigned stringId) {
  std::string help;
  auto* item = new wxIntProperty(wx_FromBytes(LanguageTitle(stringId, &help)), IdName(itemId), 0);
  item->SetHelpString(wx_FromBytes(help));
  return item;
}

// The name is the negated id, for example "-269", so a category can't take the name of an item
// that has the same number.
wxPGProperty* Category(int id) {
  std::string help;
  auto* category = new wxPropertyCategory(wx_FromBytes(LanguageTitle(static_cast<unsigned>(id), &help)),
                                          IdName(-id));
  category->SetHelpString(wx_FromBytes(help));
  return category;
}

// The heap pair of WM_SV_SHOWSERVERINFOLDER is the server list's to free;
// when the list is gone before the message arrives, it is freed here.
void FreeDroppedShowPair(WPARAM, LPARAM lParam) { delete reinterpret_cast<CShowServerInFolder*>(lParam); }

// Asked anew for each message, so no handle of a closed list is kept; 0 when there is no hook.
HWND ServerList() { return g_links.serverList ? g_links.serverList() : 0; }

}  // namespace

// Keeps a copy of the links, so later changes to the caller's struct have no effect until this is
// called again. The cell text hook is also stored in g_searchCellText, because the rows' compare
// function captures nothing and reads it from there.
void searchwnd_SetLinks(const CSearchWindowLinks& links) {
  g_links = links;
  g_searchCellText.store(links.cellText);
  wnd_SetDroppedMessageHandler(WM_SV_SHOWSERVERINFOLDER, FreeDroppedShowPair);
}

const CSearchWindowLinks& searchwnd_Links() { return g_links; }

// ---- the criteria dialog --------------------------------------------------------------------

bool CSearchServersSearchDlg::Create(wxWindow* parent) {
  if (!wxPanel::Create(parent, wxID_ANY)) return false;
  // Comes after the wx window exists and before the Search button or the frame needs GetSafeHwnd.
  AttachWindow(this);
  // The manager carries the help panel under the grid.
  m_manager = new wxPropertyGridManager(this, kGridId, wxDefaultPosition, wxDefaultSize,
                                        wxPG_SPLITTER_AUTO_CENTER | wxPG_BOLD_MODIFIED | wxPG_DESCRIPTION);
  m_manager->AddPage();
  m_grid = m_manager->GetGrid();
  BuildGrid();
  m_manager->SetDescBoxHeight(kHelpPanelHeight);
  auto* search = new wxButton(this, kSearchButtonId, "Search");
  search->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // Posted, so the search runs after the click handler has returned. Until SetSearchWindow was
    // called there is no target and the click does nothing.
    if (m_window) PostMessage(m_window->GetSafeHwnd(), WM_SV_SEARCH, 0, 0);
  });
  // The grid grows with the dialog; the button keeps to the bottom right.
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_manager, 1, wxEXPAND);
  sizer->Add(search, 0, wxALIGN_RIGHT | wxALL, 4);
  SetSizer(sizer);
  ApplyTheme();
  return true;
}

// The order matters: the grid puts an appended item under the category appended last, so moving a
// line can move the item to another group.
void CSearchServersSearchDlg::BuildGrid() {
  wxPropertyGrid* grid = m_grid;
  grid->Append(Category(kCategoryNetwork));
  grid->Append(TextItem(kAddress, 33341));
  grid->Append(Category(kCategorySettings));
  grid->Append(TextItem(kName, 258));
  grid->Append(TextItem(kMap, 259));
  grid->Append(ChoiceItem(kPassword, 260));
  grid->Append(ChoiceItem(kPunkBuster, 264));
  grid->Append(TextItem(kVersion, 268));
  grid->Append(Category(kCategoryPlayers));
  grid->Append(NumberItem(kMinimumPlayers, 271));
  grid->Append(NumberItem(kMinimumFreeSlots, 272));
  grid->Append(ChoiceItem(kBots, 273));
  grid->ExpandAll();
}

void CSearchServersSearchDlg::ApplyTheme() {
  // Does nothing before Create has made the grid.
  if (!m_grid) return;
  // Theme 3 gets the grid's own default colours; any other value, or no hook, gets the Windows
  // theme below.
  if (g_links.currentTheme && g_links.currentTheme() == 3) {
    m_grid->ResetColours();
    return;
  }
  XTPPropertyGridPaintThemes::CXTPPropertyGridWindowsTheme theme(m_grid);
  theme.Install();
}

// Called last in CreateClient, once the grid is filled, so the address item can be selected by its
// name as the starting point for typing.
void CSearchServersSearchDlg::SetSearchWindow(CSearchServersWnd* window) {
  m_window = window;
  if (m_grid) m_grid->SelectProperty(IdName(kAddress));
}

// The value as UTF-8 text; for a choice item that is the label shown, not its number. An unknown
// id or a missing grid gives an empty string.
std::string CSearchServersSearchDlg::ItemText(int id) const {
  wxPGProperty* item = m_grid ? m_grid->GetPropertyByName(IdName(id)) : nullptr;
  return item ? std::string(item->GetValueAsString().utf8_str()) : std::string();
}

int CSearchServersSearchDlg::ItemNumber(int id) const {
  wxPGProperty* item = m_grid ? m_grid->GetPropertyByName(IdName(id)) : nullptr;
  return item ? static_cast<int>(item->GetValue().GetLong()) : 0;
}

void CSearchServersSearchDlg::SetItemText(int id, const char* text) {
  if (m_grid) m_grid->SetPropertyValueString(IdName(id), wx_FromBytes(text));
}

// Reads the grid as it stands at this moment. Each choice label is turned by search_SetChoice into
// a pair of fields: the value wanted and whether the criterion is used at all.
CSearchCriteria CSearchServersSearchDlg::GetCriteria() const {
  CSearchCriteria c;
  c.address = ItemText(kAddress);
  c.name = ItemText(kName);
  c.map = ItemText(kMap);
  c.version = ItemText(kVersion);
  c.minimumPlayers = ItemNumber(kMinimumPlayers);
  c.minimumFreeSlots = ItemNumber(kMinimumFreeSlots);
  search_SetChoice(ItemText(kBots), &c.botsWanted, &c.botsUsed);
  search_SetChoice(ItemText(kPassword), &c.passwordWanted, &c.passwordUsed);
  search_SetChoice(ItemText(kPunkBuster), &c.punkBusterWanted, &c.punkBusterUsed);
  return c;
}

// The system's colour message reaches the dialog through the search window, which posts it on from
// its own WindowProc.
LRESULT CSearchServersSearchDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSCOLORCHANGE) {
    ApplyTheme();
    return 0;
  }
  return CWndBase::WindowProc(message, wParam, lParam);
}

// ---- the window -----------------------------------------------------------------------------

CSearchServersWnd::~CSearchServersWnd() {
  // Covers a window that is destroyed without going through OnCloseWindow.
  if (g_window == this) g_window = nullptr;
  // The window owns these icons: SetupList made them from the bitmaps of the shared image list.
  for (HICON icon : m_gameImages) DestroyIcon(icon);
}

bool CSearchServersWnd::Create(wxWindow* owner, const char* title) {
  if (!wxFrame::Create(owner, wxID_ANY, wx_FromBytes(title), wxPoint(0, 0), wxSize(800, 400))) return false;
  AttachWindow(this);
  // The hook hands over an icon that is ours to destroy; the frame keeps its own copy, made
  // through a bitmap.
  if (HICON icon = g_links.appIcon ? g_links.appIcon(kAppIconSearch) : nullptr) {
    wxIcon small;
    small.CopyFromBitmap(wx_IconBitmap(icon));
    SetIcon(small);
    DestroyIcon(icon);
  }
  SetFont(wxFont(wxFontInfo(-1).FaceName("Arial")));
  CreateClient();
  Bind(wxEVT_CLOSE_WINDOW, &CSearchServersWnd::OnCloseWindow, this);
  // Handles menu events sent to the frame. With no row selected the row is -1, and RunMenuCommand
  // then still does copy and select all.
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
    const int row = GetList() ? GetList()->GetFirstSelectedItem() : -1;
    RunMenuCommand(frame_WxIdToCommand(event.GetId()), row);
  });
  // When the interface is being reset the saved placement is ignored, and the window keeps the
  // position and size given above.
  if (!g_links.resetGui) RestorePlacement();
  return true;
}

// The order counts: both panes are made as children of the splitter before SplitColumns arranges
// them, and the result view has to exist before SetupList adds the columns.
void CSearchServersWnd::CreateClient() {
  m_splitter = new CSplitterWndXtEx;
  m_splitter->Create(this, wxID_ANY);
  m_dialogView = new CWndView;
  m_dialogView->Create(m_splitter, wxID_ANY, wxDefaultPosition, wxSize(kDialogWidth, 400));
  // Made at a usable size, so the frame inside never starts negative.
  auto* thin = new CThinView;
  thin->Create(m_splitter, wxID_ANY, wxDefaultPosition, wxSize(kResultsWidth, 400));
  thin->CreateView([this](wxWindow* parent) -> wxWindow* {
    m_results = new CListViewEx;
    if (!m_results->Create(parent, wxID_ANY)) return nullptr;
    return m_results;
  });
  m_dialog = new CSearchServersSearchDlg;
  m_dialog->Create(m_dialogView);
  // Sent, not posted, so the dialog has handled it before the view takes it in.
  SendMessage(m_dialog->GetSafeHwnd(), WM_INITIALUPDATE, 0, 0);
  m_dialogView->SetHostedWindow(m_dialog);
  SetupList();
  m_splitter->SplitColumns(m_dialogView, thin, kDialogWidth, kResultsWidth);
  m_dialog->SetSearchWindow(this);
}

void CSearchServersWnd::SetupList() {
  // Null when the result view was not made; the window then has no list to set up.
  CListCtrlEx* list = GetList();
  if (!list) return;
  ApplyBackground();
  // From here on the list's clicks, keys and drag starts arrive as WM_SV_LIST messages in this
  // window's WindowProc.
  list->SetNotifyWnd(GetSafeHwnd());
  list->SetRowHeight(kRowHeight);
  int position = 0;
  for (const CResultColumn& column : kColumns)
    list->AddColumn(position++, column.title, column.width, column.id, column.format, 0);
  list->SetColumnHasIcon(SEARCH_COLUMN_GAME, 1);
  if (g_links.gameIcons) {
    for (int i = 0; i < g_links.gameIcons->GetImageCount(); ++i)
      m_gameImages.push_back(wx_IconFromBitmap(g_links.gameIcons->GetBitmap(i)));
    // The list gets the address of the member, not a copy. AddRow picks from these images by
    // index, so their order must stay that of the shared image list.
    list->SetCellImageList(&m_gameImages);
  }
  list->EnableCellToolTips(g_links.tooltipsEnabled ? g_links.tooltipsEnabled() : 1);
  // The list holds the mouse from the press on, so the drag follows its
  // events.
  list->Bind(wxEVT_MOTION, &CSearchServersWnd::OnDragMotion, this);
  list->Bind(wxEVT_LEFT_UP, &CSearchServersWnd::OnDragEnd, this);
}

void CSearchServersWnd::ApplyBackground() {
  // -1 is passed on when there is no colour hook.
  const COLORREF colour = g_links.backgroundColor ? g_links.backgroundColor() : static_cast<COLORREF>(-1);
  if (m_results) m_results->SetBackgroundColor(colour);
}

// Null until CreateClient has made the result view, so the callers test it.
CListCtrlEx* CSearchServersWnd::GetList() const { return m_results ? m_results->GetListCtrl() : nullptr; }

// ---- placement ------------------------------------------------------------------------------

void CSearchServersWnd::RestorePlacement() {
  // A placement too small to use is a damaged one.
  placement_Restore(this, kWindowGroup, kPlacementId, 100);
}

void CSearchServersWnd::SavePlacement() { placement_Save(this, kWindowGroup, kPlacementId); }

// The drag ends first, while its picture and timer can still be cleaned up, and the placement is
// read while the frame exists. The main frame gets the handle as a plain number, since the window
// may be gone when the message arrives. Clearing g_window before Destroy lets a new window be
// opened even if wx deletes this one later.
void CSearchServersWnd::OnCloseWindow(wxCloseEvent&) {
  EndDrag();
  SavePlacement();
  if (m_mainFrame) PostMessage(m_mainFrame, WM_SV_CHILDCLOSED, 0, static_cast<LPARAM>(GetSafeHwnd()));
  if (g_window == this) g_window = nullptr;
  Destroy();
}

// ---- search ---------------------------------------------------------------------------------

void CSearchServersWnd::OnSearch() {
  CListCtrlEx* list = GetList();
  if (!list || !m_dialog) return;
  const CSearchCriteria criteria = m_dialog->GetCriteria();
  int ran = 0;
  const int countBots = g_links.countBots ? g_links.countBots() : 0;
  const std::vector<CSearchRow> rows = search_Run(g_pViewFramework, criteria, countBots, &ran);
  // A search that did not run leaves the old rows in place; one that ran and found nothing empties
  // the list.
  if (!ran) return;
  // Drawing is locked while the rows are replaced, so the list is repainted once at the end and
  // not for every row.
  list->LockDrawing(1);
  list->DeleteAllItems();
  for (const CSearchRow& row : rows) AddRow(row);
  list->LockDrawing(0);
  list->Refresh();
}

// Fills one row and returns its index, or the negative result of AddItem. The row holds the bare
// record pointer, so a record that goes away must first be taken out with RemoveServer.
int CSearchServersWnd::AddRow(const CSearchRow& found) {
  CListCtrlEx* list = GetList();
  CServerRecord* server = found.server;
  const int row = list->AddItem("", 1);
  if (row < 0) return row;
  list->SetItemData(row, reinterpret_cast<intptr_t>(server));
  // The compare function finds the two records through the row values and passes on the cell texts
  // of the sorted column. The text hook is loaded at each comparison, so a later
  // searchwnd_SetLinks also applies to rows already in the list.
  list->SetItemCompareFunc(row, [](const CListItemRecord* a, const CListItemRecord* b, int column, int ascending) {
    const CSearchCompareSide first{reinterpret_cast<CServerRecord*>(a->rowValue), a->text[column]};
    const CSearchCompareSide second{reinterpret_cast<CServerRecord*>(b->rowValue), b->text[column]};
    return search_CompareRows(first, second, column, ascending, g_searchCellText.load());
  });
  const DWORD game = static_cast<DWORD>(server->gameType.load());
  std::string name, key, gameName;
  srv_GetName(server, &name);
  srv_GetAddressKey(server, &key);
  game_GetName(game, &gameName);
  int players = 0;
  const int countBots = g_links.countBots ? g_links.countBots() : 0;
  const std::string users = search_UsersText(server, countBots, &players);
  HICON icon = game_GetIcon(game, 16);
  // A game with its own icon gets image -1 here and the icon in the next step. Without one, the
  // image is the game number plus 4, so game 3 shows image 7 of m_gameImages.
  list->SetCell(row, SEARCH_COLUMN_GAME, gameName.c_str(), -1, 0, -1.0, icon ? -1 : static_cast<int>(game) + 4);
  // The cell gets a copy, so the icon returned by game_GetIcon is not given away.
  if (icon) list->SetSubItemIcon(row, SEARCH_COLUMN_GAME, CopyIcon(icon), 0);
  list->SetCell(row, SEARCH_COLUMN_NAME, name.c_str(), -1, 0, -1.0, -1);
  list->SetCell(row, SEARCH_COLUMN_ADDRESS, key.c_str(), -1, 0, -1.0, -1);
  // The player count goes along as the cell's number, next to the text; the other cells pass -1.0
  // there.
  list->SetCell(row, SEARCH_COLUMN_USERS, users.c_str(), -1, 0, players, -1);
  if (g_links.drawCell) list->SetItemDrawFunc(row, g_links.drawCell, server);
  SetLocation(row, server, found.setCode);
  return row;
}

// Keeps the location's text and its code together: the text is for display, the code in the cell's
// data is what ShowInFolder reads back. Both AddRow and MoveRow come through here, so the two
// can't drift apart.
void CSearchServersWnd::SetLocation(int row, CServerRecord* server, DWORD code) {
  CListCtrlEx* list = GetList();
  const std::string location =
      search_LocationText(g_pSettingsFramework, static_cast<DWORD>(server->gameType.load()), code);
  list->SetCell(row, SEARCH_COLUMN_LOCATION, location.c_str(), -1, 1, -1.0, -1);
  list->SetSubItemData(row, SEARCH_COLUMN_LOCATION, static_cast<intptr_t>(code));
}

void CSearchServersWnd::RemoveServer(CServerRecord* server) {
  CListCtrlEx* list = GetList();
  if (!list || !server) return;
  // One server can fill several rows. Deleting a row shifts those below it, so the search is
  // repeated after each deletion: with matches in rows 2 and 5, removing row 2 puts the other in
  // row 4.
  for (int row = list->FindItemByData(reinterpret_cast<intptr_t>(server)); row >= 0;
       row = list->FindItemByData(reinterpret_cast<intptr_t>(server)))
    list->DeleteItem(row);
}

// ---- rows' actions --------------------------------------------------------------------------

CServerRecord* CSearchServersWnd::ServerAt(int row) const {
  // Turns -1 and any row past the end into null, so callers can pass a row from a message or an
  // empty selection without testing it first.
  CListCtrlEx* list = GetList();
  if (!list || row < 0 || row >= list->GetItemCount()) return nullptr;
  return reinterpret_cast<CServerRecord*>(list->GetItemData(row));
}

// Appends to the vector without clearing it, so callers pass an empty one.
void CSearchServersWnd::SelectedServers(std::vector<CServerRecord*>* servers) const {
  CListCtrlEx* list = GetList();
  if (!list) return;
  std::vector<DWORD> rows;
  list->GetSelectedItems(rows);
  for (DWORD row : rows)
    if (CServerRecord* server = ServerAt(static_cast<int>(row))) servers->push_back(server);
}

void CSearchServersWnd::CopySelected() {
  std::vector<CServerRecord*> servers;
  SelectedServers(&servers);
  // With nothing selected the clipboard is not opened and keeps its contents.
  if (servers.empty() || !wxTheClipboard->Open()) return;
  std::string text, keys;
  search_BuildCopyTexts(servers, &text, &keys);
  // One composite offers both forms: plain text, marked as preferred for other programs, and the
  // address keys under the private format.
  auto* both = new wxDataObjectComposite;
  both->Add(new wxTextDataObject(wx_FromBytes(text)), true);
  auto* keysData = new wxCustomDataObject(wxDataFormat(kServersFormat));
  // The extra byte is the closing zero, so a reader can take the data as a C string: 20 bytes of
  // keys are stored as 21.
  keysData->SetData(keys.size() + 1, keys.c_str());
  both->Add(keysData);
  // The clipboard takes over the composite and the two objects in it, so nothing is deleted here.
  wxTheClipboard->SetData(both);
  wxTheClipboard->Close();
}

void CSearchServersWnd::SelectAll() {
  CListCtrlEx* list = GetList();
  if (!list) return;
  // The states are set straight in the model, which is why the list is refreshed once after the
  // loop.
  for (int row = 0; row < list->GetItemCount(); ++row)
    list->Model().SetState(row, LIST_STATE_SELECTED, LIST_STATE_SELECTED);
  list->Refresh();
}

void CSearchServersWnd::ShowInFolder(int row) {
  CServerRecord* server = ServerAt(row);
  CListCtrlEx* list = GetList();
  if (!server || !list) return;
  // The folder code comes from the row, not from the server, so a server with several rows is
  // shown in the folder of the row that was picked.
  auto* pair = new CShowServerInFolder{static_cast<DWORD>(list->GetSubItemData(row, SEARCH_COLUMN_LOCATION)), server};
  // Once posted, the pair belongs to the receiver; if posting fails it is still ours and is freed
  // at once.
  if (!PostMessage(ServerList(), WM_SV_SHOWSERVERINFOLDER, 0, reinterpret_cast<LPARAM>(pair))) delete pair;
}

// The message carries the folder code but no server. From the result menu, ShowInFolder has
// already posted the server, and that message comes first in the queue. The row's location is
// rewritten here without waiting for an answer.
void CSearchServersWnd::MoveRow(int row, DWORD target) {
  CServerRecord* server = ServerAt(row);
  if (!server) return;
  PostMessage(ServerList(), WM_SV_MOVETOFOLDER, 0, static_cast<LPARAM>(target));
  SetLocation(row, server, target);
}

// Returns 0 when the menu is dismissed. The choice comes back as the result and not as a menu
// event, so the caller has to run the command itself.
UINT CSearchServersWnd::TrackMenu(wxMenu& menu, const wxPoint& at) {
  const int chosen = GetPopupMenuSelectionFromUser(menu, at);
  return chosen == wxID_NONE ? 0 : frame_WxIdToCommand(chosen);
}

void CSearchServersWnd::OnResultMenu(int row, const wxPoint& at) {
  CServerRecord* server = ServerAt(row);
  if (!server) return;
  ShowInFolder(row);
  // Kept in a member because RunMenuCommand later looks up the chosen command in it to find the
  // folder.
  m_moveTo = search_MoveToEntries(g_pSettingsFramework, static_cast<DWORD>(server->gameType.load()),
                                  server->treeItemCode.load());
  wxMenu menu("Search Results");
  menu.Append(frame_CommandToWxId(SEARCH_CMD_COPY), "&Copy\tCtrl+C");
  menu.Append(frame_CommandToWxId(SEARCH_CMD_SELECT_ALL), "Select &All\tCtrl+A");
  menu.AppendSeparator();
  auto* moveTo = new wxMenu;
  moveTo->Append(frame_CommandToWxId(SEARCH_NEW_FOLDER), "New Folder...");
  if (!m_moveTo.empty()) moveTo->AppendSeparator();
  for (const CSearchMoveEntry& entry : m_moveTo)
    moveTo->Append(frame_CommandToWxId(entry.command), wx_FromBytes(entry.name));
  menu.AppendSubMenu(moveTo, "Move to");
  const UINT command = TrackMenu(menu, at);
  if (command) RunMenuCommand(command, row);
}

void CSearchServersWnd::RunMenuCommand(UINT command, int row) {
  // Copy and select all work on the list's selection and need no valid row, so they come before
  // the test of the row.
  if (command == SEARCH_CMD_COPY) return CopySelected();
  if (command == SEARCH_CMD_SELECT_ALL) return SelectAll();
  CServerRecord* server = ServerAt(row);
  if (!server) return;
  if (command == SEARCH_CMD_SHOW_IN_LIST) {
    PostMessage(ServerList(), WM_SV_SELECTSERVER, 0, reinterpret_cast<LPARAM>(server));
    return;
  }
  if (command == SEARCH_NEW_FOLDER) {
    // -1 means that no folder was made, also when there is no hook; the server then stays where it
    // is.
    const DWORD code = g_links.createFolder ? g_links.createFolder(static_cast<DWORD>(server->gameType.load()))
                                            : static_cast<DWORD>(-1);
    if (code != static_cast<DWORD>(-1)) MoveRow(row, code);
    return;
  }
  // A command that is not in the list of the last menu falls through and does nothing.
  for (const CSearchMoveEntry& entry : m_moveTo)
    if (entry.command == command) return MoveRow(row, entry.folder);
}

void CSearchServersWnd::OnDoubleClick(int row) {
  if (CServerRecord* server = ServerAt(row))
    PostMessage(ServerList(), WM_SV_SERVERADDED, 2, reinterpret_cast<LPARAM>(server));
}

void CSearchServersWnd::OnKeyDown(int vk) {
  // Reads the key state at the time the message is handled, as the message carries just the key
  // code.
  if (!wxGetKeyState(WXK_CONTROL)) return;
  if (vk == kVkControlC) CopySelected();
  else if (vk == kVkControlA) SelectAll();
}

// ---- drag -----------------------------------------------------------------------------------

void CSearchServersWnd::OnBeginDrag(int row, LPARAM point) {
  // A drag still open is closed first, so its picture and timer are not left behind when
  // m_dragImage is replaced.
  EndDrag();
  CServerRecord* server = ServerAt(row);
  std::vector<CServerRecord*> selected;
  SelectedServers(&selected);
  if (!server || selected.empty()) return;
  // The game is fixed for the whole drag from the row it started on, and each folder hit test gets
  // it, even when the selection holds other games.
  m_dragGame = server->gameType.load();
  m_dragging = 1;
  m_dropFolder = 0;
  HICON icon = game_GetIcon(static_cast<DWORD>(m_dragGame), 16);
  auto* picture = new CDragPicture(
      this, drag_ServerPicture(icon, g_links.gameIcons, m_dragGame, static_cast<int>(selected.size())));
  picture->Position(wxPoint(GET_X_LPARAM(point), GET_Y_LPARAM(point)), wxSize(0, 0));
  picture->Show();
  m_dragImage = picture;
}

void CSearchServersWnd::OnDragMotion(wxMouseEvent& event) {
  // Lets the list's own mouse handling go on as well.
  event.Skip();
  if (!m_dragging) return;
  CListCtrlEx* list = GetList();
  wxWindow* tree = g_links.treeWindow ? g_links.treeWindow() : nullptr;
  const wxPoint screen = list ? list->ClientToScreen(event.GetPosition()) : wxGetMousePosition();
  // Cleared on each move, so a folder hit earlier does not count once the pointer has left it.
  m_dropFolder = 0;
  if (tree && tree->GetScreenRect().Contains(screen)) {
    const int y = tree->ScreenToClient(screen).y;
    // Near the top or bottom edge the tree starts to scroll. The timer is left alone when it
    // already runs, since restarting it on each move would keep putting off its next tick.
    if (search_DragScrollDirection(y, tree->GetClientSize().y, 1) != 0 && !IsTimerRunning(SEARCH_DRAG_TIMER))
      SetTimer(SEARCH_DRAG_TIMER, SEARCH_DRAG_SCROLL_MS);
    if (g_links.hitTestFolder) m_dropFolder = g_links.hitTestFolder(&screen, m_dragGame);
  } else if (g_links.hitTestFolder) {
    // Outside the tree the hook is called with no point, the same call EndDrag makes.
    g_links.hitTestFolder(nullptr, 0);
  }
  if (list) list->SetCursor(m_dropFolder ? drag_DropCursor() : wxCursor(wxCURSOR_NO_ENTRY));
  // Keeps the picture clear of the pointer: at (300, 200) it is placed at (312, 212).
  if (m_dragImage) m_dragImage->Move(screen.x + kCursorOffset, screen.y + kCursorOffset);
}

// Goes on scrolling while the mouse rests at an edge, when no motion events come. It therefore
// asks for the pointer's position itself, and stops the timer when the drag is over, the tree is
// gone or the direction is 0.
void CSearchServersWnd::OnDragTimer() {
  wxWindow* tree = g_links.treeWindow ? g_links.treeWindow() : nullptr;
  if (!m_dragging || !tree) {
    KillTimer(SEARCH_DRAG_TIMER);
    return;
  }
  const wxPoint screen = wxGetMousePosition();
  const int inside = tree->GetScreenRect().Contains(screen);
  const int direction = search_DragScrollDirection(tree->ScreenToClient(screen).y, tree->GetClientSize().y, inside);
  if (direction == 0) KillTimer(SEARCH_DRAG_TIMER);
  else if (g_links.scrollTree) g_links.scrollTree(direction);
}

// Servers are moved only through the result menu: the drop ends the drag.
void CSearchServersWnd::OnDragEnd(wxMouseEvent& event) {
  event.Skip();
  EndDrag();
}

// May be called at any time, also with no drag open. The picture is dropped before the m_dragging
// test; the timer, the tree and the cursor are reset just once per drag.
void CSearchServersWnd::EndDrag() {
  if (m_dragImage) {
    m_dragImage->Hide();
    m_dragImage->Destroy();
  }
  m_dragImage = nullptr;
  if (!m_dragging) return;
  m_dragging = 0;
  KillTimer(SEARCH_DRAG_TIMER);
  if (g_links.hitTestFolder) g_links.hitTestFolder(nullptr, 0);
  if (CListCtrlEx* list = GetList()) list->SetCursor(wxNullCursor);
}

// ---- messages -------------------------------------------------------------------------------

LRESULT CSearchServersWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The list messages carry the row in wParam. The signed cast keeps a -1, which ServerAt then
  // turns into null.
  const int row = static_cast<int>(static_cast<intptr_t>(wParam));
  switch (message) {
    case WM_SV_SEARCH: OnSearch(); return 0;
    case WM_SV_LISTDBLCLK: OnDoubleClick(row); return 0;
    case WM_SV_LISTRCLICK: {
      CListCtrlEx* list = GetList();
      if (!list || row < 0) return 0;
      // The click is in the list's coordinates, but the menu is opened relative to this window, so
      // the point goes by way of the screen.
      const wxPoint at = ScreenToClient(list->ClientToScreen(wxPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))));
      OnResultMenu(row, at);
      return 0;
    }
    case WM_SV_LISTBEGINDRAG: OnBeginDrag(row, lParam); return 0;
    case WM_SV_LISTKEYDOWN: OnKeyDown(static_cast<int>(wParam)); return 0;
    case WM_TIMER:
      if (wParam == SEARCH_DRAG_TIMER) OnDragTimer();
      return 0;
    case WM_COMMAND: {
      CListCtrlEx* list = GetList();
      // The low 16 bits hold the command; the rest of wParam is dropped. The row is the first one
      // selected.
      RunMenuCommand(static_cast<UINT>(wParam & 0xFFFF), list ? list->GetFirstSelectedItem() : -1);
      return 0;
    }
    case WM_SV_APPEARANCECHANGED:
      // The tooltip setting is read again here, so a change reaches a window that is already open.
      if (CListCtrlEx* list = GetList()) list->EnableCellToolTips(g_links.tooltipsEnabled ? g_links.tooltipsEnabled() : 1);
      return 0;
    case WM_SYSCOLORCHANGE:
      ApplyBackground();
      // The criteria dialog is given the message too, so that its grid takes the new colours.
      if (m_dialog) PostMessage(m_dialog->GetSafeHwnd(), WM_SYSCOLORCHANGE, 0, 0);
      return 0;
    default: return CWndBase::WindowProc(message, wParam, lParam);
  }
}

// ---- what the main frame calls ------------------------------------------------------

void searchwnd_Open(HWND mainFrame, wxWindow* owner) {
  if (g_window) {
    g_window->Iconize(false);
    g_window->Show();
    g_window->Raise();
    return;
  }
  std::string title;
  lang_GetCaptionById(33339, &title);
  auto* window = new CSearchServersWnd;
  if (!window->Create(owner, title.c_str())) {
    window->Destroy();
    return;
  }
  g_window = window;
  // Kept apart from g_window, which is null by the time the close message is handled.
  g_openedHandle = window->GetSafeHwnd();
  window->SetMainFrame(mainFrame);
  window->Show();
}

CSearchServersWnd* searchwnd_Get() { return g_window; }

HWND searchwnd_Handle() { return g_window ? g_window->GetSafeHwnd() : 0; }

// Returns TRUE when the closed child was the search window, so the caller can tell it from its
// other children. The null test is needed because g_openedHandle is 0 while no window is recorded.
BOOL searchwnd_OnChildClosed(HWND window) {
  if (!window || window != g_openedHandle) return FALSE;
  g_openedHandle = 0;
  if (g_window && g_window->GetSafeHwnd() == window) g_window = nullptr;
  return TRUE;
}

// To be called before the record is freed, as the rows and their draw function point to it; does
// nothing without a window.
void searchwnd_RemoveServer(CServerRecord* server) {
  if (g_window) g_window->RemoveServer(server);
}

// The window is hidden but not destroyed: g_window stays set, so searchwnd_Open shows it again
// with its results.
void searchwnd_SaveAndHide() {
  if (!g_window) return;
  g_window->SavePlacement();
  g_window->Hide();
}
