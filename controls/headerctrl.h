#pragma once
// CHeaderCtrlEx: the header window of every list.  Its behaviour lives in
// CHeaderModel (controls/headermodel.h); this window paints the model,
// feeds it the mouse, and supplies what it asks for: notifications to the
// parent (WM_NOTIFY with an NMHEADER, sent; WM_SV_HEADERRCLICK, posted), the
// hover timer, mouse capture, the drag image and the red drop arrow.
//
// The parent receives notifications when it is a CWndBase (or has one among
// its ancestors).  The header is always 24 pixels high.
#include <string>

#include <wx/popupwin.h>
#include <wx/window.h>

#include "controls/headermodel.h"
#include "platform/wx/window.h"

class CHeaderCtrlEx;

// The image of the dragged column, following the cursor.
class CHcExDragWnd : public wxPopupWindow {
 public:
  CHcExDragWnd() = default;
  // The rectangle is in screen coordinates.  FALSE when the window could
  // not be made.
  virtual BOOL Create(int left, int top, int right, int bottom, CHeaderCtrlEx* header, int item,
                      const HDITEM& data);
  virtual void DrawImage(wxDC& dc);

 private:
  void OnPaint(wxPaintEvent& event);

  CHeaderCtrlEx* m_header = nullptr;
  int m_item = -1;
  HDITEM m_data;
};

// The drop arrow: an arrow pointing down above the header and one pointing
// up below it, both at the place the column would be dropped.
class CHcExDropWnd : public wxPopupWindow {
 public:
  explicit CHcExDropWnd(COLORREF colour) : m_colour(colour) {}
  virtual BOOL Create(wxWindow* parent, int headerHeight);
  // Shows it, unactivated and on top, centred on the screen point.
  void MoveTo(int x, int y);
  int GetArrowHeight() const { return m_height; }

 private:
  void OnPaint(wxPaintEvent& event);

  COLORREF m_colour;
  int m_height = 0;
};

class CHeaderCtrlEx : public wxWindow, public CWndBase, private IHeaderSite {
 public:
  CHeaderCtrlEx() = default;
  CHeaderCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
  ~CHeaderCtrlEx() override;
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  CHeaderModel& Model() { return m_model; }
  const CHeaderModel& Model() const { return m_model; }

  // Items (the list's column operations go through these).
  int GetItemCount() const { return m_model.GetItemCount(); }
  int InsertItem(int index, const HDITEM& item) { return m_model.InsertItem(index, item); }
  BOOL DeleteItem(int index) { return m_model.DeleteItem(index); }
  BOOL GetItem(int index, HDITEM* item) const { return m_model.GetItem(index, item); }
  BOOL SetItem(int index, const HDITEM& item) { return m_model.SetItem(index, item); }
  std::vector<int> GetOrderArray() const { return m_model.GetOrderArray(); }
  BOOL SetOrderArray(const std::vector<int>& order) { return m_model.SetOrderArray(order); }
  int OrderToIndex(int order) const { return m_model.OrderToIndex(order); }
  BOOL GetItemRect(int index, RECT* rect) const { return m_model.GetItemRect(index, rect); }
  int HitTest(HDHITTESTINFO* info) const { return m_model.HitTest(info); }
  // The list's horizontal scroll position.
  void SetScrollOffset(int offset) { m_model.SetScrollOffset(offset); }

  int FindItemById(int columnId) const { return m_model.FindItemById(columnId); }
  int HitTestItem(int x, int y) const { return m_model.HitTestItem(x, y); }
  int GetItemAtOrder(int order, HDITEM* item, UINT mask) const { return m_model.GetItemAtOrder(order, item, mask); }
  void SetSortColumn(int columnId, int ascending) { m_model.SetSortColumn(columnId, ascending); }
  int GetSortColumn(int* ascending) const { return m_model.GetSortColumn(ascending); }
  void SetColumnIcon(int columnId, HICON icon) { m_model.SetColumnIcon(columnId, icon); }
  void SetColumnParam(int columnId, int value) { m_model.SetColumnParam(columnId, value); }
  int GetItemAlignment(int index) const { return m_model.GetItemAlignment(index); }
  void SetItemAlignment(int index, int alignment) { m_model.SetItemAlignment(index, alignment); }
  void MoveItem(int columnId, int targetColumnId) { m_model.MoveItem(columnId, targetColumnId); }
  int GetItemsRight() const { return m_model.GetItemsRight(); }
  void EndHover() { m_model.EndHover(); }
  void PaintItems(wxDC& dc);
  void DrawHeaderItem(wxDC& dc, const RECT& rect, const HDITEM& item, int sorted, int ascending, int hot);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  wxSize DoGetBestSize() const override;
  void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;

 private:
  // IHeaderSite
  LRESULT Notify(int code, int item, int button, const HDITEM* pitem) override;
  void PostRClick(int item, int columnId) override;
  void Invalidate() override;
  void InvalidateRect(const RECT& rect) override;
  void InvalidateParent() override;
  void StartHoverTimer() override;
  void KillHoverTimer() override;
  void SetCapture() override;
  void ReleaseCapture() override;
  BOOL HoldsCapture() override;
  void CreateDragImage(const RECT& itemRect, int item) override;
  void MoveDragImage(POINT centre) override;
  void DestroyDragImage() override;
  void ShowDropArrow(POINT centre) override;
  void HideDropArrow() override;
  void SetDragCursor(BOOL noDrop) override;
  void HoverChanged(int item) override;

  void Init();
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  CHeaderModel m_model;
  CHcExDragWnd* m_dragWnd = nullptr;
  CHcExDropWnd* m_dropWnd = nullptr;
  bool m_noDropCursor = false;
};
