/*
 * Shows found friends in a list pane, hosts that pane in a floating window and lets the user add a
 * friend to watch. The engine wakes the pane with a message; the pane pops the event, applies it
 * to its model, rebuilds the list when the row count changed and may ask the floating window to
 * pop up. Refill starts listening and Deactivate stops it, so a window that was closed has to be
 * refilled before it reacts to events again. List clicks and menu choices become messages posted
 * to the main windows. The dialog keeps a name, a game and a search mask in step with its controls
 * until Finish stores them as a watch entry.
 */
#include "filters/wx/friendswindow.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/taskbar.h>

#include <mutex>

#include "controls/colorcombo.h"
#include "controls/gfxnames.h"
#include "controls/listctrl.h"
#include "controls/menuids.h"
#include "controls/playernameedit.h"
#include "core/colorcode.h"
#include "core/game.h"
#include "core/messages.h"
#include "core/namechars.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/views.h"
#include "core/settings.h"
#include "filters/friends.h"
#include "filters/playerwatch.h"
#include "platform/icon.h"
#include "platform/msgbox.h"
#include "platform/syscolors.h"
#include "platform/wx/wxcanvas.h"
#include "query/lanstate.h"

namespace {

const char kWindowGroup[] = "Settings\\PlayerWatch\\FoundPlayersWindow";
const char kViewGroup[] = "Settings\\Window\\FriendsView";
constexpr int kRowHeight = 18;
constexpr unsigned kAppIconFriends = 15;
constexpr UINT kRestoreMinimizedMs = 500;

CFriendsWindowLinks g_links;
constexpr int kColumnGame = 1;
constexpr int kColumnFriend = 2;
// One timer id serves both the delayed minimise set up in Create and the automatic hide after a
// friend was found; WindowProc treats the two alike.
constexpr UINT_PTR kHideTimer = 10;

// The readers return the fallback and the writers do nothing while there is no settings store, so
// the windows also work without one.
int ReadInt(const char* group, const char* id, int fallback) {
  CSettingsFramework* store = g_pSettingsFramework;
  return store ? store->GetInt(group, id, fallback, 1) : fallback;
}

int ReadBool(const char* group, const char* id, int fallback) {
  CSettingsFramework* store = g_pSettingsFramework;
  return store ? (store->GetBool(group, id, fallback, 1) ? 1 : 0) : fallback;
}

void WriteBool(const char* group, const char* id, int value) {
  if (CSettingsFramework* store = g_pSettingsFramework) store->SetBool(group, id, value);
}

void WriteInt(const char* group, const char* id, int value) {
  if (CSettingsFramework* store = g_pSettingsFramework) store->SetInt(group, id, value);
}

// Builds submenus by calling itself. An item with id 0 becomes a separator even if it has a text
// or items, so a submenu entry needs an id other than 0. The caller owns the returned menu;
// submenus belong to the menu they are appended to.
wxMenu* ToWxMenu(const std::vector<CFriendsMenuItem>& items) {
  auto* menu = new wxMenu;
  for (const CFriendsMenuItem& item : items) {
    if (!item.id) {
      menu->AppendSeparator();
      continue;
    }
    wxMenuItem* added = nullptr;
    if (!item.items.empty())
      added = menu->AppendSubMenu(ToWxMenu(item.items), wxString::FromUTF8(item.text));
    else if (item.checked)
      added = menu->AppendCheckItem(frame_CommandToWxId(item.id), wxString::FromUTF8(item.text));
    else
      added = menu->Append(frame_CommandToWxId(item.id), wxString::FromUTF8(item.text));
    // Only entries created as check items can be ticked; a submenu entry marked as checked is left
    // alone, since wxWidgets does not allow Check on it.
    if (item.checked && added->IsCheckable()) added->Check(true);
    added->Enable(item.enabled != 0);
  }
  return menu;
}

// Colour codes are stripped in place, which needs a writable, terminated buffer. The name is cut
// to FOUND_PLAYER_NAME_MAX bytes first, codes included, and the result ends at the first null, so
// it can be shorter than the buffer.
std::string PlainName(CFoundPlayer* player) {
  std::string name = player->GetName().substr(0, FOUND_PLAYER_NAME_MAX);
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back(0);
  game_StripColorCodes(static_cast<DWORD>(player->GetGameType()), buffer.data(), 1);
  return std::string(buffer.data());
}

}  // namespace

// ---- the list pane -------------------------------------------------------------------

CFriendsListView::CFriendsListView(CFriendsListFrameWnd* owner)
    : m_owner(owner), m_model(owner ? 0 : 1, [](CFoundPlayer* p) {
        // The engine is looked up at each call instead of being captured, so the model gets -1
        // when there is no engine.
        CFriendsEngine* engine = friends_GetEngine();
        return engine ? engine->GetWatchIndex(p) : -1;
      }) {}

bool CFriendsListView::Create(wxWindow* parent, wxWindowID id) {
  if (!CListViewEx::Create(parent, id)) return false;
  AttachWindow(this);
  return true;
}

// The listener is registered by window handle, so it has to be removed before the window goes.
bool CFriendsListView::Destroy() {
  Deactivate();
  return CListViewEx::Destroy();
}

// Ends the events for this pane but keeps its rows. Refill registers the handle again.
void CFriendsListView::Deactivate() {
  if (CFriendsEngine* engine = friends_GetEngine()) engine->RemoveListener(GetSafeHwnd());
}

// Takes effect once; later calls return at the flag. Columns and sort order are set before Refill
// adds the first rows, because SyncRows fills cells by column id and sorts at its end.
void CFriendsListView::OnInitialUpdate() {
  if (m_initialised) return;
  m_initialised = 1;
  if (CListCtrlEx* list = GetListCtrl()) {
    if (CHeaderCtrlEx* header = list->GetHeaderCtrlEx()) header->Hide();
    list->AddColumn(0, "Game", 24, kColumnGame, 0, 0);
    list->AddColumn(1, "Friend", 170, kColumnFriend, 0, 0);
    list->SetRowHeight(kRowHeight);
    list->SetSortColumn(ReadInt(kViewGroup, "SortColumnId", kColumnFriend), ReadBool(kViewGroup, "SortAscending", 0));
    list->SetNotifyWnd(GetSafeHwnd());
  }
  ApplyTooltipSetting();
  // A missing setting reads as FRIENDS_AUTOMATIC_BACKGROUND, so "never chosen" and "automatic" are
  // the same state.
  const COLORREF background = static_cast<COLORREF>(
      g_pSettingsFramework
          ? g_pSettingsFramework->GetDword(kViewGroup, "BackgroundColor", FRIENDS_AUTOMATIC_BACKGROUND, 1)
          : FRIENDS_AUTOMATIC_BACKGROUND);
  m_automaticColour = background == FRIENDS_AUTOMATIC_BACKGROUND;
  SetBackgroundColor(background);
  Refill();
}

void CFriendsListView::ApplyTooltipSetting() {
  if (CListCtrlEx* list = GetListCtrl()) list->EnableCellToolTips(ReadBool(kViewGroup, "EnableTooltips", 1));
}

// Rebuilds the model from the engine's current players. Registering as a listener comes before the
// players are read, so there is no gap between this snapshot and the first event.
void CFriendsListView::Refill() {
  CFriendsEngine* engine = friends_GetEngine();
  if (!engine) return;
  engine->AddListener(GetSafeHwnd());
  m_model.Clear();
  const int count = engine->GetFoundPlayerCount();
  for (int i = 0; i < count; ++i) {
    CFoundPlayer* player = engine->GetFoundPlayer(i);
    // a player gone from every server keeps its record but has no row
    if (player && engine->GetServerCount(player) > 0) m_model.AddRow(player);
  }
  SyncRows();
}

// The list is rebuilt only if the model took the player; the return value passes on the model's
// answer.
int CFriendsListView::AddFoundPlayerRow(CFoundPlayer* player) {
  const int added = m_model.AddRow(player);
  if (added) SyncRows();
  return added;
}

// The list mirrors the model's rows, in the model's order.
void CFriendsListView::SyncRows() {
  CListCtrlEx* list = GetListCtrl();
  if (!list) return;
  // Everything is rebuilt instead of patched, so row numbers from before this call must not be
  // used afterwards.
  list->DeleteAllItems();
  for (CFoundPlayer* player : m_model.Rows()) {
    const int row = list->AddItem("", 1);
    if (row < 0) continue;
    const DWORD gameType = static_cast<DWORD>(player->GetGameType());
    // The row carries the player's pointer. Selection, clicks and DrawCell all read it back from
    // here, which keeps them right after sorting has moved the row.
    list->SetItemData(row, reinterpret_cast<intptr_t>(player));
    std::string game;
    game_GetName(gameType, &game);
    list->SetSubItemToolTip(row, kColumnGame, game.c_str(), "", 0);
    // A copy is handed over, so the list never holds the very handle that game_GetIcon returned.
    if (HICON icon = game_GetIcon(gameType, 16)) list->SetSubItemIcon(row, kColumnGame, CopyIcon(icon), 0);
    // This cell has no text and passes the game type as its number; the name cell below passes
    // text and -1.0 instead.
    list->SetCell(row, kColumnGame, "", -1, 0, static_cast<double>(gameType), -1);
    COLORREF text = 0;
    colorcode_GetDefaultColors(gameType, &text, nullptr);
    list->SetItemTextColor(row, 1, text, 0);
    // DrawCell paints the coloured name, but the cell still gets the plain one as its text, so
    // that the codes do not end up in it.
    list->SetCell(row, kColumnFriend, PlainName(player).c_str(), -1, 0, -1.0, -1);
    list->SetItemDrawFunc(row, &CFriendsListView::DrawCell, this);
  }
  list->Sort(0);
  list->Refresh();
}

// The Friend cell: the found player's name in its colours, under its lock.
int CFriendsListView::DrawCell(ICanvas* canvas, CListItemRecord* record, int column, const RECT& rect,
                               int selected, void* context, int align) {
  // Returns 1 only when the name was painted here, and 0 for the other column, a row without a
  // player or a name not parsed yet.
  if (column != kColumnFriend) return 0;
  auto* self = static_cast<CFriendsListView*>(context);
  auto* player = reinterpret_cast<CFoundPlayer*>(record->rowValue);
  if (!player) return 0;
  const COLORREF background = selected ? GetSysColor(COLOR_HIGHLIGHT) : self->GetBackgroundColor();
  // Held until the drawing is done, because parsedName is read throughout it.
  std::lock_guard<std::mutex> hold(player->lock);
  if (!player->parsedName) return 0;
  // The list and the name drawing number their alignments differently: 1 becomes 2, 2 becomes 1
  // and anything else becomes 0.
  gfx_DrawColoredName(canvas, &rect, player->parsedName, align == 1 ? 2 : align == 2 ? 1 : 0, background, 0, 0,
                      LIST_CELL_MARGIN, -1, -1, 0, 0);
  return 1;
}

// Handles one event per message. An empty queue is normal and ends the call, for instance when a
// message arrives after its event is gone.
void CFriendsListView::OnFriendEvent() {
  CFriendsEngine* engine = friends_GetEngine();
  if (!engine) return;
  std::unique_ptr<CFriendEvent> event = engine->PopEvent(GetSafeHwnd());
  if (!event) return;
  // The row count decides whether the list is rebuilt: going from 3 rows to 4 calls SyncRows,
  // while an event that leaves 3 rows does not touch the list.
  const size_t before = m_model.Rows().size();
  const int popUp = m_model.Apply(*event);
  if (m_model.Rows().size() != before) SyncRows();
  // The docked pane has no owner, so it never pops anything up.
  if (popUp && m_owner) m_owner->OnPlayerFound();
}

// Null without a list or a selection, which the callers treat as "no player" rather than as an
// error.
CFoundPlayer* CFriendsListView::SelectedPlayer() {
  CListCtrlEx* list = GetListCtrl();
  if (!list) return nullptr;
  const int row = list->GetFirstSelectedItem();
  return row < 0 ? nullptr : reinterpret_cast<CFoundPlayer*>(list->GetItemData(row));
}

// Resolves the symbolic target to a window at the time of posting. If that window does not exist,
// the target stays 0 and the message is dropped. Posting returns at once, so the receiver acts on
// the pointers in the message later.
void CFriendsListView::Post(const CFriendsMessage& m) {
  HWND target = 0;
  CMainFrame* frame = g_pMainFrame.load();
  CSorvenixView* tree = g_pTreeView.load();
  CContentsView* list = g_pContentsView.load();
  if (m.target == CFriendsMessage::MAIN_WINDOW && frame) target = frame->GetHwnd();
  if (m.target == CFriendsMessage::TREE_VIEW && tree) target = tree->GetHwnd();
  if (m.target == CFriendsMessage::SERVER_LIST && list) target = list->GetHwnd();
  if (target) PostMessage(target, m.message, m.wParam, m.lParam);
}

// Commands about the pane itself are carried out here and return. The rest fall through to
// friends_CommandMessage, which gets null pointers and index -1 for whatever is not available.
void CFriendsListView::RunCommand(UINT command) {
  switch (command) {
    case ID_FRIENDS_ALWAYS_ON_TOP:
      if (m_owner) m_owner->ToggleAlwaysOnTop();
      return;
    case ID_FRIENDS_AUTOMATIC_COLOR: UseAutomaticBackground(); return;
    case ID_FRIENDS_MORE_COLORS: {
      COLORREF colour = GetBackgroundColor();
      if (ChooseColour(&colour)) SetBackgroundChoice(colour);
      return;
    }
    default: break;
  }
  CFriendsEngine* engine = friends_GetEngine();
  CFoundPlayer* player = SelectedPlayer();
  // The first server is read under the engine's data lock: workers change
  // the player's server list.
  CServerRecord* first = engine && player ? engine->GetFirstServer(player) : nullptr;
  const int index = engine && player ? engine->GetWatchIndex(player) : -1;
  Post(friends_CommandMessage(command, player, first, index));
}

// Clears the automatic flag, which OpenMenu passes to the context menu, and rebuilds the rows
// after the colour changed.
void CFriendsListView::SetBackgroundChoice(COLORREF colour) {
  if (CSettingsFramework* store = g_pSettingsFramework) store->SetDword(kViewGroup, "BackgroundColor", colour);
  m_automaticColour = 0;
  SetBackgroundColor(colour);
  SyncRows();
}

void CFriendsListView::UseAutomaticBackground() {
  // The setting is deleted rather than overwritten, so the next OnInitialUpdate finds none and
  // falls back to the automatic colour.
  if (CSettingsFramework* store = g_pSettingsFramework) store->Delete(kViewGroup, "BackgroundColor");
  m_automaticColour = 1;
  SetBackgroundColor(FRIENDS_AUTOMATIC_BACKGROUND);
  SyncRows();
}

// The colour is both the dialog's starting value and its result; it stays unchanged when the user
// cancels.
bool CFriendsListView::ChooseColour(COLORREF* colour) {
  wxColourData data;
  data.SetColour(wxColour(GetRValue(*colour), GetGValue(*colour), GetBValue(*colour)));
  wxColourDialog dialog(this, &data);
  if (dialog.ShowModal() != wxID_OK) return false;
  const wxColour chosen = dialog.GetColourData().GetColour();
  *colour = RGB(chosen.Red(), chosen.Green(), chosen.Blue());
  return true;
}

int CFriendsListView::TrackMenu(wxMenu& menu, const wxPoint& at) {
  CListCtrlEx* list = GetListCtrl();
  return list ? list->GetPopupMenuSelectionFromUser(menu, at) : wxID_NONE;
}

// The clicked row is selected before the menu state is built, because haveRow and the later
// command both go by the selection and not by the row number. A click outside the rows (row below
// 0) leaves the selection as it is.
void CFriendsListView::OpenMenu(int row, const wxPoint& at) {
  m_selectedRow = row;
  CListCtrlEx* list = GetListCtrl();
  if (list && row >= 0) list->SelectItem(row, 0, 1);
  CFriendsMenuState state;
  state.docked = m_owner ? 0 : 1;
  state.haveRow = SelectedPlayer() ? 1 : 0;
  state.automaticColour = m_automaticColour;
  state.alwaysOnTop = ReadBool(kWindowGroup, "AlwaysOnTop", 0);
  // Showing a popup does not pass ownership to the window, so the menu is freed when this function
  // ends.
  std::unique_ptr<wxMenu> menu(ToWxMenu(friends_ContextMenu(state)));
  const int chosen = TrackMenu(*menu, at);
  // ToWxMenu turned the command ids into wx ids, so the choice has to be turned back before it is
  // run.
  if (chosen != wxID_NONE && chosen > 0) RunCommand(frame_WxIdToCommand(chosen));
}

// The setting's number chooses the action and the player's first server is its object. The row
// comes from the click message and is not looked up in the selection; a click beside the rows does
// nothing.
void CFriendsListView::RunClickAction(const char* setting, int fallback, int row) {
  CListCtrlEx* list = GetListCtrl();
  CFriendsEngine* engine = friends_GetEngine();
  if (!list || !engine || row < 0) return;
  auto* player = reinterpret_cast<CFoundPlayer*>(list->GetItemData(row));
  CServerRecord* first = player ? engine->GetFirstServer(player) : nullptr;
  Post(friends_ClickMessage(ReadInt(kWindowGroup, setting, fallback), first));
}

// Writes the two values that OnInitialUpdate reads back, so the order chosen by a column click
// lasts until the next start.
void CFriendsListView::SaveSortSettings() {
  CListCtrlEx* list = GetListCtrl();
  if (!list) return;
  int ascending = 0;
  const int column = list->GetSortColumn(&ascending);
  WriteInt(kViewGroup, "SortColumnId", column);
  WriteBool(kViewGroup, "SortAscending", ascending);
}

LRESULT CFriendsListView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The cast through a signed type keeps "no row" intact: a wParam with all bits set becomes -1,
  // which the handlers test with row < 0.
  const int row = static_cast<int>(static_cast<intptr_t>(wParam));
  switch (message) {
    case WM_SV_FRIENDEVENT: OnFriendEvent(); return 0;
    case WM_SV_LISTSELCHANGED: m_selectedRow = row; return 0;
    // The signed macros are needed because a position can be negative on a screen left of or above
    // the main one.
    case WM_SV_LISTRCLICK: OpenMenu(row, wxPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); return 0;
    case WM_SV_LISTCLICK: RunClickAction("SingleClickPlayerAction", 3, row); return 0;
    case WM_SV_LISTDBLCLK: RunClickAction("DoubleClickPlayerAction", 0, row); return 0;
    case WM_SV_LISTCOLUMNCLICK: SaveSortSettings(); return 0;
    case WM_SV_APPEARANCECHANGED: ApplyTooltipSetting(); return 0;
    default: return CListViewEx::WindowProc(message, wParam, lParam);
  }
}

// ---- the floating window ---------------------------------------------------------

CFriendsListFrameWnd::CFriendsListFrameWnd() = default;

CFriendsListFrameWnd::~CFriendsListFrameWnd() {
  if (m_tray) m_tray->RemoveIcon();
}

// Has to be called before Create, which reads the icon function and the reset flag from the stored
// copy.
void friendswnd_SetLinks(const CFriendsWindowLinks& links) { g_links = links; }

// Builds the window without showing it; SetHidden(0) does that. On failure the caller still has to
// destroy the object.
bool CFriendsListFrameWnd::Create() {
  if (!wxFrame::Create(nullptr, wxID_ANY, "Friends", wxPoint(0, 0), wxSize(200, 400))) return false;
  AttachWindow(this);
  if (HICON icon = g_links.appIcon ? g_links.appIcon(kAppIconFriends) : nullptr) {
    wxIcon small;
    small.CopyFromBitmap(wx_IconBitmap(icon));
    SetIcon(small);
    // The handle is released here because the wxIcon was built from a bitmap of it and does not
    // use it any more.
    DestroyIcon(icon);
  }
  // Passing this window as the owner is what turns on the pop-up and the always-on-top command in
  // the view.
  m_view = new CFriendsListView(this);
  if (!m_view->Create(this, wxID_ANY)) return false;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_view, 1, wxEXPAND);
  SetSizer(sizer);
  m_view->OnInitialUpdate();
  // With a GUI reset the stored placement is ignored and the window keeps its 200 by 400 size at
  // the top left.
  if (!g_links.resetGui) RestorePlacement();
  if (ReadBool(kWindowGroup, "AlwaysOnTop", 0)) SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
  // A window last saved as minimised is put away half a second later by the timer, by the same
  // route as an automatic hide. SetRestoreMinimized(0) before Create turns this off.
  if (m_restoreMinimized && ReadBool("Settings\\Friends\\Window", "Minimized", 0))
    SetTimer(kHideTimer, kRestoreMinimizedMs);
  Bind(wxEVT_CLOSE_WINDOW, &CFriendsListFrameWnd::OnClose, this);
  Bind(wxEVT_ICONIZE, &CFriendsListFrameWnd::OnIconize, this);
  return true;
}

void CFriendsListFrameWnd::RestorePlacement() {
  CSettingsFramework* settings = g_pSettingsFramework;
  WINDOWPLACEMENT placement;
  int maximize = 0;
  if (!settings || !settings->RestoreWindowPlacement("Settings\\Window", "CFriendsListFrameWnd", &placement, &maximize))
    return;
  const int width = placement.normalRight - placement.normalLeft;
  const int height = placement.normalBottom - placement.normalTop;
  // For example, edges 100 and 140 give a width of 40, so the placement is ignored and the size
  // from Create stays.
  if (width < 50 || height < 50) return;  // too small to use: a damaged placement
  SetSize(placement.normalLeft, placement.normalTop, width, height);
}

void CFriendsListFrameWnd::SavePlacement() {
  CSettingsFramework* settings = g_pSettingsFramework;
  if (!settings) return;
  WINDOWPLACEMENT placement;
  placement.showCmd = SW_SHOWNORMAL;
  const wxRect rect = GetRect();
  placement.normalLeft = rect.GetLeft();
  placement.normalTop = rect.GetTop();
  // wxRect's right and bottom are the last pixels inside, while a placement stores the edges just
  // past them. A window at 10 with width 200 has GetRight 209 and is saved as 210, so
  // RestorePlacement gets 210 - 10 = 200 again; without the 1 it would shrink by a pixel on each
  // save.
  placement.normalRight = rect.GetRight() + 1;
  placement.normalBottom = rect.GetBottom() + 1;
  settings->SaveWindowPlacement("Settings\\Window", "CFriendsListFrameWnd", &placement);
}

// Records the visibility in the settings as well as applying it.
void CFriendsListFrameWnd::SetHidden(int hidden) {
  m_hidden = hidden ? 1 : 0;
  WriteBool("Settings\\Friends\\Window", "Visible", !m_hidden);
  if (m_hidden) {
    Hide();
    return;
  }
  // Show alone would leave a minimised window in the task bar, so it is restored first.
  if (IsIconized()) Iconize(false);
  Show();
  Raise();
}

// The stored setting, not the window's current style, decides the new state, so the menu's tick
// and the toggle agree.
void CFriendsListFrameWnd::ToggleAlwaysOnTop() {
  const int onTop = ReadBool(kWindowGroup, "AlwaysOnTop", 0) ? 0 : 1;
  WriteBool(kWindowGroup, "AlwaysOnTop", onTop);
  long style = GetWindowStyleFlag();
  style = onTop ? (style | wxSTAY_ON_TOP) : (style & ~wxSTAY_ON_TOP);
  SetWindowStyleFlag(style);
}

// Brings the window back from the tray or after it was closed. Refill is needed because OnClose
// removed the listener and the rows may be out of date.
void CFriendsListFrameWnd::Reactivate() {
  if (m_tray) m_tray->RemoveIcon();
  m_view->Refill();
  SetHidden(0);
}

// Called by the view when an event asks for a pop-up. Two settings apply in turn: whether to show
// the window at all, and whether to put it away again after some seconds.
void CFriendsListFrameWnd::OnPlayerFound() {
  if (!ReadBool(kWindowGroup, "OnFoundVisible", 1)) return;
  SetHidden(0);
  if (!ReadBool(kWindowGroup, "OnFoundHide", 0)) return;
  const int seconds = friends_ClampHideSeconds(ReadInt(kWindowGroup, "OnFoundHideSeconds", 4));
  // Seconds become milliseconds, so the default of 4 gives 4000. Zero seconds would give an
  // interval of 0, so 1 ms is used instead.
  SetTimer(kHideTimer, static_cast<UINT>(seconds * 1000 > 0 ? seconds * 1000 : 1));
  m_autoHideArmed = 1;
}

// Asks friends_MinimizeOrHide what the settings want and carries it out. The argument is 1 when
// the user has already minimised the window, so that the minimise case does not repeat it and the
// keep case can undo it.
void CFriendsListFrameWnd::MinimizeOrHide(int minimized) {
  const int disabled = ReadBool("Settings\\PlayerWatch", "Disable", 0);
  const FriendsWindowAction action =
      friends_MinimizeOrHide(disabled, ReadBool(kWindowGroup, "AlwaysOnTop", 0), ReadInt(kWindowGroup, "MinimizeTo", 0),
                             wxTaskBarIcon::IsAvailable() ? 1 : 0);
  switch (action) {
    case FRIENDS_HIDE: SetHidden(1); break;
    case FRIENDS_MINIMIZE:
      if (!minimized) Iconize(true);
      break;
    case FRIENDS_TO_TRAY:
      // The tray icon object and its double-click handler are made once and used again; Reactivate
      // only takes the icon off the tray.
      if (!m_tray) {
        m_tray = std::make_unique<wxTaskBarIcon>();
        m_tray->Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) { Reactivate(); });
      }
      m_tray->SetIcon(GetIcon(), "Sorvenix Friends");
      Hide();  // the hidden flag stays: the tray brings it back
      break;
    case FRIENDS_KEEP:
      if (minimized) Iconize(false);  // always on top: the minimise button leaves it as it was
      break;
  }
}

void CFriendsListFrameWnd::SaveWindowState() {
  SavePlacement();
  // A hidden window, such as one in the tray, counts as minimised too.
  WriteBool("Settings\\Friends\\Window", "Minimized", IsIconized() || !IsShown());
}

void CFriendsListFrameWnd::OnClose(wxCloseEvent& event) {
  // A close that cannot be refused is left to the default handler, which destroys the frame. Any
  // other close is vetoed and the window lives on, put away as the settings say.
  if (!event.CanVeto()) {
    event.Skip();
    return;
  }
  event.Veto();
  m_view->Deactivate();
  // Saved before MinimizeOrHide, which may hide the window: a window closed while visible would
  // otherwise be recorded as minimised.
  SaveWindowState();
  MinimizeOrHide();
}

void CFriendsListFrameWnd::OnIconize(wxIconizeEvent& event) {
  // Restored from the task bar: listen again and show what is current.
  // Minimised by the user: what the settings make of minimising.
  if (!event.IsIconized())
    m_view->Refill();
  else
    MinimizeOrHide(1);
  event.Skip();
}

LRESULT CFriendsListFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kHideTimer) {
    // Timers repeat until they are killed, and this one must fire only once per pop-up.
    KillTimer(kHideTimer);
    m_autoHideArmed = 0;
    MinimizeOrHide();
    return 0;
  }
  if (message == WM_SV_APPEARANCECHANGED) {
    m_view->ApplyTooltipSetting();
    return 0;
  }
  return CWndBase::WindowProc(message, wParam, lParam);
}

// ---- the "Add a Friend" dialog ---------------------------------------------------

CModifyPlayerWatch::CModifyPlayerWatch(const char* name, int gameType)
    : m_name(watchmask_DialogName(gameType, name)), m_gameType(gameType) {}

// Covers a dialog destroyed without Close. The pointer is cleared only if it still names this
// dialog, so one opened since is not forgotten.
CModifyPlayerWatch::~CModifyPlayerWatch() {
  if (m_ownerPointer && *m_ownerPointer == this) *m_ownerPointer = nullptr;
}

// SelectGame and the focus call use controls that BuildControls makes, so the order is fixed.
bool CModifyPlayerWatch::Create(wxWindow* parent) {
  if (!wxDialog::Create(parent, wxID_ANY, "Add a Friend", wxDefaultPosition, wxDefaultSize,
                        wxDEFAULT_DIALOG_STYLE))
    return false;
  AttachWindow(this);
  BuildControls();
  SelectGame(m_gameType);
  m_editor->SetFocus();
  return true;
}

void CModifyPlayerWatch::BuildControls() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY,
                              "Add your friends and Sorvenix will notify you when and where they are playing."),
             0, wxALL, 6);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Select the type of game to search for your friend:"), 0, wxALL, 6);
  m_games = new wxChoice(this, 1141);
  // Each entry carries its game number as client data, because the list position does not match it
  // once games are left out. 0 stands for any game.
  m_games->Append("<Any game type>", reinterpret_cast<void*>(static_cast<intptr_t>(0)));
  for (int g = 1; g <= static_cast<int>(GAME_MAX_ID); ++g) {
    const DWORD id = static_cast<DWORD>(g);
    if (g == 18 || !game_HasFeature(id, GAME_FEATURE_PLAYERS) || !game_IsListed(id)) continue;
    // Inactive games are left out, except the one the dialog was opened for: with game 5 requested
    // and both 5 and 6 inactive, 5 passes this test and 6 does not.
    if (!g_gameActive[g].load() && g != m_gameType) continue;
    std::string name;
    game_GetName(id, &name);
    m_games->Append(wxString::FromUTF8(name), reinterpret_cast<void*>(static_cast<intptr_t>(g)));
  }
  sizer->Add(m_games, 0, wxEXPAND | wxALL, 6);
  sizer->Add(new wxStaticText(this, 1205, "Enter your friends name:"), 0, wxALL, 6);
  m_editor = new CEditPlayerName(this, wxID_ANY, wxDefaultPosition, wxSize(360, 22));
  m_editor->Initialize(m_name.c_str(), static_cast<DWORD>(m_gameType));
  m_editor->SetMatchMask(m_mask.MatchStart, m_mask.MatchEnd, m_mask.MatchAll);
  sizer->Add(m_editor, 0, wxEXPAND | wxALL, 6);
  auto* colorRow = new wxBoxSizer(wxHORIZONTAL);
  m_colorLabel = new wxStaticText(this, 1261, "Text color:");
  m_colors = new CColorComboEx(GetSafeHwnd());
  m_colors->Create(this, 1384, wxDefaultPosition, wxSize(120, -1));
  m_colors->EnableMoreColors(0);
  // A single white entry gives the box something to select until SelectGame loads a game's
  // palette; it stays if there is none.
  m_colors->AddColor(0xFFFFFF, 1);
  m_colors->SetSelection(0);
  colorRow->Add(m_colorLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  colorRow->Add(m_colors, 0);
  sizer->Add(colorRow, 0, wxALL, 6);
  sizer->Add(new wxStaticText(this, wxID_ANY,
                              "To search for a portion of your friends name, i.e. their clan tag, choose "
                              "\"Search mask.\""),
             0, wxALL, 6);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  m_maskButton = new wxButton(this, 1305, "Search &Mask >");
  buttons->Add(m_maskButton, 0, wxRIGHT, 6);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, 6, "&Finish"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, 7, "Cancel"), 0);
  sizer->Add(buttons, 0, wxEXPAND | wxALL, 6);
  SetSizerAndFit(sizer);
  m_games->Bind(wxEVT_CHOICE, &CModifyPlayerWatch::OnGameChanged, this);
  m_colors->Bind(wxEVT_COMBOBOX, &CModifyPlayerWatch::OnColorChanged, this);
  Bind(wxEVT_BUTTON, &CModifyPlayerWatch::OnMaskButton, this, 1305);
  Bind(wxEVT_BUTTON, &CModifyPlayerWatch::OnFinish, this, 6);
  Bind(wxEVT_BUTTON, &CModifyPlayerWatch::OnCancel, this, 7);
  Bind(wxEVT_CLOSE_WINDOW, &CModifyPlayerWatch::OnCloseWindow, this);
}

// Selects the game's entry and brings the editor and the colour box in line with it. A game that
// is not in the list falls back to the first entry, and m_gameType is read back from that entry:
// asking for 18, which is never added, ends with 0.
void CModifyPlayerWatch::SelectGame(int gameType) {
  int item = 0;
  for (unsigned i = 0; i < m_games->GetCount(); ++i)
    if (reinterpret_cast<intptr_t>(m_games->GetClientData(i)) == gameType) item = static_cast<int>(i);
  m_games->SetSelection(item);
  m_gameType = static_cast<int>(reinterpret_cast<intptr_t>(m_games->GetClientData(static_cast<unsigned>(item))));
  m_editor->SetGameType(static_cast<DWORD>(m_gameType));
  const bool codes = colorcode_UsesCodes(static_cast<DWORD>(m_gameType)) != 0;
  m_colors->Enable(codes);
  m_colorLabel->Enable(codes);
  int count = 0, selected = 0;
  const COLORREF* palette = codes ? watchmask_GetPalette(m_gameType, &count, &selected) : nullptr;
  // For a game without colour codes the box is disabled and keeps its earlier colours.
  if (!palette) return;
  m_colors->Clear();
  for (int i = 0; i < count; ++i) m_colors->AddColor(palette[i], 1);
  m_colors->SetSelection(selected);
}

void CModifyPlayerWatch::OnGameChanged(wxCommandEvent&) {
  const int item = m_games->GetSelection();
  if (item >= 0) SelectGame(static_cast<int>(reinterpret_cast<intptr_t>(m_games->GetClientData(item))));
}

void CModifyPlayerWatch::OnColorChanged(wxCommandEvent&) {
  const int item = m_colors->GetSelection();
  // The position in the box is passed on as the colour, so the box has to keep the palette's
  // order.
  if (item >= 0) m_editor->InsertColorCode(item);
}

int CModifyPlayerWatch::TrackMaskMenu(wxMenu& menu, const wxPoint& at) {
  return GetPopupMenuSelectionFromUser(menu, at);
}

// The dialog's mask is changed first and then given to the editor. Finish stores the dialog's
// copy, so both have to be updated together.
void CModifyPlayerWatch::ApplyMaskCommand(UINT command) {
  const int visible = m_editor->Model().GetVisibleLength();
  watchmask_Apply(&m_mask, command, visible);
  m_editor->SetMatchMask(m_mask.MatchStart, m_mask.MatchEnd, m_mask.MatchAll);
}

void CModifyPlayerWatch::OnMaskButton(wxCommandEvent&) {
  wxMenu menu;
  auto* beginning = new wxMenu;
  auto* end = new wxMenu;
  for (int n = 0; n < WATCH_MASK_MENU_COUNTS; ++n) {
    const wxString text = n == 0 ? wxString("&None") : wxString::Format("&%d character%s", n, n == 1 ? "" : "s");
    // The counts use consecutive ids from the "none" id upwards, so 3 characters from the
    // beginning is ID_WATCH_FROM_BEGINNING_NONE + 3. The ids must stay in one unbroken run of
    // WATCH_MASK_MENU_COUNTS.
    beginning->AppendCheckItem(static_cast<int>(ID_WATCH_FROM_BEGINNING_NONE) + n, text);
    end->AppendCheckItem(static_cast<int>(ID_WATCH_FROM_END_NONE) + n, text);
  }
  menu.AppendSubMenu(beginning, "From Beginning");
  menu.AppendSubMenu(end, "From End");
  menu.AppendCheckItem(ID_WATCH_ANYWHERE, "Appears Any&where in Name");
  menu.AppendCheckItem(ID_WATCH_MATCH_ENTIRE, "Match &Entire Name");
  menu.AppendCheckItem(ID_WATCH_TEXT_CASE, "Match Text C&ase");
  menu.AppendCheckItem(ID_WATCH_TEXT_COLOR, "Match Text &Color");
  // The ticks are taken from the current mask each time the menu opens, so no state is kept in the
  // menu.
  for (int n = 0; n < WATCH_MASK_MENU_COUNTS; ++n) {
    beginning->Check(static_cast<int>(ID_WATCH_FROM_BEGINNING_NONE) + n,
                     watchmask_IsChecked(m_mask, ID_WATCH_FROM_BEGINNING_NONE + static_cast<UINT>(n)));
    end->Check(static_cast<int>(ID_WATCH_FROM_END_NONE) + n,
               watchmask_IsChecked(m_mask, ID_WATCH_FROM_END_NONE + static_cast<UINT>(n)));
  }
  for (UINT id : {ID_WATCH_ANYWHERE, ID_WATCH_MATCH_ENTIRE, ID_WATCH_TEXT_CASE, ID_WATCH_TEXT_COLOR})
    menu.Check(static_cast<int>(id), watchmask_IsChecked(m_mask, id));
  const wxRect button = m_maskButton->GetRect();
  // The menu opens at the button's right edge, level with its top. Dismissing it gives wxID_NONE
  // and leaves the mask alone.
  const int chosen = TrackMaskMenu(menu, wxPoint(button.GetRight(), button.GetTop()));
  if (chosen != wxID_NONE) ApplyMaskCommand(static_cast<UINT>(chosen));
}

// Returns 1 once the entry is stored and the dialog is closing. When no entry could be added it
// returns 0 and the dialog stays open with the user's input.
int CModifyPlayerWatch::Finish() {
  if (!watch_AddNewEntry(m_editor->GetText().c_str(), m_gameType, m_mask)) {
    app_MessageBox(GetSafeHwnd(), "The friends list is full: remove a friend before adding another.",
                   "Add a Friend", MB_OK | MB_ICONERROR);
    return 0;
  }
  Close();
  return 1;
}

// Clears the owner's pointer at once, since wxWidgets may delete the dialog only later and a new
// one must be able to open meanwhile. The second assignment keeps the destructor from touching the
// owner's variable again.
void CModifyPlayerWatch::Close() {
  if (m_ownerPointer && *m_ownerPointer == this) *m_ownerPointer = nullptr;
  m_ownerPointer = nullptr;
  wxDialog::Destroy();
}

void CModifyPlayerWatch::OnFinish(wxCommandEvent&) { Finish(); }
void CModifyPlayerWatch::OnCancel(wxCommandEvent&) { Close(); }
// Handled here because wxDialog's own treatment of a close does not destroy a dialog shown with
// Show.
void CModifyPlayerWatch::OnCloseWindow(wxCloseEvent&) { Close(); }
