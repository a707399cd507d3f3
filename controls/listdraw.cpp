/*
 * Paints a report list onto a canvas from plain paint settings and geometry, with no window of its
 * own. list_PaintList works out which rows the update rectangle touches, takes each record from
 * the model and passes it to list_DrawRow, which layers background, sort shading, grid and focus
 * frame before the cells. list_RowColors settles a row's colours first, since the sort shade is
 * derived from the fill. list_DrawEmptyArea then fills what the rows leave uncovered.
 */
#include "controls/listdraw.h"

#include <algorithm>

#include "platform/colorutil.h"
#include "platform/syscolors.h"

namespace {

// A cell's own icon wins over its index into the shared icons; an index out of range or a missing
// table yields null, which draws nothing and reserves no space.
HICON cellIcon(const CListPaint& paint, const CListItemRecord* r, int id) {
  if (r->icon[id]) return r->icon[id];
  const int shared = r->sharedIcon[id];
  if (paint.sharedIcons && shared >= 0 && shared < static_cast<int>(paint.sharedIcons->size()))
    return (*paint.sharedIcons)[shared];
  return nullptr;
}

HICON cellImage(const CListPaint& paint, const CListItemRecord* r, int id) {
  const int image = r->image[id];
  if (image < 0 || !paint.images || image >= static_cast<int>(paint.images->size())) return nullptr;
  return (*paint.images)[image];
}

// From the second row and column on, each frame reaches one pixel back over its neighbour, so two
// adjoining borders fall on one line instead of doubling.
void drawGrid(ICanvas& canvas, const CListPaint& paint, int row, const RECT& rowRect) {
  if (!paint.gridLines) return;
  if (!paint.gridPerCell) {
    RECT r = rowRect;
    if (row > 0) r.top -= 1;
    canvas.Frame(r, paint.grid);
    return;
  }
  int left = rowRect.left;
  for (size_t i = 0; i < paint.columns.size(); ++i) {
    RECT cell{left, rowRect.top, left + paint.columns[i].width, rowRect.bottom};
    if (i > 0) cell.left -= 1;
    if (row > 0) cell.top -= 1;
    canvas.Frame(cell, paint.grid);
    left += paint.columns[i].width;
  }
}

// The shade is derived from the row's actual fill, so it also shows on selected or coloured rows:
// dark fills (gray 128 or less) get lighter, others darker. A white row is darkened.
void shadeSortColumn(ICanvas& canvas, const CListPaint& paint, const RECT& rowRect, COLORREF fill) {
  if (!paint.shadeSortColumn || paint.sortColumn == -1) return;
  int left = rowRect.left;
  for (const CListPaintColumn& c : paint.columns) {
    if (c.id == paint.sortColumn) {
      const COLORREF shade =
          GetRValue(color_ToGray(fill)) <= 128 ? color_Lighten(fill, 8) : color_Darken(fill, 8);
      canvas.FillRect(left, rowRect.top, left + c.width, rowRect.bottom, shade);
      return;
    }
    left += c.width;
  }
}

// The line starts one pixel before the text, so w must be the width of the text as drawn. Centred
// in a cell from 10 to 110 with w 40, the text starts at 40 and the line runs from 39 to 80.
void drawStrike(ICanvas& canvas, int align, const RECT& cell, int w, int y, COLORREF colour) {
  switch (align) {
    case 1:
      canvas.Line(cell.right - w - 1, y, cell.right, y, colour);
      break;
    case 2: {
      const int start = cell.left + (cell.right - w - cell.left) / 2 - 1;
      canvas.Line(start, y, start + w + 1, y, colour);
      break;
    }
    default:
      canvas.Line(cell.left - 1, y, cell.left + w, y, colour);
      break;
  }
}

// Indexes the record's per-column arrays by column.id without a check, so the caller must have
// tested the range. The rectangle is inset by the margin on both sides, then narrowed by the check
// box and icons.
void drawCell(ICanvas& canvas, const CListPaint& paint, CListItemRecord* r, const CListPaintColumn& column,
              int columnLeft, const RECT& rowRect, int drawnSelected, COLORREF textColour) {
  const int id = column.id;
  const int m = paint.margin;
  const int L = columnLeft;
  const int W = column.width;
  const int align = list_Alignment(column.format);
  RECT cell{L + m, rowRect.top, L + W - m, rowRect.bottom};

  if (r->hasCheck[id]) {
    // Icon order is checked, unchecked, locked checked, locked unchecked; an unchecked locked cell
    // gives 1 + 2 = 3.
    const int index = (r->checkState[id] ? 0 : 1) + (r->checkLocked[id] ? 2 : 0);
    const int x = list_CheckX(align, cell.left, cell.right, paint.checkCx, W, m);
    canvas.DrawIcon(x, rowRect.top + 1, paint.checkIcons[index], paint.checkCx, paint.checkCy);
    cell.left += paint.checkCx;
  }

  // The display format can hide icons, and further down the text, in icon columns only; other
  // columns ignore it.
  const bool iconsOff = column.iconColumn && !(column.displayFormat & LIST_FORMAT_ICON);
  HICON icon = iconsOff ? nullptr : cellIcon(paint, r, id);
  HICON image = iconsOff ? nullptr : cellImage(paint, r, id);
  int s = icon ? LIST_ICON_SPACE : 0;
  if (image) s += LIST_ICON_SPACE;

  int w = 0;
  bool skipText = false;
  if (r->drawFunc) {
    const RECT span{L, rowRect.top, L + W, rowRect.bottom};
    // The callback gets the full column width without margins, after the check box is drawn. A
    // nonzero result suppresses the text, but icons are still drawn on top, placed with a text
    // width of 0.
    skipText = r->drawFunc(&canvas, r, id, span, drawnSelected, r->callbackContext, align) != 0;
  }
  std::string text;
  if (!skipText && !(column.iconColumn && !(column.displayFormat & LIST_FORMAT_TEXT)))
    text = list_RecordText(r, id);
  if (!text.empty()) {
    if (text.size() > 527) text.resize(527);  // the drawing buffer holds 528 bytes
    const bool bold = (r->style & LIST_STYLE_BOLD) != 0;
    FontDesc previous;
    if (bold) previous = canvas.SelectFont(paint.boldFont);
    RECT textRect = cell;
    textRect.left += s;
    const UINT alignFlag = align == 1 ? DT_RIGHT : (align == 2 ? DT_CENTER : DT_LEFT);
    // Receives the text with any ellipsis put in, so the width measured below matches what is on
    // screen. Measure before the previous font is restored, or bold text comes out too narrow.
    std::string shown;
    canvas.DrawText(text, textRect,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | DT_MODIFYSTRING | alignFlag, &shown);
    // The width places only a strike line and an icon beside right or
    // centred text; measuring every cell's text again costs a fifth of a
    // page's painting.
    const bool strike = (r->style & LIST_STYLE_STRIKE) != 0;
    if (strike || ((icon || image) && (align == 1 || align == 2))) w = canvas.GetTextExtent(shown).cx;
    if (strike) drawStrike(canvas, align, textRect, w, (rowRect.top + rowRect.bottom) / 2 + 1, textColour);
    if (bold) canvas.SelectFont(previous);
  }

  if (icon || image) {
    // With a check box the icon follows it instead of covering it.
    const int shift = cell.left - (L + m);
    int x = list_IconX(align, w, s, m, L + shift, W - shift, cell.right);
    if (icon) {
      canvas.DrawIcon(x, rowRect.top + 1, icon, 16, 16);
      x += LIST_ICON_SPACE;
    }
    if (image) canvas.DrawIcon(x, rowRect.top, image, 0, 0);
  }
}

}  // namespace

// Hot outranks selected, and such a row reports drawnSelected as 0 even when it is selected. The
// record may be null, which leaves the list's default colours.
CListRowColors list_RowColors(const CListPaint& paint, const CListItemRecord* record, int hot, unsigned state) {
  COLORREF base = paint.background;
  CListRowColors out{paint.background, paint.windowText, 0};
  const bool selected = (state & LIST_STATE_SELECTED) && paint.showSelection;
  if (hot || selected) {
    out.text = paint.highlightText;
    // A text colour of its own survives highlighting only as a blend, and one equal to the window
    // text counts as none.
    if (record && record->textColorUsed && record->textColor != paint.windowText)
      out.text = syscolor_Mix(paint.highlightText, record->textColor, 80);
    if (record && record->bkColorUsed) base = record->bkColor;
  }
  if (hot) {
    out.fill = syscolor_Mix(syscolor_Mix(base, paint.highlight, 32), RGB(255, 0, 0), 64);
    return out;
  }
  if (selected) {
    out.drawnSelected = 1;
    if (paint.hasFocus || !paint.dimUnfocused) {
      out.fill = paint.highlight;
    } else {
      out.text = color_Darken(out.text, 160);
      out.fill = syscolor_Mix(base, paint.highlight, 64);
    }
    return out;
  }
  if (record && record->bkColorUsed) out.fill = record->bkColor;
  if (record && record->textColorUsed) out.text = record->textColor;
  return out;
}

// Returns the left edge of the icon group, which sits before the text; s is the space for all
// icons, w the text width. Left alignment ignores w, which is why drawCell may leave it at 0.
int list_IconX(int align, int w, int s, int m, int L, int W, int R) {
  int x;
  switch (align) {
    case 1:
      x = R - w - s;
      if (m + s - 2 >= W) x += 2 - m;
      break;
    case 2:
      // With L 0, W 100, w 30 and s 18 the icon lands at 26 and the text, centred in what remains,
      // at 44, exactly s further. With w 90 and R 98, m 2 the pair doesn't fit: -10, raised to 0
      // below.
      x = (w + s - 2 >= W) ? R - m - w - s + 2 : L + (W - w - s) / 2;
      break;
    default:
      x = (m + s - 2 >= W) ? L + W - s + 2 : L + m;
      break;
  }
  return std::max(x, L);
}

// cellLeft already includes the margin, so centring subtracts it again to centre in the whole
// column: cellLeft 2, width 40, icon 16 and margin 2 give 12.
int list_CheckX(int align, int cellLeft, int cellRight, int iconWidth, int columnWidth, int margin) {
  switch (align) {
    case 1:
      return iconWidth < columnWidth ? cellRight - iconWidth : cellLeft;
    case 2:
      return cellLeft + (columnWidth - iconWidth) / 2 - margin;
    default:
      return cellLeft;
  }
}

// Later steps paint over earlier ones, so the order matters. A null record still gets its
// background, grid and focus frame, but no cells.
void list_DrawRow(ICanvas& canvas, const CListPaint& paint, CListItemRecord* record, int row, const RECT& rowRect,
                  int hot, unsigned state) {
  const CListRowColors colors = list_RowColors(paint, record, hot, state);
  canvas.FillRect(rowRect, colors.fill);
  shadeSortColumn(canvas, paint, rowRect, colors.fill);
  drawGrid(canvas, paint, row, rowRect);
  if (paint.hasFocus && paint.focusRect && (state & LIST_STATE_FOCUSED)) canvas.Frame(rowRect, paint.highlight);
  // A text colour of exactly black would read as "no colour" to some drawing
  // paths; the list has always drawn it as (1,1,1).
  const COLORREF textColour = colors.text == 0 ? RGB(1, 1, 1) : colors.text;
  const COLORREF previous = canvas.SetTextColor(textColour);
  if (record) {
    const RECT clip = canvas.GetClipBox();
    int left = rowRect.left;
    for (const CListPaintColumn& column : paint.columns) {
      if (left > clip.right) break;
      // Guards the array indexing in drawCell. A skipped column still advances left, so those
      // after it keep their place under the header.
      if (column.id >= 0 && column.id <= LIST_MAX_COLUMN_ID && column.width > 0)
        drawCell(canvas, paint, record, column, left, rowRect, colors.drawnSelected, textColour);
      left += column.width;
    }
  }
  canvas.SetTextColor(previous);
}

void list_DrawEmptyArea(ICanvas& canvas, const CListPaint& paint, const RECT& client, int rowsTop, int rowHeight,
                        int visibleRows, int columnsRight, const FontDesc& emptyFont) {
  // A partly visible last row can reach past the client area, hence the limit. With rows from 20,
  // three rows of 14 and a client bottom of 100, the strip from 62 to 100 is filled.
  const int rowsBottom = std::min(client.bottom, rowsTop + visibleRows * rowHeight);
  if (rowsBottom < client.bottom) canvas.FillRect(client.left, rowsBottom, client.right, client.bottom, paint.background);
  if (columnsRight < client.right && rowsBottom > rowsTop)
    canvas.FillRect(std::max(columnsRight, client.left), rowsTop, client.right, rowsBottom, paint.background);
  if (visibleRows > 0) return;
  const FontDesc previousFont = canvas.SelectFont(emptyFont);
  const COLORREF previousColour = canvas.SetTextColor(paint.grayText);
  const RECT area{client.left, rowsTop, client.right, client.bottom};
  canvas.DrawText(LIST_EMPTY_TEXT, area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  canvas.SetTextColor(previousColour);
  canvas.SelectFont(previousFont);
}

// Returns the number of rows painted. While drawing is locked that is 0 and the rows' area stays
// untouched, but visibleRows still counts them, so the empty-list text doesn't appear over a
// filled list.
int list_PaintList(ICanvas& canvas, CListModel& model, const CListPaint& paint, const CListGeometry& g,
                   const RECT& update, int drawingLocked, const FontDesc& emptyFont) {
  const int count = model.GetItemCount();
  const int rh = std::max(1, g.rowHeight);
  const int rowsLeft = g.client.left - g.scrollX;
  const int rowsRight = rowsLeft + g.columnsWidth;
  // Rounds up so a partly visible row counts: 80 pixels at row height 14 give 6 rows. A top index
  // at or past the count gives 0.
  const int visibleRows = std::max(0, std::min(count - g.topIndex, (g.client.bottom - g.rowsTop + rh - 1) / rh));
  int painted = 0;
  if (!drawingLocked && visibleRows > 0) {
    const int first = std::max(0, (std::max(update.top, g.rowsTop) - g.rowsTop) / rh);
    // update.bottom is exclusive, hence the -1. With rows from 20 at height 14, an update from 40
    // to 63 paints rows 1 to 3 below the top index.
    const int last = std::min(visibleRows - 1, (update.bottom - 1 - g.rowsTop) / rh);
    const int hot = model.GetHotItem();
    for (int i = first; i <= last; ++i) {
      const int row = g.topIndex + i;
      const int top = g.rowsTop + i * rh;
      const RECT rowRect{rowsLeft, top, rowsRight, top + rh};
      // Keeps rows out of the area above rowsTop; once scrolled, the top row's grid frame starts
      // one pixel above its own rectangle.
      canvas.IntersectClip(RECT{g.client.left, g.rowsTop, g.client.right, g.client.bottom});
      CListModel::RecordRef record = model.GetRecord(row, -1);
      list_DrawRow(canvas, paint, record.get(), row, rowRect, row == hot, model.GetState(row));
      canvas.ResetClip();
      ++painted;
    }
  }
  const RECT below{g.client.left, g.client.top, g.client.right, g.client.bottom};
  list_DrawEmptyArea(canvas, paint, below, g.rowsTop, rh, visibleRows, rowsRight, emptyFont);
  return painted;
}
