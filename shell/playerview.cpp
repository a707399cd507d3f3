/*
 * Shows the players of one server in a virtual list. m_rows keeps the player pointers in display
 * order, the list knows just their count, and FillRow supplies a row's content when asked. Window
 * messages drive the rest: WindowProc reloads, sorts, saves settings or opens the menu. A row can
 * name a player the server has since dropped, so FillRow, DrawCell and GetSelectedPlayer take the
 * players lock and ask playerview_ServerHolds before using one. ShowServer sets the server, game
 * type and address key together, and the settings calls rely on these matching.
 */
#include "shell/playerview.h"

#include <memory>

#include <wx/colordlg.h>
#include <wx/menu.h>

#include "controls/gfxnames.h"
#include "core/colorcode.h"
#include "core/game.h"
#include "core/messages.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/views.h"
#include "core/records.h"
#include "core/settings.h"
#include "platform/syscolors.h"
#include "shell/app.h"
#include "shell/paneviews.h"
#include "shell/appicons.h"
#include "shell/commandids.h"
#include "shell/menuwx.h"

namespace {

constexpr int kTooltipSwitch = 2;  // the players entry of g_enableTooltips
constexpr unsigned kBotIconFile = 38;
constexpr COLORREF kNoColour = static_cast<COLORREF>(-1);
// wParam of a WM_SV_SERVERUPDATED that carries a new server: bit 0 set,
// bit 1 the per-server flag.
constexpr WPARAM kNewServer = 1;
constexpr WPARAM kPerServerBit = 2;

// The list's alignment (0 left, 1 right, 2 centre) as names take it.
int NameAlignment(int align) { return align == 1 ? 2 : align == 2 ? 1 : 0; }

}  // namespace

CPlayerView::CPlayerView() = default;

CPlayerView::~CPlayerView() {
  // The view owns this icon, which Create loaded and also passed to the list and to the bot
  // column.
  if (m_botIcon) DestroyIcon(m_botIcon);
}

bool CPlayerView::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  EnableVirtualMode();
  if (!CListViewEx::Create(parent, id, pos, size)) return false;
  SetName("Players");
  // Loaded before ShowServer runs, because the first ShowServer creates the columns and passes
  // them this icon.
  m_botIcon = app_LoadIconFile(kBotIconFile, 16, 16);
  if (CListCtrlEx* list = GetListCtrl()) {
    if (m_botIcon) m_botShared = list->AddIcon(m_botIcon);
    list->SetFillItemCallback(&CPlayerView::FillRow, this);
    list->EnableCellToolTips(g_enableTooltips[kTooltipSwitch].load());
  }
  // Runs the whole set-up once without a server, which creates the columns and gives the empty
  // pane its default layout and background.
  ShowServer(nullptr, 0);
  return true;
}

// ---- showing a server ------------------------------------------------------------------

void CPlayerView::SetServer(CServerRecord* server, int perServer) {
  // A call from another thread is posted to the window and comes back here through WindowProc on
  // the window thread. The flags pack into wParam: 1 for a new server, 3 when perServer is set as
  // well.
  if (!wnd_IsWindowThread()) {
    PostMessage(GetSafeHwnd(), WM_SV_SERVERUPDATED, kNewServer | (perServer ? kPerServerBit : 0),
                reinterpret_cast<LPARAM>(server));
    return;
  }
  // Showing the same server again changes nothing, even with another perServer value. m_shown is 0
  // for a null server, so passing null always sets up the empty pane again.
  if (server == m_server && m_shown) return;
  ShowServer(server, perServer);
}

// The order matters: game type and address key select the settings, the columns must exist before
// their layout is applied, and the sort column must be set before RefreshRows sorts by it.
void CPlayerView::ShowServer(CServerRecord* server, int perServer) {
  m_shown = server != nullptr;
  m_server = server;
  m_gameType = server ? static_cast<DWORD>(server->gameType.load()) : 0;
  m_addressKey.clear();
  if (server) srv_GetAddressKey(server, &m_addressKey);
  CPlayerViewSettings settings;
  if (server) {
    settings = playerview_ReadSettings(g_pSettingsFramework, m_gameType, m_addressKey, perServer);
  } else {
    settings.columns = playerview_DefaultColumnsForGame(0);
    settings.background = pane_AppBackground();
  }
  m_perServer = settings.perServer;
  m_automaticColour = settings.automaticColour;
  ApplyBackground(settings.background);
  CListCtrlEx* list = GetListCtrl();
  if (!list) return;
  const int height = gfx_GetNameTextHeight(m_gameType);
  // A height below 1 leaves the list's row height as it was.
  if (height >= 1) list->SetRowHeight(height);
  // Columns are created once per view; a later server only has its own layout applied to them.
  if (!m_columnsCreated) {
    playerview_CreateColumns(&list->Columns(), m_botIcon);
    m_columnsCreated = 1;
  }
  playerview_ApplyColumns(&list->Columns(), settings.columns);
  list->SetSortColumn(settings.sortColumn, settings.sortAscending);
  list->SetNotifyWnd(GetSafeHwnd());
  RefreshRows();
}

void CPlayerView::ApplyBackground(COLORREF background) { SetBackgroundColor(background); }

// ---- rows ------------------------------------------------------------------------------

CPlayerRecord* CPlayerView::FocusedPlayer() {
  CListCtrlEx* list = GetListCtrl();
  return list ? m_rows.At(list->GetFocusedItem()) : nullptr;
}

// Moves the selection to the row where the player now stands. If the player is null or no longer
// listed, the current selection is left alone.
void CPlayerView::SelectPlayer(CPlayerRecord* player) {
  CListCtrlEx* list = GetListCtrl();
  const int row = list && player ? m_rows.IndexOf(player) : -1;
  if (row < 0) return;
  list->Model().ClearSelection();
  list->SelectItem(row, 1, 1);
}

void CPlayerView::RefreshRows() {
  CListCtrlEx* list = GetListCtrl();
  if (!list) return;
  // Remembered as a player and not as a row number, because Reload can put someone else in that
  // row.
  CPlayerRecord* focused = FocusedPlayer();
  m_rows.Reload(m_server);
  list->SetVirtualItemCount(m_rows.Count());
  list->Refresh();
  // Passes 0 because the focused row number is stale after the reload: if row 4 had the focus, it
  // may now hold another player. The player remembered above is selected once the sort is done.
  SortRows(0);
  if (focused) SelectPlayer(focused);
}

void CPlayerView::SortRows(int keepFocus) {
  CListCtrlEx* list = GetListCtrl();
  if (!list) return;
  // Taken before the sort, while the row number still matches the player.
  CPlayerRecord* focused = keepFocus ? FocusedPlayer() : nullptr;
  int ascending = 1;
  const int column = list->GetSortColumn(&ascending);
  if (m_server) {
    const int count = m_rows.Sort(m_server, column, ascending);
    // Sorting can return a different number of rows than the list shows, so the count is corrected
    // before the rows are drawn.
    if (count != list->GetItemCount()) list->SetVirtualItemCount(count);
  }
  if (focused) SelectPlayer(focused);
  list->RedrawVisibleItems();
}

// Gives null when nothing is selected, when the players lock cannot be taken, or when the server
// no longer holds the player of that row.
CPlayerRecord* CPlayerView::GetSelectedPlayer() {
  CListCtrlEx* list = GetListCtrl();
  CPlayerRecord* player = list ? m_rows.At(list->GetFirstSelectedItem()) : nullptr;
  if (!player || !srv_LockPlayers(m_server)) return nullptr;
  const int held = playerview_ServerHolds(m_server, player);
  srv_UnlockPlayers(m_server);
  return held ? player : nullptr;
}

// ---- cells -----------------------------------------------------------------------------

int CPlayerView::FillRow(int row, int column, CListItemRecord* record, void* context) {
  auto* self = static_cast<CPlayerView*>(context);
  CPlayerRecord* player = self->m_rows.At(row);
  CServerRecord* server = self->m_server;
  if (!player || !record || !srv_LockPlayers(server)) return 0;
  if (!playerview_ServerHolds(server, player)) {
    srv_UnlockPlayers(server);
    return 0;
  }
  // The tip is built only when the name column is requested by itself, not in a request for all
  // columns. Its title is the same text the name cell shows.
  if (column == PLAYER_COL_NAME) {
    const std::string tip = playerview_TooltipText(*player, self->m_gameType);
    if (!tip.empty()) {
      std::string title;
      list_GetPlayerCellText(PLAYER_COL_NAME, player, &title, nullptr, server);
      list_SetRecordText(&record->tipTitle[PLAYER_COL_NAME], title.c_str());
      list_SetRecordText(&record->tipText[PLAYER_COL_NAME], tip.c_str());
    }
  }
  const int first = column < 0 ? 0 : column;
  const int last = column < 0 ? PLAYER_COL_MAX : column;
  for (int id = first; id <= last && id <= PLAYER_COL_MAX; ++id) {
    std::string text;
    double value = -1.0;
    list_GetPlayerCellText(id, player, &text, &value, server);
    // Stored even when the text is empty, so the sort number never stays from an earlier fill.
    record->sortValue[id] = value;
    if (!text.empty()) list_SetRecordText(&record->text[id], text.c_str());
  }
  if (player->isBot && (column < 0 || column == PLAYER_COL_BOT)) record->sharedIcon[PLAYER_COL_BOT] = self->m_botShared;
  srv_UnlockPlayers(server);
  // Carries the player to DrawCell, which casts it back and checks it again before use.
  record->rowValue = reinterpret_cast<intptr_t>(player);
  COLORREF text = 0;
  colorcode_GetDefaultColors(self->m_gameType, &text, nullptr);
  record->textColor = text;
  record->textColorUsed = 1;
  record->drawFunc = &CPlayerView::DrawCell;
  record->measureFunc = &CPlayerView::MeasureCell;
  record->callbackContext = self;
  return 1;
}

// Draws the two columns that need more than plain text. The name column returns 1, also when the
// player is gone or the lock fails. The colour column returns 0 even after its swatch is drawn,
// and the other columns return 0 at once.
int CPlayerView::DrawCell(ICanvas* canvas, CListItemRecord* record, int column, const RECT& rect, int selected,
                          void* context, int align) {
  auto* self = static_cast<CPlayerView*>(context);
  auto* player = reinterpret_cast<CPlayerRecord*>(record->rowValue);
  if (column != PLAYER_COL_NAME && column != PLAYER_COL_COLOR) return 0;
  CServerRecord* server = self->m_server;
  if (!srv_LockPlayers(server)) return column == PLAYER_COL_NAME ? 1 : 0;
  // The pointer dates from an earlier FillRow, so it must be checked under the lock before
  // anything is read through it.
  if (!playerview_ServerHolds(server, player)) {
    srv_UnlockPlayers(server);
    return column == PLAYER_COL_NAME ? 1 : 0;
  }
  if (column == PLAYER_COL_COLOR) {
    playerview_DrawSwatch(canvas, rect, playerview_SwatchColoursOf(*player, server));
    srv_UnlockPlayers(server);
    return 0;
  }
  // Follows the same order as the cell text: the refresh runs first, and nameLock is then taken
  // inside the players lock.
  srv_RefreshPlayerColoredName(player, static_cast<int>(self->m_gameType));
  const COLORREF background = selected ? GetSysColor(COLOR_HIGHLIGHT) : self->GetBackgroundColor();
  if (sync_Lock(player->nameLock)) {
    gfx_DrawColoredName(canvas, &rect, player->coloredName, NameAlignment(align), background, 0, 0,
                        LIST_CELL_MARGIN, -1, -1, 0, 0);
    sync_Unlock(player->nameLock);
  }
  srv_UnlockPlayers(server);
  return 1;
}

int CPlayerView::MeasureCell(ICanvas* canvas, int column, const char* text, int /*style*/, int* width,
                             void* context) {
  // Only the name is measured here, because DrawCell draws it with its colours and its width has
  // to come from the matching measuring function.
  if (column != PLAYER_COL_NAME || !text || !width) return 0;
  auto* self = static_cast<CPlayerView*>(context);
  SIZE size{0, 0};
  gfx_MeasureColoredName(self->m_gameType, canvas, &size, text, 0x7FFFFFFF);
  *width = size.cx;
  return 1;
}

// ---- settings --------------------------------------------------------------------------

void CPlayerView::SaveSortSettings() {
  CListCtrlEx* list = GetListCtrl();
  // Game type 0 means that no server is shown, so there is nothing to file the settings under.
  if (!list || !m_gameType) return;
  int ascending = 1;
  const int column = list->GetSortColumn(&ascending);
  playerview_SaveSort(g_pSettingsFramework, m_gameType, m_addressKey, m_perServer, column, ascending);
}

// Stores the shown columns together with the current sort, so both are saved for the same layout.
void CPlayerView::SaveColumnSettings() {
  CListCtrlEx* list = GetListCtrl();
  if (!list || !m_gameType) return;
  int ascending = 1;
  const int column = list->GetSortColumn(&ascending);
  playerview_SaveColumns(g_pSettingsFramework, m_gameType, m_addressKey, m_perServer,
                         playerview_ShownColumns(&list->Columns()), column, ascending);
}

// ---- menu and commands -----------------------------------------------------------------

void CPlayerView::OpenMenu(int row, LPARAM point) {
  CListCtrlEx* list = GetListCtrl();
  if (!list) return;
  m_clickedRow = row;
  CPlayerMenuInput input;
  input.canSpectate = game_CanSpectate(m_gameType);
  input.spectateOn = g_spectateOnConnect.load();
  input.onRow = row >= 0;
  input.automaticColour = m_automaticColour;
  std::unique_ptr<wxMenu> menu(menu_ToWxMenu(playerview_ContextMenu(input)));
  // A borrowed pointer, set only while the popup is open; it is cleared before the unique_ptr
  // deletes the menu.
  m_menu = menu.get();
  const int chosen = list->GetPopupMenuSelectionFromUser(*menu, wxPoint(GET_X_LPARAM(point), GET_Y_LPARAM(point)));
  m_menu = nullptr;
  // Closing the menu without a choice gives wxID_NONE and runs nothing. Any other result is a
  // toolkit id and is turned back into a command first.
  if (chosen != wxID_NONE) RunCommand(frame_WxIdToCommand(chosen));
}

void CPlayerView::RunCommand(UINT command, COLORREF colour) {
  CSorvenixView* tree = g_pTreeView.load();
  CMainFrame* frame = g_pMainFrame.load();
  switch (command) {
    case PLAYER_CMD_CONNECT:
    case PLAYER_CMD_CONNECTPASSWORD:
      // Posted and not sent, so the connect starts after this command has returned.
      if (m_server && tree) PostMessage(tree->GetHwnd(), WM_SV_CONNECT, 0, reinterpret_cast<LPARAM>(m_server));
      break;
    case PLAYER_CMD_SPECTATE:
      // Flips the switch in memory first; the stored setting then takes the new value.
      g_spectateOnConnect.store(g_spectateOnConnect.load() ? 0 : 1);
      if (g_pSettingsFramework)
        g_pSettingsFramework->SetBool("Settings\\Connect", "SpectateOnConnect", g_spectateOnConnect.load());
      break;
    case PLAYER_CMD_ADDFRIEND:
      if (frame)
        PostMessage(frame->GetHwnd(), WM_SV_EDITPLAYERWATCH, m_gameType,
                    reinterpret_cast<LPARAM>(GetSelectedPlayer()));
      break;
    case PLAYER_CMD_AUTOMATICCOLOR: AutomaticColour(); break;
    case PLAYER_CMD_CHOOSECOLOR: ChooseColour(colour); break;
    default: break;
  }
}

void CPlayerView::ChooseColour(COLORREF colour) {
  // Without a given colour the dialog opens on the current background, and cancelling it leaves
  // colour and settings as they are. A given colour skips the dialog.
  if (colour == kNoColour) {
    wxColourData data;
    const COLORREF current = GetBackgroundColor();
    data.SetColour(wxColour(GetRValue(current), GetGValue(current), GetBValue(current)));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK) return;
    const wxColour chosen = dialog.GetColourData().GetColour();
    colour = RGB(chosen.Red(), chosen.Green(), chosen.Blue());
  }
  if (!m_gameType) {
    m_automaticColour = 1;
    ApplyBackground(kNoColour);
  } else {
    m_automaticColour =
        playerview_StoreBackground(g_pSettingsFramework, m_gameType, m_addressKey, m_perServer, colour);
    ApplyBackground(colour);
  }
  RefreshRows();
}

void CPlayerView::AutomaticColour() {
  // Clearing the stored colour also returns the one to use in its place, so the pane changes at
  // once.
  const COLORREF background =
      playerview_ClearBackground(g_pSettingsFramework, m_gameType, m_addressKey, m_perServer);
  m_automaticColour = 1;
  ApplyBackground(background);
  RefreshRows();
}

void CPlayerView::OnSysColorChange() {
  // With a server the background comes from its settings; only the empty pane follows the
  // application background.
  if (m_server) return;
  ApplyBackground(pane_AppBackground());
}

void CPlayerView::EnableTips() {
  if (CListCtrlEx* list = GetListCtrl()) list->EnableCellToolTips(g_enableTooltips[kTooltipSwitch].load());
}

LRESULT CPlayerView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SV_SERVERUPDATED:
      // Without bit 0 the message only reports changed players, so the rows are reloaded and
      // lParam is not read.
      if (wParam & kNewServer)
        SetServer(reinterpret_cast<CServerRecord*>(lParam), (wParam & kPerServerBit) ? 1 : 0);
      else
        RefreshRows();
      return 0;
    // Passes 1 so the focus follows the player to its new row.
    case WM_SV_LISTSORT: SortRows(1); return 0;
    // The signed casts restore a negative row, which OpenMenu takes as a click outside the rows.
    case WM_SV_LISTRCLICK: OpenMenu(static_cast<int>(static_cast<intptr_t>(wParam)), lParam); return 0;
    case WM_SV_LISTCOLUMNSCHANGED: SaveColumnSettings(); return 0;
    // A header click saves the sort alone; the message above saves the layout as well.
    case WM_SV_LISTCOLUMNCLICK: SaveSortSettings(); return 0;
    case WM_SV_APPEARANCECHANGED: EnableTips(); return 0;
    case WM_SYSCOLORCHANGE: OnSysColorChange(); return 0;
    default: return CListViewEx::WindowProc(message, wParam, lParam);
  }
}

ViewFactory playerview_Factory() { return pane_Factory<CPlayerView>(); }
