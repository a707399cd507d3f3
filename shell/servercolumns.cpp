/*
 * Carries the server list's column layout between the settings store and a CListColumns. Setup
 * first gives every column id a record outside the header and only then puts columns back, so the
 * order step finds all settings in place. Saving writes the records first, then the live header
 * values over them, then a gapless list of the shown ids. The icon and format tables and the
 * option groups are keyed by column id, but the sequence groups and the default order by position.
 */
#include "shell/servercolumns.h"

#include <cstdio>
#include <string>

#include "core/columns.h"
#include "core/settings.h"

namespace {

constexpr const char* kColumnsGroup = "Settings\\Window\\ContentsView\\Columns";
constexpr const char* kSequenceGroup = "Settings\\Window\\ContentsView\\Columns\\Sequence";
constexpr int kDefaultHeaderFormat = HDF_CENTER;

const int kIconFiles[SRV_COLUMN_COUNT] = {41, 75, 90, 74, 0, 0, 0, 0, 0, 0, 0, 0, 57, 0, 0, 0, 0, 0, 0, 0, 0, 38};
const int kItemFormats[SRV_COLUMN_COUNT] = {2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 2};
// A permutation of the 22 ids, indexed by display position: position 2 holds id 12, so the default
// predecessor of id 12 is id 1.
const int kDefaultOrder[SRV_COLUMN_COUNT] = {0, 1, 12, 2, 3, 4, 6, 21, 5, 8, 9, 10, 11, 7, 13, 14, 15, 16, 17, 18, 19, 20};

bool IsColumn(int id) { return id >= 0 && id < SRV_COLUMN_COUNT; }

std::string OptionsGroup(int id) {
  char group[96];
  std::snprintf(group, sizeof group, "Settings\\Window\\ContentsView\\Columns\\Options\\%d", id);
  return group;
}

std::string SequenceGroup(int position) {
  char group[96];
  std::snprintf(group, sizeof group, "%s\\%d", kSequenceGroup, position);
  return group;
}

// Adds the column from its settings and takes it out of the header again:
// its record keeps the settings until the order puts it back.  Returns 1
// when no header format was stored for it (a column added since).
int AddColumnRecord(CListColumns* columns, CSettingsFramework* settings, int id, HICON (*headerIcon)(int)) {
  const std::string group = OptionsGroup(id);
  // Must be asked before the reads below: they store a missing default, after which Format would
  // exist and a column added since would pass for a known one.
  const int isNew = settings->Exists(group.c_str(), "Format") ? 0 : 1;
  const int format = settings->GetInt(group.c_str(), "Format", kDefaultHeaderFormat, 1) & HDF_JUSTIFYMASK;
  const DWORD itemFormat =
      settings->GetDword(group.c_str(), "ItemFormat", static_cast<DWORD>(kItemFormats[id]), 1);
  int width = settings->GetInt(group.c_str(), "Width", -1, 1);
  if (width == -1) width = util_GetServerColumnWidth(0, id);
  std::string title;
  util_GetServerColumnTitle(0, id, &title);
  columns->AddColumn(-1, title.c_str(), width, id, format, 0);
  if (headerIcon)
    if (HICON icon = headerIcon(id)) columns->SetColumnIcon(id, icon);
  if (list_IsServerIconColumn(id)) columns->ShowColumnTitle(id, 0);
  columns->RemoveColumn(id);
  columns->SetColumnFormat(id, static_cast<int>(itemFormat));
  if (list_IsServerIconColumn(id)) columns->SetColumnHasIcon(id, 1);
  return isNew;
}

// The header position right after the column's default predecessor; 0 for
// the first column or a predecessor that is not shown.
int PositionAfterPredecessor(CListColumns* columns, int orderIndex) {
  if (orderIndex == 0) return 0;
  // For orderIndex 2 the predecessor is id 1; if that stands at display position 4, the result is
  // 5. The header's index and its display position can differ, hence the conversion at the end.
  const int predecessor = kDefaultOrder[orderIndex - 1];
  CHeaderModel* header = columns->Header();
  const int index = header ? header->FindItemById(predecessor) : -1;
  if (index < 0) return 0;
  return header->IndexToOrder(index) + 1;
}

}  // namespace

int list_ServerColumnIconFile(int column) { return IsColumn(column) ? kIconFiles[column] : 0; }

int list_ServerColumnItemFormat(int column) { return IsColumn(column) ? kItemFormats[column] : 0; }

int list_IsServerIconColumn(int column) { return IsColumn(column) && kIconFiles[column] != 0 ? 1 : 0; }

const int* list_ServerColumnDefaultOrder() { return kDefaultOrder; }

void list_SetupServerColumns(CListColumns* columns, CSettingsFramework* settings, HICON (*headerIcon)(int column)) {
  if (!columns || !settings) return;
  int isNew[SRV_COLUMN_COUNT] = {};
  for (int id = 0; id < SRV_COLUMN_COUNT; ++id) isNew[id] = AddColumnRecord(columns, settings, id, headerIcon);

  // A damaged or foreign Settings.xml must not make the list walk far past
  // its 22 columns.
  int count = settings->GetInt(kSequenceGroup, "Count", -1, 1);
  if (count > SRV_COLUMN_COUNT) count = SRV_COLUMN_COUNT;
  // A Count of 0, or the -1 of a missing one, skips the loop and leads to the full default order
  // below.
  const bool savedOrder = count >= 1;
  for (int position = 0; position < count; ++position) {
    const int id = settings->GetInt(SequenceGroup(position).c_str(), "Id", -1, 1);
    if (IsColumn(id)) columns->RestoreColumn(id, -1);
  }
  for (int i = 0; i < SRV_COLUMN_COUNT; ++i) {
    const int id = kDefaultOrder[i];
    // With a saved order, a known column that is absent from it was not shown at the last save and
    // stays hidden; only new columns are slotted in.
    if (savedOrder && !isNew[id]) continue;
    columns->RestoreColumn(id, PositionAfterPredecessor(columns, i));
  }

  int sortColumn = settings->GetInt(kColumnsGroup, "SortColumnId", SRV_COLUMN_NAME, 1);
  if (!IsColumn(sortColumn)) sortColumn = SRV_COLUMN_NAME;
  const int ascending = settings->GetBool(kColumnsGroup, "SortAscending", 0, 1) == 1 ? 1 : 0;
  columns->SetSortColumn(sortColumn, ascending);
}

void list_SaveServerColumns(CListColumns* columns, CSettingsFramework* settings) {
  if (!columns || !settings) return;
  settings->GetInt(kSequenceGroup, "Count", -1, 1);
  settings->SetInt(kColumnsGroup, "MaxColumnId", SRV_COLUMN_COUNT);
  int ascending = 0;
  const int sortColumn = columns->GetSortColumn(&ascending);
  if (IsColumn(sortColumn)) settings->SetInt(kColumnsGroup, "SortColumnId", sortColumn);
  settings->SetBool(kColumnsGroup, "SortAscending", ascending ? 1 : 0);
  // Columns outside the header get their values from this pass alone; the shown ones are written
  // again below from the header items.
  for (int id = 0; id < SRV_COLUMN_COUNT; ++id) {
    const CListColumnRecord* record = columns->FindColumnInfo(id);
    if (!record) continue;
    const std::string group = OptionsGroup(id);
    settings->SetInt(group.c_str(), "Width", record->width);
    settings->SetInt(group.c_str(), "Format", record->format & HDF_JUSTIFYMASK);
  }
  const int shown = columns->GetColumnCount();
  int written = 0;
  for (int order = 0; order < shown; ++order) {
    HDITEM item;
    if (!columns->GetHeaderItem(order, &item, HDI_WIDTH | HDI_FORMAT | HDI_LPARAM)) continue;
    const int id = static_cast<int>(item.lParam);
    if (!IsColumn(id)) continue;
    const std::string group = OptionsGroup(id);
    settings->SetInt(group.c_str(), "Width", item.cxy);
    settings->SetInt(group.c_str(), "Format", item.fmt & HDF_JUSTIFYMASK);
    const int itemFormat = columns->GetColumnFormat(id);
    if (itemFormat != 0) settings->SetDword(group.c_str(), "ItemFormat", static_cast<DWORD>(itemFormat));
    // Numbered by written, not by order, so a skipped header item leaves no gap: if order 1 of 0
    // to 3 is skipped, groups 0, 1 and 2 are written and Count is 3. Groups left over from a
    // longer order lie past Count, where setup does not read.
    settings->SetInt(SequenceGroup(written).c_str(), "Id", id);
    ++written;
  }
  settings->SetInt(kSequenceGroup, "Count", written);
}
