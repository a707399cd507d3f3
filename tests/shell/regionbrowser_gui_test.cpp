// The region browser with the generated art and region file of the build:
// clicks on the world map, the area lists and what reaches the model, the
// settings and the server list.
#include "filters/wx/regionbrowser.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/treelist.h>
#include <wx/uiaction.h>

#include <set>

#include "core/messages.h"
#include "core/neighbours/views.h"
#include "core/settings.h"
#include "platform/syscolors.h"
#include "platform/wx/wxcanvas.h"
#include "tests/guisupport/gui.h"
#include "tests/support/tempdir.h"

namespace {

// The server list, as far as the browser reaches it.
class RecordingList : public CContentsView {
 public:
  HWND GetHwnd() override { return target.Handle(); }
  int Refilters() const {
    int count = 0;
    for (const auto& m : target.Messages()) count += m.message == WM_SV_REFILTER ? 1 : 0;
    return count;
  }
  CRecordingTarget target;
};

class RegionBrowserGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    regionicons_Install(kArt);
    m_settings.SetPath(m_dir.File("Settings.xml").c_str());
    m_settings.SetInt("Settings\\Regions", "InitialRegionIndex", 10);
    m_model.SetSettingsStore(&m_settings);
    m_model.SetFilePath((std::string(kArt) + "/Data/region-filters.xml").c_str());
    m_model.SetIconFolder((std::string(kArt) + "/Graphics/Region Flags").c_str());
    m_model.Load(0);
    g_pRegionFramework = &m_model;
    g_pContentsView = &m_list;
    m_frame = new wxFrame(nullptr, wxID_ANY, "regions", wxPoint(0, 0), wxSize(260, 520));
    m_view = regionbrowser_Create(m_frame, kArt);
    m_frame->Show();
    ASSERT_TRUE(gui_PumpUntil([&] { return m_view->GetMapView()->ImagesLoaded(); }, 20000));
    gui_Pump(100);
  }
  void TearDown() override {
    m_frame->Destroy();
    gui_Flush();
    g_pContentsView = nullptr;
    g_pRegionFramework = nullptr;
    region_SetIconLoaders(nullptr, nullptr);
  }
  // A map point in client coordinates of the map view, clicked for real.
  void ClickMap(int mapX, int mapY, bool twice = false) {
    CRegionBrowserMapView* map = m_view->GetMapView();
    const RECT r = regionmap_MapRect(map->GetClientSize().GetWidth());
    wxUIActionSimulator sim;
    sim.MouseMove(map->ClientToScreen(wxPoint(r.left + mapX, mapY)));
    gui_Pump(50);
    if (twice) sim.MouseDblClick();
    else sim.MouseClick();
    gui_Pump(100);
  }

  static constexpr const char* kArt = SV_GENERATED_DIR;
  TempDir m_dir;
  CSettingsFramework m_settings;
  CRegionModel m_model;
  RecordingList m_list;
  wxFrame* m_frame = nullptr;
  CRegionBrowserParentView* m_view = nullptr;
};

TEST_F(RegionBrowserGuiTest, StartsOnTheStoredAreaWithItsMarkers) {
  EXPECT_EQ(m_view->GetMapView()->GetSelectedArea(), 10);
  EXPECT_EQ(m_view->GetShownArea(), 10);
  // Every region starts active, so every area with a marker shows one.
  EXPECT_EQ(m_view->GetMapView()->GetRegionState(6), REGION_STATE_ALL);
  EXPECT_EQ(m_view->GetMapView()->GetRegionState(32), -1);
  EXPECT_TRUE(m_view->GetUnidentifiedRow()->IsChecked());

  const wxImage shot = gui_Capture(m_view->GetMapView());
  std::set<COLORREF> colours;
  for (int y = 0; y < shot.GetHeight(); y += 3)
    for (int x = 0; x < shot.GetWidth(); x += 3) colours.insert(gui_PixelAt(shot, x, y));
  EXPECT_GT(colours.size(), 4u) << "the map is blank";
}

TEST_F(RegionBrowserGuiTest, ClickInsideAnAreaSelectsAndStoresIt) {
  // Area 6's marker lies inside its area (the generator checks that).
  POINT marker;
  ASSERT_TRUE(regionmap_MarkerPosition(6, &marker));
  ClickMap(marker.x + 8, marker.y + 8);
  ASSERT_TRUE(gui_PumpUntil([&] { return m_view->GetShownArea() == 6; }));
  EXPECT_EQ(m_view->GetMapView()->GetSelectedArea(), 6);
  EXPECT_EQ(m_settings.GetInt("Settings\\Regions", "InitialRegionIndex", 0, 0), 6);

  // The ocean selects nothing.
  ClickMap(2, 60);
  gui_Pump(100);
  EXPECT_EQ(m_view->GetMapView()->GetSelectedArea(), 6);

  // Hovering over the selected area shows no hot icon; over another it does.
  CRegionBrowserMapView* map = m_view->GetMapView();
  const RECT r = regionmap_MapRect(map->GetClientSize().GetWidth());
  wxUIActionSimulator sim;
  sim.MouseMove(map->ClientToScreen(wxPoint(r.left + marker.x + 8, marker.y + 8)));
  gui_Pump(100);
  EXPECT_EQ(map->GetHoveredArea(), -1);
  POINT other;
  ASSERT_TRUE(regionmap_MarkerPosition(10, &other));
  sim.MouseMove(map->ClientToScreen(wxPoint(r.left + other.x + 8, other.y + 8)));
  ASSERT_TRUE(gui_PumpUntil([&] { return map->GetHoveredArea() == 10; }));
}

TEST_F(RegionBrowserGuiTest, RegionToggleWritesActiveAndRefiltersOnce) {
  CRegionAreaView* europe = m_view->GetAreaView(6);
  ASSERT_NE(europe, nullptr);
  gui_Pump(100);
  m_list.target.Clear();
  const wxTreeListItem france = europe->FindRow("France");
  ASSERT_TRUE(france.IsOk());
  europe->Toggle(france);
  gui_Flush();
  EXPECT_EQ(m_model.FindRegion(250)->IsActive(), 0);
  EXPECT_EQ(m_settings.GetBool("Settings\\Regions\\250", "Active", 1, 0), 0);
  EXPECT_EQ(m_list.Refilters(), 1);
  EXPECT_EQ(europe->GetCheckedState(france), wxCHK_UNCHECKED);
  EXPECT_EQ(europe->GetCheckedState(europe->FindRow("Western Europe")), wxCHK_UNDETERMINED);
  EXPECT_EQ(m_view->GetMapView()->GetRegionState(6), REGION_STATE_SOME);

  // A double click on the area turns all of it off, a second all on.
  POINT marker;
  ASSERT_TRUE(regionmap_MarkerPosition(6, &marker));
  ClickMap(marker.x + 8, marker.y + 8, true);
  ASSERT_TRUE(gui_PumpUntil([&] { return m_view->GetMapView()->GetRegionState(6) == REGION_STATE_NONE; }));
  EXPECT_EQ(m_model.FindRegion(752)->IsActive(), 0);
  gui_Pump(800);  // past the double-click time, so the next two clicks pair up anew
  ClickMap(marker.x + 8, marker.y + 8, true);
  ASSERT_TRUE(gui_PumpUntil([&] { return m_view->GetMapView()->GetRegionState(6) == REGION_STATE_ALL; }));
}

TEST_F(RegionBrowserGuiTest, GroupsKeepTheirExpandedState) {
  CRegionAreaView* europe = m_view->GetAreaView(6);
  ASSERT_NE(europe, nullptr);
  const wxTreeListItem nordic = europe->FindRow("Nordic Countries");
  ASSERT_TRUE(nordic.IsOk());
  EXPECT_TRUE(europe->IsExpanded(nordic));
  const char* group = "Settings\\Window\\RegionBrowser\\Groups\\Nordic Countries";
  europe->Collapse(nordic);
  ASSERT_TRUE(gui_PumpUntil([&] { return m_settings.GetBool(group, "Expanded", 1, 0) == 0; }));
  // Refilled, the group stays collapsed; a nested group's key holds its path.
  m_view->RefreshRegion(6);
  EXPECT_FALSE(europe->IsExpanded(europe->FindRow("Nordic Countries")));
  EXPECT_TRUE(m_settings.Exists("Settings\\Window\\RegionBrowser\\Groups\\Central and Eastern Europe_Baltic States",
                                "Expanded"));
}

TEST_F(RegionBrowserGuiTest, UnidentifiedRowSwitchesTheModel) {
  m_list.target.Clear();
  CUnidentifiedRow* row = m_view->GetUnidentifiedRow();
  ASSERT_TRUE(row->IsChecked());
  wxUIActionSimulator sim;
  // The name column does nothing; the check column flips the switch.
  sim.MouseMove(row->ClientToScreen(wxPoint(120, 8)));
  gui_Pump(50);
  sim.MouseClick();
  gui_Pump(100);
  EXPECT_TRUE(row->IsChecked());
  sim.MouseMove(row->ClientToScreen(wxPoint(9, 8)));
  gui_Pump(50);
  sim.MouseClick();
  ASSERT_TRUE(gui_PumpUntil([&] { return m_list.Refilters() == 1; }));
  EXPECT_FALSE(row->IsChecked());
  EXPECT_EQ(m_model.IsIncludeUnidentified(), 0);
  EXPECT_EQ(m_settings.GetBool("Settings\\Regions", "IncludeUnidentifiedServers", 1, 0), 0);
}

// The row as drawn: the strip's top colour behind the check glyph, icon 39
// and the name; a system-colour change recolours it.
TEST_F(RegionBrowserGuiTest, UnidentifiedRowShowsGlyphIconAndStripColour) {
  CUnidentifiedRow* row = m_view->GetUnidentifiedRow();
  const RegionStripColours expected = regionbrowser_ThemeStripColours();
  EXPECT_EQ(m_view->GetStripColours().top, expected.top);
  EXPECT_EQ(row->GetRowColour(), expected.top);
  const wxImage image = row->Render().ConvertToImage();
  const wxColour back = wx_Colour(expected.top);
  auto differs = [&](int left, int right) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = left; x < right; ++x)
        count += wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) != back ? 1 : 0;
    return count;
  };
  EXPECT_GT(differs(0, REGION_ROW_CHECK_WIDTH), 20) << "check glyph";
  EXPECT_GT(differs(REGION_ROW_CHECK_WIDTH, REGION_ROW_CHECK_WIDTH + REGION_ROW_ICON_WIDTH), 20) << "icon 39";
  EXPECT_GT(differs(REGION_ROW_CHECK_WIDTH + REGION_ROW_ICON_WIDTH, image.GetWidth()), 20) << "name";
  EXPECT_EQ(image.GetRed(image.GetWidth() - 2, 1), back.Red());
  EXPECT_EQ(image.GetGreen(image.GetWidth() - 2, 1), back.Green());
  EXPECT_EQ(image.GetBlue(image.GetWidth() - 2, 1), back.Blue());

  syscolor_SetSource([](int index) { return index == COLOR_WINDOW ? RGB(0, 0, 100) : syscolor_Classic(index); });
  syscolor_NotifyChanged();
  const COLORREF recoloured = regionbrowser_ThemeStripColours().top;
  EXPECT_NE(recoloured, expected.top);
  EXPECT_EQ(row->GetRowColour(), recoloured);
  EXPECT_EQ(m_view->GetStripColours().top, recoloured);
  syscolor_SetSource(nullptr);
  syscolor_NotifyChanged();
}

}  // namespace

namespace {

TEST_F(RegionBrowserGuiTest, StopRegionFilteringSwitchesAndRefilters) {
  m_list.target.Clear();
  regionbrowser_ToggleFiltering();
  EXPECT_EQ(m_model.IsFilteringEnabled(), 0);
  EXPECT_EQ(regionbrowser_IsFilteringEnabled(), 0);
  EXPECT_EQ(m_settings.GetBool("Settings\\Regions", "FilteringEnabled", 1, 0), 0);
  EXPECT_EQ(m_list.Refilters(), 1);
  regionbrowser_ToggleFiltering();
  EXPECT_EQ(m_model.IsFilteringEnabled(), 1);
  EXPECT_EQ(m_list.Refilters(), 2);
}

}  // namespace

namespace {

// "InitialRegionIndex" comes from an editable file: area 0 is selected but
// shows no list; a number outside the map selects nothing.
TEST_F(RegionBrowserGuiTest, StoredAreaOutsideTheListsShowsNone) {
  const struct {
    int stored, selected;
  } cases[] = {{0, 0}, {40, -1}, {-3, -1}, {32, -1}};
  for (const auto& c : cases) {
    m_settings.SetInt("Settings\\Regions", "InitialRegionIndex", c.stored);
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "again", wxPoint(300, 0), wxSize(260, 520));
    CRegionBrowserParentView* view = regionbrowser_Create(frame, kArt);
    frame->Show();
    ASSERT_TRUE(gui_PumpUntil([&] { return view->GetMapView()->ImagesLoaded(); }, 20000));
    EXPECT_EQ(view->GetShownArea(), -1) << c.stored;
    EXPECT_EQ(view->GetMapView()->GetSelectedArea(), c.selected) << c.stored;
    frame->Destroy();
    gui_Flush();
  }
  g_pRegionBrowser = m_view;
}

}  // namespace

namespace {

// A view closed before its images arrive frees them (LeakSanitizer watches).
TEST_F(RegionBrowserGuiTest, ClosedBeforeItsImagesArrive) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "brief", wxPoint(300, 0), wxSize(260, 300));
  CRegionBrowserMapView* map = new CRegionBrowserMapView(frame, 0, kArt);
  EXPECT_FALSE(map->ImagesLoaded());
  frame->Destroy();
  gui_Flush();
  gui_Pump(50);
}

}  // namespace
