/*
 * Manages a list's columns in two places joined by the column id: the header control holds the
 * columns on show with their order and widths, and m_records holds what is remembered about a
 * column even while it is hidden. Removing a column touches only the header, which is what lets
 * RestoreColumn bring it back from its record. DisplayColumns merges both into a left-to-right
 * snapshot that the fitting, total width and hit-testing methods work on. The free functions at
 * the end measure cell contents and turn them into a column width.
 */
#include "controls/listcolumns.h"

#include <algorithm>
#include <cstring>

#include "core/strutil.h"

namespace {
int validId(int id) { return id >= 0 && id <= LIST_MAX_COLUMN_ID; }
}  // namespace

void CListColumns::FreeRecords() {
  for (CListColumnRecord* r : m_records) delete r;
  m_records.clear();
}

// Gives -1 without a header as well, so methods that have tested the index may use m_header
// without checking it again.
int CListColumns::IndexOf(int id) const { return m_header ? m_header->FindItemById(id) : -1; }

int CListColumns::AddColumn(int position, const char* title, int width, int id, int format, int autoFit) {
  if (!m_header) return -1;
  if (!title) title = "";
  // A requested width of 5 becomes 16 and one of 2000 becomes 1024. SetColumnWidthById does not
  // apply these limits.
  width = std::clamp(width, 16, 1024);
  const int count = m_header->GetItemCount();
  // Any position outside the header's range appends.
  if (position < 0 || position > count) position = count;
  HDITEM item;
  item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM;
  item.cxy = width;
  item.text = title;
  // The title flag is set in the header item only; the record keeps the caller's format.
  item.fmt = format | HDF_STRING;
  item.lParam = id;
  const int index = m_header->InsertItem(position, item);
  if (index < 0) return -1;
  // A column being restored already has its record, which is kept unchanged, title and width
  // included. If the allocation below fails, the column is still shown, so users of FindColumnInfo
  // must accept null.
  if (!FindColumnInfo(id)) {
    auto* r = new (std::nothrow) CListColumnRecord{};
    if (r) {
      str_CopyN(r->title, title, sizeof r->title, 0);
      r->width = width;
      r->format = format;
      r->id = id;
      r->titleShown = 1;
      r->displayFormat = LIST_FORMAT_TEXT;
      r->autoFit = autoFit ? 1 : 0;
      // The position counts header items, which need not match the number of records, so it is
      // limited to keep the insert iterator valid.
      const size_t at = std::min(static_cast<size_t>(position), m_records.size());
      m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(at), r);
    }
  }
  return index;
}

// The record stays behind, so the column's title, formats and value remain available while it is
// hidden.
int CListColumns::RemoveColumn(int id) {
  const int index = IndexOf(id);
  if (index < 0) return -1;
  return m_header->DeleteItem(index) ? 1 : -1;
}

// Works only for a column that has a record and is not on show. The display format and the icon
// flag live in the record and need no restoring; the width is the record's, not one set later
// through SetColumnWidthById.
int CListColumns::RestoreColumn(int id, int position) {
  CListColumnRecord* r = FindColumnInfo(id);
  if (!r || IsColumnShown(id)) return -1;
  const int titleShown = r->titleShown;
  const int value = r->value;
  if (AddColumn(position, r->title, r->width, r->id, r->format, r->autoFit) < 0) return -1;
  // AddColumn turns the title on, so a hidden title has to be switched off again, and the new
  // header item needs its value passed to it.
  ShowColumnTitle(id, titleShown);
  SetColumnParam(id, value);
  return 1;
}

int CListColumns::ShowColumnTitle(int id, int show) {
  const int index = IndexOf(id);
  if (index < 0) return -1;
  HDITEM item;
  item.mask = HDI_FORMAT;
  // The current format is read first so that only the title bit changes and the other format bits
  // survive.
  m_header->GetItem(index, &item);
  item.fmt = show ? (item.fmt | HDF_STRING) : (item.fmt & ~HDF_STRING);
  m_header->SetItem(index, item);
  if (CListColumnRecord* r = FindColumnInfo(id)) r->titleShown = show ? 1 : 0;
  return 1;
}

int CListColumns::SetColumnWidthById(int id, int width) {
  const int index = IndexOf(id);
  if (index < 0) return 0;
  HDITEM item;
  item.mask = HDI_WIDTH;
  // Only the header is written; the record keeps its own width.
  item.cxy = std::max(width, 0);
  return m_header->SetItem(index, item);
}

int CListColumns::GetColumnWidthById(int id) const {
  const int index = IndexOf(id);
  if (index < 0) return 0;
  HDITEM item;
  item.mask = HDI_WIDTH;
  m_header->GetItem(index, &item);
  return item.cxy;
}

// The result tells whether a record exists, not whether the header took the value. For a hidden
// column the value waits in the record until RestoreColumn hands it over.
int CListColumns::SetColumnParam(int id, int value) {
  CListColumnRecord* r = FindColumnInfo(id);
  if (r) r->value = value;
  if (m_header) m_header->SetColumnParam(id, value);
  return r ? 1 : 0;
}

int CListColumns::SetColumnFormat(int id, int displayFormat) {
  CListColumnRecord* r = FindColumnInfo(id);
  if (!r) return 0;
  r->displayFormat = displayFormat;
  return 1;
}

int CListColumns::GetColumnFormat(int id) const {
  const CListColumnRecord* r = FindColumnInfo(id);
  return r ? r->displayFormat : 0;
}

int CListColumns::SetColumnHasIcon(int id, int flag) {
  CListColumnRecord* r = FindColumnInfo(id);
  if (!r) return 0;
  r->iconColumn = flag ? 1 : 0;
  return 1;
}

int CListColumns::GetColumnHasIcon(int id) const {
  const CListColumnRecord* r = FindColumnInfo(id);
  return r ? r->iconColumn : 0;
}

void CListColumns::SetColumnIcon(int id, HICON icon) {
  if (m_header) m_header->SetColumnIcon(id, icon);
}

void CListColumns::MoveColumn(int id, int targetId) {
  // Only the header's order changes; the order of m_records stays as it was.
  if (m_header) m_header->MoveItem(id, targetId);
}

void CListColumns::SetSortColumn(int id, int ascending) {
  if (m_header) m_header->SetSortColumn(id, ascending);
}

int CListColumns::GetSortColumn(int* ascending) const {
  if (!m_header) {
    if (ascending) *ascending = 1;
    return -1;
  }
  return m_header->GetSortColumn(ascending);
}

int CListColumns::IsColumnShown(int id) const { return IndexOf(id) >= 0 ? 1 : 0; }

int CListColumns::GetColumnCount() const { return m_header ? m_header->GetItemCount() : 0; }

int CListColumns::GetHeaderItem(int order, HDITEM* item, UINT mask) const {
  return m_header ? m_header->GetItemAtOrder(order, item, mask) : 0;
}

// Finds hidden columns too, so a result does not mean the column is on show; IsColumnShown answers
// that.
CListColumnRecord* CListColumns::FindColumnInfo(int id) const {
  for (CListColumnRecord* r : m_records)
    if (r && r->id == id) return r;
  return nullptr;
}

std::vector<CListPaintColumn> CListColumns::DisplayColumns() const {
  std::vector<CListPaintColumn> columns;
  if (!m_header) return columns;
  const int count = m_header->GetItemCount();
  columns.reserve(static_cast<size_t>(count));
  for (int order = 0; order < count; ++order) {
    HDITEM item;
    // Read by display order, not by item index, since the two can differ once columns have been
    // moved. The id travels in lParam.
    m_header->GetItemAtOrder(order, &item, HDI_WIDTH | HDI_FORMAT | HDI_LPARAM);
    CListPaintColumn c;
    c.id = static_cast<int>(item.lParam);
    c.width = item.cxy;
    c.format = item.fmt;
    // A column without a record keeps the default icon flag and display format of
    // CListPaintColumn.
    if (const CListColumnRecord* r = FindColumnInfo(c.id)) {
      c.iconColumn = r->iconColumn;
      c.displayFormat = r->displayFormat;
    }
    columns.push_back(c);
  }
  return columns;
}

// Works on a copy of the widths; when list_FitColumns returns 0 the header is left as it was.
int CListColumns::FitColumns(int totalWidth) {
  std::vector<CListPaintColumn> shown = DisplayColumns();
  std::vector<CListColumn> columns;
  columns.reserve(shown.size());
  for (const CListPaintColumn& c : shown) columns.push_back({c.id, c.width, c.format});
  const int result = list_FitColumns(columns, m_records, totalWidth);
  if (!result) return 0;
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].width != shown[i].width) SetColumnWidthById(columns[i].id, columns[i].width);
  return result;
}

int CListColumns::TotalWidth() const {
  int total = 0;
  for (const CListPaintColumn& c : DisplayColumns()) total += c.width;
  return total;
}

int CListColumns::ColumnIdFromX(int x) const {
  int left = 0;
  int found = -1;
  for (const CListPaintColumn& c : DisplayColumns()) {
    // The right edge counts as inside and a later match replaces an earlier one. With widths 50
    // and 30, x 50 gives the second column, and so does x 80, where ColumnIdFromXExclusive returns
    // -1.
    if (x >= left && x <= left + c.width) found = c.id;
    left += c.width;
  }
  return found;
}

int CListColumns::ColumnIdFromXExclusive(int x) const {
  int left = 0;
  for (const CListPaintColumn& c : DisplayColumns()) {
    // Half-open ranges never overlap, so the first match is final and a column of width 0 is never
    // hit.
    if (x >= left && x < left + c.width) return c.id;
    left += c.width;
  }
  return -1;
}

// With widths 50 and 30 the second column spans 50 to 80. For a column not on show the result is 0
// and the outputs are left untouched.
int CListColumns::GetColumnSpan(int id, int* left, int* right) const {
  int x = 0;
  for (const CListPaintColumn& c : DisplayColumns()) {
    if (c.id == id) {
      if (left) *left = x;
      if (right) *right = x + c.width;
      return 1;
    }
    x += c.width;
  }
  return 0;
}

// Returns -1 when there is no cell to measure, which is distinct from 0 for an empty text.
int list_MeasureCellText(CListModel& model, int row, int id, ICanvas& canvas, const FontDesc& font,
                         const FontDesc& boldFont) {
  if (!validId(id)) return -1;
  CListModel::RecordRef ref = model.GetRecord(row, id);
  if (!ref) return -1;
  std::string text = list_RecordText(ref.get(), id);
  // Limits the measuring work for very long texts; the measuring callback also gets the shortened
  // text.
  if (text.size() > 4096) text.resize(4096);
  if (ref->measureFunc) {
    int width = 0;
    // A callback returning 0 declines, and the cell is then measured with the font as usual.
    if (ref->measureFunc(&canvas, id, text.c_str(), ref->style, &width, ref->callbackContext)) return width;
  }
  const FontDesc previous = canvas.SelectFont((ref->style & LIST_STYLE_BOLD) ? boldFont : font);
  const int width = text.empty() ? 0 : canvas.GetTextExtent(text).cx;
  // The caller's font is put back so that measuring leaves the canvas as it was.
  canvas.SelectFont(previous);
  return width;
}

int list_ColumnContentWidth(CListModel& model, int id, ICanvas& canvas, const FontDesc& font,
                            const FontDesc& boldFont) {
  // Stays -1 when no row could be measured; rows without a record return -1 and so never win the
  // maximum. Every row is visited, so the cost grows with the list.
  int widest = -1;
  const int count = model.GetItemCount();
  for (int row = 0; row < count; ++row)
    widest = std::max(widest, list_MeasureCellText(model, row, id, canvas, font, boldFont));
  return widest;
}

// Content 80 with margin 6 gives 92, plus LIST_ICON_SPACE when an icon column shows both icon and
// text. Without the text flag an icon column ignores its content and takes just the icon space; a
// null record is treated as a plain text column.
int list_BestFitWidth(const CListColumnRecord* record, int contentWidth, int margin) {
  int width = contentWidth + 2 * margin;
  if (record && record->iconColumn) {
    if (!(record->displayFormat & LIST_FORMAT_TEXT)) return LIST_ICON_SPACE;
    if (record->displayFormat & LIST_FORMAT_ICON) width += LIST_ICON_SPACE;
  }
  return width;
}
