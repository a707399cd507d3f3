/*
 * Keeps the columns of a header and turns mouse input into sorting, resizing and reordering, with
 * no window of its own. Items sit in one array, and a second one, the order, lists their indexes
 * from left to right; positions are summed from widths in that order, less the scroll offset. A
 * press first stores what was hit, moves then track a divider or start a drag, and the release or
 * a cancel clears that state. The site, which may be null, repaints, holds the capture and carries
 * notifications to the parent, whose nonzero answer can refuse a track or a drag.
 */
#include "controls/headermodel.h"

#include <algorithm>
#include <cstdlib>

#include "platform/colorutil.h"
#include "platform/syscolors.h"

namespace {

constexpr int kIconSize = 16;
// The 9 pixels of the arrow plus the gap of 4 before it.
constexpr int kArrowSpace = 13;
// Counts a terminating zero, so a tip has at most 79 bytes.
constexpr size_t kToolTipBuffer = 80;

// The icon and parameter tables are indexed directly by column id, so every access to them goes
// through this check.
bool ValidColumnId(int id) { return id >= 0 && id <= CHeaderModel::kMaxColumnId; }

}  // namespace

CHeaderModel::CHeaderModel(IHeaderSite* site) : m_site(site) { ComputeColours(); }

void CHeaderModel::ComputeColours() {
  m_colours.text = color_Lighten(GetSysColor(COLOR_WINDOWTEXT), 16);
  m_colours.background = syscolor_Mix(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_BTNFACE), 48);
  m_colours.normalTop = GetSysColor(COLOR_BTNSHADOW);
  m_colours.hotTop = syscolor_Mix(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_ACTIVECAPTION), 48);
  m_colours.border = syscolor_Mix(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNFACE), 48);
  m_colours.bottom = GetSysColor(COLOR_BTNFACE);
  m_colours.sortArrow = GetSysColor(COLOR_BTNSHADOW);
}

void CHeaderModel::OnSysColorChange() {
  // The same formulas as at construction: the normal and hot tops keep their
  // roles after a theme change.
  ComputeColours();
  if (m_site) m_site->Invalidate();
}

// ---- items ---------------------------------------------------------------

int CHeaderModel::InsertItem(int index, const HDITEM& item) {
  const int count = GetItemCount();
  // Out-of-range positions are accepted: a negative one inserts at the front, one past the end
  // appends.
  index = std::clamp(index, 0, count);
  Item stored;
  // Fields missing from the mask keep the defaults of a new item; a negative width becomes 0,
  // which hides the column.
  if (item.mask & HDI_WIDTH) stored.width = std::max(0, item.cxy);
  if (item.mask & HDI_TEXT) stored.text = item.text;
  if (item.mask & HDI_FORMAT) stored.fmt = item.fmt;
  if (item.mask & HDI_LPARAM) stored.lParam = item.lParam;
  if (item.mask & HDI_IMAGE) stored.image = item.iImage;
  m_items.insert(m_items.begin() + index, stored);
  // Indexes at or after the new item move up by one before its own entry goes in. With order {1,
  // 0}, inserting at 1 without HDI_ORDER first gives {2, 0} and then {2, 1, 0}.
  for (int& entry : m_order) {
    if (entry >= index) ++entry;
  }
  const int order = std::clamp((item.mask & HDI_ORDER) ? item.iOrder : index, 0, count);
  m_order.insert(m_order.begin() + order, index);
  // State that names items by index follows the shift.
  auto shift = [index](int& value) {
    if (value >= index) ++value;
  };
  shift(m_pressedItem);
  shift(m_hoverItem);
  shift(m_trackItem);
  if (m_site) m_site->Invalidate();
  return index;
}

BOOL CHeaderModel::DeleteItem(int index) {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  // Cancelled while the indexes are still valid, since ending a drag works with the pressed item
  // and the order. Any running drag is given up, even one of another column.
  if (m_pressedItem == index || m_trackItem == index || m_dragging) OnCancelMode();
  if (m_hoverItem == index) m_hoverItem = -1;
  if (m_site) m_site->InvalidateParent();
  m_items.erase(m_items.begin() + index);
  m_order.erase(std::find(m_order.begin(), m_order.end(), index));
  // Closes the gap in the numbering: deleting item 0 from {2, 0, 1} leaves {2, 1}, which becomes
  // {1, 0}.
  for (int& entry : m_order) {
    if (entry > index) --entry;
  }
  auto shift = [index](int& value) {
    if (value > index) --value;
  };
  shift(m_pressedItem);
  shift(m_hoverItem);
  shift(m_trackItem);
  if (m_site) m_site->Invalidate();
  return TRUE;
}

// The caller's mask selects the fields to fill; the others keep what they held. On FALSE nothing
// is written.
BOOL CHeaderModel::GetItem(int index, HDITEM* item) const {
  if (!item || index < 0 || index >= GetItemCount()) return FALSE;
  const Item& stored = m_items[static_cast<size_t>(index)];
  if (item->mask & HDI_WIDTH) item->cxy = stored.width;
  if (item->mask & HDI_TEXT) item->text = stored.text;
  if (item->mask & HDI_FORMAT) item->fmt = stored.fmt;
  if (item->mask & HDI_LPARAM) item->lParam = stored.lParam;
  if (item->mask & HDI_IMAGE) item->iImage = stored.image;
  if (item->mask & HDI_ORDER) item->iOrder = IndexToOrder(index);
  return TRUE;
}

BOOL CHeaderModel::SetItem(int index, const HDITEM& item) {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  Item& stored = m_items[static_cast<size_t>(index)];
  if (item.mask & HDI_WIDTH) stored.width = std::max(0, item.cxy);
  if (item.mask & HDI_TEXT) stored.text = item.text;
  if (item.mask & HDI_FORMAT) stored.fmt = item.fmt;
  if (item.mask & HDI_LPARAM) stored.lParam = item.lParam;
  if (item.mask & HDI_IMAGE) stored.image = item.iImage;
  if (item.mask & HDI_ORDER) {
    // The upper limit is count - 1, because the item's own entry is removed before it is put back;
    // that value means the end.
    const int order = std::clamp(item.iOrder, 0, GetItemCount() - 1);
    m_order.erase(std::find(m_order.begin(), m_order.end(), index));
    m_order.insert(m_order.begin() + order, index);
  }
  if (m_site) m_site->Invalidate();
  return TRUE;
}

// Accepts only a complete permutation: the same length, each index in range and none twice. {0, 0,
// 1} is refused and the old order stays.
BOOL CHeaderModel::SetOrderArray(const std::vector<int>& order) {
  if (order.size() != m_items.size()) return FALSE;
  std::vector<bool> seen(order.size(), false);
  for (int index : order) {
    if (index < 0 || index >= GetItemCount() || seen[static_cast<size_t>(index)]) return FALSE;
    seen[static_cast<size_t>(index)] = true;
  }
  m_order = order;
  if (m_site) m_site->Invalidate();
  return TRUE;
}

int CHeaderModel::OrderToIndex(int order) const {
  if (order < 0 || order >= GetItemCount()) return -1;
  return m_order[static_cast<size_t>(order)];
}

// The reverse of OrderToIndex, found by a linear search; -1 when the index is not in the order.
int CHeaderModel::IndexToOrder(int index) const {
  auto it = std::find(m_order.begin(), m_order.end(), index);
  return it == m_order.end() ? -1 : static_cast<int>(it - m_order.begin());
}

// Adds up the widths of the items shown before this one. With widths 50, 60, 70, order {2, 0, 1}
// and offset 10, item 1 starts at -10 + 70 + 50 = 110.
int CHeaderModel::ItemLeft(int index) const {
  int left = -m_offset;
  for (int entry : m_order) {
    if (entry == index) break;
    left += m_items[static_cast<size_t>(entry)].width;
  }
  return left;
}

BOOL CHeaderModel::GetItemRect(int index, RECT* rect) const {
  if (!rect || index < 0 || index >= GetItemCount()) return FALSE;
  const int left = ItemLeft(index);
  *rect = RECT{left, 0, left + m_items[static_cast<size_t>(index)].width, m_height};
  return TRUE;
}

int CHeaderModel::GetItemColumnId(int index) const {
  if (index < 0 || index >= GetItemCount()) return -1;
  // The item's lParam serves as its column id, which stays the same when indexes shift.
  return static_cast<int>(m_items[static_cast<size_t>(index)].lParam);
}

// Points outside the header only get direction flags. Inside, dividers are tried before item
// bodies, and the zone reaches to both sides of an edge, so the first pixels of an item resize its
// left neighbour. While the width is still 0 there is no limit on the right.
int CHeaderModel::HitTest(HDHITTESTINFO* info) const {
  if (!info) return -1;
  info->flags = 0;
  info->iItem = -1;
  const POINT pt = info->pt;
  if (pt.y < 0) info->flags |= HHT_ABOVE;
  if (pt.y >= m_height) info->flags |= HHT_BELOW;
  if (pt.x < 0) info->flags |= HHT_TOLEFT;
  if (m_width > 0 && pt.x >= m_width) info->flags |= HHT_TORIGHT;
  if (info->flags) return -1;
  int right = -m_offset;
  const int count = GetItemCount();
  for (int pos = 0; pos < count; ++pos) {
    const int index = m_order[static_cast<size_t>(pos)];
    const int width = m_items[static_cast<size_t>(index)].width;
    right += width;
    if (width > 0 && pt.x >= right - kDividerZone && pt.x < right) {
      info->flags = HHT_ONDIVIDER;
      info->iItem = index;
      return index;
    }
    if (pt.x >= right && pt.x < right + kDividerZone) {
      // Right of an edge that hides zero-width items: the grab opens the
      // last hidden one again.
      int hidden = -1;
      // Looks through the run of zero-width items directly after this edge. With widths 100, 0, 0,
      // 80 and no scrolling, a point at x = 100 yields the third item, and dragging there widens
      // it from 0.
      for (int next = pos + 1; next < count; ++next) {
        const int candidate = m_order[static_cast<size_t>(next)];
        if (m_items[static_cast<size_t>(candidate)].width != 0) break;
        hidden = candidate;
      }
      info->flags = hidden >= 0 ? HHT_ONDIVOPEN : HHT_ONDIVIDER;
      info->iItem = hidden >= 0 ? hidden : index;
      return info->iItem;
    }
  }
  const int item = HitTestItem(pt.x, pt.y);
  info->flags = item >= 0 ? HHT_ONHEADER : HHT_NOWHERE;
  info->iItem = item;
  return item;
}

void CHeaderModel::SetClientSize(int width, int height) {
  m_width = width;
  m_height = height;
}

void CHeaderModel::SetScrollOffset(int offset) {
  if (offset == m_offset) return;
  m_offset = offset;
  if (m_site) m_site->Invalidate();
}

void CHeaderModel::SetDragThreshold(int cx, int cy) {
  // At least 1, so that a press with no movement can never become a drag.
  m_dragCx = std::max(1, cx);
  m_dragCy = std::max(1, cy);
}

// ---- the header's operations ---------------------------------------------

int CHeaderModel::FindItemById(int columnId) const {
  // -1 stands for "no column" and never matches, even if an item carries it. When an id occurs
  // twice, the item shown further left is found.
  if (columnId == -1) return -1;
  for (int index : m_order) {
    if (m_items[static_cast<size_t>(index)].lParam == columnId) return index;
  }
  return -1;
}

// Ignores the divider zones, unlike HitTest. A rectangle excludes its right edge, so a zero-width
// item is never hit and neighbours do not overlap.
int CHeaderModel::HitTestItem(int x, int y) const {
  int left = -m_offset;
  for (int index : m_order) {
    const RECT rect{left, 0, left + m_items[static_cast<size_t>(index)].width, m_height};
    if (PtInRect(rect, POINT{x, y})) return index;
    left = rect.right;
  }
  return -1;
}

int CHeaderModel::GetItemAtOrder(int order, HDITEM* item, UINT mask) const {
  if (!item || order < 0 || order >= GetItemCount()) return GetItemCount();
  item->mask = mask;
  return GetItem(OrderToIndex(order), item);
}

void CHeaderModel::SetSortColumn(int columnId, int ascending) {
  // Looked up before the id changes, so that both the column losing the arrow and the one gaining
  // it are repainted. An id of -1 shows no arrow. The parent is not told.
  const int old = FindItemById(m_sortColumn);
  m_sortColumn = columnId;
  m_ascending = ascending;
  InvalidateItem(old);
  InvalidateItem(FindItemById(columnId));
}

int CHeaderModel::GetSortColumn(int* ascending) const {
  if (ascending) *ascending = m_ascending;
  return m_sortColumn;
}

void CHeaderModel::SetColumnIcon(int columnId, HICON icon) {
  if (!ValidColumnId(columnId)) return;
  const int index = FindItemById(columnId);
  // The title keeps showing beside the icon.
  if (index >= 0) m_items[static_cast<size_t>(index)].fmt |= HDF_STRING;
  // Stored by column id even when no item has that id yet; the icon then appears once such a
  // column is inserted.
  m_columnIcons[columnId] = icon;
  InvalidateItem(index);
}

HICON CHeaderModel::GetColumnIcon(int columnId) const {
  return ValidColumnId(columnId) ? m_columnIcons[columnId] : nullptr;
}

void CHeaderModel::SetColumnParam(int columnId, int value) {
  if (ValidColumnId(columnId)) m_columnParams[columnId] = value;
}

int CHeaderModel::GetColumnParam(int columnId) const {
  return ValidColumnId(columnId) ? m_columnParams[columnId] : 0;
}

int CHeaderModel::GetItemAlignment(int index) const {
  if (index < 0 || index >= GetItemCount()) return 0;
  switch (m_items[static_cast<size_t>(index)].fmt & HDF_JUSTIFYMASK) {
    case HDF_RIGHT:
      return 1;
    case HDF_CENTER:
      return 2;
    default:
      return 0;
  }
}

void CHeaderModel::SetItemAlignment(int index, int alignment) {
  if (index < 0 || index >= GetItemCount()) return;
  static const int kBits[] = {HDF_LEFT, HDF_RIGHT, HDF_CENTER};
  // 0, 1 and 2 mean left, right and centre; any other value is taken as raw format bits, of which
  // only the justify bits are kept.
  const int bits = alignment >= 0 && alignment <= 2 ? kBits[alignment] : (alignment & HDF_JUSTIFYMASK);
  int& fmt = m_items[static_cast<size_t>(index)].fmt;
  fmt = (fmt & ~HDF_JUSTIFYMASK) | bits;
  InvalidateItem(index);
}

void CHeaderModel::MoveItem(int columnId, int targetColumnId) {
  const int item = FindItemById(columnId);
  const int target = FindItemById(targetColumnId);
  if (item < 0 || target < 0) return;
  // Taken before the removal, so the column lands in the target's old place. In {A, B, C, D},
  // moving A to C gives {B, C, A, D}, behind the target, while moving D to B gives {A, D, B, C},
  // in front of it.
  const int targetOrder = IndexToOrder(target);
  m_order.erase(m_order.begin() + IndexToOrder(item));
  const int position = std::min(targetOrder, static_cast<int>(m_order.size()));
  m_order.insert(m_order.begin() + position, item);
  if (m_site) m_site->Invalidate();
}

void CHeaderModel::EndHover() {
  if (!m_hovering) return;
  if (m_site) m_site->KillHoverTimer();
  m_hovering = FALSE;
  // Repaints while m_hoverItem still names the item; after the next line its rectangle could no
  // longer be found.
  InvalidateItem(m_hoverItem);
  m_hoverItem = -1;
  if (m_site) m_site->HoverChanged(-1);
}

std::string CHeaderModel::GetToolTipText(int index) const {
  if (index < 0 || index >= GetItemCount()) return {};
  const std::string& title = m_items[static_cast<size_t>(index)].text;
  const size_t start = title.find_first_not_of(' ');
  // Leading spaces of the title are dropped. The prefix takes 9 bytes, which leaves 70 for the
  // title.
  std::string text = "Sort by: " + (start == std::string::npos ? std::string() : title.substr(start));
  if (text.size() > kToolTipBuffer - 1) text.resize(kToolTipBuffer - 1);
  return text;
}

// Accepts -1 and other invalid indexes without effect, so callers can pass a lookup result
// straight in.
void CHeaderModel::InvalidateItem(int index) {
  RECT rect;
  if (m_site && GetItemRect(index, &rect)) m_site->InvalidateRect(rect);
}

// ---- painting ------------------------------------------------------------

void CHeaderModel::PaintItems(ICanvas& canvas) {
  // Covers the full client area, including the part to the right of the last item, so nothing has
  // to be erased beforehand.
  canvas.FillRect(RECT{0, 0, m_width, m_height}, m_colours.background);
  m_itemsRight = 0;
  for (int index : m_order) {
    HDITEM item;
    item.mask = HDI_ALL;
    GetItem(index, &item);
    RECT rect;
    GetItemRect(index, &rect);
    // Ends up as the right edge of the last item shown, with the scroll offset already subtracted.
    // It is refreshed only by painting.
    m_itemsRight = rect.right;
    // A column of width 0 does not count as sorted, as its arrow would be drawn over the
    // neighbour.
    const int sorted = m_sortColumn != -1 && item.lParam == m_sortColumn && item.cxy >= 1;
    const int hot = index == m_hoverItem && m_hovering;
    // GTK has no inverting raster operation: the dragged item is drawn in the
    // inverse of every colour it would have, which is what inverting it gives.
    m_paintInverted = m_dragging && index == m_pressedItem;
    DrawHeaderItem(canvas, rect, item, sorted, m_ascending, hot);
    m_paintInverted = FALSE;
  }
}

// Draws one item into any rectangle, so the drag image uses it as well as PaintItems. The
// background and borders come first, then icon, title and arrow from left to right.
void CHeaderModel::DrawHeaderItem(ICanvas& canvas, const RECT& rect, const HDITEM& item, int sorted, int ascending,
                                  int hot) {
  auto colour = [this](COLORREF c) { return m_paintInverted ? color_Invert(c) : c; };
  const int m = m_margin;
  canvas.SelectFont(m_font);
  const COLORREF oldText = canvas.SetTextColor(colour(m_colours.text));

  draw_GradientRect(&canvas, rect.left, rect.top, rect.right, rect.bottom,
                    colour(hot ? m_colours.hotTop : m_colours.normalTop), colour(m_colours.bottom), 0);
  const COLORREF border = colour(m_colours.border);
  canvas.Line(rect.right - 1, rect.top + 3, rect.right - 1, rect.bottom - 3, border);
  canvas.Line(rect.left, rect.top, rect.right, rect.top, border);
  canvas.Line(rect.left, rect.bottom - 1, rect.right, rect.bottom - 1, border);

  const std::string title = ((item.mask & HDI_TEXT) && (item.fmt & HDF_STRING)) ? item.text : std::string();
  const int w = title.empty() ? 0 : canvas.GetTextExtent(title).cx;
  const int columnId = static_cast<int>(item.lParam);
  const HICON icon = ValidColumnId(columnId) ? m_columnIcons[columnId] : nullptr;
  // The width of the content, used to place it: with a margin of 6, a 40 pixel title with icon and
  // arrow needs 40 + 22 + 13 = 75.
  int needed = w;
  if (icon) needed += kIconSize + (title.empty() ? 0 : m);
  if (sorted) needed += kArrowSpace;

  const int align = item.fmt & HDF_JUSTIFYMASK;
  // Both justify bits set means that only the background and the borders are drawn.
  if (align != 3) {
    const int iconY = rect.top + (rect.Height() - kIconSize) / 2;
    int x = rect.left;
    int centreOffset = 0;
    if (align == HDF_LEFT) {
      x = rect.left + m;
    } else if (align == HDF_RIGHT) {
      // Content too wide for the item starts at the left edge instead of running out on that side.
      x = rect.right - needed - m > rect.left ? rect.right - needed - m : rect.left;
    } else {
      centreOffset = std::max(0, (rect.Width() - needed) / 2);
      x = rect.left + centreOffset;
    }
    if (icon) {
      canvas.DrawIcon(x, iconY, icon, kIconSize, kIconSize);
      x += kIconSize + m;
    }
    // These two lines keep the text at least a margin away from the left edge. For a centred title
    // with an offset of 2 and a margin of 6, x moves by the missing 4.
    if (align == HDF_RIGHT && x < rect.left + m) x = rect.left + m;
    if (align == HDF_CENTER && centreOffset < m) x += m - centreOffset;

    RECT textRect{x, rect.top, rect.right, rect.bottom};
    // Keeps the title clear of the arrow, so a long one ends in an ellipsis before it. The limit
    // never falls left of x, which would turn the rectangle inside out.
    if (sorted) textRect.right = std::max(rect.right - kArrowSpace, x);
    canvas.DrawText(title, textRect, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);

    if (sorted) {
      // The arrow follows the title if it fits, else it sits at the right end. With the right edge
      // at 100 and x = 10, a title of 60 puts it at 74 to 83; a title of 85 puts it at 87 to 96.
      const int arrowLeft = x + w + kArrowSpace > rect.right ? rect.right - kArrowSpace : x + w + 4;
      DrawSortArrow(canvas, RECT{arrowLeft, rect.top, arrowLeft + 9, rect.bottom}, ascending);
    }
  }
  // The canvas is handed back with its former text colour and the default font, so that one item
  // cannot affect the next drawing.
  canvas.SetTextColor(oldText);
  canvas.SelectFont(FontDesc{});
}

void CHeaderModel::DrawSortArrow(ICanvas& canvas, const RECT& rect, int ascending) {
  const int height = rect.Height();
  if (height < 0) return;
  const COLORREF colour = m_paintInverted ? color_Invert(m_colours.sortArrow) : m_colours.sortArrow;
  const int top = rect.top + (height - 5) / 2;
  const int centre = rect.left + 4;
  // Five centred rows, one pixel high each: widths 1, 3, 5, 7, 9 make the ascending arrow point
  // up, and 9 down to 1 make the descending one point down. In a height of 24 they fill rows 9 to
  // 13.
  for (int row = 0; row < 5; ++row) {
    const int width = ascending ? 1 + 2 * row : 9 - 2 * row;
    const int left = centre - width / 2;
    canvas.FillRect(left, top + row, left + width, top + row + 1, colour);
  }
}

// ---- input ---------------------------------------------------------------

void CHeaderModel::UpdateHitTest(POINT point) {
  m_lastHit.pt = point;
  HitTest(&m_lastHit);
  // The id is kept with the hit for the handlers that follow; it is -1 when no item was hit.
  m_hitColumnId = GetItemColumnId(m_lastHit.iItem);
}

// Forgets the press only. Ending a drag and giving up the capture are left to the caller.
void CHeaderModel::ResetPress() {
  m_pressedItem = -1;
  m_pressedOrder = -1;
  m_dividerPressed = FALSE;
  m_trackItem = -1;
}

void CHeaderModel::OnLButtonDown(POINT point) {
  m_dragging = FALSE;
  m_dividerPressed = FALSE;
  m_downPoint = point;
  EndHover();
  UpdateHitTest(point);
  if (m_lastHit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) {
    m_dividerPressed = TRUE;
    m_pressedItem = -1;
    m_trackItem = -1;
    HDITEM item;
    item.mask = HDI_ALL;
    GetItem(m_lastHit.iItem, &item);
    // If the parent refuses, m_dividerPressed stays set without a track item: moves then change
    // nothing, and the press cannot turn into a click or a drag.
    if (!m_site || m_site->Notify(HDN_BEGINTRACK, m_lastHit.iItem, 0, &item) == 0) {
      m_trackItem = m_lastHit.iItem;
      m_trackStartX = point.x;
      m_trackStartWidth = item.cxy;
    }
  } else if (m_lastHit.flags & HHT_ONHEADER) {
    m_pressedItem = HitTestItem(point.x, point.y);
    // A snapshot taken at the press. The drag and click notifications send this data, not the
    // item's state at that later moment.
    m_pressedData = HDITEM{};
    m_pressedData.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM | HDI_ORDER;
    GetItem(m_pressedItem, &m_pressedData);
    m_pressedOrder = IndexToOrder(m_pressedItem);
  }
  // With the capture, moves and the release arrive even outside the header. A press on empty space
  // takes none.
  if (m_site && (m_pressedItem >= 0 || m_dividerPressed)) m_site->SetCapture();
}

void CHeaderModel::TrackDivider(POINT point) {
  if (m_trackItem < 0) return;
  // Measured from the press and not from the last move, so no rounding or clamping builds up. From
  // width 80 pressed at x = 200, x = 230 gives 110, x = 100 gives 0, and going back to 210 gives
  // 90.
  const int width = std::max(0, m_trackStartWidth + point.x - m_trackStartX);
  Item& item = m_items[static_cast<size_t>(m_trackItem)];
  if (item.width == width) return;
  // Stored before the parent is notified, so that it reads the new width when it lays out its
  // columns. An unchanged width returned above without a message.
  item.width = width;
  if (!m_site) return;
  HDITEM data;
  data.mask = HDI_ALL;
  GetItem(m_trackItem, &data);
  m_site->Notify(HDN_TRACK, m_trackItem, 0, &data);
  m_site->Notify(HDN_ITEMCHANGED, m_trackItem, 0, &data);
  m_site->Invalidate();
}

void CHeaderModel::OnMouseMove(POINT point, BOOL leftDown) {
  UpdateHitTest(point);
  if (leftDown && m_dividerPressed) {
    TrackDivider(point);
    return;
  }
  if (leftDown && m_pressedItem != -1) {
    EndHover();
    if (!m_dragging) {
      // Movement beyond the threshold in either direction starts the drag; up to then the press
      // still counts as a click. With a threshold of 4, moving 4 pixels does nothing and moving 5
      // begins it.
      if (std::abs(point.x - m_downPoint.x) <= m_dragCx && std::abs(point.y - m_downPoint.y) <= m_dragCy) return;
      if (m_site && m_site->Notify(HDN_BEGINDRAG, m_pressedItem, 1, &m_pressedData) != 0) {
        // Refused: the press no longer starts a drag or counts as a click.
        ResetPress();
        return;
      }
      RECT rect;
      GetItemRect(m_pressedItem, &rect);
      if (m_site) m_site->CreateDragImage(rect, m_pressedItem);
      InvalidateItem(m_pressedItem);
      m_dragging = TRUE;
      if (m_site && !m_site->HoldsCapture()) m_site->SetCapture();
    }
    if (m_site) m_site->MoveDragImage(point);
    const int item = HitTestItem(point.x, point.y);
    int drop = -1;
    if (item >= 0) {
      RECT rect;
      GetItemRect(item, &rect);
      drop = item;
      // The drop position is the index of the item to insert before. In the left half that is the
      // item itself, in the right half the next one, or the count for the end. With three unmoved
      // items of width 100, x = 120 gives 1, x = 160 gives 2 and x = 260 gives 3.
      if (point.x > (rect.left + rect.right) / 2) {
        const int next = IndexToOrder(item) + 1;
        drop = next < GetItemCount() ? OrderToIndex(next) : GetItemCount();
      }
    }
    if (m_site) m_site->SetDragCursor(item < 0);
    // Updates the arrow only when the position changes; -1, over no item, hides it.
    if (drop != m_dropPosition) OnSetHotDivider(FALSE, drop);
    return;
  }
  // The button is down but no press is active here, as after a refused drag, so there is neither
  // drag nor hover.
  if (leftDown) return;
  if (!m_hovering) {
    // Started once per hover; the timer notices when the pointer leaves, and EndHover stops it.
    if (m_site) m_site->StartHoverTimer();
    m_hovering = TRUE;
  }
  const int item = HitTestItem(point.x, point.y);
  if (item != m_hoverItem) {
    InvalidateItem(m_hoverItem);
    m_hoverItem = item;
    InvalidateItem(item);
    if (m_site) m_site->HoverChanged(item);
  }
}

// Takes either a packed point or an insert-before index, where the count means behind the last
// item. Values outside 0 to count hide the arrow and clear the stored position.
int CHeaderModel::OnSetHotDivider(BOOL isPoint, LPARAM position) {
  int drop = static_cast<int>(position);
  if (isPoint) drop = HitTestItem(GET_X_LPARAM(position), GET_Y_LPARAM(position));
  const int count = GetItemCount();
  if (drop < 0 || drop > count) {
    if (m_site) m_site->HideDropArrow();
    m_dropPosition = -1;
    m_dropOrder = -1;
    return drop;
  }
  int x = 0;
  if (drop == count) {
    RECT last{};
    if (count > 0) GetItemRect(OrderToIndex(count - 1), &last);
    x = last.right;
  } else {
    RECT rect;
    GetItemRect(drop, &rect);
    // One pixel left of the item, which is where its left neighbour draws the separator line. At
    // the end the arrow stands at the last right edge, or at 0 without items.
    x = rect.left - 1;
  }
  if (m_site) m_site->ShowDropArrow(POINT{x, m_height / 2});
  m_dropPosition = drop;
  m_dropOrder = drop == count ? count : IndexToOrder(drop);
  return drop;
}

void CHeaderModel::DropAt(int item, int dropPosition) {
  const int count = GetItemCount();
  if (item < 0 || item >= count || dropPosition < 0 || dropPosition > count || dropPosition == item) return;
  std::vector<int> order = m_order;
  // The drop position names an item and not a place in the order, so it can still be found after
  // the removal. With {0, 1, 2}, dropping item 0 before item 2 goes through {1, 2} to {1, 0, 2}.
  order.erase(std::find(order.begin(), order.end(), item));
  if (dropPosition == count) {
    order.push_back(item);
  } else {
    order.insert(std::find(order.begin(), order.end(), dropPosition), item);
  }
  m_order = order;
}

void CHeaderModel::FinishDrag(BOOL reorder) {
  m_dragging = FALSE;
  const std::vector<int> before = m_order;
  // Must come before OnSetHotDivider below, which resets the drop position. The parent is
  // repainted only if the order really changed.
  if (reorder) DropAt(m_pressedItem, m_dropPosition);
  if (m_site && m_order != before) m_site->InvalidateParent();
  if (m_site) {
    m_site->DestroyDragImage();
    if (m_site->HoldsCapture()) m_site->ReleaseCapture();
  }
  OnSetHotDivider(FALSE, -1);
  if (m_site) m_site->Invalidate();
}

void CHeaderModel::OnLButtonUp(POINT point) {
  UpdateHitTest(point);
  if (m_dragging) {
    // Cleared before the parent is asked, so that a cancel from within its handler does not finish
    // the same drag a second time. The message carries the drop position as its item, and a
    // nonzero answer keeps the old order.
    m_dragging = FALSE;
    const LRESULT refused = m_site ? m_site->Notify(HDN_ENDDRAG, m_dropPosition, 0, &m_pressedData) : 0;
    FinishDrag(refused == 0);
  } else if (m_dividerPressed) {
    HDITEM item;
    item.mask = HDI_ALL;
    // When the parent refused the track there is no track item, so the item now under the pointer
    // is reported instead.
    const int index = m_trackItem >= 0 ? m_trackItem : m_lastHit.iItem;
    GetItem(index, &item);
    if (m_site) m_site->Notify(HDN_ENDTRACK, index, 0, &item);
  } else if (m_pressedItem != -1 && (m_lastHit.flags & HHT_ONHEADER) && m_lastHit.iItem == m_pressedItem) {
    const int columnId = GetItemColumnId(m_pressedItem);
    int ascending = 1;
    const int current = GetSortColumn(&ascending);
    // A click on the column already sorted ascending switches it to descending; a click on any
    // other column, or on a descending one, sorts ascending.
    SetSortColumn(columnId, current == columnId && ascending ? 0 : 1);
    // The values are copied, and the press and capture given up, before the parent hears of the
    // click. Its handler may change items or open a window, and finds the header idle with the new
    // sort column set.
    const int clicked = m_pressedItem;
    HDITEM data = m_pressedData;
    ResetPress();
    if (m_site) {
      if (m_site->HoldsCapture()) m_site->ReleaseCapture();
      m_site->Notify(HDN_ITEMCLICK, clicked, 0, &data);
    }
    return;
  }
  ResetPress();
  if (m_site && m_site->HoldsCapture()) m_site->ReleaseCapture();
}

void CHeaderModel::OnLButtonDblClk(POINT point) {
  UpdateHitTest(point);
  if (!(m_lastHit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN))) return;
  HDITEM item;
  item.mask = HDI_ALL;
  GetItem(m_lastHit.iItem, &item);
  if (m_site) m_site->Notify(HDN_DIVIDERDBLCLICK, m_lastHit.iItem, 0, &item);
}

void CHeaderModel::OnRButtonDown(POINT point) {
  EndHover();
  UpdateHitTest(point);
  if (!m_site) return;
  if (m_lastHit.flags & HHT_ONHEADER) {
    // Posts an item with its column id, or -1 and 0 for empty space. A right click on a divider or
    // outside the header posts nothing.
    m_site->PostRClick(m_lastHit.iItem, m_hitColumnId);
  } else if (m_lastHit.flags & HHT_NOWHERE) {
    m_site->PostRClick(-1, 0);
  }
}

void CHeaderModel::OnCancelMode() {
  EndHover();
  // The order stays as it was and the parent gets no end-of-drag message. A width already changed
  // by tracking is kept.
  if (m_dragging) FinishDrag(FALSE);
  ResetPress();
  if (m_site && m_site->HoldsCapture()) m_site->ReleaseCapture();
}

void CHeaderModel::OnHoverTimer(BOOL cursorInside) {
  // A pointer still inside needs nothing, since mouse moves keep the hovered item up to date.
  if (!cursorInside) EndHover();
}
