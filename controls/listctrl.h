#pragma once
// CListCtrlEx: the owner-drawn report list every list of the program is
// built on.  It draws its rows itself (only the rows shown), keeps its data
// in a CListModel and its columns in CListColumns over the header's model,
// and tells its notify window what happened with the WM_SV_LIST* messages
// (posted; none while no notify window is set).
//
// Selection works as users expect of a report list: a click selects one row,
// Ctrl+click toggles, Shift+click selects from the anchor, the arrow, page,
// Home and End keys move the focus (with Shift extending, with Ctrl moving
// the focus only), and the focused row is scrolled into view.
#include <chrono>
#include <string>
#include <vector>

#include <wx/timer.h>
#include <wx/window.h>

#include "controls/headerctrl.h"
#include "controls/listcolumns.h"
#include "controls/listdraw.h"
#include "controls/listmodel.h"
#include "core/messages.h"
#include "platform/wx/window.h"

class CEditEx;
class wxMenu;

// Commands of the column menu.
constexpr int LIST_CMD_REMOVECOLUMN = 1;
constexpr int LIST_CMD_SORTASCENDING = 2;
constexpr int LIST_CMD_SORTDESCENDING = 3;
constexpr int LIST_CMD_BESTFIT = 7;
constexpr int LIST_CMD_ALIGNLEFT = 201;
constexpr int LIST_CMD_ALIGNRIGHT = 202;
constexpr int LIST_CMD_ALIGNCENTER = 203;
constexpr int LIST_CMD_FORMATTEXT = 211;
constexpr int LIST_CMD_FORMATICONTEXT = 212;
constexpr int LIST_CMD_FORMATICON = 213;
constexpr int LIST_CMD_COLUMNBASE = 500;

class CListCtrlEx : public wxWindow, public CWndBase {
 public:
  CListCtrlEx();
  ~CListCtrlEx() override;

  // Set before Create: an owner-data list stores nothing per row and asks
  // its fill callback for each row it shows.
  void SetOwnerData(int flag);
  int IsOwnerData() const { return m_model.IsOwnerData(); }
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  bool Destroy() override;

  // Rows.
  int AddItem(const char* text, int atEnd);
  virtual int DeleteItem(int row);
  virtual int DeleteAllItems();
  int GetItemCount() const { return m_model.GetItemCount(); }
  virtual intptr_t GetItemData(int row);
  virtual int SetItemData(int row, intptr_t value);
  int FindItemByData(intptr_t value);
  virtual std::string GetItemText(int row, int column);
  virtual int GetItemTextToBuffer(int row, int column, char* buffer, int size);
  // The incremental search: from row 0 whatever start is (start below -1:
  // -1), in the sort column; partial 1 matches a start of the text.
  virtual int FindItem(const char* text, int partial, int start);

  // Cells.
  int SetCell(int row, int column, const char* text, int iconId, int redraw, double sortValue, int image);
  int SetCheckBox(int row, int column, int hasBox);
  int SetCheck(int row, int column, int state);
  int GetCheck(int row, int column);
  int SetCheckLocked(int row, int column, int locked);
  int SetSubItemIcon(int row, int column, HICON icon, int redraw);
  int RemoveSubItemIcon(int row, int column, int redraw);
  int SetSubItemToolTip(int row, int column, const char* title, const char* text, int value);
  int GetSubItemToolTip(int row, int column, std::string* title, std::string* text, int* value);
  int SetSubItemData(int row, int column, intptr_t value);
  intptr_t GetSubItemData(int row, int column);
  int AddIcon(HICON icon);
  void SetCellImageList(const std::vector<HICON>* images) { m_images = images; }
  void SetCheckIcons(int checkedId, int uncheckedId, int cx, int cy, int checkedLockedId, int uncheckedLockedId);
  // The same from icons already loaded (files of the install folder), which
  // the list then owns; null: none.
  void SetCheckIconHandles(HICON checked, HICON unchecked, int cx, int cy, HICON checkedLocked = nullptr,
                           HICON uncheckedLocked = nullptr);
  // The check icon of a state (0 checked, 1 unchecked, 2 and 3 locked).
  HICON GetCheckIcon(int index) const { return index >= 0 && index < 4 ? m_checkIcons[index] : nullptr; }
  // The cell's rectangle in client coordinates; 1 when the column is shown.
  int GetCellRect(int row, int column, RECT* rect);

  // Rows' appearance.
  int SetItemBkColor(int row, int set, COLORREF colour, int redraw);
  int SetItemTextColor(int row, int set, COLORREF colour, int redraw);
  int ModifyItemStyle(int row, int remove, int add, int redraw);
  int GetItemStyle(int row) { return m_model.GetItemStyle(row); }
  int SetItemCompareFunc(int row, ListCompareFunc func) { return m_model.SetItemCompareFunc(row, func); }
  int SetItemDrawFunc(int row, ListDrawFunc func, void* context) { return m_model.SetItemDrawFunc(row, func, context); }
  void SetHotItem(int row);
  int GetHotItem() const { return m_model.GetHotItem(); }

  // Selection.
  int GetFirstSelectedItem() const { return m_model.GetNextSelected(-1); }
  int GetSelectedItems(std::vector<DWORD>& rows) const;
  int GetFocusedItem() const { return m_model.GetFocused(); }
  void SetFocusedItem(int row);
  void SelectItem(int row, int ensureVisible, int moveFocus);
  void EnsureVisible(int row);
  int GetTopIndex() const { return m_top; }
  int GetCountPerPage() const;

  // Columns.
  int AddColumn(int position, const char* title, int width, int id, int format, int autoFit);
  int RemoveColumn(int id);
  int RestoreColumn(int id, int position);
  int ShowColumnTitle(int id, int show);
  int SetColumnWidthById(int id, int width);
  int SetColumnParam(int id, int value) { return m_columns.SetColumnParam(id, value); }
  int SetColumnFormat(int id, int format);
  int GetColumnFormat(int id) const { return m_columns.GetColumnFormat(id); }
  int SetColumnHasIcon(int id, int flag) { return m_columns.SetColumnHasIcon(id, flag); }
  int GetColumnHasIcon(int id) const { return m_columns.GetColumnHasIcon(id); }
  void SetColumnIcon(int id, HICON icon) { m_columns.SetColumnIcon(id, icon); }
  void MoveColumn(int id, int targetId);
  void SetSortColumn(int id, int ascending);
  int GetSortColumn(int* ascending) const { return m_columns.GetSortColumn(ascending); }
  int IsColumnShown(int id) const { return m_columns.IsColumnShown(id); }
  int GetColumnCount() const { return m_columns.GetColumnCount(); }
  CListColumnRecord* FindColumnInfo(int id) const { return m_columns.FindColumnInfo(id); }
  int GetHeaderItem(int order, HDITEM* item, UINT mask) const { return m_columns.GetHeaderItem(order, item, mask); }
  CHeaderCtrlEx* GetHeaderCtrlEx() { return m_header; }
  int FitColumns(int totalWidth);
  void BestFitColumn(int id);
  int GetColumnContentWidth(int id);
  int MeasureCellText(int row, int id, ICanvas& canvas);
  int ColumnIdFromPoint(int row, int x) const;

  // Appearance and state.
  void SetBackgroundColor(COLORREF colour);  // (COLORREF)-1: the system colour
  COLORREF GetBackgroundColor() const;
  void SetRowHeight(int pixels);
  int GetRowHeight() const { return m_rowHeight; }
  void SetSortColumnShading(int flag);
  void SetGridLines(int flag, int perCell = 0);
  void LockDrawing(int flag);
  void RedrawVisibleItems();
  void RedrawItem(int row);
  void SetNotifyWnd(HWND window) { m_notify = window; }
  HWND GetNotifyWnd() const { return m_notify; }
  void SetReadOnly(int flag) { m_readOnly = flag ? 1 : 0; }
  void EnableCellToolTips(int flag) { m_cellTips = flag ? 1 : 0; }
  int AreCellToolTipsEnabled() const { return m_cellTips; }
  void SetPageKeysAsArrows(int flag) { m_pageKeysAsArrows = flag; }
  void SetWheelMovesSelection(int flag) { m_wheelMovesSelection = flag; }
  void SetClickTogglesSelection(int flag) { m_clickToggles = flag; }
  void SetSortOnColumnClick(int flag) { m_sortOnClick = flag; }
  void SetShowSelection(int flag) { m_showSelection = flag; }
  void SetFocusRect(int flag) { m_focusRect = flag; }
  void SetDimUnfocusedSelection(int flag) { m_dimUnfocused = flag; }

  // Owner data.
  void SetFillItemCallback(ListFillItemFunc func, void* context) { m_model.SetFillItemCallback(func, context); }
  void SetVirtualItemCount(int count);
  void Lock() { m_model.Lock(); }
  void Unlock() { m_model.Unlock(); }

  // Sorting by the header's sort column.
  void Sort(int keepSelectionVisible);

  // In-place editing.
  int EditSubItem(int row, int column);
  int IsEditing() const { return m_editor != nullptr; }
  CEditEx* GetEditor() const { return m_editor; }
  void OnEditAccept();
  void OnEditCancel();

  // The column menu and what its commands do (command 0: dismissed).
  void OnHeaderRClick(int item, int columnId);
  void RunColumnCommand(int command, int item, int columnId);

  CListModel& Model() { return m_model; }
  CListColumns& Columns() { return m_columns; }
  const CListPaint& Paint();
  FontDesc GetEditorFont() const { return m_editorFont; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Post(UINT message, WPARAM wParam, LPARAM lParam, int toSelf = 0);
  void OnItemChanged(int row, unsigned oldState, unsigned newState);
  void ReadSysColors();
  void UpdateScrollbars();
  void SetScrollbarIfChanged(int orient, int pos, int thumb, int range);
  bool DeferScrollbars();
  void RedrawRowRange(int first, int last);
  void LayoutHeader();
  int RowsTop() const;
  int RowFromPoint(int x, int y) const;
  void ScrollTo(int top, int x);
  void ColumnsChanged();

  // Default selection behaviour for a click on row.
  void ClickSelect(int row, bool ctrl, bool shift);
  void MoveFocusTo(int row, bool ctrl, bool shift);

  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnScroll(wxScrollWinEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnWheel(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnChar(wxKeyEvent& event);
  void OnFocus(wxFocusEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void UpdateCellTip(int x, int y);

  CListModel m_model;
  CHeaderCtrlEx* m_header = nullptr;
  CListColumns m_columns{nullptr};
  CListPaint m_paint;
  CListTypeAhead m_typeAhead;

  int m_pageKeysAsArrows = 0;
  int m_focusRect = 1;
  int m_dimUnfocused = 1;
  int m_showSelection = 1;
  int m_wheelMovesSelection = 0;
  int m_sortOnClick = 1;
  int m_clickToggles = 0;
  int m_shadeSortColumn = 1;
  int m_created = 0;
  int m_readOnly = 0;
  int m_drawingLocked = 0;
  int m_cellTips = 1;
  int m_gridLines = 0;
  int m_gridPerCell = 0;
  int m_margin = LIST_CELL_MARGIN;
  int m_rowHeight = 14;
  int m_useBackground = 0;
  COLORREF m_background = 0;
  COLORREF m_windowColour = 0, m_grayText = 0, m_highlight = 0, m_highlightText = 0, m_windowText = 0,
           m_shadow = 0;
  int m_syscolorListener = 0;

  HWND m_notify = 0;
  HICON m_checkIcons[4] = {};
  int m_checkCx = 16;
  int m_checkCy = 16;
  std::vector<HICON> m_sharedIcons;
  const std::vector<HICON>* m_images = nullptr;
  FontDesc m_font;
  FontDesc m_boldFont;
  FontDesc m_editorFont{"Arial", 14, 400};

  CEditEx* m_editor = nullptr;
  int m_editRow = -1;
  int m_editColumn = -1;

  int m_top = 0;
  int m_scrollX = 0;
  bool m_autoFitHidesScroll = false;
  // What each scroll bar was last set to (horizontal, vertical).
  struct ScrollbarSetting {
    int pos = -1, thumb = -1, range = -1;
  };
  ScrollbarSetting m_scrollbarSet[2];
  std::chrono::steady_clock::time_point m_scrollbarsSetAt;
  wxTimer m_scrollbarTimer;

  // A press that may still become a drag, or a click that selects only its
  // row when the button comes up without a drag.
  bool m_pressed = false;
  bool m_dragStarted = false;
  int m_pressRow = -1;
  bool m_deferSelect = false;
  wxPoint m_pressPoint;
  std::string m_tipText;
  int m_tipRow = -1;
  int m_tipColumn = -1;
};
