/*
 * Keeps a list's rows with their cell data, selection, focus and order, and holds the rules for
 * column fitting, comparison and type-ahead. In normal mode a row owns a heap record that the
 * setters change in place. In owner-data mode only state bits and a count are stored, and
 * GetRecord has the callback fill a temporary record for each read. SetState updates the selected
 * count and focus index before it tells the listener; inserting, deleting, shrinking and sorting
 * adjust them directly, without a listener call. The mode must be set before rows or a virtual
 * count, because it decides which storage is used.
 */
#include "controls/listmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Shared by all lists in the process. While it is null, list_LoadIcon returns null and cells
// simply get no icon.
ListIconLoader g_iconLoader = nullptr;

// Folds A to Z alone, independent of the locale; bytes above 127 pass through unchanged.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int validColumn(int column) { return column >= 0 && column <= LIST_MAX_COLUMN_ID; }

// A NaN is no usable key: it sorts as a row without a value.
int hasValue(double v) { return v != -1.0 && !std::isnan(v); }

// Callers test both values with hasValue first, because a NaN would compare equal to everything
// here.
int compareDoubles(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }
}  // namespace

void list_SetIconLoader(ListIconLoader loader) { g_iconLoader = loader; }
HICON list_LoadIcon(int resourceId, int cx, int cy) {
  return g_iconLoader ? g_iconLoader(resourceId, cx, cy) : nullptr;
}

// The zeroed block leaves the pointers and callbacks null, so list_FreeItemRecord can take a
// record that was filled only in part. The loop then marks the fields where 0 could be a real id,
// index or value with -1 for none.
CListItemRecord* list_NewItemRecord() {
  auto* r = static_cast<CListItemRecord*>(std::calloc(1, sizeof(CListItemRecord)));
  if (!r) return nullptr;
  for (int i = 0; i < LIST_MAX_COLUMNS; ++i) {
    r->iconId[i] = -1;
    r->sharedIcon[i] = -1;
    r->image[i] = -1;
    r->sortValue[i] = -1.0;
    r->tipValue[i] = -1;
  }
  return r;
}

// The record owns its texts and the handles in icon, so a fill callback must put in malloc'ed text
// and icons that may be destroyed. sharedIcon and image are mere numbers and release nothing.
void list_FreeItemRecord(CListItemRecord* record) {
  if (!record) return;
  for (int i = 0; i < LIST_MAX_COLUMNS; ++i) {
    std::free(record->text[i]);
    std::free(record->tipTitle[i]);
    std::free(record->tipText[i]);
    if (record->icon[i]) DestroyIcon(record->icon[i]);
  }
  std::free(record);
}

int list_SetRecordText(char** field, const char* text) {
  if (!field) return 0;
  if (!text) {
    std::free(*field);
    *field = nullptr;
    return 1;
  }
  // The copy is made before the old block is freed. Text may therefore point into the field's own
  // block, and when memory runs out the old text stays and 0 is returned.
  const size_t n = std::strlen(text);
  char* block = static_cast<char*>(std::malloc(n + 1));
  if (!block) return 0;
  std::memcpy(block, text, n + 1);
  std::free(*field);
  *field = block;
  return 1;
}

std::string list_RecordText(const CListItemRecord* record, int column) {
  if (!record || !validColumn(column)) return std::string();
  // A text callback overrides the stored text in all columns of its row. Its return value is
  // ignored, so a callback that writes nothing yields an empty text.
  if (record->textFunc) {
    std::string text;
    record->textFunc(column, &text, record->callbackContext);
    return text;
  }
  return record->text[column] ? std::string(record->text[column]) : std::string();
}

int list_Alignment(int format) {
  switch (format & 3) {
    case 1:
      return 1;
    case 2:
      return 2;
    default:
      return 0;
  }
}

int list_FitColumns(std::vector<CListColumn>& columns, const std::vector<CListColumnRecord*>& records,
                    int totalWidth) {
  auto recordOf = [&](int id) -> const CListColumnRecord* {
    for (const CListColumnRecord* r : records)
      if (r && r->id == id) return r;
    return nullptr;
  };
  int result = 0;
  int remaining = totalWidth;
  int nominalSum = 0;
  int last = -1;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].id > LIST_MAX_COLUMN_ID || columns[i].id < 0) continue;
    const CListColumnRecord* r = recordOf(columns[i].id);
    // A column without a record counts as fixed and keeps its width.
    if (!r || !r->autoFit) {
      remaining -= columns[i].width;
      continue;
    }
    nominalSum += r->width;
    last = static_cast<int>(i);
    result = 1;
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].id > LIST_MAX_COLUMN_ID || columns[i].id < 0) continue;
    const CListColumnRecord* r = recordOf(columns[i].id);
    if (!r || !r->autoFit) continue;
    int width;
    // The last auto-fit column takes whatever is left, which absorbs the fractions cut off in the
    // earlier ones. One pixel stays free.
    if (static_cast<int>(i) == last) {
      width = remaining - 1;
    } else {
      width = nominalSum > 0
                  ? static_cast<int>(static_cast<float>(remaining) * static_cast<float>(r->width) /
                                     static_cast<float>(nominalSum))
                  : 0;
      if (width >= remaining) width = remaining - 1;
    }
    // A window narrower than the fixed columns leaves nothing to share.
    if (width < 0) width = 0;
    columns[i].width = width;
    // Width and nominal sum shrink together, so the next column's share is worked out among the
    // columns still to come.
    remaining -= width;
    nominalSum -= r->width;
  }
  return result;
}

// Null compares as an empty text. Bytes are compared unsigned, so those above 127 sort after
// ASCII, and a prefix sorts first: "ab" against "ABC" meets 0 against 'c' and gives -1.
int list_CompareText(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(lowerAscii(*a));
    const unsigned char y = static_cast<unsigned char>(lowerAscii(*b));
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

int list_CompareItems(const CListItemRecord* first, const CListItemRecord* second, LPARAM sortParam) {
  // Unpacks what list_SortParam packed: 0x10003 is column 3 ascending, 0x3 is column 3 descending.
  const int column = static_cast<int>(sortParam & 0xFFFF);
  const int ascending = (sortParam & 0x10000) ? 1 : 0;
  // Rows that cannot be compared count as equal, so the stable sort leaves them in their order.
  if (column > LIST_MAX_COLUMN_ID || !first || !second) return 0;
  // The callback's result is returned as it is, so the callback must apply the ascending flag
  // itself.
  if (first->compareFunc && first->compareFunc == second->compareFunc)
    return first->compareFunc(first, second, column, ascending);
  const int direction = ascending ? 1 : -1;
  const int a = hasValue(first->sortValue[column]);
  const int b = hasValue(second->sortValue[column]);
  if (a && b) return direction * compareDoubles(first->sortValue[column], second->sortValue[column]);
  // A numeric row against a text row: numbers first, so the order stays one
  // consistent order however the rows meet.
  if (a != b) return direction * (a ? -1 : 1);
  // With a text callback set, this calls it for each comparison, so sorting may run it many times
  // per row.
  const std::string x = list_RecordText(first, column);
  const std::string y = list_RecordText(second, column);
  return direction * list_CompareText(x.c_str(), y.c_str());
}

// Follows the same order as list_CompareItems for rows without a compare function, so an owner
// sorting its own data gets the order the list would give.
int list_CompareKeys(const CListSortKey& first, const CListSortKey& second, int ascending) {
  const int direction = ascending ? 1 : -1;
  const int a = hasValue(first.value);
  const int b = hasValue(second.value);
  if (a && b) return direction * compareDoubles(first.value, second.value);
  if (a != b) return direction * (a ? -1 : 1);
  return direction * list_CompareText(first.text.c_str(), second.text.c_str());
}

// The keys stay in place and only the indexes move: keys 5, 2, 9 with order 0, 1, 2 become 1, 0, 2
// when ascending.
void list_SortByKeys(const std::vector<CListSortKey>& keys, std::vector<int>& order, int ascending) {
  const int n = static_cast<int>(keys.size());
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    if (x < 0 || x >= n || y < 0 || y >= n) return false;
    return list_CompareKeys(keys[x], keys[y], ascending) < 0;
  });
}

int CListTypeAhead::OnChar(int ch, int extended, uint32_t nowMs) {
  // Unsigned subtraction survives the wrap of the millisecond counter: from 0xFFFFFF00 to 0x100 is
  // 0x200, or 512 ms, and the search goes on.
  const bool restart = !m_haveLast || static_cast<uint32_t>(nowMs - m_last) >= 750;
  m_last = nowMs;
  m_haveLast = true;
  if (ch < 32 || ch > 122 || extended) return 0;
  if (restart) m_text.clear();
  m_text.push_back(static_cast<char>(ch));
  return 1;
}

CListModel::CListModel() : m_mutex(sync_CreateMutex()) {}

// Frees the records directly rather than through DeleteRow, so the index shifting is skipped.
CListModel::~CListModel() {
  for (Row& r : m_rows) list_FreeItemRecord(r.record);
  sync_CloseHandle(m_mutex);
}

int CListModel::GetItemCount() const {
  return m_ownerData ? m_virtualCount : static_cast<int>(m_rows.size());
}

// Drops calls that change nothing. SetState calls this last, so a listener that reads the model
// back finds the new state.
void CListModel::notify(int row, unsigned oldState, unsigned newState) {
  if (oldState != newState && m_listener) m_listener(row, oldState, newState);
}

int CListModel::InsertRow(int index) {
  if (m_ownerData) return -1;
  CListItemRecord* record = list_NewItemRecord();
  if (!record) return -1;
  const int count = static_cast<int>(m_rows.size());
  // An index out of range, -1 included, appends the row.
  if (index < 0 || index > count) index = count;
  m_rows.insert(m_rows.begin() + index, Row{record, 0});
  // The remembered rows move down with their data: inserting at 2 turns a focus of 2 into 3. A
  // value of -1 stays, as index is at least 0 here.
  if (m_focus >= index) ++m_focus;
  if (m_anchor >= index) ++m_anchor;
  if (m_hot >= index) ++m_hot;
  return index;
}

int CListModel::DeleteRow(int row) {
  if (m_ownerData || !IsValidRow(row)) return 0;
  // The count must drop before the erase, while the row's state can still be read.
  if (m_rows[row].state & LIST_STATE_SELECTED) --m_selectedCount;
  list_FreeItemRecord(m_rows[row].record);
  m_rows.erase(m_rows.begin() + row);
  // After deleting row 3, a remembered 5 becomes 4, a remembered 3 becomes -1 and a remembered 2
  // stays.
  auto shift = [row](int& index) {
    if (index == row)
      index = -1;
    else if (index > row)
      --index;
  };
  shift(m_focus);
  shift(m_anchor);
  shift(m_hot);
  return 1;
}

void CListModel::DeleteAllRows() {
  // Goes from the back so that an erase has no later rows to move. DeleteRow refuses in owner-data
  // mode; there the resets after the loop empty the list.
  for (int row = static_cast<int>(m_rows.size()) - 1; row >= 0; --row) DeleteRow(row);
  m_states.clear();
  m_virtualCount = 0;
  m_selectedCount = 0;
  m_focus = m_anchor = m_hot = -1;
}

void CListModel::SetVirtualCount(int count) {
  if (!m_ownerData) return;
  if (count < 0) count = 0;
  m_virtualCount = count;
  // Selected rows that fall off the end must leave the count before resize discards their bits.
  // Rows added by growing start with no state.
  if (static_cast<int>(m_states.size()) > count) {
    for (int i = count; i < static_cast<int>(m_states.size()); ++i)
      if (m_states[i] & LIST_STATE_SELECTED) --m_selectedCount;
  }
  m_states.resize(count, 0);
  if (m_focus >= count) m_focus = -1;
  if (m_anchor >= count) m_anchor = -1;
  if (m_hot >= count) m_hot = -1;
}

CListItemRecord* CListModel::StoredRecord(int row) const {
  if (m_ownerData || !IsValidRow(row)) return nullptr;
  return m_rows[row].record;
}

CListItemRecord* CListModel::EnsureRecord(int row) {
  if (m_ownerData || !IsValidRow(row)) return nullptr;
  if (!m_rows[row].record) m_rows[row].record = list_NewItemRecord();
  return m_rows[row].record;
}

void CListModel::SetFillItemCallback(ListFillItemFunc func, void* context) {
  // Function and context change under the mutex that GetRecord holds while filling, so a fill
  // cannot pair a new function with an old context.
  SyncGuard guard(m_mutex);
  m_fill = func;
  m_fillContext = context;
}

// A stored record is lent and stays with its row; a filled one belongs to the returned RecordRef
// and dies with it, so pointers taken from it must not outlive the ref. The ref is empty for an
// invalid row, a missing callback or a failed allocation, and callers must test it.
CListModel::RecordRef CListModel::GetRecord(int row, int column) {
  if (!IsValidRow(row)) return RecordRef();
  if (!m_ownerData) return RecordRef(m_rows[row].record, false);
  SyncGuard guard(m_mutex);
  if (!m_fill) return RecordRef();
  CListItemRecord* record = list_NewItemRecord();
  if (!record) return RecordRef();
  // Runs with the mutex held, so a slow callback makes other threads wait. Its result is ignored:
  // fields it leaves alone keep the defaults of a new record.
  m_fill(row, column, record, m_fillContext);
  ++m_fillCount;
  return RecordRef(record, true);
}

std::string CListModel::GetItemText(int row, int column) {
  if (!validColumn(column)) return std::string();
  RecordRef ref = GetRecord(row, column);
  return list_RecordText(ref.get(), column);
}

unsigned CListModel::GetState(int row) const {
  if (!IsValidRow(row)) return 0;
  return m_ownerData ? m_states[row] : m_rows[row].state;
}

void CListModel::SetState(int row, unsigned mask, unsigned bits) {
  if (!IsValidRow(row)) return;
  const unsigned old = GetState(row);
  // Only bits in mask change: state 3 with mask 1 and bits 0 becomes 2, so the row loses its
  // selection and keeps the focus.
  unsigned now = (old & ~mask) | (bits & mask);
  if (now == old) return;
  // Only one row holds the focus.
  if ((now & LIST_STATE_FOCUSED) && m_focus != row) {
    // The nested call clears the old row's bit, sets m_focus to -1 and notifies for that row, so
    // the listener hears of the lost focus before the new one.
    if (m_focus >= 0) SetState(m_focus, LIST_STATE_FOCUSED, 0);
    m_focus = row;
  }
  if (!(now & LIST_STATE_FOCUSED) && m_focus == row) m_focus = -1;
  // Keeps the count equal to the number of selected rows; GetNextSelected relies on it to stop
  // early.
  if ((now ^ old) & LIST_STATE_SELECTED) m_selectedCount += (now & LIST_STATE_SELECTED) ? 1 : -1;
  if (m_ownerData)
    m_states[row] = static_cast<unsigned char>(now);
  else
    m_rows[row].state = now;
  notify(row, old, now);
}

int CListModel::GetNextSelected(int after) const {
  // Saves a scan of the whole list when nothing is selected, which matters for large owner-data
  // lists.
  if (m_selectedCount <= 0) return -1;
  const int count = GetItemCount();
  for (int row = after < 0 ? 0 : after + 1; row < count; ++row)
    if (GetState(row) & LIST_STATE_SELECTED) return row;
  return -1;
}

// Focusing the row that already has the focus clears and sets it again, so the listener is called
// twice.
void CListModel::SetFocused(int row) {
  if (m_focus >= 0) SetState(m_focus, LIST_STATE_FOCUSED, 0);
  if (IsValidRow(row)) SetState(row, LIST_STATE_FOCUSED, LIST_STATE_FOCUSED);
}

void CListModel::ClearSelection(int except) {
  // The search resumes after the row just handled, so clearing bits on the way does not disturb
  // it, and the excepted row is passed by without looping on it.
  for (int row = GetNextSelected(-1); row >= 0; row = GetNextSelected(row))
    if (row != except) SetState(row, LIST_STATE_SELECTED, 0);
}

void CListModel::SelectRange(int from, int to) {
  if (from > to) std::swap(from, to);
  // Ends beyond the list are cut off: -2 to 3 selects rows 0 to 3. Rows already selected outside
  // the range stay selected.
  for (int row = std::max(from, 0); row <= to && row < GetItemCount(); ++row)
    SetState(row, LIST_STATE_SELECTED, LIST_STATE_SELECTED);
}

void CListModel::Sort(LPARAM sortParam) {
  if (m_ownerData) return;
  // Indexes lose their meaning once the rows move, so the record pointers are kept to find the
  // rows again. State bits need no such care, as they sit in Row and move with it.
  const CListItemRecord* focus = IsValidRow(m_focus) ? m_rows[m_focus].record : nullptr;
  const CListItemRecord* anchor = IsValidRow(m_anchor) ? m_rows[m_anchor].record : nullptr;
  const CListItemRecord* hot = IsValidRow(m_hot) ? m_rows[m_hot].record : nullptr;
  std::stable_sort(m_rows.begin(), m_rows.end(), [sortParam](const Row& a, const Row& b) {
    return list_CompareItems(a.record, b.record, sortParam) < 0;
  });
  // Focus, anchor and hot row follow their rows (records are unique per row).
  auto find = [this](const CListItemRecord* r) {
    if (!r) return -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
      if (m_rows[i].record == r) return static_cast<int>(i);
    return -1;
  };
  if (focus) m_focus = find(focus);
  if (anchor) m_anchor = find(anchor);
  if (hot) m_hot = find(hot);
}

// Rows are read through GetItemText, so text callbacks count, and in owner-data mode each row
// tested costs one fill. An empty search text finds nothing.
int CListModel::FindText(const char* text, int column, int partial) {
  if (!text) return -1;
  std::string sought(text);
  for (char& c : sought) c = lowerAscii(c);
  if (sought.empty() || !validColumn(column)) return -1;
  const int count = GetItemCount();
  for (int row = 0; row < count; ++row) {
    std::string cell = GetItemText(row, column);
    for (char& c : cell) c = lowerAscii(c);
    // For a cell shorter than the search text, compare looks at the whole cell and reports a
    // difference, so "ab" finds "Abc" but not "a".
    if (partial ? cell.compare(0, sought.size(), sought) == 0 && cell.size() >= sought.size()
                : cell == sought)
      return row;
  }
  return -1;
}

int CListModel::FindByData(intptr_t value) const {
  if (m_ownerData) return -1;
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].record && m_rows[i].record->rowValue == value) return static_cast<int>(i);
  return -1;
}

// A null text, or -1 for iconId or image, leaves that part as it is, but sortValue is written on
// each successful call: passing -1.0 returns the cell to sorting by text. The result says whether
// something changed, so 0 can also mean the cell already had these values.
int CListModel::SetCell(int row, int column, const char* text, int iconId, double sortValue, int image) {
  if (!validColumn(column)) return 0;
  CListItemRecord* r = StoredRecord(row);
  if (!r) return 0;
  int changed = 0;
  if (text && (!r->text[column] || std::strcmp(r->text[column], text) != 0)) {
    if (!list_SetRecordText(&r->text[column], text)) return 0;
    changed = 1;
  }
  if (iconId != -1 && iconId != r->iconId[column]) {
    if (r->icon[column]) DestroyIcon(r->icon[column]);
    r->icon[column] = list_LoadIcon(iconId, 16, 16);
    // The id is kept even when loading gave null, so repeating the call with the same id does not
    // try again.
    r->iconId[column] = iconId;
    changed = 1;
  }
  if (image != -1 && image != r->image[column]) {
    r->image[column] = image;
    changed = 1;
  }
  if (sortValue != r->sortValue[column]) changed = 1;
  r->sortValue[column] = sortValue;
  return changed;
}

int CListModel::SetCheckBox(int row, int column, int hasBox) {
  if (!validColumn(column)) return 0;
  CListItemRecord* r = EnsureRecord(row);
  if (!r) return 0;
  r->hasCheck[column] = hasBox ? 1 : 0;
  // 0.0 counts as a sort value, so the cell now sorts among the numbers instead of by its text.
  r->sortValue[column] = 0.0;
  return 1;
}

int CListModel::SetCheck(int row, int column, int state) {
  if (!validColumn(column)) return 0;
  CListItemRecord* r = EnsureRecord(row);
  if (!r) return 0;
  r->hasCheck[column] = 1;
  // Only 1 means checked; a state of 2 is stored as 0. The matching sort values put unchecked rows
  // before checked ones when ascending.
  r->checkState[column] = state == 1 ? 1 : 0;
  r->sortValue[column] = state == 1 ? 1.0 : 0.0;
  return 1;
}

int CListModel::GetCheck(int row, int column) {
  if (!validColumn(column)) return 0;
  CListItemRecord* r = StoredRecord(row);
  return r && r->hasCheck[column] ? r->checkState[column] : 0;
}

int CListModel::SetCheckLocked(int row, int column, int locked) {
  if (!validColumn(column)) return 0;
  CListItemRecord* r = EnsureRecord(row);
  if (!r) return 0;
  // The flag is just stored here; SetCheck does not consult it.
  r->checkLocked[column] = locked ? 1 : 0;
  return 1;
}

int CListModel::SetSubItemIcon(int row, int column, HICON icon) {
  if (!validColumn(column)) return 0;
  CListItemRecord* r = StoredRecord(row);
  if (!r) return 0;
  int destroyed = 0;
  if (r->icon[column]) {
    DestroyIcon(r->icon[column]);
    r->icon[column] = nullptr;
    // Forgetting the id lets a later SetCell with the same id load the icon again.
    r->iconId[column] = -1;
    destroyed = 1;
  }
  // The record keeps a copy of its own, so the caller still owns the handle it passed and must
  // destroy it itself.
  if (icon) r->icon[column] = CopyIcon(icon);
  r->image[column] = -1;
  return destroyed;
}

int CListModel::RemoveSubItemIcon(int row, int column) {
  if (!validColumn(column)) return 0;
  CListItemRecord* r = StoredRecord(row);
  if (!r) return 0;
  // Reports an icon handle that was removed; clearing just an image index returns 0.
  const int had = r->icon[column] != nullptr;
  if (had) DestroyIcon(r->icon[column]);
  r->icon[column] = nullptr;
  r->iconId[column] = -1;
  r->image[column] = -1;
  return had;
}

int CListModel::SetSubItemToolTip(int row, int column, const char* title, const char* text, int value) {
  if (!validColumn(column)) return 0;
  CListItemRecord* r = StoredRecord(row);
  if (!r) return 0;
  int changed = 0;
  if (title && (!r->tipTitle[column] || std::strcmp(r->tipTitle[column], title) != 0))
    changed |= list_SetRecordText(&r->tipTitle[column], title);
  if (text && (!r->tipText[column] || std::strcmp(r->tipText[column], text) != 0))
    changed |= list_SetRecordText(&r->tipText[column], text);
  // The value is stored without being compared, so a call that changes it alone still returns 0.
  r->tipValue[column] = value;
  return changed;
}

int CListModel::GetSubItemToolTip(int row, int column, std::string* title, std::string* text, int* value) {
  if (!validColumn(column)) return 0;
  // Works in both modes. The texts are copied into the caller's strings because a filled record is
  // freed on return.
  RecordRef ref = GetRecord(row, column);
  if (!ref) return 0;
  if (title) *title = ref->tipTitle[column] ? ref->tipTitle[column] : "";
  if (text) *text = ref->tipText[column] ? ref->tipText[column] : "";
  if (value) *value = ref->tipValue[column];
  return 1;
}

int CListModel::SetSubItemData(int row, int column, intptr_t value) {
  if (!validColumn(column)) return 0;
  CListItemRecord* r = EnsureRecord(row);
  if (!r) return 0;
  r->userValue[column] = value;
  return 1;
}

intptr_t CListModel::GetSubItemData(int row, int column) {
  if (!validColumn(column)) return 0;
  RecordRef ref = GetRecord(row, column);
  return ref ? ref->userValue[column] : 0;
}

int CListModel::SetItemData(int row, intptr_t value) {
  CListItemRecord* r = EnsureRecord(row);
  if (!r) return 0;
  r->rowValue = value;
  return 1;
}

intptr_t CListModel::GetItemData(int row) {
  // The row value belongs to no column, so the fill is asked for the whole row with -1.
  RecordRef ref = GetRecord(row, -1);
  return ref ? ref->rowValue : 0;
}

int CListModel::SetItemBkColor(int row, int set, COLORREF colour) {
  CListItemRecord* r = StoredRecord(row);
  if (!r || set != 1) return 0;
  // Without the used flag, setting black on a new record would pass as no change, since the zeroed
  // colour field already equals RGB(0, 0, 0).
  const int changed = !r->bkColorUsed || r->bkColor != colour;
  r->bkColorUsed = 1;
  r->bkColor = colour;
  return changed;
}

int CListModel::SetItemTextColor(int row, int set, COLORREF colour) {
  CListItemRecord* r = StoredRecord(row);
  if (!r || set != 1) return 0;
  const int changed = !r->textColorUsed || r->textColor != colour;
  r->textColorUsed = 1;
  r->textColor = colour;
  return changed;
}

int CListModel::ModifyItemStyle(int row, int remove, int add) {
  CListItemRecord* r = StoredRecord(row);
  if (!r) return 0;
  // Bits are removed before others are added, so a bit named in both ends up set: style 1 with
  // remove 1 and add 3 gives 3.
  const int style = (r->style & ~remove) | add;
  if (style == r->style) return 0;
  r->style = style;
  return 1;
}

int CListModel::GetItemStyle(int row) {
  CListItemRecord* r = StoredRecord(row);
  return r ? r->style : 0;
}

int CListModel::SetItemCompareFunc(int row, ListCompareFunc func) {
  CListItemRecord* r = EnsureRecord(row);
  if (!r) return 0;
  // Takes effect between two rows that carry the same function, so a custom order needs it set on
  // all rows. Existing rows are not sorted again here.
  r->compareFunc = func;
  return 1;
}

int CListModel::SetItemDrawFunc(int row, ListDrawFunc func, void* context) {
  CListItemRecord* r = EnsureRecord(row);
  if (!r) return 0;
  r->drawFunc = func;
  // One context serves the draw, text and measure callbacks of a row. Each of the three setters
  // overwrites it, so the last one set must suit them all.
  r->callbackContext = context;
  return 1;
}

int CListModel::SetItemTextFunc(int row, ListTextFunc func, void* context) {
  CListItemRecord* r = EnsureRecord(row);
  if (!r) return 0;
  // From now on the callback replaces the stored text in reading, searching and text sorting, as
  // these go through list_RecordText.
  r->textFunc = func;
  r->callbackContext = context;
  return 1;
}

int CListModel::SetItemMeasureFunc(int row, ListMeasureFunc func, void* context) {
  CListItemRecord* r = EnsureRecord(row);
  if (!r) return 0;
  r->measureFunc = func;
  r->callbackContext = context;
  return 1;
}
