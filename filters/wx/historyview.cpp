/*
 * Shows the history of one day: a filter toolbar over a self-drawn list, with a calendar below
 * that picks the day. The nav view listens to the history store; its messages make it look up an
 * item, hand it to the list or recount the bold days. The list keeps a row model for texts and
 * order, and a map from each row's key back to its item handle. A click first remembers the entry
 * and its server record, and every later command works on that remembered state. What a click or
 * menu choice does is decided by the history_ functions and carried out here by posted messages or
 * through the links.
 */
#include "filters/wx/historyview.h"

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/dcbuffer.h>
#include <wx/calctrl.h>
#include <wx/generic/calctrlg.h>
#include <wx/headerctrl.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <cstdio>

#include "controls/menuhelpers.h"
#include "controls/menuids.h"
#include "core/addresshelpers.h"
#include "core/game.h"
#include "core/messages.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/views.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/settings.h"
#include "filters/filterpanehooks.h"
#include "platform/icon.h"
#include "platform/syscolors.h"
#include "platform/wx/wxstring.h"
#include "platform/wx/wxcanvas.h"

namespace {

// Each function pointer is tested before it is called. The list loads its type icons and the frame
// its button images while they are constructed, so the links have to be set before
// historybrowser_Create.
CHistoryBrowserLinks g_links;

constexpr int kCalendarHeight = 164;
// The least height of a row's first line; taller fonts override it in OnGetRowHeight and DrawRow.
constexpr int kHeaderRowHeight = 18;
constexpr int kIconColumn = 18;
constexpr int kSubjectColumn = 120;
constexpr int kPreviewIndent = 20;  // the game icon, then the text
constexpr UINT kConnectDelayMs = 64;
// A user folder's tree item code: the folder kind (0xE) over its slot.
constexpr DWORD kUserFolderCode = 0xE0000000;
const char kPlayerWindowGroup[] = "Settings\\PlayerWatch\\FoundPlayersWindow";
const char kServerListGroup[] = "Settings\\Servers\\ServerList";

// The application icon files of the entry types.
const struct {
  int type;
  unsigned icon;
} kTypeIcons[] = {{HISTORY_APPLICATION_STARTUP, 13}, {HISTORY_APPLICATION_SHUTDOWN, 14},
                  {HISTORY_SERVER_CONNECT, 5},      {HISTORY_SERVER_DISCONNECT, 6},
                  {HISTORY_FRIEND_LOGON, 3},        {HISTORY_FRIEND_LOGOFF, 4}};
// The toolbar's buttons and their icon files.
const struct {
  // Serves as the key in m_shown and, through frame_CommandToWxId, as the tool's id.
  UINT command;
  unsigned icon;
  const char* text;
} kToolbarButtons[] = {{ID_HISTORY_APPLICATION_EVENTS, 13, "Application Events"},
                       {ID_HISTORY_FRIEND_EVENTS, 15, "Friend Events"},
                       {ID_HISTORY_SERVER_EVENTS, 5, "Server Connect Events"}};

// Loaded anew at each use and null while no store exists, so callers test the result.
CHistoryFramework* Store() { return g_pHistoryFramework.load(); }

int ReadInt(const char* group, const char* id, int fallback) {
  CSettingsFramework* settings = g_pSettingsFramework;
  return settings ? settings->GetInt(group, id, fallback, 1) : fallback;
}

wxColour Colour(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The handle is destroyed once the bitmap is made, so appIcon must hand over an icon that nobody
// else keeps. A null bitmap means no icon, and callers check IsOk.
wxBitmap AppIcon(unsigned number) {
  HICON icon = g_links.appIcon ? g_links.appIcon(number) : nullptr;
  if (!icon) return wxNullBitmap;
  wxBitmap bitmap = wx_IconBitmap(icon);
  DestroyIcon(icon);
  return bitmap;
}

// The handle is not destroyed here, in contrast to AppIcon, so the two can't be merged without
// settling who owns it.
wxBitmap GameIcon(int gameType) {
  HICON icon = game_GetIcon(static_cast<DWORD>(gameType), 16);
  return icon ? wx_IconBitmap(icon) : wxNullBitmap;
}

// Flattens a store item into the plain value the row model takes; the model gets the item's
// address separately, as the row's key.
CHistoryEntry EntryOf(const CSvHistoryItem& item) {
  CHistoryEntry e;
  e.type = item.GetType();
  e.time = static_cast<long long>(item.GetTime());
  e.duration = item.GetDuration();
  e.gameType = item.GetGameType();
  e.serverName = item.GetServerName();
  e.host = item.GetIpAddress();
  e.queryPort = item.GetQueryPort();
  e.friendName = item.GetFriendName();
  return e;
}

// The user folders as the settings keep them.
std::vector<CHistoryFolder> ReadFolders() {
  std::vector<CHistoryFolder> folders;
  CSettingsFramework* settings = g_pSettingsFramework;
  if (!settings) return folders;
  const int count = settings->GetInt("Folders", "Count", 0, 0);
  for (int slot = 0; slot < count; ++slot) {
    char group[32];
    // The slot is written in hexadecimal: slot 26 is read from the group "Folders\1a".
    std::snprintf(group, sizeof group, "Folders\\%x", slot);
    CHistoryFolder folder;
    folder.slot = static_cast<DWORD>(slot);
    folder.gameType = settings->GetInt(group, "GameType", 0, 0);
    settings->GetString(group, "Name", &folder.name, "", 0);
    folders.push_back(folder);
  }
  return folders;
}

// Posts, so the target handles the message after the current handler is done. When the target
// window doesn't exist the handle stays 0 and the message is dropped.
void PostTo(const CFriendsMessage& m) {
  HWND target = 0;
  if (m.target == CFriendsMessage::MAIN_WINDOW)
    if (CMainFrame* frame = g_pMainFrame.load()) target = frame->GetHwnd();
  if (m.target == CFriendsMessage::TREE_VIEW)
    if (CSorvenixView* tree = g_pTreeView.load()) target = tree->GetHwnd();
  if (m.target == CFriendsMessage::SERVER_LIST)
    if (CContentsView* list = g_pContentsView.load()) target = list->GetHwnd();
  if (target) PostMessage(target, m.message, m.wParam, m.lParam);
}

// The record travels as a bare pointer in lParam, so it has to live until the target has handled
// the message.
void PostServer(CFriendsMessage::Target target, UINT message, CServerRecord* server) {
  CFriendsMessage m;
  m.target = target;
  m.message = message;
  m.lParam = reinterpret_cast<LPARAM>(server);
  PostTo(m);
}

// Builds the menu recursively. A submenu belongs to the menu it is appended to, so the caller
// deletes only the outermost one.
wxMenu* ToWxMenu(const std::vector<CHistoryMenuItem>& items) {
  auto* menu = new wxMenu;
  for (const CHistoryMenuItem& item : items) {
    // Id 0 stands for a separator; this test comes first, so a submenu entry needs a nonzero id
    // too, although that id is not used for it.
    if (!item.id) {
      menu->AppendSeparator();
      continue;
    }
    wxMenuItem* added = nullptr;
    const wxString text = wx_FromBytes(item.text.c_str());
    if (!item.items.empty())
      added = menu->AppendSubMenu(ToWxMenu(item.items), text);
    else if (item.id == ID_HISTORY_TOOLBAR)
      added = menu->AppendCheckItem(frame_CommandToWxId(item.id), text);
    else
      added = menu->Append(frame_CommandToWxId(item.id), text);
    // wxWidgets asserts when Check is called on an item that isn't checkable, hence the test.
    if (added->IsCheckable()) added->Check(item.checked != 0);
    added->Enable(item.enabled != 0);
  }
  return menu;
}

}  // namespace

void historybrowser_SetLinks(const CHistoryBrowserLinks& links) { g_links = links; }

CHistoryNavFrame* historybrowser_Create(wxWindow* parent) { return new CHistoryNavFrame(parent); }

// ---- the list ------------------------------------------------------------------------------

CHistoryListView::CHistoryListView(wxWindow* parent)
    : wxVScrolledWindow(parent, 32, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxWANTS_CHARS,
                        "HistoryListView") {
  // wxAutoBufferedPaintDC requires this style; it also stops the separate background erase that
  // would flicker before OnPaint fills the area.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  LoadTypeIcons();
  ApplyBackground();
  Bind(wxEVT_PAINT, &CHistoryListView::OnPaint, this);
  Bind(wxEVT_SIZE, &CHistoryListView::OnSize, this);
  Bind(wxEVT_LEFT_DOWN, &CHistoryListView::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &CHistoryListView::OnLeftDouble, this);
  Bind(wxEVT_RIGHT_DOWN, &CHistoryListView::OnRightDown, this);
  Bind(wxEVT_SYS_COLOUR_CHANGED, &CHistoryListView::OnSysColourChanged, this);
  SetRowCount(0);
}

CHistoryListView::~CHistoryListView() = default;

void CHistoryListView::LoadTypeIcons() {
  for (const auto& entry : kTypeIcons) {
    const wxBitmap bitmap = AppIcon(entry.icon);
    // A type without an icon file gets no map entry, and DrawRow then leaves its icon column
    // blank.
    if (bitmap.IsOk()) m_typeIcons[entry.type] = bitmap;
  }
}

// The application background when that override is on, else the window
// colour; the preview's colour follows it.
void CHistoryListView::ApplyBackground() {
  // No override is reported as -1, which can't be a real colour because RGB leaves the top byte
  // zero.
  const COLORREF override = filterpane_BackgroundOverride();
  const COLORREF background = override != static_cast<COLORREF>(-1) ? override : GetSysColor(COLOR_WINDOW);
  m_background = Colour(background);
  m_previewColour = Colour(history_PreviewColour(background));
  Refresh();
}

COLORREF CHistoryListView::GetPreviewColour() const {
  return RGB(m_previewColour.Red(), m_previewColour.Green(), m_previewColour.Blue());
}

void CHistoryListView::OnSysColourChanged(wxSysColourChangedEvent& event) {
  ApplyBackground();
  event.Skip();
}

// The month counts from 1, as the store expects it; wxDateTime counts from 0, so callers add 1
// (January: 0 becomes 1).
void CHistoryListView::SetDay(int year, int month, int day) {
  m_model.SetDay(CHistoryDay{year, month, day});
  FillDay();
}

// Rebuilds the rows from the store, for a new day, a changed filter or a reset. The selection is
// dropped because it is a row index and the rows are about to change.
void CHistoryListView::FillDay() {
  m_model.Clear();
  m_items.clear();
  m_selected = -1;
  if (CHistoryFramework* store = Store()) {
    std::vector<HistoryItemHandle> items;
    const CHistoryDay& day = m_model.Day();
    store->GetItemsOfDay(day.year, day.month, day.day, &items, 1);
    // Populate is held back here and run once after the loop, so the texts are measured once for
    // the day instead of once per item.
    for (const HistoryItemHandle& item : items) AddItemRecord(item, 0);
  }
  Populate();
}

// Hands the item to the row model and keeps its handle only when the model accepts it. The raw
// pointer is the key on both sides, which is how GetRowItem gets from a row to its item.
void CHistoryListView::AddItemRecord(const HistoryItemHandle& item, int populate) {
  CHistoryFramework* store = Store();
  if (!item) return;
  // The filter state is asked for at this moment, so a filter changed later takes effect on
  // existing rows only through FillDay.
  const int filtered = store ? store->IsActionFiltered(item->GetType()) : 0;
  if (m_model.Apply(item.get(), EntryOf(*item), filtered) == CHistoryRowModel::IGNORED) return;
  m_items[item.get()] = item;
  if (populate) Populate();
}

HistoryItemHandle CHistoryListView::GetRowItem(int row) const {
  // Also takes the -1 that RowAt gives for empty space and answers null.
  if (row < 0 || row >= GetRowCount()) return nullptr;
  auto at = m_items.find(m_model.Rows()[static_cast<size_t>(row)].key);
  return at == m_items.end() ? nullptr : at->second;
}

// The "When" column widens to its widest text; the rows are measured again.
void CHistoryListView::Populate() {
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  // Starts at the width the column was created with. A widest text of 90 pixels gives 98; a later
  // day needing 88 keeps 98, since the column only grows.
  int widest = 60;
  for (const auto& row : m_model.Rows())
    widest = std::max(widest, dc.GetTextExtent(wx_FromBytes(row.timeText.c_str())).GetWidth() + 8);
  if (widest > m_whenWidth) {
    m_whenWidth = widest;
    // The column is replaced rather than resized. It is the last one, so appending puts it back in
    // its place, and its sort indicator has to be set again because it went with the deleted
    // column.
    if (m_header && m_header->GetColumnCount() == 3) {
      m_header->DeleteColumn(2);
      m_header->AppendColumn(wxHeaderColumnSimple("When", m_whenWidth, wxALIGN_LEFT, 0));
      m_header->ShowSortIndicator(2, true);
    }
  }
  SetRowCount(m_model.Rows().size());
  RefreshAll();
  Refresh();
}

// Wraps the text greedily at spaces. OnGetRowHeight counts these lines and DrawRow draws them, so
// both must use this method and the same font, or text would run over the next row.
std::vector<wxString> CHistoryListView::PreviewLines(const std::string& text) const {
  std::vector<wxString> lines;
  if (text.empty()) return lines;
  wxClientDC dc(const_cast<CHistoryListView*>(this));
  dc.SetFont(GetFont());
  // A client width of 200 leaves 200 - 20 - 4 = 176 pixels for text; the floor of 40 keeps a very
  // narrow pane from breaking after nearly every word.
  const int width = std::max(40, GetClientSize().GetWidth() - kPreviewIndent - 4);
  wxString line;
  // The escape character 0 turns off wxSplit's backslash handling, so a backslash in the text is
  // kept.
  for (const wxString& word : wxSplit(wx_FromBytes(text.c_str()), ' ', 0)) {
    const wxString candidate = line.empty() ? word : line + " " + word;
    // The first word of a line is accepted whatever its width, so an overlong word gets a line to
    // itself and no empty line is pushed.
    if (!line.empty() && dc.GetTextExtent(candidate).GetWidth() > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// With a character height of 13, lineHeight is 15 and the first line takes 18; two preview lines
// then give 18 + 30 + 4 = 52, and no preview gives 22.
wxCoord CHistoryListView::OnGetRowHeight(size_t row) const {
  const int lineHeight = GetCharHeight() + 2;
  // Answers for an index the model doesn't have, as can happen between clearing the model and the
  // next SetRowCount.
  if (row >= m_model.Rows().size()) return kHeaderRowHeight;
  const size_t lines = PreviewLines(m_model.Rows()[row].preview).size();
  return std::max(kHeaderRowHeight, lineHeight) + static_cast<int>(lines) * lineHeight + 4;
}

void CHistoryListView::OnSize(wxSizeEvent& event) {
  // The width decides where previews wrap and so how high the rows are; the scroll range has to be
  // worked out again.
  RefreshAll();
  event.Skip();
}

void CHistoryListView::DrawRow(wxDC& dc, size_t index, const wxRect& full) {
  const CHistoryRowModel::CRow& row = m_model.Rows()[index];
  const wxRect rect = full;
  const bool selected = static_cast<int>(index) == m_selected;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT) : m_background));
  dc.DrawRectangle(rect);
  const wxColour text = selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                 : wxColour(m_background.GetLuminance() < 0.5 ? *wxWHITE : *wxBLACK);
  dc.SetTextForeground(text);
  auto icon = m_typeIcons.find(row.type);
  if (icon != m_typeIcons.end()) dc.DrawBitmap(icon->second, rect.x + 1, rect.y + 1, true);
  const int lineHeight = GetCharHeight() + 2;
  // Must match the first-line height in OnGetRowHeight, since the preview starts right below it.
  const int firstLine = std::max(kHeaderRowHeight, lineHeight);
  const int textY = rect.y + (firstLine - GetCharHeight()) / 2;
  const int whenX = kIconColumn + kSubjectColumn;
  // Clips a long subject to its column so that it can't run into the time text.
  dc.SetClippingRegion(rect.x + kIconColumn, rect.y, kSubjectColumn - 2, firstLine);
  dc.DrawText(wx_FromBytes(row.subject.c_str()), rect.x + kIconColumn + 2, textY);
  dc.DestroyClippingRegion();
  dc.DrawText(wx_FromBytes(row.timeText.c_str()), rect.x + whenX + 2, textY);
  // The game icon belongs to the preview: a row without preview text has neither.
  if (row.preview.empty()) return;
  const wxBitmap game = GameIcon(row.gameType);
  if (game.IsOk()) dc.DrawBitmap(game, rect.x + 1, rect.y + firstLine + 1, true);
  // A selected row keeps the highlight text colour, as the preview colour was derived from the
  // normal background.
  if (!selected) dc.SetTextForeground(m_previewColour);
  int y = rect.y + firstLine;
  for (const wxString& line : PreviewLines(row.preview)) {
    dc.DrawText(line, rect.x + kPreviewIndent, y);
    y += lineHeight;
  }
}

void CHistoryListView::OnPaint(wxPaintEvent&) {
  auto* view = dynamic_cast<CHistoryNavView*>(GetParent());
  // The first paint on a shown tab publishes the state once. The flag is set before the call is
  // queued, so further paints don't queue it again, and CallAfter lets this paint finish first.
  if (!m_painted && view && view->IsOnShownTab()) {
    m_painted = true;
    CallAfter([view] { view->Publish(); });
  }
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(m_background));
  dc.Clear();
  dc.SetFont(GetFont());
  const wxSize size = GetClientSize();
  // wxVScrolledWindow scrolls by whole rows, so the first visible row begins at the top of the
  // client area.
  int y = 0;
  const size_t first = GetVisibleRowsBegin();
  const size_t end = GetVisibleRowsEnd();
  // The model's size is tested as well because DrawRow indexes the rows without a check.
  for (size_t row = first; row < end && row < m_model.Rows().size(); ++row) {
    const int height = OnGetRowHeight(row);
    DrawRow(dc, row, wxRect(0, y, size.GetWidth(), height));
    y += height;
  }
}

// Returns -1 for the space below the last row, which the callers treat as no entry.
int CHistoryListView::RowAt(const wxPoint& point) const {
  const int row = VirtualHitTest(point.y);
  if (row == wxNOT_FOUND || row >= GetRowCount()) return -1;
  return row;
}

// The clicked entry, its game type and the server record of its address.
void CHistoryListView::Remember(int row) {
  // Fills all the state that the click actions, the menu and RunCommand rely on. Row -1 clears it:
  // no item, game type 0 and no server.
  m_selected = row;
  m_clicked = GetRowItem(row);
  m_clickedGameType = m_clicked ? m_clicked->GetGameType() : 0;
  m_clickedServer = nullptr;
  // Only an entry with a game type has its address looked up. The result may still be null when no
  // record is known, and ConnectToClicked and MoveClickedToFolder then fall back on the entry's
  // own address.
  if (m_clicked && m_clickedGameType > 0) {
    char key[64];
    std::snprintf(key, sizeof key, "%s:%u", m_clicked->GetIpAddress().c_str(),
                  static_cast<unsigned>(m_clicked->GetQueryPort()));
    m_clickedServer = srv_FindServerByAddress(m_clickedGameType, key);
  }
  Refresh();
}

// Single click: the entry is remembered first, then history_ClickAction decides from its type, its
// server and the stored setting. Only a message to post is acted on here.
void CHistoryListView::ClickRow(int row) {
  Remember(row);
  if (!m_clicked) return;
  const CHistoryClick click = history_ClickAction(0, m_clicked->GetType(), m_clickedServer,
                                                  ReadInt(kPlayerWindowGroup, "SingleClickPlayerAction", 3), 0, 0);
  if (click.kind == CHistoryClick::POST) PostTo(click.message);
}

void CHistoryListView::DoubleClickRow(int row) {
  Remember(row);
  if (!m_clicked) return;
  const CHistoryClick click = history_ClickAction(1, m_clicked->GetType(), m_clickedServer, 3,
                                                  ReadInt(kServerListGroup, "DoubleClickServerAction", 0),
                                                  ReadInt(kPlayerWindowGroup, "DoubleClickPlayerAction", 0));
  switch (click.kind) {
    case CHistoryClick::POST: PostTo(click.message); break;
    case CHistoryClick::CONNECT_ASKING_PASSWORD:
      // The flag is copied before the connect message is posted, so that it is in place when the
      // tree view handles the message. This branch relies on history_ClickAction choosing it only
      // when it was given a server.
      m_clickedServer->passwordFlag2.store(m_clickedServer->passwordFlag.load());
      PostServer(CFriendsMessage::TREE_VIEW, WM_SV_CONNECT, m_clickedServer);
      break;
    case CHistoryClick::OPEN_SERVER_WINDOW:
      if (g_links.openServerWindow) g_links.openServerWindow(m_clickedServer);
      break;
    case CHistoryClick::NONE: break;
  }
}

void CHistoryListView::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  const int row = RowAt(event.GetPosition());
  if (row >= 0) ClickRow(row);
}

// wxWidgets reports the first click of the pair as an ordinary left-down, so ClickRow has already
// run before this event arrives.
void CHistoryListView::OnLeftDouble(wxMouseEvent& event) {
  const int row = RowAt(event.GetPosition());
  if (row >= 0) DoubleClickRow(row);
}

void CHistoryListView::OnRightDown(wxMouseEvent& event) {
  // A right click on empty space opens the menu too, with row -1, which clears the selection.
  OpenMenu(RowAt(event.GetPosition()), event.GetPosition());
}

// Blocks until the menu closes and returns the chosen id itself, so no menu event handler is
// needed.
int CHistoryListView::TrackMenu(wxMenu& menu, const wxPoint& at) { return GetPopupMenuSelectionFromUser(menu, at); }

void CHistoryListView::OpenMenu(int row, const wxPoint& at) {
  // Comes first because the menu is built from the remembered game type and server.
  Remember(row);
  // Kept in a member because the chosen command is matched against this list later. Clearing it
  // stops the folders of a previously clicked entry from matching when this one has no game type.
  m_folderCommands.clear();
  if (m_clickedGameType > 0) {
    const DWORD ownSlot = m_clickedServer ? m_clickedServer->folderSlot.load() : SRV_NO_FOLDER;
    m_folderCommands = history_FolderCommands(ReadFolders(), m_clickedGameType, ownSlot, &menu_CompareNoCase);
  }
  const int toolbar = m_frame ? m_frame->IsToolbarVisible(HISTORY_FILTERS_TOOLBAR) : 0;
  std::unique_ptr<wxMenu> menu(ToWxMenu(history_ContextMenu(m_clickedGameType, m_folderCommands, toolbar)));
  const int chosen = TrackMenu(*menu, at);
  // The menu holds wx ids, so the choice is mapped back to the application's command. A dismissed
  // menu gives wxID_NONE and runs nothing.
  if (chosen != wxID_NONE && chosen > 0) RunCommand(frame_WxIdToCommand(chosen));
}

// Works on the entry last passed to Remember. Commands without a case of their own are tried as
// folder commands, and one that is not in m_folderCommands has no effect.
void CHistoryListView::RunCommand(UINT command) {
  if (!history_CommandEnabled(command, m_clickedGameType)) return;
  switch (command) {
    case ID_HISTORY_SETTINGS:
      if (CMainFrame* frame = g_pMainFrame.load()) PostMessage(frame->GetHwnd(), WM_SV_SHOWSETTINGS, 8, 0);
      return;
    case ID_HISTORY_TOOLBAR:
      if (m_frame)
        m_frame->ShowToolbar(HISTORY_FILTERS_TOOLBAR, !m_frame->IsToolbarVisible(HISTORY_FILTERS_TOOLBAR), 1);
      return;
    case ID_HISTORY_NEW_FOLDER:
      if (g_links.createFolder) g_links.createFolder(static_cast<DWORD>(m_clickedGameType), "New Folder");
      return;
    case ID_HISTORY_CONNECT: ConnectToClicked(); return;
    default: MoveClickedToFolder(command); return;
  }
}

// The server again: queried and pinged at once, then selected and joined
// once the first answer had a moment to come.
void CHistoryListView::ConnectToClicked() {
  if (!m_clicked) return;
  // A known record is queried again; otherwise one is opened from the entry's address, and if that
  // yields nothing the connect is given up.
  CServerRecord* server = m_clickedServer;
  if (server)
    srv_RequeryAndPing(server);
  else
    server = srv_OpenByAddress(m_clickedGameType, m_clicked->GetIpAddress().c_str(), m_clicked->GetQueryPort());
  if (!server) return;
  // The timer is on the heap and owns itself, since it must outlast this call. Each connect starts
  // its own, so a second one doesn't cancel the first.
  auto* timer = new wxTimer;
  timer->Bind(wxEVT_TIMER, [timer, server](wxTimerEvent&) {
    PostServer(CFriendsMessage::SERVER_LIST, WM_SV_SELECTSERVER, server);
    PostServer(CFriendsMessage::TREE_VIEW, WM_SV_CONNECT, server);
    // Deleting the timer here directly would destroy the handler while it is still running, so the
    // deletion waits until the event is done.
    wxTheApp->CallAfter([timer] { delete timer; });
  });
  timer->StartOnce(static_cast<int>(kConnectDelayMs));
}

void CHistoryListView::MoveClickedToFolder(UINT command) {
  // The tree view itself isn't used below; without it there is nothing to move the server in.
  if (!m_clicked || !g_pTreeView.load()) return;
  for (const CHistoryFolderCommand& folder : m_folderCommands) {
    if (folder.command != command) continue;
    // The folder kind sits in the top bits and the slot below it: slot 3 gives 0xE0000003.
    const DWORD code = kUserFolderCode | folder.slot;
    // A known record is moved, queried and then selected in the server list. Without a record,
    // only the address text is given to the folder.
    if (m_clickedServer) {
      if (g_links.moveServerToFolder) g_links.moveServerToFolder(m_clickedServer, code);
      srv_RequeryAndPing(m_clickedServer);
      PostServer(CFriendsMessage::SERVER_LIST, WM_SV_SELECTSERVER, m_clickedServer);
      return;
    }
    char address[64];
    std::snprintf(address, sizeof address, "%s:%u", m_clicked->GetIpAddress().c_str(),
                  static_cast<unsigned>(m_clicked->GetQueryPort()));
    srv_AddAddressToFolder(address, code);
    return;
  }
}

// ---- the nav view ------------------------------------------------------------------------------

CHistoryNavView::CHistoryNavView(wxWindow* parent, CHistoryNavFrame* frame)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN, "HistoryNavView") {
  // Ties the wx panel to its CWndBase side before GetSafeHwnd is used to register the listener.
  AttachWindow(this);
  // The columns' captions over the rows the list draws.
  m_header = new wxHeaderCtrlSimple(this, 100);
  m_header->AppendColumn(wxHeaderColumnSimple("Action", kIconColumn, wxALIGN_LEFT, 0));
  m_header->AppendColumn(wxHeaderColumnSimple("Subject", kSubjectColumn, wxALIGN_LEFT, 0));
  m_header->AppendColumn(wxHeaderColumnSimple("When", 60, wxALIGN_LEFT, 0));
  m_header->ShowSortIndicator(2, true);
  m_list = new CHistoryListView(this);
  m_list->SetFrame(frame);
  // The list needs the header before the first SetDay, whose Populate may widen the "When" column.
  m_list->SetHeader(m_header);
  m_calendar = new wxGenericCalendarCtrl(this, 1, wxDateTime::Today(), wxDefaultPosition, wxDefaultSize,
                                         wxCAL_SHOW_HOLIDAYS | wxCAL_SHOW_SURROUNDING_WEEKS);
  m_boldFont = m_calendar->GetFont().Bold();
  m_calendar->Bind(wxEVT_CALENDAR_SEL_CHANGED, &CHistoryNavView::OnDayChanged, this);
  m_calendar->Bind(wxEVT_CALENDAR_PAGE_CHANGED, &CHistoryNavView::OnMonthChanged, this);
  Bind(wxEVT_SIZE, &CHistoryNavView::OnSize, this);
  // From here on the store's messages arrive in WindowProc; the destructor removes the same handle
  // again.
  if (CHistoryFramework* store = Store()) store->AddListener(GetSafeHwnd());
  const wxDateTime today = wxDateTime::Today();
  m_list->SetDay(today.GetYear(), static_cast<int>(today.GetMonth()) + 1, today.GetDay());
  // Last in the constructor, since it reads the calendar and then publishes a description of the
  // list.
  MarkBoldDays();
}

CHistoryNavView::~CHistoryNavView() {
  if (CHistoryFramework* store = Store()) store->RemoveListener(GetSafeHwnd());
}

// The calendar takes its height first, then the header, and the list gets what is left. At a
// height of 400 with a header of 24 the list gets 400 - 164 - 24 = 212; at 100 the calendar takes
// it all and the other two get 0.
void CHistoryNavView::Arrange() {
  const wxSize size = GetClientSize();
  const int calendar = std::max(0, std::min(kCalendarHeight, size.GetHeight()));
  const int header = std::max(0, std::min(m_header->GetBestSize().GetHeight(), size.GetHeight() - calendar));
  m_header->SetSize(0, 0, size.GetWidth(), header);
  m_list->SetSize(0, header, size.GetWidth(), std::max(0, size.GetHeight() - calendar - header));
  m_calendar->SetSize(0, size.GetHeight() - calendar, size.GetWidth(), calendar);
}

void CHistoryNavView::OnSize(wxSizeEvent& event) {
  Arrange();
  event.Skip();
}

// Counts the entries for each day of the month the calendar shows. It ends with Publish, so
// callers that finish with it need not publish themselves.
void CHistoryNavView::MarkBoldDays() {
  CHistoryFramework* store = Store();
  const wxDateTime shown = m_calendar->GetDate();
  const int year = shown.GetYear();
  const int month = static_cast<int>(shown.GetMonth()) + 1;
  const int days = wxDateTime::GetNumberOfDays(shown.GetMonth(), year);
  for (int day = 1; day <= days; ++day) {
    if (store && store->CountItemsOfDay(year, month, day) > 0) {
      // The calendar takes ownership of the attribute, so it isn't deleted here.
      auto* attr = new wxCalendarDateAttr;
      attr->SetFont(m_boldFont);
      m_calendar->SetAttr(static_cast<size_t>(day), attr);
    } else {
      // Attributes are kept by day number and not by month, so a day left alone would stay bold
      // from the month shown before.
      m_calendar->ResetAttr(static_cast<size_t>(day));
    }
  }
  m_calendar->Refresh();
  Publish();
}

bool CHistoryNavView::IsDayBold(int day) const {
  const wxCalendarDateAttr* attr = m_calendar->GetAttr(static_cast<size_t>(day));
  return attr && attr->HasFont() && attr->GetFont().GetWeight() == wxFONTWEIGHT_BOLD;
}

// Builds a line-based text: the day, the numbers of the bold days, then the tab group's and the
// list's screen rectangles when there are any, and one tab-separated line per row.
std::string CHistoryNavView::DescribeState() const {
  const CHistoryDay& day = m_list->Model().Day();
  char line[128];
  std::snprintf(line, sizeof line, "day %04d-%02d-%02d\nbold", day.year, day.month, day.day);
  std::string text = line;
  for (int d = 1; d <= 31; ++d)
    if (IsDayBold(d)) text += " " + std::to_string(d);
  text += "\n";
  if (const wxWindow* group = TabGroup()) {
    const wxRect area = group->GetScreenRect();
    std::snprintf(line, sizeof line, "tabs %d %d %d %d\n", area.x, area.y, area.width, area.height);
    text += line;
  }
  if (m_list->HasPainted()) {
    const wxRect area = m_list->GetScreenRect();
    std::snprintf(line, sizeof line, "painted %d %d %d %d\n", area.x, area.y, area.width, area.height);
    text += line;
  }
  for (const CHistoryRowModel::CRow& row : m_list->Model().Rows())
    text += "row " + row.subject + "\t" + row.timeText + "\t" + row.preview + "\n";
  return text;
}

// The pane's host (the frame's parent) and the tab group it sits in.
wxBookCtrlBase* CHistoryNavView::TabGroup() const {
  // Climbs from this view over the frame to the host and then to the host's parent. The result is
  // null when that parent is not a book control.
  const wxWindow* host = GetParent() ? GetParent()->GetParent() : nullptr;
  return host ? dynamic_cast<wxBookCtrlBase*>(host->GetParent()) : nullptr;
}

bool CHistoryNavView::IsOnShownTab() const {
  const wxBookCtrlBase* group = TabGroup();
  // The book's page is the host, not this view or its frame. Outside a tab group the pane counts
  // as shown.
  return !group || group->GetCurrentPage() == GetParent()->GetParent();
}

void CHistoryNavView::Publish() {
  if (g_links.publish) g_links.publish(DescribeState());
}

void CHistoryNavView::OnDayChanged(wxCalendarEvent& event) {
  wxDateTime day = event.GetDate();
  // Falls back to today and moves the calendar there as well, so that calendar and list show the
  // same day. SetDate sends no selection event, so this handler isn't entered again.
  if (!day.IsValid()) {
    day = wxDateTime::Today();
    m_calendar->SetDate(day);
  }
  m_list->SetDay(day.GetYear(), static_cast<int>(day.GetMonth()) + 1, day.GetDay());
  Publish();
  event.Skip();
}

void CHistoryNavView::OnMonthChanged(wxCalendarEvent& event) {
  MarkBoldDays();
  event.Skip();
}

// Handles the store's messages. lParam carries an item's number rather than a pointer, so the item
// is looked up only now. A reset refills the list before the days are marked, so the state
// published at the end of MarkBoldDays has the new rows.
LRESULT CHistoryNavView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  CHistoryFramework* store = Store();
  switch (message) {
    case WM_SV_HISTORYDAYADDED: MarkBoldDays(); return 0;
    case WM_SV_HISTORYITEM:
      // null: the item was cleared since it was posted
      if (HistoryItemHandle item = store ? store->FindItem(static_cast<int>(lParam)) : nullptr)
        m_list->AddItemRecord(item, 1);
      Publish();
      return 0;
    case WM_SV_HISTORYRESET:
      m_list->FillDay();
      MarkBoldDays();
      return 0;
    default: return CWndBase::WindowProc(message, wParam, lParam);
  }
}

// ---- the frame ---------------------------------------------------------------------------------

CHistoryNavFrame::CHistoryNavFrame(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN, "HistoryNavFrame") {
  m_toolbar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT,
                            "History Filters");
  m_toolbar->SetToolBitmapSize(wxSize(16, 15));
  CHistoryFramework* store = Store();
  for (const auto& button : kToolbarButtons) {
    int first = 0;
    history_GroupTypes(button.command, &first, nullptr);
    // One type is enough to read the group's state because ToggleGroup filters or unfilters both
    // together. Without a store the group counts as shown.
    m_shown[button.command] = store && store->IsActionFiltered(first) ? 0 : 1;
    wxBitmap bitmap = AppIcon(button.icon);
    if (!bitmap.IsOk()) {
      // Without its icon file a button shows its text on a clear image.
      wxImage clear(16, 15);
      clear.InitAlpha();
      for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16; ++x) clear.SetAlpha(x, y, 0);
      bitmap = wxBitmap(clear);
      // The text style applies to the whole toolbar, so one missing icon file gives every button
      // its caption.
      m_toolbar->SetWindowStyleFlag(m_toolbar->GetWindowStyleFlag() | wxTB_TEXT);
    }
    m_toolbar->AddCheckTool(frame_CommandToWxId(button.command), button.text, bitmap, wxNullBitmap, button.text);
    m_toolbar->ToggleTool(frame_CommandToWxId(button.command), m_shown[button.command] != 0);
  }
  // Has to follow the last AddCheckTool, because added tools take effect only when the toolbar is
  // realized.
  m_toolbar->Realize();
  m_toolbar->Bind(wxEVT_TOOL, &CHistoryNavFrame::OnTool, this);
  m_view = new CHistoryNavView(this, this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_toolbar, 0, wxEXPAND);
  sizer->Add(m_view, 1, wxEXPAND);
  SetSizer(sizer);
  // Runs last because ShowToolbar lays out the sizer set above. The final 0 keeps it from writing
  // back the value just read.
  if (store && !store->GetToolbarFilters()) ShowToolbar(HISTORY_FILTERS_TOOLBAR, 0, 0);
}

void CHistoryNavFrame::ShowToolbar(UINT toolbarId, int show, int store) {
  if (toolbarId != HISTORY_FILTERS_TOOLBAR) return;
  CHistoryFramework* history = Store();
  // Saved ahead of the early return below, so the choice is stored even when the toolbar already
  // has that visibility.
  if (store && history) history->SetToolbarFilters(show ? 1 : 0);
  if (m_toolbar->IsShown() == (show != 0)) return;
  m_toolbar->Show(show != 0);
  Layout();
}

int CHistoryNavFrame::IsToolbarVisible(UINT toolbarId) const {
  // IsShown reports the toolbar's own flag, so the answer stays 1 while the pane itself is on a
  // hidden tab.
  return toolbarId == HISTORY_FILTERS_TOOLBAR && m_toolbar->IsShown() ? 1 : 0;
}

int CHistoryNavFrame::IsGroupShown(UINT command) const {
  auto at = m_shown.find(command);
  return at == m_shown.end() ? 0 : at->second;
}

// Flips a group in four places that must agree: m_shown, the button, the store's filters for both
// types, and the rows. A command that is no group changes nothing.
void CHistoryNavFrame::ToggleGroup(UINT command) {
  int first = 0, second = 0;
  if (!history_GroupTypes(command, &first, &second)) return;
  const int wasShown = IsGroupShown(command);
  m_shown[command] = wasShown ? 0 : 1;
  // After a click the button has already flipped and this sets the same state; it matters when the
  // call comes from elsewhere.
  m_toolbar->ToggleTool(frame_CommandToWxId(command), !wasShown);
  if (CHistoryFramework* store = Store()) {
    for (int type : {first, second}) {
      if (wasShown)
        store->AddActionFilter(type);
      else
        store->RemoveActionFilter(type);
    }
    store->SetModified();
  }
  // Must follow the filter change, since the refill asks the store for each item whether its type
  // is filtered.
  m_view->GetList()->FillDay();
  m_view->MarkBoldDays();
}

void CHistoryNavFrame::OnTool(wxCommandEvent& event) { ToggleGroup(frame_WxIdToCommand(event.GetId())); }
