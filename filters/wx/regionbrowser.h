#pragma once
// The region browser, the content of the "Region Filters" pane: the area
// lists above, the unidentified-servers row, and the world map at the
// bottom.  Every change goes into the region model (filters/regions.h) and
// the server list is asked to filter again (WM_SV_REFILTER).  What the
// views decide is in filters/regionbrowsermodel.h.
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/treelist.h>
#include <wx/window.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filters/regionbrowsermodel.h"
#include "platform/wx/window.h"

class wxSimplebook;
class CRegionBrowserParentView;
class wxDataViewEvent;

// Icons as pixels, from the icon files of the install folder: safe on any
// thread (no toolkit bitmaps are made).  The region model's icon hooks.
HICON regionicons_LoadIconFile(const char* path, int size);
// Until the application's own icon loader exists: icon file number of
// "<install>/Graphics/Icons/Application".
void regionicons_Install(const std::string& installFolder);
HICON regionicons_LoadAppIcon(unsigned number, int size);

// The world map: 32 areas, their markers, hover and selection.  Images load
// on a worker of the view as pixels; bitmaps are made on the window thread.
class CRegionBrowserMapView : public wxWindow, public CWndBase {
 public:
  CRegionBrowserMapView(wxWindow* parent, HWND notify, const std::string& installFolder);
  ~CRegionBrowserMapView() override;

  int GetRegionState(int area) const;
  void SetRegionState(int area, int state);
  void SetSelectedArea(int area);
  int GetSelectedArea() const { return m_selected; }
  int GetHoveredArea() const { return m_hovered; }
  // 1: a click stores the area as "InitialRegionIndex" (the wizard sets 0).
  void SetStoreSelection(int store) { m_storeSelection = store; }
  bool ImagesLoaded() const { return m_imagesLoaded; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Images;
  void OnPaint(wxPaintEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnDoubleClick(wxMouseEvent& event);
  void TakeImages();
  int HitTest(const wxPoint& point) const;

  HWND m_notify;
  std::mutex m_loadedLock;
  std::unique_ptr<Images> m_loaded;  // from the loader, until taken
  std::thread m_loader;
  HICON m_areaIcons[REGION_AREA_COUNT] = {};
  HICON m_hotIcons[REGION_AREA_COUNT] = {};
  HICON m_marker = nullptr;
  wxBitmap m_map;
  int m_states[REGION_AREA_COUNT] = {};
  int m_selected = -1;
  int m_hovered = -1;
  int m_storeSelection = 1;
  bool m_imagesLoaded = false;
};

// One area's regions and groups as a tree with tri-state check boxes: the
// area's own row on top, then its groups and regions in the model's order.
// Filled on the window thread.
class CRegionAreaView : public wxTreeListCtrl {
 public:
  CRegionAreaView(wxWindow* parent, CRegionBrowserParentView* owner, int area);
  // Clears and refills the list from the model, then asks for a re-filter.
  void Fill();
  // Recomputes every row's check and tells the map the area's state.
  void UpdateStates();
  int Area() const { return m_area; }
  // The first row of that description; invalid when none.
  wxTreeListItem FindRow(const std::string& description);
  // A click on a row's check box: the model changes, the checks follow and
  // the server list filters again.
  void Toggle(const wxTreeListItem& item);

 private:
  void AddRecords(const wxTreeListItem& parentItem, CRegion* region, const std::string& parentKey);
  int FlagImage(CRegion* region);
  void OnChecked(wxTreeListEvent& event);
  void OnExpandedOrCollapsed(wxDataViewEvent& event);

  CRegionBrowserParentView* m_owner;
  const int m_area;
  wxImageList m_flags;
};

// The unidentified-servers row: check glyph, icon 39 and name on the strip's
// top colour.  A click on the check column flips the check and posts
// WM_SV_LISTCHECKTOGGLED (lParam the new state) to the notify window.
class CUnidentifiedRow : public wxWindow {
 public:
  CUnidentifiedRow(wxWindow* parent, HWND notify, const std::string& installFolder);
  ~CUnidentifiedRow() override;
  void SetChecked(bool checked);
  bool IsChecked() const { return m_checked; }
  void SetRowColour(COLORREF colour);
  COLORREF GetRowColour() const { return m_colour; }
  // The row's drawn image at its current size (what the screen shows).
  wxBitmap Render();

 private:
  void Draw(wxDC& dc);
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);

  HWND m_notify;
  HICON m_checkedGlyph = nullptr;
  HICON m_uncheckedGlyph = nullptr;
  HICON m_icon = nullptr;
  COLORREF m_colour = 0;
  bool m_checked = false;
};

// The pane's view.
class CRegionBrowserParentView : public wxPanel, public CWndBase {
 public:
  CRegionBrowserParentView(wxWindow* parent, const std::string& installFolder);
  ~CRegionBrowserParentView() override;

  // Rebuilds an area's list from the model (the wizard calls it after it
  // changed the model); nothing for an area without a list.
  void RefreshRegion(int area);
  void SetAreaState(int area, int state);
  CRegionBrowserMapView* GetMapView() const { return m_map; }
  // The area whose list is shown, -1 for none.
  int GetShownArea() const { return m_shownArea; }
  CRegionAreaView* GetAreaView(int area) const;
  CUnidentifiedRow* GetUnidentifiedRow() const { return m_unidentified; }
  const RegionStripColours& GetStripColours() const { return m_strip; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void BuildAreaViews();
  void ShowArea(int area);
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);
  void ApplyColours();

  CRegionBrowserMapView* m_map = nullptr;
  CUnidentifiedRow* m_unidentified = nullptr;
  RegionStripColours m_strip{};
  int m_colourListener = 0;
  wxSimplebook* m_book = nullptr;
  CRegionAreaView* m_views[REGION_AREA_COUNT] = {};
  std::vector<CRegionAreaView*> m_pages;
  int m_shownArea = -1;
  bool m_built = false;
};

// The pane's content; the main frame keeps it in g_pRegionBrowser.
CRegionBrowserParentView* regionbrowser_Create(wxWindow* parent, const std::string& installFolder);
extern CRegionBrowserParentView* g_pRegionBrowser;  // window thread only

// The server list, told to apply the filters again.
void regionbrowser_RequestRefilter();

// "Stop Region Filtering": only while the browser exists, region filtering
// switches to the other state and the server list filters again.
void regionbrowser_ToggleFiltering();
// 1 while region filtering is on (0 also without a region model).
int regionbrowser_IsFilteringEnabled();
