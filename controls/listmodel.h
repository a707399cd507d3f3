#pragma once
// The data behind CListCtrlEx, free of any window: row records, column
// records, selection and focus, owner-data filling, the sort comparison and
// the type-ahead buffer.  The window (controls/listctrl.h) draws and routes
// input; everything here is driven headlessly by the tests.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/icon.h"
#include "platform/sync.h"
#include "platform/types.h"
#include "platform/windefs.h"

class ICanvas;

constexpr int LIST_MAX_COLUMNS = 64;  // column ids 0..63 carry cell data
constexpr int LIST_MAX_COLUMN_ID = 63;

// Row style bits.
constexpr int LIST_STYLE_STRIKE = 1;
constexpr int LIST_STYLE_BOLD = 2;

// Display format of an icon column.
constexpr int LIST_FORMAT_TEXT = 1;
constexpr int LIST_FORMAT_ICON = 2;

// Row state bits (the list's own, not a toolkit's).
constexpr unsigned LIST_STATE_SELECTED = 1;
constexpr unsigned LIST_STATE_FOCUSED = 2;

// Loads an icon resource by id at cx by cy pixels (null when it does not
// load).  The window side installs the program's resource loader.
using ListIconLoader = HICON (*)(int resourceId, int cx, int cy);
void list_SetIconLoader(ListIconLoader loader);
HICON list_LoadIcon(int resourceId, int cx, int cy);

struct CListItemRecord;

using ListFillItemFunc = int (*)(int row, int column, CListItemRecord* record, void* context);
using ListTextFunc = int (*)(int column, std::string* text, void* context);
// rect spans the column's full width and the row's height; align 0 left,
// 1 right, 2 centre.  Nonzero when the callback drew the cell's content.
using ListDrawFunc = int (*)(ICanvas* canvas, CListItemRecord* record, int column, const RECT& rect,
                             int selected, void* context, int align);
using ListMeasureFunc = int (*)(ICanvas* canvas, int column, const char* text, int style, int* width,
                                void* context);
using ListCompareFunc = int (*)(const CListItemRecord* first, const CListItemRecord* second, int column,
                                int ascending);

// One row.  Owners' fill callbacks write these fields directly; texts are
// malloc'ed blocks freed with free().  Row and cell user values are
// pointer-sized because owners keep pointers in them.
struct CListItemRecord {
  char* text[LIST_MAX_COLUMNS];
  HICON icon[LIST_MAX_COLUMNS];
  int iconId[LIST_MAX_COLUMNS];
  int sharedIcon[LIST_MAX_COLUMNS];
  int image[LIST_MAX_COLUMNS];
  double sortValue[LIST_MAX_COLUMNS];
  intptr_t rowValue;
  intptr_t userValue[LIST_MAX_COLUMNS];
  char* tipTitle[LIST_MAX_COLUMNS];
  char* tipText[LIST_MAX_COLUMNS];
  int tipValue[LIST_MAX_COLUMNS];
  int textColorUsed;
  int bkColorUsed;
  COLORREF textColor;
  COLORREF bkColor;
  int style;
  int hasCheck[LIST_MAX_COLUMNS];
  int checkState[LIST_MAX_COLUMNS];
  int checkLocked[LIST_MAX_COLUMNS];
  ListTextFunc textFunc;
  ListDrawFunc drawFunc;
  void* callbackContext;
  ListMeasureFunc measureFunc;
  ListCompareFunc compareFunc;
};

// Null when memory runs out.
CListItemRecord* list_NewItemRecord();
void list_FreeItemRecord(CListItemRecord* record);
// Replaces a heap text field with a copy of text (null clears it).
int list_SetRecordText(char** field, const char* text);
// The cell's text: the text callback's when set, else the field.
std::string list_RecordText(const CListItemRecord* record, int column);

// One column id ever added; it keeps a removed column's settings.
struct CListColumnRecord {
  char title[257];
  int width;
  int format;
  int id;
  int value;
  int titleShown;
  int displayFormat;
  int iconColumn;
  int autoFit;
};

// A shown column as the header has it, in display order.
struct CListColumn {
  int id;
  int width;
  int format;  // header format bits; alignment in fmt & 3
};
int list_Alignment(int format);  // 0 left, 1 right, 2 centre

// Auto-fit: the auto-fit columns share what the fixed columns leave of
// totalWidth in proportion to the widths they were added with.  Writes the new
// widths into columns; 1 when an auto-fit column exists.
int list_FitColumns(std::vector<CListColumn>& columns, const std::vector<CListColumnRecord*>& records,
                    int totalWidth);

// Sort parameter as the owner receives it: id in the low 16 bits, bit 16 set
// when ascending.
inline LPARAM list_SortParam(int column, int ascending) {
  return static_cast<LPARAM>((column & 0xFFFF) | (ascending ? 0x10000 : 0));
}

// The list's comparison of two rows.  A strict weak ordering: rows with a
// numeric sort value in the column come before rows sorted by text (after
// them when descending), so a column mixing both still sorts consistently.
// A row compare function is used only when both rows carry the same one.
int list_CompareItems(const CListItemRecord* first, const CListItemRecord* second, LPARAM sortParam);
// Case-insensitive (ASCII) byte comparison, as the list compares texts.
int list_CompareText(const char* a, const char* b);

// A row's sort key taken once, for owners that sort their own data when an
// owner-data list asks for it (WM_SV_LISTSORT).
struct CListSortKey {
  double value = -1.0;
  std::string text;
};
int list_CompareKeys(const CListSortKey& first, const CListSortKey& second, int ascending);
// Reorders order (row indexes into keys) stably by the keys.
void list_SortByKeys(const std::vector<CListSortKey>& keys, std::vector<int>& order, int ascending);

// Incremental search text typed into the list.  A pause of 750 ms or more
// restarts it.
class CListTypeAhead {
 public:
  // Returns 1 when the character joins the search (space..'z'); text() then
  // holds the search text.
  int OnChar(int ch, int extended, uint32_t nowMs);
  const std::string& text() const { return m_text; }
  void Reset() { m_text.clear(); }

 private:
  std::string m_text;
  uint32_t m_last = 0;
  bool m_haveLast = false;
};

// Rows, records, selection and focus.
class CListModel {
 public:
  // Called for every row whose state bits change (row -1: all rows).
  using StateListener = std::function<void(int row, unsigned oldState, unsigned newState)>;

  CListModel();
  ~CListModel();
  CListModel(const CListModel&) = delete;
  CListModel& operator=(const CListModel&) = delete;

  void SetOwnerData(int flag) { m_ownerData = flag ? 1 : 0; }
  int IsOwnerData() const { return m_ownerData; }
  void SetStateListener(StateListener listener) { m_listener = std::move(listener); }

  int GetItemCount() const;
  int IsValidRow(int row) const { return row >= 0 && row < GetItemCount(); }
  // Normal mode: a row with a fresh record at index (clamped); -1 on failure.
  int InsertRow(int index);
  // Frees the row's record; 0 for an invalid row.
  int DeleteRow(int row);
  void DeleteAllRows();
  // Owner-data mode: the row count; keeps selection of rows still present.
  void SetVirtualCount(int count);

  // The stored record of a normal row (null in owner-data mode).
  CListItemRecord* StoredRecord(int row) const;
  // Attaches a record when the row has none.
  CListItemRecord* EnsureRecord(int row);

  // Owner-data filling.
  void SetFillItemCallback(ListFillItemFunc func, void* context);
  ListFillItemFunc FillCallback() const { return m_fill; }
  void Lock() { sync_Lock(m_mutex); }
  void Unlock() { sync_Unlock(m_mutex); }
  uint64_t FillCount() const { return m_fillCount; }

  // The record to read a row through: stored, or filled for column (-1 all)
  // into a temporary one that the holder frees.
  class RecordRef {
   public:
    RecordRef() = default;
    RecordRef(CListItemRecord* record, bool owned) : m_record(record), m_owned(owned) {}
    RecordRef(RecordRef&& other) noexcept : m_record(other.m_record), m_owned(other.m_owned) {
      other.m_record = nullptr;
    }
    RecordRef& operator=(RecordRef&&) = delete;
    ~RecordRef() {
      if (m_owned) list_FreeItemRecord(m_record);
    }
    CListItemRecord* get() const { return m_record; }
    CListItemRecord* operator->() const { return m_record; }
    explicit operator bool() const { return m_record != nullptr; }

   private:
    CListItemRecord* m_record = nullptr;
    bool m_owned = false;
  };
  RecordRef GetRecord(int row, int column);

  std::string GetItemText(int row, int column);

  // Cell and row setters.  Out of range (row, or column id above 63): 0.
  // SetCell needs an existing record; the others that say so create one.
  int SetCell(int row, int column, const char* text, int iconId, double sortValue, int image);
  int SetCheckBox(int row, int column, int hasBox);  // creates; sort value 0.0
  int SetCheck(int row, int column, int state);      // creates; sort value 1.0 / 0.0
  int GetCheck(int row, int column);
  int SetCheckLocked(int row, int column, int locked);
  int SetSubItemIcon(int row, int column, HICON icon);  // 1 when an old icon went
  int RemoveSubItemIcon(int row, int column);
  int SetSubItemToolTip(int row, int column, const char* title, const char* text, int value);
  int GetSubItemToolTip(int row, int column, std::string* title, std::string* text, int* value);
  int SetSubItemData(int row, int column, intptr_t value);  // creates
  intptr_t GetSubItemData(int row, int column);
  int SetItemData(int row, intptr_t value);  // creates
  intptr_t GetItemData(int row);
  int SetItemBkColor(int row, int set, COLORREF colour);
  int SetItemTextColor(int row, int set, COLORREF colour);
  int ModifyItemStyle(int row, int remove, int add);
  int GetItemStyle(int row);
  int SetItemCompareFunc(int row, ListCompareFunc func);                 // creates
  int SetItemDrawFunc(int row, ListDrawFunc func, void* context);        // creates
  int SetItemTextFunc(int row, ListTextFunc func, void* context);        // creates
  int SetItemMeasureFunc(int row, ListMeasureFunc func, void* context);  // creates

  // State.
  unsigned GetState(int row) const;
  void SetState(int row, unsigned mask, unsigned bits);
  int IsSelected(int row) const { return (GetState(row) & LIST_STATE_SELECTED) != 0; }
  int GetSelectedCount() const { return m_selectedCount; }
  int GetNextSelected(int after) const;  // -1: from the start
  int GetFocused() const { return m_focus; }
  // Removes the focus state (row -1: from none).
  void SetFocused(int row);
  void ClearSelection(int except = -1);
  void SelectRange(int from, int to);  // inclusive, either order
  int GetAnchor() const { return m_anchor; }
  void SetAnchor(int row) { m_anchor = row; }

  int GetHotItem() const { return m_hot; }
  void SetHotItem(int row) { m_hot = row; }

  // Normal mode: stable sort by list_CompareItems; states move with rows.
  void Sort(LPARAM sortParam);

  // Incremental search: first row whose text in column equals the search
  // text, or (partial) starts with it, without regard to ASCII case.
  int FindText(const char* text, int column, int partial);

  int FindByData(intptr_t value) const;

 private:
  struct Row {
    CListItemRecord* record;
    unsigned state;
  };
  void notify(int row, unsigned oldState, unsigned newState);

  int m_ownerData = 0;
  std::vector<Row> m_rows;              // normal mode
  std::vector<unsigned char> m_states;  // owner-data mode
  int m_virtualCount = 0;
  int m_selectedCount = 0;
  int m_focus = -1;
  int m_anchor = -1;
  int m_hot = -1;
  SyncHandle m_mutex;
  ListFillItemFunc m_fill = nullptr;
  void* m_fillContext = nullptr;
  uint64_t m_fillCount = 0;
  StateListener m_listener;
};
