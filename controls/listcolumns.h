#pragma once
// The columns of a CListCtrlEx: the shown columns live in the header (item
// data = column id), and one CListColumnRecord per column id ever added keeps
// a column's settings while it is hidden.  Free of any window, so the
// column rules are tested on a bare header model.
#include <vector>

#include "controls/headermodel.h"
#include "controls/listdraw.h"
#include "controls/listmodel.h"

class CListColumns {
 public:
  explicit CListColumns(CHeaderModel* header) : m_header(header) {}
  ~CListColumns() { FreeRecords(); }
  CListColumns(const CListColumns&) = delete;
  CListColumns& operator=(const CListColumns&) = delete;

  // position < 0: last.  Width clamped to 16..1024.  Returns the position,
  // -1 on failure.  A record is made the first time an id is added.
  int AddColumn(int position, const char* title, int width, int id, int format, int autoFit);
  // The record stays.  -1 when the column is not shown.
  int RemoveColumn(int id);
  // Adds a hidden column back with its record's settings; -1 when it is shown
  // or unknown.
  int RestoreColumn(int id, int position);
  int ShowColumnTitle(int id, int show);
  int SetColumnWidthById(int id, int width);
  int GetColumnWidthById(int id) const;
  int SetColumnParam(int id, int value);
  int SetColumnFormat(int id, int displayFormat);
  int GetColumnFormat(int id) const;  // 0 when unknown
  int SetColumnHasIcon(int id, int flag);
  int GetColumnHasIcon(int id) const;
  void SetColumnIcon(int id, HICON icon);
  void MoveColumn(int id, int targetId);
  void SetSortColumn(int id, int ascending);
  int GetSortColumn(int* ascending) const;
  int IsColumnShown(int id) const;
  int GetColumnCount() const;
  int GetHeaderItem(int order, HDITEM* item, UINT mask) const;
  CListColumnRecord* FindColumnInfo(int id) const;
  // 1 when an auto-fit column exists; sets the header widths.
  int FitColumns(int totalWidth);

  // Shown columns in display order, with what their records add.
  std::vector<CListPaintColumn> DisplayColumns() const;
  int TotalWidth() const;
  // Column id under x (relative to the rows' left edge): spans are
  // left..right inclusive and a later column wins at a shared edge.  -1 when
  // none.
  int ColumnIdFromX(int x) const;
  // The same with the right edge excluded (double clicks).
  int ColumnIdFromXExclusive(int x) const;
  // Left and right edge of a shown column relative to the rows' left edge.
  int GetColumnSpan(int id, int* left, int* right) const;

  const std::vector<CListColumnRecord*>& Records() const { return m_records; }
  void FreeRecords();

  CHeaderModel* Header() const { return m_header; }
  void SetHeader(CHeaderModel* header) { m_header = header; }

 private:
  int IndexOf(int id) const;

  CHeaderModel* m_header;
  std::vector<CListColumnRecord*> m_records;
};

// Widest cell text of a column over every row, -1 for an empty list.  Texts
// are measured up to 4096 bytes, through the row's measure callback when it
// answers, else in the bold font for bold rows and the list font otherwise.
int list_ColumnContentWidth(CListModel& model, int id, ICanvas& canvas, const FontDesc& font,
                            const FontDesc& boldFont);
// One cell's text width, -1 without a record.
int list_MeasureCellText(CListModel& model, int row, int id, ICanvas& canvas, const FontDesc& font,
                         const FontDesc& boldFont);
// The width "Best fit" gives a column.
int list_BestFitWidth(const CListColumnRecord* record, int contentWidth, int margin);
