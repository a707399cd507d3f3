/*
 * Runs a scrolling, multi-column list window on wxWidgets: mouse, keyboard, wheel and header input
 * become changes to a row model and a column set, and the window paints what they hold. The row
 * model reports state changes back through a listener, which ends in-place editing, repaints the
 * row and posts selection notices. Two offsets, the top row index and the horizontal pixel scroll,
 * are shared by hit testing, cell rectangles, painting and the scroll bars; ScrollTo and
 * UpdateScrollbars keep them in range. Create has to run before cells can be written or rows
 * sorted, and it makes the header whose model holds the shown columns. The owner hears of events
 * through posted messages, so it handles them later than the change that raised them.
 */
#include "controls/listctrl.h"

#include <algorithm>
#include <cstring>

#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include "controls/editex.h"
#include "controls/menuhelpers.h"
#include "core/strutil.h"
#include "platform/clock.h"
#include "platform/syscolors.h"
#include "platform/wx/resources.h"
#include "platform/wx/vkeys.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"

namespace {
constexpr int kEditorId = 16;
constexpr int kEditLimit = 512;
constexpr auto kScrollbarFollow = std::chrono::milliseconds(250);

// Column ids index the per-record arrays directly, so this test has to come before such an access.
// It also rejects the -1 that hit testing gives for no column.
int validColumn(int column) { return column >= 0 && column <= LIST_MAX_COLUMN_ID; }
}  // namespace

CListCtrlEx::CListCtrlEx() {
  list_SetIconLoader(res_LoadIcon);
  // Code below that changes selection or focus in the model relies on this listener for the
  // repaint and the notice, and does neither itself. The lambda holds this, so the destructor
  // takes it out again.
  m_model.SetStateListener(
      [this](int row, unsigned oldState, unsigned newState) { OnItemChanged(row, oldState, newState); });
  // The bold font is a copy taken here, so a later change of m_font does not carry over to it by
  // itself.
  m_boldFont = m_font;
  m_boldFont.weight = 700;
  ReadSysColors();
}

// Frees the check icons, which Destroy leaves alone, and whatever shared icons are still held.
// After Destroy the shared list is already empty, so no handle is freed twice.
CListCtrlEx::~CListCtrlEx() {
  for (HICON& icon : m_checkIcons) {
    DestroyIcon(icon);
    icon = nullptr;
  }
  for (HICON icon : m_sharedIcons) DestroyIcon(icon);
  m_sharedIcons.clear();
  m_model.SetStateListener(nullptr);
}

// The mode has to be chosen before Create; afterwards the call is ignored, since the rows may
// already be in use in the other mode.
void CListCtrlEx::SetOwnerData(int flag) {
  if (m_created) return;
  m_model.SetOwnerData(flag);
}

bool CListCtrlEx::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  // OnPaint uses wxAutoBufferedPaintDC, which requires this background style, and it is set before
  // the native window exists.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (!wxWindow::Create(parent, id, pos, size, wxVSCROLL | wxHSCROLL | wxWANTS_CHARS | wxBORDER_NONE, "ListCtrlEx"))
    return false;
  AttachWindow(this);
  // Set before the layout at the end of this method, because UpdateScrollbars returns at once
  // while it is 0.
  m_created = 1;
  // The header is a child window, so wxWidgets deletes it along with the list. A default size has
  // width -1, for which 100 stands in until LayoutHeader sets the real width.
  m_header = new CHeaderCtrlEx(this, wxID_ANY, wxPoint(0, 0), wxSize(size.x > 0 ? size.x : 100, CHeaderModel::kHeight));
  // From here on the column set works on the header's own model, so a column the user drags or
  // resizes is seen by the row code without copying.
  m_columns.SetHeader(&m_header->Model());
  // GetMetric gives -1 where the platform has no such value; the 4 pixels below replace it, as
  // they do in OnMotion.
  const int dragX = wxSystemSettings::GetMetric(wxSYS_DRAG_X, this);
  const int dragY = wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this);
  m_header->Model().SetDragThreshold(dragX > 0 ? dragX : 4, dragY > 0 ? dragY : 4);

  Bind(wxEVT_PAINT, &CListCtrlEx::OnPaint, this);
  m_scrollbarTimer.SetOwner(this);
  // Carries out the scroll bar update that DeferScrollbars put off. It reads the row count when it
  // fires, so one shot covers however many additions came in between.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateScrollbars(); }, m_scrollbarTimer.GetId());
  Bind(wxEVT_SIZE, &CListCtrlEx::OnSize, this);
  for (auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                    wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
                    wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &CListCtrlEx::OnScroll, this);
  Bind(wxEVT_LEFT_DOWN, &CListCtrlEx::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CListCtrlEx::OnLeftUp, this);
  Bind(wxEVT_LEFT_DCLICK, &CListCtrlEx::OnLeftDClick, this);
  Bind(wxEVT_RIGHT_DOWN, &CListCtrlEx::OnRightDown, this);
  Bind(wxEVT_RIGHT_UP, &CListCtrlEx::OnRightUp, this);
  Bind(wxEVT_MOTION, &CListCtrlEx::OnMotion, this);
  Bind(wxEVT_MOUSEWHEEL, &CListCtrlEx::OnWheel, this);
  Bind(wxEVT_KEY_DOWN, &CListCtrlEx::OnKeyDown, this);
  Bind(wxEVT_CHAR, &CListCtrlEx::OnChar, this);
  Bind(wxEVT_SET_FOCUS, &CListCtrlEx::OnFocus, this);
  Bind(wxEVT_KILL_FOCUS, &CListCtrlEx::OnFocus, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CListCtrlEx::OnCaptureLost, this);
  LayoutHeader();
  UpdateScrollbars();
  return true;
}

// Empties the control while the window still exists: the editor first, then the rows, then the
// column records that the row layout still measures. m_created drops to 0 last, so a second call
// skips the block and later redraw requests return early.
bool CListCtrlEx::Destroy() {
  if (m_created) {
    OnEditCancel();
    DeleteAllItems();
    m_columns.FreeRecords();
    for (HICON icon : m_sharedIcons) DestroyIcon(icon);
    m_sharedIcons.clear();
    m_created = 0;
  }
  return wxWindow::Destroy();
}

// Posts to this window when toSelf is set, else to the owner's window; with no target the notice
// is dropped. Since delivery is delayed, a row index in a message may have moved or gone by the
// time it is handled.
void CListCtrlEx::Post(UINT message, WPARAM wParam, LPARAM lParam, int toSelf) {
  const HWND target = toSelf ? GetSafeHwnd() : m_notify;
  if (target) PostMessage(target, message, wParam, lParam);
}

// Keeps copies of the system colours so that painting need not ask for them; WM_SYSCOLORCHANGE
// reads them again.
void CListCtrlEx::ReadSysColors() {
  m_windowColour = GetSysColor(COLOR_WINDOW);
  m_grayText = GetSysColor(COLOR_GRAYTEXT);
  m_highlight = GetSysColor(COLOR_HIGHLIGHT);
  m_highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  m_windowText = GetSysColor(COLOR_WINDOWTEXT);
  m_shadow = GetSysColor(COLOR_BTNSHADOW);
}

// ---- rows --------------------------------------------------------------

int CListCtrlEx::AddItem(const char* text, int atEnd) {
  if (!text) return -1;
  // Only the value 1 appends: with 5 rows the new one becomes row 5. Any other value inserts at
  // row 0.
  const int row = m_model.InsertRow(atEnd == 1 ? m_model.GetItemCount() : 0);
  if (row < 0) return -1;
  m_model.SetCell(row, 0, text, -1, -1.0, -1);
  UpdateScrollbars();
  Refresh();
  return row;
}

int CListCtrlEx::DeleteItem(int row) {
  if (!m_model.IsValidRow(row)) return 0;
  if (row == m_model.GetHotItem()) m_model.SetHotItem(-1);
  // The editor is closed before the row goes, so an accept message still in the queue finds no
  // editor and writes nothing into the row that takes over this index.
  if (row == m_editRow) OnEditCancel();
  const int result = m_model.DeleteRow(row);
  UpdateScrollbars();
  Refresh();
  return result;
}

// The hot row and the editor refer to rows by index, so both are dropped before the rows are.
// Destroy uses this too.
int CListCtrlEx::DeleteAllItems() {
  m_model.SetHotItem(-1);
  OnEditCancel();
  m_model.DeleteAllRows();
  m_top = 0;
  UpdateScrollbars();
  Refresh();
  return 1;
}

intptr_t CListCtrlEx::GetItemData(int row) { return m_model.GetItemData(row); }

int CListCtrlEx::SetItemData(int row, intptr_t value) { return m_model.SetItemData(row, value); }

int CListCtrlEx::FindItemByData(intptr_t value) { return m_model.FindByData(value); }

std::string CListCtrlEx::GetItemText(int row, int column) { return m_model.GetItemText(row, column); }

int CListCtrlEx::GetItemTextToBuffer(int row, int column, char* buffer, int size) {
  if (!buffer || !validColumn(column) || !m_model.IsValidRow(row)) return -1;
  CListModel::RecordRef ref = m_model.GetRecord(row, column);
  if (!ref) return -1;
  const std::string text = list_RecordText(ref.get(), column);
  str_CopyN(buffer, text.c_str(), size, 0);
  // The result is the length of the whole text, whatever size allowed into the buffer. -1 means
  // there was nothing to copy, which differs from 0 for an empty text.
  return static_cast<int>(text.size());
}

int CListCtrlEx::FindItem(const char* text, int partial, int start) {
  if (!text || start < -1) return -1;
  // The sort column is handed to the search, so type-ahead in OnChar looks in the column that
  // orders the rows.
  return m_model.FindText(text, GetSortColumn(nullptr), partial);
}

// ---- cells -------------------------------------------------------------

int CListCtrlEx::SetCell(int row, int column, const char* text, int iconId, int redraw, double sortValue, int image) {
  // Cells are refused until Create has run, and 0 then means that nothing was stored. Below, only
  // a redraw value of exactly 1 repaints the row.
  if (!m_created) return 0;
  const int changed = m_model.SetCell(row, column, text, iconId, sortValue, image);
  if (redraw == 1) RedrawItem(row);
  return changed;
}

int CListCtrlEx::SetCheckBox(int row, int column, int hasBox) {
  const int result = m_model.SetCheckBox(row, column, hasBox);
  if (result) RedrawItem(row);
  return result;
}

int CListCtrlEx::SetCheck(int row, int column, int state) {
  const int result = m_model.SetCheck(row, column, state);
  if (result) RedrawItem(row);
  return result;
}

int CListCtrlEx::GetCheck(int row, int column) {
  // With owner data the state comes from a record fetched for the row. That path indexes the
  // arrays itself, so it needs its own column test, and a cell without a box gives 0 whatever its
  // stored state.
  if (!IsOwnerData()) return m_model.GetCheck(row, column);
  if (!validColumn(column)) return 0;
  CListModel::RecordRef ref = m_model.GetRecord(row, column);
  return ref && ref->hasCheck[column] ? ref->checkState[column] : 0;
}

int CListCtrlEx::SetCheckLocked(int row, int column, int locked) {
  const int result = m_model.SetCheckLocked(row, column, locked);
  if (result) RedrawItem(row);
  return result;
}

int CListCtrlEx::SetSubItemIcon(int row, int column, HICON icon, int redraw) {
  const int result = m_model.SetSubItemIcon(row, column, icon);
  // A new icon is repainted whatever redraw says; clearing with null repaints only on request.
  if (icon || redraw) RedrawItem(row);
  return result;
}

int CListCtrlEx::RemoveSubItemIcon(int row, int column, int redraw) {
  const int result = m_model.RemoveSubItemIcon(row, column);
  if (redraw) RedrawItem(row);
  return result;
}

int CListCtrlEx::SetSubItemToolTip(int row, int column, const char* title, const char* text, int value) {
  return m_model.SetSubItemToolTip(row, column, title, text, value);
}

int CListCtrlEx::GetSubItemToolTip(int row, int column, std::string* title, std::string* text, int* value) {
  return m_model.GetSubItemToolTip(row, column, title, text, value);
}

int CListCtrlEx::SetSubItemData(int row, int column, intptr_t value) {
  return m_model.SetSubItemData(row, column, value);
}

intptr_t CListCtrlEx::GetSubItemData(int row, int column) { return m_model.GetSubItemData(row, column); }

int CListCtrlEx::AddIcon(HICON icon) {
  if (!icon) return -1;
  // The list keeps its own copy, so the caller still owns the handle it passed. The returned index
  // is a place in m_sharedIcons, which only grows until the control is torn down, so indices stay
  // valid.
  HICON copy = CopyIcon(icon);
  if (!copy) return -1;
  m_sharedIcons.push_back(copy);
  return static_cast<int>(m_sharedIcons.size()) - 1;
}

void CListCtrlEx::SetCheckIcons(int checkedId, int uncheckedId, int cx, int cy, int checkedLockedId,
                                int uncheckedLockedId) {
  // An id of -1 means no icon for that state and becomes a null handle.
  auto load = [cx, cy](int id) { return id == -1 ? nullptr : res_LoadIcon(id, cx, cy); };
  SetCheckIconHandles(load(checkedId), load(uncheckedId), cx, cy, load(checkedLockedId), load(uncheckedLockedId));
}

// Takes over the four handles: they are destroyed when replaced by a later call or with the
// control, so the caller must not free them. The slots are checked, unchecked, checked and locked,
// unchecked and locked, and Paint copies them in that order.
void CListCtrlEx::SetCheckIconHandles(HICON checked, HICON unchecked, int cx, int cy, HICON checkedLocked,
                                      HICON uncheckedLocked) {
  const HICON icons[4] = {checked, unchecked, checkedLocked, uncheckedLocked};
  for (int i = 0; i < 4; ++i) {
    DestroyIcon(m_checkIcons[i]);
    m_checkIcons[i] = icons[i];
  }
  m_checkCx = cx;
  m_checkCy = cy;
  Refresh();
}

int CListCtrlEx::GetCellRect(int row, int column, RECT* rect) {
  if (!rect || !m_model.IsValidRow(row)) return 0;
  int left = 0, right = 0;
  if (!m_columns.GetColumnSpan(column, &left, &right)) return 0;
  // The rectangle is in client coordinates and may lie outside the page. With m_top 10 and
  // 20-pixel rows, row 12 starts 40 pixels below RowsTop, and row 9 starts 20 above it. A hidden
  // column has no span and has already returned 0.
  const int top = RowsTop() + (row - m_top) * m_rowHeight;
  *rect = RECT{left - m_scrollX, top, right - m_scrollX, top + m_rowHeight};
  return 1;
}

// ---- rows' appearance --------------------------------------------------

int CListCtrlEx::SetItemBkColor(int row, int set, COLORREF colour, int redraw) {
  const int changed = m_model.SetItemBkColor(row, set, colour);
  if (redraw) RedrawItem(row);
  return changed;
}

int CListCtrlEx::SetItemTextColor(int row, int set, COLORREF colour, int redraw) {
  const int changed = m_model.SetItemTextColor(row, set, colour);
  if (redraw) RedrawItem(row);
  return changed;
}

int CListCtrlEx::ModifyItemStyle(int row, int remove, int add, int redraw) {
  const int changed = m_model.ModifyItemStyle(row, remove, add);
  if (redraw) RedrawItem(row);
  return changed;
}

void CListCtrlEx::SetHotItem(int row) {
  // The old row is read before the model changes, as both rows need a repaint. RedrawItem ignores
  // a -1 on either side.
  const int old = m_model.GetHotItem();
  if (row == old) return;
  m_model.SetHotItem(row);
  RedrawItem(row);
  RedrawItem(old);
}

// ---- selection ---------------------------------------------------------

int CListCtrlEx::GetSelectedItems(std::vector<DWORD>& rows) const {
  // Rows are appended in ascending order to what the vector already holds, and the result is its
  // whole size, so pass an empty vector to get the number of selected rows.
  for (int row = m_model.GetNextSelected(-1); row >= 0; row = m_model.GetNextSelected(row))
    rows.push_back(static_cast<DWORD>(row));
  return static_cast<int>(rows.size());
}

void CListCtrlEx::SetFocusedItem(int row) {
  m_model.SetFocused(row);
  if (m_model.IsValidRow(row)) EnsureVisible(row);
}

// Makes row the selected one unless it is already the first selected; then selection, focus and
// anchor stay as they are, other selected rows included. An invalid row such as -1 just clears the
// selection. An empty list is left alone.
void CListCtrlEx::SelectItem(int row, int ensureVisible, int moveFocus) {
  const int count = m_model.GetItemCount();
  if (count <= 0) return;
  const int first = m_model.GetNextSelected(-1);
  if (row != first) {
    m_model.ClearSelection();
    if (moveFocus == 1) m_model.SetFocused(-1);
    if (m_model.IsValidRow(row)) {
      const unsigned bits = LIST_STATE_SELECTED | (moveFocus == 1 ? LIST_STATE_FOCUSED : 0);
      m_model.SetState(row, bits, bits);
      // A later Shift click or Shift key extends its range from this row.
      m_model.SetAnchor(row);
    }
  }
  if (ensureVisible == 1 && m_model.IsValidRow(row)) EnsureVisible(row);
}

// Counts whole rows. 200 pixels below the header with 18-pixel rows give 11, and the 2 pixels left
// over show a strip of a twelfth. The floor of 1 keeps paging and scroll limits meaningful in a
// window too small for one row.
int CListCtrlEx::GetCountPerPage() const {
  int width = 0, height = 0;
  GetClientSize(&width, &height);
  return std::max(1, (height - RowsTop()) / std::max(1, m_rowHeight));
}

// Scrolls by the least amount that shows the row. With top 10 and 11 rows a page, rows 10 to 20
// are visible; asking for row 25 gives top 25 - 11 + 1 = 15, and asking for row 4 gives top 4.
void CListCtrlEx::EnsureVisible(int row) {
  if (!m_model.IsValidRow(row)) return;
  const int page = GetCountPerPage();
  int top = m_top;
  if (row < top) top = row;
  else if (row >= top + page) top = row - page + 1;
  if (top != m_top) ScrollTo(top, m_scrollX);
}

void CListCtrlEx::OnItemChanged(int row, unsigned oldState, unsigned newState) {
  (void)oldState;
  // Any change of selection or focus closes the editor without storing its text.
  OnEditCancel();
  RedrawItem(row);
  if (m_readOnly) return;
  // A selected row is reported at once. Any other change posts a check to this window instead:
  // clearing one row and then selecting another passes through an empty selection, and the check,
  // handled afterwards, sees only the final state.
  if ((newState & LIST_STATE_SELECTED) && m_model.IsValidRow(row))
    Post(WM_SV_LISTSELCHANGED, static_cast<WPARAM>(row), 0);
  else if (m_notify)
    Post(WM_SV_LISTSELCHECK, static_cast<WPARAM>(-1), 0, 1);
}

// ---- columns -----------------------------------------------------------

int CListCtrlEx::AddColumn(int position, const char* title, int width, int id, int format, int autoFit) {
  const int index = m_columns.AddColumn(position, title, width, id, format, autoFit);
  // Only an auto-fit column triggers a refit here. FitColumns gives 1 when such a column exists,
  // and UpdateScrollbars then leaves out the horizontal bar, so the flag has to be set before it
  // runs.
  if (index >= 0 && autoFit == 1) {
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    m_autoFitHidesScroll = FitColumns(w) == 1;
  }
  UpdateScrollbars();
  Refresh();
  return index;
}

int CListCtrlEx::RemoveColumn(int id) {
  const int result = m_columns.RemoveColumn(id);
  UpdateScrollbars();
  Refresh();
  return result;
}

int CListCtrlEx::RestoreColumn(int id, int position) {
  const int result = m_columns.RestoreColumn(id, position);
  UpdateScrollbars();
  Refresh();
  return result;
}

int CListCtrlEx::ShowColumnTitle(int id, int show) { return m_columns.ShowColumnTitle(id, show); }

int CListCtrlEx::SetColumnWidthById(int id, int width) {
  const int result = m_columns.SetColumnWidthById(id, width);
  UpdateScrollbars();
  Refresh();
  return result;
}

int CListCtrlEx::SetColumnFormat(int id, int format) {
  const int result = m_columns.SetColumnFormat(id, format);
  Refresh();
  return result;
}

void CListCtrlEx::MoveColumn(int id, int targetId) {
  m_columns.MoveColumn(id, targetId);
  Refresh();
}

void CListCtrlEx::SetSortColumn(int id, int ascending) {
  m_columns.SetSortColumn(id, ascending);
  Refresh();
}

int CListCtrlEx::FitColumns(int totalWidth) {
  const int result = m_columns.FitColumns(totalWidth);
  // Posted whether or not a width changed, so the owner also gets it on each resize through
  // OnSize.
  Post(WM_SV_LISTCOLUMNSCHANGED, 0, 0);
  return result;
}

int CListCtrlEx::MeasureCellText(int row, int id, ICanvas& canvas) {
  return list_MeasureCellText(m_model, row, id, canvas, m_font, m_boldFont);
}

// Measures outside a paint event, hence the client DC. It goes through every row, so the cost
// grows with the list.
int CListCtrlEx::GetColumnContentWidth(int id) {
  wxClientDC dc(this);
  CWxCanvas canvas(dc);
  canvas.SelectFont(FontDesc{});
  return list_ColumnContentWidth(m_model, id, canvas, m_font, m_boldFont);
}

void CListCtrlEx::BestFitColumn(int id) {
  // The content width is -1 for an empty list and is passed on as it is; list_BestFitWidth settles
  // the final width.
  const int width = list_BestFitWidth(m_columns.FindColumnInfo(id), GetColumnContentWidth(id), m_margin);
  SetColumnWidthById(id, width);
}

// Column spans are counted from the rows' left edge, so the scroll offset is added to the client
// x: 30 in a list scrolled by 50 looks up 80.
int CListCtrlEx::ColumnIdFromPoint(int row, int x) const {
  if (!m_model.IsValidRow(row)) return -1;
  return m_columns.ColumnIdFromX(x + m_scrollX);
}

void CListCtrlEx::ColumnsChanged() {
  UpdateScrollbars();
  Refresh();
}

// ---- appearance --------------------------------------------------------

void CListCtrlEx::SetBackgroundColor(COLORREF colour) {
  // A colour of -1 goes back to the system window colour, which GetBackgroundColor looks up on
  // each call, so it follows a change of the system colours.
  m_useBackground = colour != static_cast<COLORREF>(-1);
  m_background = colour;
  Refresh();
}

COLORREF CListCtrlEx::GetBackgroundColor() const { return m_useBackground ? m_background : m_windowColour; }

void CListCtrlEx::SetRowHeight(int pixels) {
  if (pixels < 1) return;
  m_rowHeight = pixels;
  UpdateScrollbars();
  Refresh();
}

void CListCtrlEx::SetSortColumnShading(int flag) {
  m_shadeSortColumn = flag;
  Refresh();
}

void CListCtrlEx::SetGridLines(int flag, int perCell) {
  m_gridLines = flag;
  m_gridPerCell = perCell;
  Refresh();
}

// The flag is handed to the painter in OnPaint. Locks are not counted: one unlocking call ends the
// lock and repaints the whole window, which shows what changed in the meantime.
void CListCtrlEx::LockDrawing(int flag) {
  m_drawingLocked = flag == 1;
  if (!m_drawingLocked) Refresh();
}

void CListCtrlEx::RedrawVisibleItems() {
  if (!m_created) return;
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  RefreshRect(wxRect(0, RowsTop(), w, std::max(0, h - RowsTop())), false);
}

void CListCtrlEx::RedrawItem(int row) {
  if (!m_created || !m_model.IsValidRow(row)) return;
  const int index = row - m_top;
  // The index may equal the page count, because the partly visible row under the last whole one
  // needs its repaint too.
  if (index < 0 || index > GetCountPerPage()) return;
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  RefreshRect(wxRect(0, RowsTop() + index * m_rowHeight, w, m_rowHeight), false);
}

// Refills one shared structure and returns a reference to it, so the contents last until the next
// call. It also points at m_sharedIcons instead of copying the handles.
const CListPaint& CListCtrlEx::Paint() {
  CListPaint& p = m_paint;
  p.background = GetBackgroundColor();
  p.windowText = m_windowText;
  p.grayText = m_grayText;
  p.highlight = m_highlight;
  p.highlightText = m_highlightText;
  p.grid = m_shadow;
  wxWindow* focus = wxWindow::FindFocus();
  // True only for the list window itself, so rows are painted as unfocused while the in-place
  // editor has the focus.
  p.hasFocus = focus == this;
  p.focusRect = m_focusRect;
  p.dimUnfocused = m_dimUnfocused;
  p.showSelection = m_showSelection;
  p.shadeSortColumn = m_shadeSortColumn;
  p.gridLines = m_gridLines;
  p.gridPerCell = m_gridPerCell;
  p.sortColumn = GetSortColumn(nullptr);
  p.margin = m_margin;
  p.columns = m_columns.DisplayColumns();
  p.font = m_font;
  p.boldFont = m_boldFont;
  for (int i = 0; i < 4; ++i) p.checkIcons[i] = m_checkIcons[i];
  p.checkCx = m_checkCx;
  p.checkCy = m_checkCy;
  p.sharedIcons = &m_sharedIcons;
  p.images = m_images;
  return p;
}

// ---- owner data and sorting ---------------------------------------------

// Keeps the scroll position, but never past the end, and draws again only
// the rows of the page that came or went: a refresh that adds rows below the
// page leaves the page as it is.  The owner redraws rows whose values
// changed.
void CListCtrlEx::SetVirtualItemCount(int count) {
  const int before = m_model.GetItemCount();
  const int oldTop = m_top;
  m_model.SetVirtualCount(count);
  // Rows added past the end change nothing on screen if the old count already reached beyond the
  // page. The test is strict for the part row: with top 0 and page 20, an old count of 20 leaves
  // that strip blank and a new row 20 would show in it, while with 21 it is already filled.
  if (count > before && before > m_top + GetCountPerPage() && DeferScrollbars()) return;
  const int maxTop = std::max(0, count - GetCountPerPage());
  if (m_top > maxTop) m_top = maxTop;
  UpdateScrollbars();
  // A moved top shifts every visible row. Otherwise only the rows between the two counts differ:
  // going from 10 to 13 or back repaints rows 10 to 12, and an equal count gives an empty range.
  if (m_top != oldTop) RedrawVisibleItems();
  else RedrawRowRange(std::min(before, count), std::max(before, count) - 1);
}

// Both ends are inclusive and are cut to the page plus its part row. With top 10 and page 11, rows
// 0 to 12 become 10 to 12, a strip three rows high.
void CListCtrlEx::RedrawRowRange(int first, int last) {
  if (!m_created) return;
  first = std::max(first, m_top);
  last = std::min(last, m_top + GetCountPerPage());
  if (first > last) return;
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  RefreshRect(wxRect(0, RowsTop() + (first - m_top) * m_rowHeight, w, (last - first + 1) * m_rowHeight), false);
}

void CListCtrlEx::Sort(int keepSelectionVisible) {
  if (!m_created) return;
  int ascending = 1;
  const int column = GetSortColumn(&ascending);
  const LPARAM param = list_SortParam(column, ascending);
  // Owner data is not reordered here. The owner gets the packed column and direction and does the
  // sorting itself, and the selection is not touched.
  if (IsOwnerData()) {
    Post(WM_SV_LISTSORT, 0, param);
    return;
  }
  m_model.Sort(param);
  RedrawVisibleItems();
  if (keepSelectionVisible != 1) return;
  // Read after the sort, since the row's index may have changed. The focused row is preferred,
  // then the first selected one; with neither, the scroll position stays.
  const int focused = m_model.GetFocused();
  const int row = focused >= 0 ? focused : m_model.GetNextSelected(-1);
  if (row < 0) return;
  SelectItem(row, 1, row == focused ? 1 : 0);
}

// ---- in-place editing --------------------------------------------------

int CListCtrlEx::EditSubItem(int row, int column) {
  if (!m_model.IsValidRow(row) || !validColumn(column)) return 0;
  OnEditCancel();
  RECT rect;
  // A hidden column has no rectangle, and this finds that out before anything is scrolled.
  if (!GetCellRect(row, column, &rect)) return 0;
  EnsureVisible(row);
  // Asked for again because EnsureVisible may have moved the top row, which would leave the first
  // rectangle at the old place.
  GetCellRect(row, column, &rect);
  m_editRow = row;
  m_editColumn = column;
  auto* editor = new CEditEx(this, kEditorId, wx_FromBytes(GetItemText(row, column)), wxPoint(rect.left, rect.top),
                             wxSize(rect.Width(), rect.Height() + 2), wxBORDER_SIMPLE);
  editor->SetFont(wx_Font(m_editorFont));
  editor->SetMaxLength(kEditLimit);
  // The editor reports to this window, where WindowProc passes its accept and cancel messages to
  // the two methods below.
  editor->SetNotifyWnd(GetSafeHwnd());
  editor->SelectAll();
  editor->ShowPosition(editor->GetLastPosition());
  m_editor = editor;
  editor->SetFocus();
  return 0;
}

void CListCtrlEx::OnEditAccept() {
  if (!m_editor) return;
  const std::string text = wx_ToBytes(m_editor->GetValue());
  CEditEx* editor = m_editor;
  // Cleared before the editor is hidden and destroyed, so a cancel arriving during either step
  // finds nothing to close. The text has been read by then.
  m_editor = nullptr;
  editor->Hide();
  editor->Destroy();
  const int row = m_editRow;
  const int column = m_editColumn;
  m_editRow = m_editColumn = -1;
  SetCell(row, column, text.c_str(), -1, 1, -1.0, -1);
  // Posted after the new text has gone to SetCell, with the row and column that were edited.
  Post(WM_SV_LISTEDITDONE, static_cast<WPARAM>(row), column);
  SetFocus();
}

// Called on scrolling, deletion and state changes, mostly with no editor open, so it has to be
// harmless then. The typed text is dropped.
void CListCtrlEx::OnEditCancel() {
  if (!m_editor) return;
  CEditEx* editor = m_editor;
  m_editor = nullptr;
  // Tested before hiding, which can itself move the focus. The list takes the focus back only from
  // the editor, not from another control the user has gone to.
  const bool hadFocus = wxWindow::FindFocus() == editor;
  editor->Hide();
  editor->Destroy();
  m_editRow = m_editColumn = -1;
  if (hadFocus) SetFocus();
}

// ---- the column menu ---------------------------------------------------

void CListCtrlEx::OnHeaderRClick(int item, int columnId) {
  wxMenu menu;
  // Each submenu passes to the menu through AppendSubMenu and is deleted with it.
  auto* columns = new wxMenu;
  const auto& records = m_columns.Records();
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i] || !records[i]->title[0]) continue;
    // The command carries the index in the records, not the column id: the fourth record gets
    // LIST_CMD_COLUMNBASE + 3, and RunColumnCommand subtracts the base again. Records with an
    // empty title get no entry.
    columns->AppendCheckItem(LIST_CMD_COLUMNBASE + static_cast<int>(i), wx_FromBytes(records[i]->title));
  }
  menu_SortItems(columns, 0, 1);
  // The ticks are set by command id, so it does not matter where the sort has put each entry.
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i] && records[i]->title[0] && m_columns.IsColumnShown(records[i]->id))
      columns->Check(LIST_CMD_COLUMNBASE + static_cast<int>(i), true);
  menu.AppendSubMenu(columns, "Columns");
  // A negative item means the click hit no column, so only the list of columns is offered.
  if (item >= 0) {
    menu.Append(LIST_CMD_REMOVECOLUMN, "&Remove column");
    menu.AppendSeparator();
    menu.Append(LIST_CMD_SORTASCENDING, "Sort &Ascending");
    menu.Append(LIST_CMD_SORTDESCENDING, "Sort Des&cending");
    auto* align = new wxMenu;
    align->AppendCheckItem(LIST_CMD_ALIGNLEFT, "Align Left");
    align->AppendCheckItem(LIST_CMD_ALIGNRIGHT, "Align Right");
    align->AppendCheckItem(LIST_CMD_ALIGNCENTER, "Center");
    const int alignment = m_header->GetItemAlignment(item);
    align->Check(alignment == 1 ? LIST_CMD_ALIGNRIGHT : (alignment == 2 ? LIST_CMD_ALIGNCENTER : LIST_CMD_ALIGNLEFT),
                 true);
    menu.AppendSubMenu(align, "A&lignment");
    if (m_columns.GetColumnHasIcon(columnId)) {
      menu.AppendSeparator();
      auto* format = new wxMenu;
      format->AppendCheckItem(LIST_CMD_FORMATICONTEXT, "Icon and Text");
      format->AppendCheckItem(LIST_CMD_FORMATICON, "Icon only");
      format->AppendCheckItem(LIST_CMD_FORMATTEXT, "Text only");
      const int f = m_columns.GetColumnFormat(columnId);
      // The low two bits stand for text (1) and icon (2), so 3 ticks both together. A format of 0,
      // as for an unknown column, is shown as text only.
      const int checked = (f & 3) == 3 ? LIST_CMD_FORMATICONTEXT
                                       : ((f & LIST_FORMAT_ICON) ? LIST_CMD_FORMATICON : LIST_CMD_FORMATTEXT);
      format->Check(checked, true);
      menu.AppendSubMenu(format, "F&ormat");
    }
    menu.AppendSeparator();
    menu.Append(LIST_CMD_BESTFIT, "Best fit");
  }
  // Blocks until the menu closes and gives wxID_NONE when it is dismissed without a choice.
  const int command = GetPopupMenuSelectionFromUser(menu);
  if (command != wxID_NONE) RunColumnCommand(command, item, columnId);
}

void CListCtrlEx::RunColumnCommand(int command, int item, int columnId) {
  switch (command) {
    case LIST_CMD_FORMATTEXT:
    case LIST_CMD_FORMATICONTEXT:
    case LIST_CMD_FORMATICON: {
      // Indexed by distance from LIST_CMD_FORMATTEXT, so the three command ids must stay
      // consecutive in the order text, icon and text, icon.
      const int formats[] = {1, 3, 2};
      m_columns.SetColumnFormat(columnId, formats[command - LIST_CMD_FORMATTEXT]);
      Refresh();
      break;
    }
    case LIST_CMD_ALIGNLEFT:
    case LIST_CMD_ALIGNRIGHT:
    case LIST_CMD_ALIGNCENTER: {
      // Indexed in the same way from LIST_CMD_ALIGNLEFT. The values 0 left, 1 right and 2 centre
      // are those the menu reads back to place its tick.
      const int alignments[] = {0, 1, 2};
      if (m_header) m_header->SetItemAlignment(item, alignments[command - LIST_CMD_ALIGNLEFT]);
      Refresh();
      break;
    }
    case LIST_CMD_REMOVECOLUMN:
      RemoveColumn(columnId);
      break;
    case LIST_CMD_SORTASCENDING:
    case LIST_CMD_SORTDESCENDING:
      // Stored before Sort, which reads the column and direction back from the column set.
      SetSortColumn(columnId, command == LIST_CMD_SORTASCENDING ? 1 : 0);
      Sort(1);
      Post(WM_SV_LISTCOLUMNCLICK, 0, 0);
      break;
    case LIST_CMD_BESTFIT:
      BestFitColumn(columnId);
      break;
    default: {
      const int index = command - LIST_CMD_COLUMNBASE;
      const auto& records = m_columns.Records();
      // A command that matches no record leaves without the notice at the end of this method.
      if (index < 0 || index >= static_cast<int>(records.size()) || !records[index]) return;
      const int id = records[index]->id;
      if (m_columns.IsColumnShown(id)) {
        RemoveColumn(id);
      } else {
        // Beside the clicked column's display position, or last.
        const int position = item >= 0 && m_header ? m_header->Model().IndexToOrder(item) + 1 : -1;
        // A click on the third shown column, order 2, restores at position 3, just after it.
        // Header index and display order differ once columns have been dragged, hence the
        // conversion.
        RestoreColumn(id, position);
      }
      break;
    }
  }
  // Reached from every case that breaks, so the owner is also told after a sort or an alignment
  // change.
  Post(WM_SV_LISTCOLUMNSCHANGED, 0, 0);
}

// ---- messages ------------------------------------------------------------

LRESULT CListCtrlEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SV_LISTSELCHECK:
      // By now the changes that posted this check have been made, so a count of 0 means nothing is
      // selected, which the owner receives as row -1.
      if (m_model.GetSelectedCount() == 0) Post(WM_SV_LISTSELCHANGED, static_cast<WPARAM>(-1), 0);
      return 0;
    case WM_SV_EDITACCEPT:
      OnEditAccept();
      return 0;
    case WM_SV_EDITCANCEL:
      OnEditCancel();
      return 0;
    case WM_SV_HEADERRCLICK:
      // The cast through a signed type brings a negative item index back out of the unsigned
      // wParam.
      OnHeaderRClick(static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam));
      return 0;
    case WM_SYSCOLORCHANGE:
      ReadSysColors();
      Refresh();
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHEADER*>(lParam);
      if (!header) return 0;
      switch (header->hdr.code) {
        case HDN_ITEMCLICK:
          if (m_sortOnClick) {
            Post(WM_SV_LISTCOLUMNCLICK, 0, 0);
            Sort(1);
          }
          return 0;
        case HDN_ENDTRACK:
        case HDN_ENDDRAG:
          Post(WM_SV_LISTCOLUMNSCHANGED, 0, 0);
          // Put off until the current event has been handled, so the layout reads the header as it
          // stands once this notification has returned.
          CallAfter([this] { ColumnsChanged(); });
          return 0;
        // During a drag the rows follow the divider at once, but the owner is not told until the
        // drag ends.
        case HDN_TRACK:
        case HDN_ITEMCHANGED:
          ColumnsChanged();
          return 0;
        case HDN_DIVIDERDBLCLICK: {
          // The notification carries a header index, while widths are set by column id.
          const int id = m_header ? m_header->Model().GetItemColumnId(header->iItem) : -1;
          if (id >= 0) BestFitColumn(id);
          Post(WM_SV_LISTCOLUMNSCHANGED, 0, 0);
          return 1;
        }
        default:
          return 0;
      }
    }
    default:
      return CWndBase::WindowProc(message, wParam, lParam);
  }
}

// ---- layout and scrolling ------------------------------------------------

int CListCtrlEx::RowsTop() const { return m_header && m_header->IsShown() ? CHeaderModel::kHeight : 0; }

// Stretches the header over the client width and passes it the scroll offset, so titles move with
// their cells. UpdateScrollbars ends here, which brings a change of m_scrollX to the header.
void CListCtrlEx::LayoutHeader() {
  if (!m_header) return;
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  m_header->SetSize(0, 0, std::max(w, 1), CHeaderModel::kHeight);
  m_header->SetScrollOffset(m_scrollX);
}

// wxGTK repaints the whole window at every SetScrollbar, even one that
// changes nothing.
void CListCtrlEx::SetScrollbarIfChanged(int orient, int pos, int thumb, int range) {
  ScrollbarSetting& set = m_scrollbarSet[orient == wxVERTICAL ? 1 : 0];
  // The position also moves with the user's drag of the thumb.
  if (set.pos == pos && set.thumb == thumb && set.range == range && GetScrollPos(orient) == pos) return;
  set = ScrollbarSetting{pos, thumb, range};
  // One time serves both bars, so a change to either starts the waiting period that
  // DeferScrollbars measures.
  m_scrollbarsSetAt = std::chrono::steady_clock::now();
  SetScrollbar(orient, pos, thumb, range);
}

// Rows added below the page change only the scroll bar's range, and a
// refresh adds rows many times a second: each change of the range would
// repaint the whole window, so the range follows such additions at most
// every kScrollbarFollow.  True when the update is put off.
bool CListCtrlEx::DeferScrollbars() {
  // An update is already booked, and it will read the newest row count, so further additions need
  // no timer of their own.
  if (m_scrollbarTimer.IsRunning()) return true;
  const auto since = std::chrono::steady_clock::now() - m_scrollbarsSetAt;
  if (since >= kScrollbarFollow) return false;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kScrollbarFollow - since);
  // The conversion to milliseconds rounds down: 149.6 left becomes 149. Adding one keeps the timer
  // from firing early and from being started with 0.
  m_scrollbarTimer.StartOnce(static_cast<int>(wait.count()) + 1);
  return true;
}

// Brings both offsets back into range after rows, columns or the window size have changed, then
// sets the bars to match. Callers can therefore change the model first and call this once.
void CListCtrlEx::UpdateScrollbars() {
  if (!m_created) return;
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  const int count = m_model.GetItemCount();
  const int page = GetCountPerPage();
  const int maxTop = std::max(0, count - page);
  if (m_top > maxTop) m_top = maxTop;
  // A range of 0 removes the bar when all rows fit. With 50 rows and a page of 20, the range is
  // 50, the thumb 20 and the highest top row 30.
  SetScrollbarIfChanged(wxVERTICAL, m_top, page, count > page ? count : 0);
  const int total = m_columns.TotalWidth();
  // With an auto-fit column the widths are fitted to the window, so there is no horizontal bar and
  // the offset returns to 0.
  if (m_autoFitHidesScroll || total <= w) {
    m_scrollX = 0;
    SetScrollbarIfChanged(wxHORIZONTAL, 0, 0, 0);
  } else {
    m_scrollX = std::clamp(m_scrollX, 0, total - w);
    SetScrollbarIfChanged(wxHORIZONTAL, m_scrollX, w, total);
  }
  LayoutHeader();
}

// Scrolling by key, wheel, scroll bar and EnsureVisible comes through here, so callers may pass
// values past either end. A request that changes nothing after clamping returns without a repaint.
void CListCtrlEx::ScrollTo(int top, int x) {
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  const int maxTop = std::max(0, m_model.GetItemCount() - GetCountPerPage());
  top = std::clamp(top, 0, maxTop);
  x = std::clamp(x, 0, std::max(0, m_columns.TotalWidth() - w));
  if (top == m_top && x == m_scrollX) return;
  // The editor is a child window placed over one cell and does not move with the rows, so a
  // vertical scroll closes it.
  if (top != m_top) OnEditCancel();
  m_top = top;
  m_scrollX = x;
  // Runs before the repaint because it moves the header along and may still set the horizontal
  // offset back to 0.
  UpdateScrollbars();
  Refresh(false);
}

void CListCtrlEx::OnScroll(wxScrollWinEvent& event) {
  const bool vertical = event.GetOrientation() == wxVERTICAL;
  // A horizontal page is 20 pixels short of the window, so a strip of the old view stays in sight.
  const int page = vertical ? GetCountPerPage() : std::max(1, GetClientSize().x - 20);
  const int line = vertical ? 1 : 20;
  int pos = vertical ? m_top : m_scrollX;
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_SCROLLWIN_TOP) pos = 0;
  else if (type == wxEVT_SCROLLWIN_BOTTOM) pos = vertical ? m_model.GetItemCount() : m_columns.TotalWidth();
  else if (type == wxEVT_SCROLLWIN_LINEUP) pos -= line;
  else if (type == wxEVT_SCROLLWIN_LINEDOWN) pos += line;
  else if (type == wxEVT_SCROLLWIN_PAGEUP) pos -= page;
  else if (type == wxEVT_SCROLLWIN_PAGEDOWN) pos += page;
  else pos = event.GetPosition();
  if (vertical) ScrollTo(pos, m_scrollX);
  else ScrollTo(m_top, pos);
}

void CListCtrlEx::OnSize(wxSizeEvent& event) {
  event.Skip();
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  // The refit comes before the scroll bar update, which uses both the new widths and this flag.
  if (m_columns.Header()) m_autoFitHidesScroll = FitColumns(w) == 1;
  UpdateScrollbars();
  Refresh(false);
}

// ---- painting ------------------------------------------------------------

void CListCtrlEx::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  CWxCanvas canvas(dc);
  canvas.SelectFont(m_font);
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  CListGeometry g;
  g.client = RECT{0, 0, w, h};
  g.rowsTop = RowsTop();
  g.rowHeight = m_rowHeight;
  g.topIndex = m_top;
  g.scrollX = m_scrollX;
  g.columnsWidth = m_columns.TotalWidth();
  // The bounding box of the damaged area is passed to the painter, so a single-row refresh need
  // not be treated as a full one. The right and bottom edges are exclusive, as in a Windows RECT.
  const wxRect box = GetUpdateRegion().GetBox();
  const RECT update{box.x, box.y, box.x + box.width, box.y + box.height};
  list_PaintList(canvas, m_model, Paint(), g, update, m_drawingLocked, m_editorFont);
}

// ---- mouse ---------------------------------------------------------------

int CListCtrlEx::RowFromPoint(int x, int y) const {
  // Gives -1 over the header, below the last row and to the right of the last column. With top 10
  // and 20-pixel rows, a point 45 pixels below the header is in row 10 + 2 = 12.
  const int top = RowsTop();
  if (y < top) return -1;
  const int row = m_top + (y - top) / std::max(1, m_rowHeight);
  if (!m_model.IsValidRow(row)) return -1;
  if (x + m_scrollX >= m_columns.TotalWidth() || x + m_scrollX < 0) return -1;
  return row;
}

void CListCtrlEx::ClickSelect(int row, bool ctrl, bool shift) {
  m_deferSelect = false;
  if (shift) {
    int anchor = m_model.GetAnchor();
    if (!m_model.IsValidRow(anchor)) anchor = row;
    // Shift alone replaces the selection with the range from the anchor to the row; with Ctrl as
    // well, the range is added to it.
    if (!ctrl) m_model.ClearSelection();
    m_model.SelectRange(anchor, row);
    // The starting row is stored again, so repeated Shift clicks extend from the same place, also
    // when the clicked row had to stand in for an invalid anchor.
    m_model.SetAnchor(anchor);
    m_model.SetState(row, LIST_STATE_FOCUSED, LIST_STATE_FOCUSED);
  } else if (ctrl) {
    const unsigned selected = m_model.IsSelected(row) ? 0 : LIST_STATE_SELECTED;
    // The second argument names the bits to change and the third their new values, so a selected
    // row loses its selection here but still gains the focus.
    m_model.SetState(row, LIST_STATE_SELECTED | LIST_STATE_FOCUSED, selected | LIST_STATE_FOCUSED);
    m_model.SetAnchor(row);
  } else if (m_model.IsSelected(row) && m_model.GetSelectedCount() > 1) {
    // The user may be about to drag the whole selection: the others go when
    // the button comes up without a drag.
    m_model.SetState(row, LIST_STATE_FOCUSED, LIST_STATE_FOCUSED);
    m_model.SetAnchor(row);
    m_deferSelect = true;
  } else {
    m_model.ClearSelection(row);
    m_model.SetState(row, LIST_STATE_SELECTED | LIST_STATE_FOCUSED, LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
    m_model.SetAnchor(row);
  }
  EnsureVisible(row);
}

void CListCtrlEx::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  // A read-only list still takes the keyboard focus but ignores the click.
  if (m_readOnly) return;
  const int row = RowFromPoint(event.GetX(), event.GetY());
  if (row < 0) {
    if (!event.ControlDown() && !event.ShiftDown()) m_model.ClearSelection();
    return;
  }
  const int column = ColumnIdFromPoint(row, event.GetX());
  int toggled = 0;
  if (validColumn(column)) {
    CListModel::RecordRef record = m_model.GetRecord(row, column);
    // The whole cell counts, not just the box: only the column under the pointer is tested. A
    // locked box does not toggle, and the click then simply selects.
    if (record && record->hasCheck[column] && !record->checkLocked[column]) {
      const int state = record->checkState[column] ? 0 : 1;
      SetCheck(row, column, state);
      Post(WM_SV_LISTCHECKTOGGLED, static_cast<WPARAM>(row), state);
      toggled = 1;
    }
  }
  // With m_clickToggles a plain click adds or removes the row, as Ctrl would, and starts no drag.
  // A click that switched a check box is handled as an ordinary selection even then.
  if (!m_clickToggles || toggled) {
    ClickSelect(row, event.ControlDown(), event.ShiftDown());
    m_pressed = true;
    m_dragStarted = false;
    m_pressRow = row;
    m_pressPoint = event.GetPosition();
    // With the capture, a release outside the window still reaches OnLeftUp.
    if (!HasCapture()) CaptureMouse();
  } else {
    const int focused = m_model.GetFocused();
    // The focus is taken from the old row first, so that one row at a time has it.
    if (focused >= 0) m_model.SetState(focused, LIST_STATE_FOCUSED, 0);
    const unsigned selected = m_model.IsSelected(row) ? 0 : LIST_STATE_SELECTED;
    m_model.SetState(row, LIST_STATE_SELECTED | LIST_STATE_FOCUSED, selected | LIST_STATE_FOCUSED);
  }
  Post(WM_SV_LISTCLICK, static_cast<WPARAM>(row), column);
}

void CListCtrlEx::OnLeftUp(wxMouseEvent&) {
  if (HasCapture()) ReleaseMouse();
  // Finishes what ClickSelect put off: a press on one of several selected rows, released without a
  // drag, leaves just that row selected. The row is tested again because rows may have been
  // deleted while the button was down.
  if (m_pressed && !m_dragStarted && m_deferSelect && m_model.IsValidRow(m_pressRow)) {
    m_model.ClearSelection(m_pressRow);
    m_model.SetState(m_pressRow, LIST_STATE_SELECTED, LIST_STATE_SELECTED);
  }
  m_pressed = false;
  m_deferSelect = false;
}

// No button release may follow once the capture is lost, so the press is forgotten and the
// selection stays as it is.
void CListCtrlEx::OnCaptureLost(wxMouseCaptureLostEvent&) {
  m_pressed = false;
  m_deferSelect = false;
}

void CListCtrlEx::OnMotion(wxMouseEvent& event) {
  if (m_pressed && !m_dragStarted && event.LeftIsDown()) {
    int dx = wxSystemSettings::GetMetric(wxSYS_DRAG_X, this);
    int dy = wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this);
    if (dx <= 0) dx = 4;
    if (dy <= 0) dy = 4;
    const wxPoint d = event.GetPosition() - m_pressPoint;
    // The distance must exceed the threshold: with 4, a move of 4 pixels is still a click and 5
    // starts a drag.
    if (std::abs(d.x) > dx || std::abs(d.y) > dy) {
      m_dragStarted = true;
      // The drag takes the whole selection along, so the reduction planned for the button release
      // is dropped.
      m_deferSelect = false;
      OnEditCancel();
      const int first = m_model.GetNextSelected(-1);
      if (!m_readOnly && first >= 0) {
        const wxPoint screen = ClientToScreen(event.GetPosition());
        // Carries the first selected row; the owner can get the rest from GetSelectedItems. The
        // screen position is packed into 16 bits each way, so it must be read back as signed for a
        // monitor left of or above the main one.
        Post(WM_SV_LISTBEGINDRAG, static_cast<WPARAM>(first), MAKELPARAM(screen.x, screen.y));
      }
    }
  }
  if (m_cellTips && !event.LeftIsDown()) UpdateCellTip(event.GetX(), event.GetY());
}

void CListCtrlEx::UpdateCellTip(int x, int y) {
  const int row = RowFromPoint(x, y);
  const int column = row >= 0 ? ColumnIdFromPoint(row, x) : -1;
  // Mouse moves within one cell end here, before any text is fetched from the model.
  if (row == m_tipRow && column == m_tipColumn) return;
  m_tipRow = row;
  m_tipColumn = column;
  std::string tip;
  if (validColumn(column)) {
    std::string title, text;
    int value = -1;
    m_model.GetSubItemToolTip(row, column, &title, &text, &value);
    // A cell without tip text of its own shows its cell text, which helps where the column cuts it
    // off.
    if (text.empty()) text = m_model.GetItemText(row, column);
    str_TrimLeftChar(text, ' ');
    tip = title.empty() ? text : (text.empty() ? title : title + "\n" + text);
  }
  // Neighbouring cells with the same text keep the present tip instead of setting it again.
  if (tip == m_tipText) return;
  m_tipText = tip;
  if (tip.empty()) UnsetToolTip();
  else SetToolTip(wx_FromBytes(tip));
}

void CListCtrlEx::OnLeftDClick(wxMouseEvent& event) {
  if (m_readOnly) return;
  // The row reported is the first selected one, not the one under the pointer; without a selection
  // there is no notice.
  const int first = m_model.GetNextSelected(-1);
  int column = m_columns.ColumnIdFromXExclusive(event.GetX() + m_scrollX);
  // A double click right of the last column counts as column 0.
  if (column < 0) column = 0;
  if (first >= 0) Post(WM_SV_LISTDBLCLK, static_cast<WPARAM>(first), column);
}

void CListCtrlEx::OnRightDown(wxMouseEvent& event) {
  SetFocus();
  if (m_readOnly) return;
  const int row = RowFromPoint(event.GetX(), event.GetY());
  // A right click on a selected row keeps the whole selection, so a command can apply to all of
  // it. An unselected row first becomes the only selected one.
  if (row >= 0 && !m_model.IsSelected(row)) {
    m_model.SetFocused(-1);
    m_model.ClearSelection();
    m_model.SetState(row, LIST_STATE_SELECTED | LIST_STATE_FOCUSED, LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
    m_model.SetAnchor(row);
  }
  // Sent for clicks beside the rows too, with row -1. The position is in client coordinates,
  // unlike that of a drag notice.
  Post(WM_SV_LISTRCLICK, static_cast<WPARAM>(row), MAKELPARAM(event.GetX(), event.GetY()));
}

// Bound without a Skip, so the release goes no further.
void CListCtrlEx::OnRightUp(wxMouseEvent&) {}

void CListCtrlEx::OnWheel(wxMouseEvent& event) {
  const int rotation = event.GetWheelRotation();
  if (rotation == 0 || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
    event.Skip();
    return;
  }
  // In this mode each wheel event moves the selection by one row, whatever the rotation or the
  // system's line setting, and stops at the first and last rows.
  if (m_wheelMovesSelection) {
    const int first = m_model.GetNextSelected(-1);
    const int row = first + (rotation > 0 ? -1 : 1);
    if (first >= 0 && m_model.IsValidRow(row)) SelectItem(row, 1, 1);
    return;
  }
  const int lines = std::max(1, event.GetLinesPerAction());
  ScrollTo(m_top + (rotation > 0 ? -lines : lines), m_scrollX);
}

// ---- keyboard ------------------------------------------------------------

void CListCtrlEx::MoveFocusTo(int row, bool ctrl, bool shift) {
  const int count = m_model.GetItemCount();
  if (count <= 0) return;
  // Callers may pass a row past either end, such as -1 from Up on the first row, and land on the
  // nearest existing one.
  row = std::clamp(row, 0, count - 1);
  if (shift) {
    int anchor = m_model.GetAnchor();
    if (!m_model.IsValidRow(anchor)) anchor = row;
    if (!ctrl) m_model.ClearSelection();
    m_model.SelectRange(anchor, row);
    m_model.SetAnchor(anchor);
    m_model.SetState(row, LIST_STATE_FOCUSED, LIST_STATE_FOCUSED);
  } else if (ctrl) {
    // Ctrl moves the focus alone; Ctrl+Space in OnKeyDown can then switch the selection of that
    // row.
    m_model.SetFocused(row);
  } else {
    m_model.ClearSelection(row);
    m_model.SetState(row, LIST_STATE_SELECTED | LIST_STATE_FOCUSED, LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
    m_model.SetAnchor(row);
  }
  EnsureVisible(row);
}

void CListCtrlEx::OnKeyDown(wxKeyEvent& event) {
  int vk = vk_FromWxKey(event.GetKeyCode());
  // Converted before the notice, so the owner also sees the arrow code instead of the page key.
  if (m_pageKeysAsArrows && (vk == VK_NEXT || vk == VK_PRIOR)) vk = vk == VK_NEXT ? VK_DOWN : VK_UP;
  if (vk) Post(WM_SV_LISTKEYDOWN, static_cast<WPARAM>(vk), 0);
  const bool ctrl = event.ControlDown();
  const bool shift = event.ShiftDown();
  const int focus = m_model.GetFocused();
  // Movement starts from the focused row, else from the first selected one; with neither it is -1,
  // and the arrow keys go to row 0.
  const int current = focus >= 0 ? focus : m_model.GetNextSelected(-1);
  const int page = GetCountPerPage();
  switch (vk) {
    case VK_UP:
      MoveFocusTo(current < 0 ? 0 : current - 1, ctrl, shift);
      return;
    case VK_DOWN:
      MoveFocusTo(current < 0 ? 0 : current + 1, ctrl, shift);
      return;
    case VK_HOME:
      MoveFocusTo(0, ctrl, shift);
      return;
    case VK_END:
      MoveFocusTo(m_model.GetItemCount() - 1, ctrl, shift);
      return;
    case VK_PRIOR:
      // The first page key goes to the page's edge, the next by a page.
      MoveFocusTo(current == m_top ? current - page + 1 : m_top, ctrl, shift);
      return;
    case VK_NEXT: {
      // The last whole row of the page. With top 10 and page 11 that is 20: the first press goes
      // there from row 15, and the next goes to 20 + 11 - 1 = 30.
      const int bottom = m_top + page - 1;
      MoveFocusTo(current == bottom ? current + page - 1 : bottom, ctrl, shift);
      return;
    }
    case VK_SPACE:
      // Space without Ctrl leaves the switch and is skipped, which lets wxWidgets produce the
      // character event that type-ahead needs.
      if (ctrl && m_model.IsValidRow(focus)) {
        m_model.SetState(focus, LIST_STATE_SELECTED, m_model.IsSelected(focus) ? 0 : LIST_STATE_SELECTED);
        return;
      }
      break;
    case VK_LEFT:
      ScrollTo(m_top, m_scrollX - 20);
      return;
    case VK_RIGHT:
      ScrollTo(m_top, m_scrollX + 20);
      return;
    default:
      break;
  }
  event.Skip();
}

void CListCtrlEx::OnChar(wxKeyEvent& event) {
  const int ch = event.GetKeyCode();
  // Tab is passed on for keyboard navigation between controls instead of being searched for.
  if (ch == WXK_TAB) {
    event.Skip();
    return;
  }
  // Ctrl+Space belongs to the selection toggle and must not get into the search text.
  if (ch == WXK_SPACE && event.ControlDown()) return;
  const int extended = ch > 0xFF || event.GetUnicodeKey() == WXK_NONE;
  if (!m_typeAhead.OnChar(ch, extended, timeGetTime())) return;
  // A partial match is asked for, since the text typed so far is usually just the beginning of an
  // entry. With no match the selection stays.
  const int row = FindItem(m_typeAhead.text().c_str(), 1, -1);
  if (row >= 0) SelectItem(row, 1, 1);
}

// Serves both gaining and losing the focus, as either one changes how the selected rows are
// painted.
void CListCtrlEx::OnFocus(wxFocusEvent& event) {
  event.Skip();
  // Selected rows change colour with the focus.
  RedrawVisibleItems();
}
