/*
 * Shows a clickable map of areas, one checkable tree of regions per area and a row for
 * unidentified servers, and writes the user's choices into the region model. Map and row post
 * messages to the parent view, which changes the model or switches the list; an area list changes
 * the model directly, then reads its check marks back and reports the area's state to the map.
 * Changes to the filter post a refilter request to the contents view. The map's images are loaded
 * on a worker thread and handed over under a lock; the rest runs on the window thread.
 * regionicons_Install has to run before icons are loaded by number.
 */
#include "filters/wx/regionbrowser.h"

#include <algorithm>

#include <wx/dataview.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/log.h>
#include <wx/simplebook.h>
#include <wx/treelist.h>

#include "core/messages.h"
#include "core/neighbours/views.h"
#include "core/settings.h"
#include "platform/paths.h"
#include "platform/syscolors.h"
#include "platform/wx/wxcanvas.h"

// Set by regionbrowser_Create once the constructor has returned, so code that runs during
// construction does not find the new view here yet.
CRegionBrowserParentView* g_pRegionBrowser = nullptr;

namespace {

// The map view's own message: its images are ready to take.
constexpr UINT WM_SV_REGIONIMAGES = WM_USER + 704;
constexpr unsigned kMarkerIcon = 86;
constexpr unsigned kUnidentifiedIcon = 39;
// The glyph numbers name files in the Glyphs folder, so 486 is read from 486.ico.
constexpr int kCheckedGlyph = 486;
constexpr int kUncheckedGlyph = 487;

std::string g_appIconFolder;  // set on the window thread before any loader runs

// Null when no framework is set or when it is of another type, so callers test the result before
// use.
CRegionModel* Model() { return dynamic_cast<CRegionModel*>(g_pRegionFramework.load()); }

std::string InFolder(const std::string& folder, const char* relative) {
  return path_ToNative(path_Join(folder, relative));
}

// Called from both regionicons_Install and the map view, hence the lookups that keep a handler
// from being added twice. wxImage keeps one handler list for the whole program, so it is filled on
// the window thread before the map's worker starts loading.
void EnsureImageHandlers() {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxImage::AddHandler(new wxICOHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PCX)) wxImage::AddHandler(new wxPCXHandler);
}

}  // namespace

// ---- icons ---------------------------------------------------------------------------------

HICON regionicons_LoadIconFile(const char* path, int size) {
  // The caller owns the returned icon and frees it with DestroyIcon. A null path or a file that
  // fails to load gives null; a size of 0 or less keeps the file's own dimensions.
  if (!path) return nullptr;
  wxImage image;
  {
    wxLogNull quiet;  // a missing or broken icon is no news
    if (!image.LoadFile(wxString::FromUTF8(path_ToNative(path)), wxBITMAP_TYPE_ICO)) return nullptr;
  }
  // Scaling comes before the mask is read. The default quality takes the nearest pixel without
  // blending, so masked pixels keep the exact mask colour that the loop below compares with.
  if (size > 0 && (image.GetWidth() != size || image.GetHeight() != size)) image.Rescale(size, size);
  const int w = image.GetWidth(), h = image.GetHeight();
  std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
  const unsigned char* rgb = image.GetData();
  const bool masked = image.HasMask();
  for (size_t i = 0; i < argb.size(); ++i) {
    const unsigned char* p = rgb + 3 * i;
    // Transparency can come from an alpha channel or from a mask colour, and the mask wins. An
    // opaque pixel of red 255, green 128, blue 0 becomes 0xFFFF8000; a pixel in the mask colour
    // becomes 0.
    uint32_t alpha = image.HasAlpha() ? image.GetAlpha()[i] : 255;
    if (masked && p[0] == image.GetMaskRed() && p[1] == image.GetMaskGreen() && p[2] == image.GetMaskBlue()) alpha = 0;
    // A transparent pixel is black, as in the icon's own colour bitmap: the
    // map's hit test reads black as "not this area".
    argb[i] = alpha == 0 ? 0 : (alpha << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  return icon_Create(w, h, argb.data());
}

HICON regionicons_LoadAppIcon(unsigned number, int size) {
  const std::string path = g_appIconFolder + "/" + std::to_string(number) + ".ico";
  return regionicons_LoadIconFile(path.c_str(), size);
}

// The folder is stored before the loaders are registered, because regionicons_LoadAppIcon builds
// its paths from it.
void regionicons_Install(const std::string& installFolder) {
  EnsureImageHandlers();
  g_appIconFolder = InFolder(installFolder, "Graphics\\Icons\\Application");
  region_SetIconLoaders(regionicons_LoadAppIcon, regionicons_LoadIconFile);
}

// Posted rather than sent, so the caller finishes its own changes before the list filters again.
// Without a contents view the request is dropped.
void regionbrowser_RequestRefilter() {
  if (CContentsView* list = g_pContentsView.load()) PostMessage(list->GetHwnd(), WM_SV_REFILTER, 0, 0);
}

// Needs both an open browser and a model; if either is missing, the filter stays as it is and no
// refilter is requested.
void regionbrowser_ToggleFiltering() {
  CRegionModel* model = Model();
  if (!g_pRegionBrowser || !model) return;
  model->SetFilteringEnabled(model->IsFilteringEnabled() ? 0 : 1);
  regionbrowser_RequestRefilter();
}

int regionbrowser_IsFilteringEnabled() {
  CRegionModel* model = Model();
  return model ? model->IsFilteringEnabled() : 0;
}

// ---- the map -----------------------------------------------------------------------------------

struct CRegionBrowserMapView::Images {
  // Carries the loaded images from the worker to the view. The map stays a wxImage here because a
  // wxBitmap is a GUI object and belongs on the window thread.
  wxImage map;
  HICON areas[REGION_AREA_COUNT] = {};
  HICON hot[REGION_AREA_COUNT] = {};
  // Frees whatever icons are still held: the loaded ones if the view never took them, otherwise
  // the ones the view gave back in the swap.
  ~Images() {
    for (int i = 0; i < REGION_AREA_COUNT; ++i) DestroyIcon(areas[i]), DestroyIcon(hot[i]);
  }
};

// The window is attached first, because its handle is needed below as the target of the worker's
// message. Until that message is handled the view has no map or area icons, and paints black with
// at most the markers.
CRegionBrowserMapView::CRegionBrowserMapView(wxWindow* parent, HWND notify, const std::string& installFolder)
    : wxWindow(parent, 1, wxDefaultPosition, wxSize(200, 102), wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE,
               "CRegionBrowserMapView"),
      m_notify(notify) {
  AttachWindow(this);
  // wxAutoBufferedPaintDC requires this style, and it stops the background from being erased
  // before each paint.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  EnsureImageHandlers();
  m_marker = region_LoadAppIcon(kMarkerIcon, 16);
  Bind(wxEVT_PAINT, &CRegionBrowserMapView::OnPaint, this);
  Bind(wxEVT_MOTION, &CRegionBrowserMapView::OnMotion, this);
  Bind(wxEVT_LEAVE_WINDOW, &CRegionBrowserMapView::OnLeave, this);
  Bind(wxEVT_LEFT_DOWN, &CRegionBrowserMapView::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &CRegionBrowserMapView::OnDoubleClick, this);
  // Read here and captured by value, so the worker does not have to ask the window for its handle.
  const HWND self = GetSafeHwnd();
  const std::string regions = InFolder(installFolder, "Graphics\\Regions");
  // The worker only fills m_loaded; the view takes it when told, and the
  // destructor, after the join, frees what a dropped message left there.
  m_loader = std::thread([this, self, regions] {
    // Filled privately without the lock, so the window thread is not held up by file reads when it
    // takes the images.
    auto images = std::make_unique<Images>();
    {
      wxLogNull quiet;
      images->map.LoadFile(wxString::FromUTF8(regions + "/fullmap.pcx"), wxBITMAP_TYPE_PCX);
    }
    // Area 3 reads 3.ico and 3-hot.ico. A file that fails to load leaves a null entry, which
    // painting skips.
    for (int area = 0; area < REGION_AREA_COUNT; ++area) {
      const std::string base = regions + "/" + std::to_string(area);
      images->areas[area] = regionicons_LoadIconFile((base + ".ico").c_str(), REGION_AREA_ICON_SIZE);
      images->hot[area] = regionicons_LoadIconFile((base + "-hot.ico").c_str(), REGION_AREA_ICON_SIZE);
    }
    {
      std::lock_guard<std::mutex> guard(m_loadedLock);
      m_loaded = std::move(images);
    }
    // Posted after the images are stored, so the handler finds them in m_loaded.
    PostMessage(self, WM_SV_REGIONIMAGES, 0, 0);
  });
}

CRegionBrowserMapView::~CRegionBrowserMapView() {
  // The join has to come first: the worker still writes m_loaded and uses its lock, both members
  // of this object. Closing the view early therefore waits for the loading to finish.
  if (m_loader.joinable()) m_loader.join();
  for (int i = 0; i < REGION_AREA_COUNT; ++i) DestroyIcon(m_areaIcons[i]), DestroyIcon(m_hotIcons[i]);
  DestroyIcon(m_marker);
}

LRESULT CRegionBrowserMapView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SV_REGIONIMAGES) {
    TakeImages();
    return 0;
  }
  return CWndBase::WindowProc(message, wParam, lParam);
}

// Runs on the window thread. The lock covers just the pointer move; converting the map happens
// outside it. A second call finds nothing in m_loaded and returns.
void CRegionBrowserMapView::TakeImages() {
  std::unique_ptr<Images> images;
  {
    std::lock_guard<std::mutex> guard(m_loadedLock);
    images = std::move(m_loaded);
  }
  if (!images) return;
  if (images->map.IsOk()) m_map = wxBitmap(images->map);
  // Swapping makes the view the owner of the new icons, while its previous ones go into images and
  // are destroyed with it on return.
  for (int area = 0; area < REGION_AREA_COUNT; ++area) {
    std::swap(m_areaIcons[area], images->areas[area]);
    std::swap(m_hotIcons[area], images->hot[area]);
  }
  m_imagesLoaded = true;
  Refresh();
}

// Gives -1 for a number that is not an area on the map.
int CRegionBrowserMapView::GetRegionState(int area) const { return regionmap_IsArea(area) ? m_states[area] : -1; }

void CRegionBrowserMapView::SetRegionState(int area, int state) {
  // An unchanged state returns early, which saves a repaint whenever an area list reports the same
  // state again.
  if (!regionmap_IsArea(area) || m_states[area] == state) return;
  m_states[area] = state;
  Refresh();
}

// A number that is not an area clears the selection. The hover is dropped too, so a hot image is
// not left drawn over the new selection until the mouse moves again. No message is posted; callers
// that want the list switched do that themselves.
void CRegionBrowserMapView::SetSelectedArea(int area) {
  m_selected = regionmap_IsArea(area) ? area : -1;
  m_hovered = -1;
  Refresh();
}

// Tests the normal icons, not the hot ones, so an area's shape does not change while it is
// highlighted. The client width is passed because the map's position depends on it, as in OnPaint.
int CRegionBrowserMapView::HitTest(const wxPoint& point) const {
  return regionmap_HitTest(m_areaIcons, GetClientSize().GetWidth(), point.x, point.y);
}

// Painted from back to front: the map, the selected area, the hovered area, then the markers,
// which stay visible above both highlights.
void CRegionBrowserMapView::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  const RECT map = regionmap_MapRect(GetClientSize().GetWidth());
  if (m_map.IsOk()) dc.DrawBitmap(m_map, map.left, map.top);
  if (regionmap_IsArea(m_selected) && m_areaIcons[m_selected])
    dc.DrawBitmap(wx_IconBitmap(m_areaIcons[m_selected]), map.left, REGION_AREA_ICON_TOP, true);
  // Needs the normal icon as well as the hot one, since the normal icon is what the hit test works
  // from.
  if (regionmap_IsArea(m_hovered) && m_areaIcons[m_hovered] && m_hotIcons[m_hovered])
    dc.DrawBitmap(wx_IconBitmap(m_hotIcons[m_hovered]), map.left, REGION_AREA_ICON_TOP, true);
  if (!m_marker) return;
  // Starts at 1, so area 0 has no marker whatever its state.
  for (int area = 1; area < REGION_AREA_COUNT; ++area) {
    POINT at;
    if (m_states[area] > 0 && regionmap_MarkerPosition(area, &at))
      dc.DrawBitmap(wx_IconBitmap(m_marker), map.left + at.x, at.y, true);
  }
}

void CRegionBrowserMapView::OnMotion(wxMouseEvent& event) {
  const int area = HitTest(event.GetPosition());
  // The selected area does not count as hovered. Comparing with the previous value then limits
  // repaints to moves that cross into another area.
  const int hovered = (area >= 0 && area != m_selected) ? area : -1;
  if (hovered == m_hovered) return;
  m_hovered = hovered;
  Refresh();
}

void CRegionBrowserMapView::OnLeave(wxMouseEvent&) {
  if (m_hovered < 0) return;
  m_hovered = -1;
  Refresh();
}

// Marks the area at once and leaves the list switch to the parent, which gets the area number in
// wParam. A press outside the areas changes nothing.
void CRegionBrowserMapView::OnLeftDown(wxMouseEvent& event) {
  const int area = HitTest(event.GetPosition());
  if (area < 0) return;
  SetSelectedArea(area);
  PostMessage(m_notify, WM_SV_REGIONSELECT, static_cast<WPARAM>(area), 0);
  CRegionModel* model = Model();
  CSettingsFramework* store = model ? model->GetSettingsStore() : nullptr;
  // BuildAreaViews reads this value back to choose the area shown first. It is written only while
  // m_storeSelection is set.
  if (m_storeSelection && store) store->SetInt("Settings\\Regions", "InitialRegionIndex", area);
}

// The first press of the pair has already gone through OnLeftDown, which switched the list and
// stored the choice, so only the toggle is posted here.
void CRegionBrowserMapView::OnDoubleClick(wxMouseEvent& event) {
  const int area = HitTest(event.GetPosition());
  if (area < 0) return;
  SetSelectedArea(area);
  PostMessage(m_notify, WM_SV_REGIONTOGGLE, static_cast<WPARAM>(area), 0);
}

// ---- an area's list -------------------------------------------------------------------------------

namespace {

// Attached to a tree row, which owns it and deletes it with the row. The region pointer is
// borrowed from the model.
struct RowData : public wxClientData {
  RowData(CRegion* r, std::string k) : region(r), key(std::move(k)) {}
  CRegion* region;  // null for the area's own row
  std::string key;  // a group's "Expanded" key
};

wxCheckBoxState CheckOf(int state) {
  if (state == REGION_STATE_ALL) return wxCHK_CHECKED;
  return state == REGION_STATE_SOME ? wxCHK_UNDETERMINED : wxCHK_UNCHECKED;
}

std::string ExpandedGroup(const std::string& key) { return "Settings\\Window\\RegionBrowser\\Groups\\" + key; }

}  // namespace

CRegionAreaView::CRegionAreaView(wxWindow* parent, CRegionBrowserParentView* owner, int area)
    : wxTreeListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxTL_SINGLE | wxTL_CHECKBOX | wxTL_3STATE | wxTL_NO_HEADER),
      m_owner(owner), m_area(area) {
  AppendColumn("Description", 128);
  // Setting a mark with CheckItem does not raise this event, so UpdateStates can run inside the
  // handler without calling it again.
  Bind(wxEVT_TREELIST_ITEM_CHECKED, &CRegionAreaView::OnChecked, this);
  // The tree list reports no collapse: its data view does, with the same node.
  GetDataView()->Bind(wxEVT_DATAVIEW_ITEM_EXPANDED, &CRegionAreaView::OnExpandedOrCollapsed, this);
  GetDataView()->Bind(wxEVT_DATAVIEW_ITEM_COLLAPSED, &CRegionAreaView::OnExpandedOrCollapsed, this);
}

// Rebuilds the tree from the model. Deleting the rows also deletes their RowData, and the flag
// list is emptied with them because image indexes start again at 0. If the model has no such area
// the list stays empty.
void CRegionAreaView::Fill() {
  CRegionModel* model = Model();
  CRegionParent* parent = model ? model->FindParent(m_area) : nullptr;
  DeleteAllItems();
  m_flags.RemoveAll();
  m_flags.Create(16, 16, true);
  SetImageList(&m_flags);
  if (!parent) return;
  const wxTreeListItem root = AppendItem(GetRootItem(), wxString::FromUTF8(parent->Description()));
  // The null region is how the other methods recognise the area's own row.
  SetItemData(root, new RowData(nullptr, ""));
  for (int i = 0; i < parent->GetRegionCount(); ++i) AddRecords(root, parent->GetRegion(i), "");
  // Expanded once its children exist. This row's state is not stored, so it is open again after
  // each fill.
  Expand(root);
  UpdateStates();
  regionbrowser_RequestRefilter();
}

// Derives the marks from the model rather than from the control, so a tick the control made by
// itself is overwritten. The walk also covers rows inside collapsed groups.
void CRegionAreaView::UpdateStates() {
  CRegionModel* model = Model();
  CRegionParent* parent = model ? model->FindParent(m_area) : nullptr;
  for (wxTreeListItem item = GetFirstItem(); item.IsOk(); item = GetNextItem(item)) {
    auto* row = static_cast<RowData*>(GetItemData(item));
    if (!row) continue;
    if (!row->region) CheckItem(item, CheckOf(region_AreaState(parent)));
    else if (row->region->GetId() == 0) CheckItem(item, CheckOf(region_GroupState(row->region)));
    else CheckItem(item, row->region->IsActive() ? wxCHK_CHECKED : wxCHK_UNCHECKED);
  }
  // Passes through the parent view to the map, which draws a marker when the state is above 0.
  m_owner->SetAreaState(m_area, region_AreaState(parent));
}

// Compares the whole text exactly and returns the first match in tree order, the area's own row
// included. Without a match the returned item fails IsOk.
wxTreeListItem CRegionAreaView::FindRow(const std::string& description) {
  for (wxTreeListItem item = GetFirstItem(); item.IsOk(); item = GetNextItem(item))
    if (GetItemText(item).utf8_string() == description) return item;
  return wxTreeListItem();
}

// One click can mean three things: on the area's row it goes to the whole area, on a row with id 0
// to the group, and otherwise it flips the single region. All marks are then recomputed, since a
// region's change can alter its group's and area's marks.
void CRegionAreaView::Toggle(const wxTreeListItem& item) {
  auto* row = static_cast<RowData*>(GetItemData(item));
  if (!row) return;
  CRegionModel* model = Model();
  if (!row->region) region_ClickAreaGlyph(model ? model->FindParent(m_area) : nullptr);
  else if (row->region->GetId() == 0) region_ClickGroupGlyph(row->region);
  else row->region->SetActive(row->region->IsActive() ? 0 : 1);
  UpdateStates();
  regionbrowser_RequestRefilter();
}

void CRegionAreaView::AddRecords(const wxTreeListItem& parentItem, CRegion* region, const std::string& parentKey) {
  // A group extends the key of the group above it; a plain region hands the parent's key down
  // unchanged, so groups below it are keyed as if it were not there.
  const std::string key = region->GetId() == 0 ? region_GroupKey(parentKey, region) : parentKey;
  const int image = FlagImage(region);
  const wxTreeListItem item = AppendItem(parentItem, wxString::FromUTF8(region->Description()), image, image);
  SetItemData(item, new RowData(region, key));
  for (int i = 0; i < region->GetChildCount(); ++i) AddRecords(item, region->GetChild(i), key);
  // Only groups are opened here and have their state remembered.
  if (region->GetId() != 0) return;
  CRegionModel* model = Model();
  CSettingsFramework* store = model ? model->GetSettingsStore() : nullptr;
  // Comes after the children are appended, since a row without children cannot be expanded.
  // Without a settings store the group is opened.
  if (!store || store->GetBool(ExpandedGroup(key).c_str(), "Expanded", 1, 1)) Expand(item);
}

// Each region row shows its own flag, from a list of flags only.
int CRegionAreaView::FlagImage(CRegion* region) {
  if (!region->GetSmallIcon()) return wxWithImages::NO_IMAGE;
  const wxBitmap bitmap = wx_IconBitmap(region->GetSmallIcon());
  return bitmap.IsOk() ? m_flags.Add(bitmap) : wxWithImages::NO_IMAGE;
}

// Just the row is taken from the event; the new mark follows from the model, not from the tick the
// control set.
void CRegionAreaView::OnChecked(wxTreeListEvent& event) { Toggle(event.GetItem()); }

void CRegionAreaView::OnExpandedOrCollapsed(wxDataViewEvent& event) {
  // Lets the tree list's own handling of the event go on.
  event.Skip();
  const wxTreeListItem item(static_cast<wxTreeListModelNode*>(event.GetItem().GetID()));
  auto* row = item.IsOk() ? static_cast<RowData*>(GetItemData(item)) : nullptr;
  CRegionModel* model = Model();
  // The area's row and plain regions have no stored state, so only groups get past this test.
  if (!row || !row->region || row->region->GetId() != 0 || !model || !model->GetSettingsStore()) return;
  const int expanded = event.GetEventType() == wxEVT_DATAVIEW_ITEM_EXPANDED ? 1 : 0;
  model->GetSettingsStore()->SetBool(ExpandedGroup(row->key).c_str(), "Expanded", expanded);
}

// ---- the pane's view ---------------------------------------------------------------------------

CRegionBrowserParentView::CRegionBrowserParentView(wxWindow* parent, const std::string& installFolder)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN, "CRegionBrowserParentView") {
  // Attached before the children are made, because they and the model receive this window's handle
  // for their messages.
  AttachWindow(this);
  m_map = new CRegionBrowserMapView(this, GetSafeHwnd(), installFolder);
  CRegionModel* model = Model();
  m_unidentified = new CUnidentifiedRow(this, GetSafeHwnd(), installFolder);
  // Without a model the row starts checked.
  m_unidentified->SetChecked(!model || model->IsIncludeUnidentified());
  m_book = new wxSimplebook(this, wxID_ANY);
  // Has to follow the creation of m_unidentified, whose colour it sets.
  ApplyColours();
  m_colourListener = syscolor_AddListener([this] { ApplyColours(); });
  // Bound once the map, row and book exist, because OnSize places all three.
  Bind(wxEVT_SIZE, &CRegionBrowserParentView::OnSize, this);
  Bind(wxEVT_PAINT, &CRegionBrowserParentView::OnPaint, this);
  // Registered before the loaded check, so a load that ends in between is still noticed. If both
  // the message and the check report it, m_built stops the second build.
  if (model) model->AddListener(GetSafeHwnd());
  if (model && model->IsLoaded()) BuildAreaViews();
}

CRegionBrowserParentView::~CRegionBrowserParentView() {
  // The listener captured this view, so it must not outlive it.
  syscolor_RemoveListener(m_colourListener);
  // Cleared only if it still points here; a browser created later may have taken its place.
  if (g_pRegionBrowser == this) g_pRegionBrowser = nullptr;
}

LRESULT CRegionBrowserParentView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SV_REGIONSLOADED: BuildAreaViews(); return 0;
    case WM_SV_REGIONSELECT: ShowArea(static_cast<int>(wParam)); return 0;
    case WM_SV_REGIONTOGGLE: {
      CRegionModel* model = Model();
      // The model changes first; RefreshRegion then refills the list from it, which also updates
      // the map's marker.
      if (model && regionmap_IsArea(static_cast<int>(wParam))) region_ToggleArea(model->FindParent(static_cast<int>(wParam)));
      RefreshRegion(static_cast<int>(wParam));
      return 0;
    }
    case WM_SV_LISTCHECKTOGGLED:
      if (CRegionModel* model = Model()) model->SetIncludeUnidentified(lParam == 1);
      regionbrowser_RequestRefilter();
      return 0;
    default: return CWndBase::WindowProc(message, wParam, lParam);
  }
}

void CRegionBrowserParentView::BuildAreaViews() {
  CRegionModel* model = Model();
  // Builds once, and only after the model has loaded. Later calls return here.
  if (m_built || !model || !model->IsLoaded()) return;
  m_built = true;
  for (int i = 0; i < model->GetParentCount(); ++i) {
    CRegionParent* parent = model->GetParent(i);
    auto* view = new CRegionAreaView(m_book, this, parent->GetIndexId());
    m_book->AddPage(view, wxString::FromUTF8(parent->Description()));
    m_pages.push_back(view);
    // A parent whose number is not on the map still gets a page, but ShowArea cannot reach it by
    // number.
    if (regionmap_IsArea(parent->GetIndexId())) m_views[parent->GetIndexId()] = view;
    view->Fill();
  }
  CSettingsFramework* store = model->GetSettingsStore();
  // Area 10 is used when there is no settings store.
  const int initial = store ? store->GetInt("Settings\\Regions", "InitialRegionIndex", 10, 1) : 10;
  m_map->SetSelectedArea(initial);
  ShowArea(initial);
}

void CRegionBrowserParentView::ShowArea(int area) {
  // Area 0 and numbers outside the map show no list.
  if (area < 1 || area >= REGION_AREA_COUNT || !m_views[area]) return;
  // The book selects by position, not by area number, so the page is looked up in m_pages, which
  // was filled in the same order as the book. ChangeSelection sends no page events.
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i] == m_views[area]) m_book->ChangeSelection(i);
  m_shownArea = area;
}

void CRegionBrowserParentView::RefreshRegion(int area) {
  // A full refill rather than an update of the marks; groups take their open or closed state from
  // the settings again.
  if (regionmap_IsArea(area) && m_views[area]) m_views[area]->Fill();
}

void CRegionBrowserParentView::SetAreaState(int area, int state) { m_map->SetRegionState(area, state); }

CRegionAreaView* CRegionBrowserParentView::GetAreaView(int area) const {
  return regionmap_IsArea(area) ? m_views[area] : nullptr;
}

void CRegionBrowserParentView::OnSize(wxSizeEvent& event) {
  const wxSize size = GetClientSize();
  const RegionBrowserLayout layout = regionbrowser_Layout(size.GetWidth(), size.GetHeight(), m_map != nullptr);
  // Right and bottom are exclusive edges, so left 10 and right 210 give a width of 200.
  auto place = [](wxWindow* window, const RECT& r) {
    window->SetSize(r.left, r.top, r.right - r.left, r.bottom - r.top);
  };
  place(m_map, layout.map);
  place(m_unidentified, layout.row);
  place(m_book, layout.lists);
  event.Skip();
}

// The colours follow the theme: computed again on every system-colour change.
void CRegionBrowserParentView::ApplyColours() {
  m_strip = regionbrowser_ThemeStripColours();
  m_unidentified->SetRowColour(m_strip.top);
  Refresh();
}

void CRegionBrowserParentView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize size = GetClientSize();
  CWxCanvas canvas(dc);
  // Uses the same layout call as OnSize, so the strip lines up with the row's window at any size.
  regionbrowser_DrawStrip(&canvas, regionbrowser_Layout(size.GetWidth(), size.GetHeight(), m_map != nullptr).row,
                          m_strip);
}

// ---- the unidentified-servers row ----------------------------------------------------------------

CUnidentifiedRow::CUnidentifiedRow(wxWindow* parent, HWND notify, const std::string& installFolder)
    : wxWindow(parent, 5, wxDefaultPosition, wxSize(200, 20), wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE),
      m_notify(notify) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  const std::string glyphs = InFolder(installFolder, "Graphics\\Icons\\Glyphs");
  m_checkedGlyph = regionicons_LoadIconFile((glyphs + "/" + std::to_string(kCheckedGlyph) + ".ico").c_str(), 16);
  m_uncheckedGlyph = regionicons_LoadIconFile((glyphs + "/" + std::to_string(kUncheckedGlyph) + ".ico").c_str(), 16);
  m_icon = region_LoadAppIcon(kUnidentifiedIcon, 16);
  Bind(wxEVT_PAINT, &CUnidentifiedRow::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CUnidentifiedRow::OnLeftDown, this);
  // A quick second press arrives as a double click instead of a press; sharing the handler makes
  // two fast clicks toggle twice.
  Bind(wxEVT_LEFT_DCLICK, &CUnidentifiedRow::OnLeftDown, this);
}

CUnidentifiedRow::~CUnidentifiedRow() {
  DestroyIcon(m_checkedGlyph);
  DestroyIcon(m_uncheckedGlyph);
  DestroyIcon(m_icon);
}

// Sends no message, so the constructor of the parent view can set the initial state without
// causing a refilter.
void CUnidentifiedRow::SetChecked(bool checked) {
  if (m_checked == checked) return;
  m_checked = checked;
  Refresh();
}

void CUnidentifiedRow::SetRowColour(COLORREF colour) {
  m_colour = colour;
  Refresh();
}

// Shared by OnPaint and Render, so the bitmap matches what the window shows.
void CUnidentifiedRow::Draw(wxDC& dc) {
  const wxSize size = GetClientSize();
  CWxCanvas canvas(dc);
  canvas.FillRect(0, 0, size.GetWidth(), size.GetHeight(), m_colour);
  // Centres a 16-pixel icon: a client height of 20 gives a top of 2.
  const int top = (size.GetHeight() - 16) / 2;
  if (HICON glyph = m_checked ? m_checkedGlyph : m_uncheckedGlyph)
    canvas.DrawIcon((REGION_ROW_CHECK_WIDTH - 16) / 2, top, glyph, 16, 16);
  if (m_icon) canvas.DrawIcon(REGION_ROW_CHECK_WIDTH + (REGION_ROW_ICON_WIDTH - 16) / 2, top, m_icon, 16, 16);
  canvas.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  // The text starts 2 pixels after the check and icon columns and runs to the right edge, ending
  // in an ellipsis when it does not fit.
  const RECT text{REGION_ROW_CHECK_WIDTH + REGION_ROW_ICON_WIDTH + 2, 0, size.GetWidth(), size.GetHeight()};
  canvas.DrawText("Include Unidentified Servers", text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void CUnidentifiedRow::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  Draw(dc);
}

wxBitmap CUnidentifiedRow::Render() {
  const wxSize size = GetClientSize();
  // At least 1 by 1, because a bitmap with a zero dimension is not valid.
  wxBitmap bitmap(std::max(size.GetWidth(), 1), std::max(size.GetHeight(), 1), 24);
  wxMemoryDC dc(bitmap);
  Draw(dc);
  // The bitmap has to be released from the DC before it can be used elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

void CUnidentifiedRow::OnLeftDown(wxMouseEvent& event) {
  // Clicks outside the check column do nothing.
  if (!regionrow_IsCheckClick(event.GetX())) return;
  // Flipped before posting, so lParam carries the new state, which the parent view stores in the
  // model.
  SetChecked(!m_checked);
  PostMessage(m_notify, WM_SV_LISTCHECKTOGGLED, 0, m_checked ? 1 : 0);
}

// The parent window owns the view and deletes it with its other children; the view's destructor
// then clears the global.
CRegionBrowserParentView* regionbrowser_Create(wxWindow* parent, const std::string& installFolder) {
  g_pRegionBrowser = new CRegionBrowserParentView(parent, installFolder);
  return g_pRegionBrowser;
}
