#pragma once
// How CListCtrlEx paints a row and the empty parts of its window, on a
// canvas.  The window gathers what it knows (colours, flags, columns in
// display order) into a CListPaint and calls these; tests do the same with a
// recording canvas.
#include <string>
#include <vector>

#include "controls/listmodel.h"
#include "platform/canvas.h"

constexpr int LIST_CELL_MARGIN = 7;
constexpr int LIST_ICON_SPACE = 18;
constexpr const char* LIST_EMPTY_TEXT = "There are no items to display.";

// A shown column in display order, with what its column record adds.
struct CListPaintColumn {
  int id = 0;
  int width = 0;
  int format = 0;  // header format bits; alignment in fmt & 3
  int iconColumn = 0;
  int displayFormat = LIST_FORMAT_TEXT;
};

struct CListPaint {
  // Colours.
  COLORREF background = RGB(255, 255, 255);
  COLORREF windowText = RGB(0, 0, 0);
  COLORREF grayText = RGB(128, 128, 128);
  COLORREF highlight = RGB(0, 120, 215);
  COLORREF highlightText = RGB(255, 255, 255);
  COLORREF grid = RGB(160, 160, 160);
  // Flags.
  int hasFocus = 0;
  int focusRect = 1;
  int dimUnfocused = 1;
  int showSelection = 1;
  int shadeSortColumn = 1;
  int gridLines = 0;
  int gridPerCell = 0;
  int sortColumn = -1;
  int margin = LIST_CELL_MARGIN;
  // Columns in display order; the first starts at the row's left edge.
  std::vector<CListPaintColumn> columns;
  // Fonts.
  FontDesc font;
  FontDesc boldFont;
  // Icons: the check icons (checked, unchecked, checked-locked,
  // unchecked-locked), the shared icons and the cell images by index.
  HICON checkIcons[4] = {};
  int checkCx = 16;
  int checkCy = 16;
  const std::vector<HICON>* sharedIcons = nullptr;
  const std::vector<HICON>* images = nullptr;
};

struct CListRowColors {
  COLORREF fill;
  COLORREF text;
  int drawnSelected;
};
// The colours of a row: hot, selected (state has LIST_STATE_SELECTED) or
// plain; record may be null.
CListRowColors list_RowColors(const CListPaint& paint, const CListItemRecord* record, int hot, unsigned state);

// x of a cell's 16-pixel icon.  w text width, s icon space, m margin, L and W
// the column's left edge and width, R the cell's right edge (column right
// less the margin), align 0 left, 1 right, 2 centre.
int list_IconX(int align, int w, int s, int m, int L, int W, int R);
// x of a check box icon of width iconWidth in a cell starting at cellLeft.
int list_CheckX(int align, int cellLeft, int cellRight, int iconWidth, int columnWidth, int margin);

// Paints one row.  record may be null (a failed owner-data fill): background,
// grid and focus only.
void list_DrawRow(ICanvas& canvas, const CListPaint& paint, CListItemRecord* record, int row, const RECT& rowRect,
                  int hot, unsigned state);

// Paints what lies outside the rows: below the last row and right of the
// columns, and the empty-list text when no row is visible.  client is the
// whole window below the header's top; rowsTop the first row's top;
// visibleRows the rows painted from the top index; columnsRight the right
// edge of the last column.
void list_DrawEmptyArea(ICanvas& canvas, const CListPaint& paint, const RECT& client, int rowsTop, int rowHeight,
                        int visibleRows, int columnsRight, const FontDesc& emptyFont);

// Where the rows of a list lie in its window.
struct CListGeometry {
  RECT client;          // the whole client area
  int rowsTop = 24;     // below the header
  int rowHeight = 14;
  int topIndex = 0;     // first row shown
  int scrollX = 0;      // horizontal scroll in pixels
  int columnsWidth = 0; // sum of the shown columns' widths
};

// Paints the rows that meet the update rectangle (each filled once, all
// columns at a time, in owner-data mode) and then the empty parts.  Rows
// outside the update rectangle are never asked for.  Returns the rows
// painted.
int list_PaintList(ICanvas& canvas, CListModel& model, const CListPaint& paint, const CListGeometry& geometry,
                   const RECT& update, int drawingLocked, const FontDesc& emptyFont);
