#pragma once
// The header of every list: items (width, title, format, column id as item
// data), their display order, hit tests, the sort column, per-column icons,
// hover, press, divider tracking and column drag, and the painting of all
// items onto a canvas.  No wx here: CHeaderCtrlEx (controls/headerctrl.h)
// feeds it mouse input and carries out what it asks of its IHeaderSite;
// tests drive it directly.
//
// Item index = the position an item was inserted at (like HDM_INSERTITEM);
// display position (order) = where it is shown.  Column ids 0 to 63 carry
// icons and values; the item data of every item is its column id.
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/windefs.h"

constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr UINT HDI_LPARAM = 0x0008;
constexpr UINT HDI_IMAGE = 0x0020;
constexpr UINT HDI_ORDER = 0x0080;
constexpr UINT HDI_ALL = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM | HDI_IMAGE | HDI_ORDER;

constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
constexpr int HDF_CENTER = 0x0002;
constexpr int HDF_JUSTIFYMASK = 0x0003;
constexpr int HDF_IMAGE = 0x0800;
constexpr int HDF_BITMAP = 0x2000;
constexpr int HDF_STRING = 0x4000;

constexpr UINT HHT_NOWHERE = 0x0001;
constexpr UINT HHT_ONHEADER = 0x0002;
constexpr UINT HHT_ONDIVIDER = 0x0004;
constexpr UINT HHT_ONDIVOPEN = 0x0008;
constexpr UINT HHT_ABOVE = 0x0100;
constexpr UINT HHT_BELOW = 0x0200;
constexpr UINT HHT_TORIGHT = 0x0400;
constexpr UINT HHT_TOLEFT = 0x0800;

// Notification codes the header sends its parent (WM_NOTIFY, lParam an
// NMHEADER*).  HDN_ITEMCLICK follows the header's own sort change, so the
// parent re-sorts by the new sort column on it (the list's column click).
constexpr int HDN_FIRST = -300;
constexpr int HDN_ITEMCHANGED = HDN_FIRST - 1;
constexpr int HDN_ITEMCLICK = HDN_FIRST - 2;
constexpr int HDN_DIVIDERDBLCLICK = HDN_FIRST - 5;
constexpr int HDN_BEGINTRACK = HDN_FIRST - 6;
constexpr int HDN_ENDTRACK = HDN_FIRST - 7;
constexpr int HDN_TRACK = HDN_FIRST - 8;
constexpr int HDN_BEGINDRAG = HDN_FIRST - 10;
constexpr int HDN_ENDDRAG = HDN_FIRST - 11;

struct HDITEM {
  UINT mask = 0;
  int cxy = 0;          // width
  std::string text;     // title
  int fmt = 0;
  LPARAM lParam = 0;    // the column id
  int iImage = 0;
  int iOrder = 0;       // display position
};

struct NMHEADER {
  NMHDR hdr;
  int iItem = -1;
  int iButton = 0;
  const HDITEM* pitem = nullptr;
};

struct HDHITTESTINFO {
  POINT pt;
  UINT flags = 0;
  int iItem = -1;
};

// What the header model asks of its window.
class IHeaderSite {
 public:
  virtual ~IHeaderSite() = default;
  // WM_NOTIFY to the parent; its answer (0 when there is no parent).
  virtual LRESULT Notify(int code, int item, int button, const HDITEM* pitem) = 0;
  // WM_SV_HEADERRCLICK posted to the parent.
  virtual void PostRClick(int item, int columnId) = 0;
  virtual void Invalidate() = 0;
  virtual void InvalidateRect(const RECT& rect) = 0;
  virtual void InvalidateParent() = 0;
  // Timer 100 every 64 ms while hovering.
  virtual void StartHoverTimer() = 0;
  virtual void KillHoverTimer() = 0;
  virtual void SetCapture() = 0;
  virtual void ReleaseCapture() = 0;
  virtual BOOL HoldsCapture() = 0;
  // The drag image over the item's rectangle (client coordinates), moved so
  // that it is centred on the cursor.
  virtual void CreateDragImage(const RECT& itemRect, int item) = 0;
  virtual void MoveDragImage(POINT centre) = 0;
  virtual void DestroyDragImage() = 0;
  // The drop arrow centred on the point (client coordinates).
  virtual void ShowDropArrow(POINT centre) = 0;
  virtual void HideDropArrow() = 0;
  // The no-drop cursor (resource 130) or the standard arrow while dragging.
  virtual void SetDragCursor(BOOL noDrop) = 0;
  // The hovered item changed (its tooltip text changes with it).
  virtual void HoverChanged(int item) = 0;
};

class CHeaderModel {
 public:
  static constexpr int kHeight = 24;
  static constexpr int kMaxColumnId = 63;
  static constexpr UINT_PTR kHoverTimer = 100;
  static constexpr UINT kHoverInterval = 64;
  // Half the width of the zone around an item's right edge that grabs the
  // divider.
  static constexpr int kDividerZone = 4;

  struct Colours {
    COLORREF text;
    COLORREF background;
    COLORREF normalTop;
    COLORREF hotTop;
    COLORREF border;
    COLORREF bottom;
    COLORREF sortArrow;
  };

  explicit CHeaderModel(IHeaderSite* site = nullptr);
  void SetSite(IHeaderSite* site) { m_site = site; }

  // Items (the HDM_ operations).
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  // Returns the new item's index, -1 on failure.  Without HDI_ORDER the item
  // is shown at the display position equal to its index.
  int InsertItem(int index, const HDITEM& item);
  BOOL DeleteItem(int index);
  BOOL GetItem(int index, HDITEM* item) const;
  BOOL SetItem(int index, const HDITEM& item);
  std::vector<int> GetOrderArray() const { return m_order; }
  // FALSE (nothing changed) unless the array is a permutation of the items.
  BOOL SetOrderArray(const std::vector<int>& order);
  int OrderToIndex(int order) const;
  int IndexToOrder(int index) const;
  BOOL GetItemRect(int index, RECT* rect) const;
  int HitTest(HDHITTESTINFO* info) const;
  int GetItemColumnId(int index) const;

  // Geometry of the window: client size and the list's horizontal scroll.
  void SetClientSize(int width, int height);
  SIZE GetClientSize() const { return SIZE{m_width, m_height}; }
  void SetScrollOffset(int offset);
  void SetDragThreshold(int cx, int cy);

  // The header's own operations.
  int FindItemById(int columnId) const;
  int HitTestItem(int x, int y) const;
  // The GetItem result, or the item count when the item is null or the
  // display position is out of range.
  int GetItemAtOrder(int order, HDITEM* item, UINT mask) const;
  void SetSortColumn(int columnId, int ascending);
  int GetSortColumn(int* ascending) const;
  void SetColumnIcon(int columnId, HICON icon);
  HICON GetColumnIcon(int columnId) const;
  void SetColumnParam(int columnId, int value);
  int GetColumnParam(int columnId) const;
  int GetItemAlignment(int index) const;
  void SetItemAlignment(int index, int alignment);
  void MoveItem(int columnId, int targetColumnId);
  int GetItemsRight() const { return m_itemsRight; }
  void EndHover();
  // "Sort by: " and the title without its leading blanks, at most 79 bytes.
  std::string GetToolTipText(int index) const;

  // Painting.
  void PaintItems(ICanvas& canvas);
  void DrawHeaderItem(ICanvas& canvas, const RECT& rect, const HDITEM& item, int sorted, int ascending, int hot);
  void DrawSortArrow(ICanvas& canvas, const RECT& rect, int ascending);
  const Colours& GetColours() const { return m_colours; }
  void OnSysColorChange();

  // Input, in client coordinates.
  void OnLButtonDown(POINT point);
  void OnMouseMove(POINT point, BOOL leftDown);
  void OnLButtonUp(POINT point);
  void OnLButtonDblClk(POINT point);
  void OnRButtonDown(POINT point);
  void OnCancelMode();
  // Timer 100: the hover ends when the cursor left the window.
  void OnHoverTimer(BOOL cursorInside);
  // The drop arrow for a position (an item index, the count meaning last),
  // or for a point (x low word, y high word) when isPoint is nonzero.
  int OnSetHotDivider(BOOL isPoint, LPARAM position);

  // State, for the window and for tests.
  BOOL IsDragging() const { return m_dragging; }
  BOOL IsTracking() const { return m_dividerPressed; }
  BOOL IsHovering() const { return m_hovering; }
  int GetHoverItem() const { return m_hoverItem; }
  int GetPressedItem() const { return m_pressedItem; }
  int GetDropPosition() const { return m_dropPosition; }
  const HDHITTESTINFO& GetLastHitTest() const { return m_lastHit; }

 private:
  struct Item {
    int width = 0;
    std::string text;
    int fmt = 0;
    LPARAM lParam = 0;
    int image = 0;
  };

  int ItemLeft(int index) const;
  void UpdateHitTest(POINT point);
  void InvalidateItem(int index);
  void ResetPress();
  void FinishDrag(BOOL reorder);
  void DropAt(int item, int dropPosition);
  void TrackDivider(POINT point);
  void ComputeColours();

  IHeaderSite* m_site;
  std::vector<Item> m_items;
  std::vector<int> m_order;
  int m_width = 0;
  int m_height = kHeight;
  int m_offset = 0;
  int m_dragCx = 4;
  int m_dragCy = 4;

  Colours m_colours{};
  FontDesc m_font{"Arial", 14, 400};
  int m_margin = 6;
  BOOL m_paintInverted = FALSE;

  HDITEM m_pressedData;
  HDHITTESTINFO m_lastHit;
  int m_hitColumnId = -1;
  int m_dropPosition = -1;
  int m_dropOrder = -1;
  int m_pressedItem = -1;
  int m_pressedOrder = -1;
  BOOL m_dragging = FALSE;
  BOOL m_dividerPressed = FALSE;
  int m_trackItem = -1;
  int m_trackStartX = 0;
  int m_trackStartWidth = 0;
  int m_sortColumn = -1;
  int m_ascending = 1;
  int m_itemsRight = 0;
  POINT m_downPoint;
  BOOL m_hovering = FALSE;
  int m_hoverItem = -1;
  HICON m_columnIcons[kMaxColumnId + 1] = {};
  int m_columnParams[kMaxColumnId + 1] = {};
};
