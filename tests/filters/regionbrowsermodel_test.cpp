#include "filters/regionbrowsermodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(RegionMapTest, MapRectangleByWidth) {
  const struct {
    int width, left;
  } cases[] = {{150, 0}, {200, 0}, {201, 0}, {202, 1}, {400, 100}, {401, 100}};
  for (const auto& c : cases) {
    const RECT r = regionmap_MapRect(c.width);
    EXPECT_EQ(r.left, c.left) << c.width;
    EXPECT_EQ(r.right, c.left + 200) << c.width;
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 100);
  }
}

// Synthetic masks: area 3 is a red square at map (10..19, 10..19); area 5
// covers the map's rows in blue but is black at map (12, 12) and white at
// (14, 14); area 7 is a tiny 4x4 icon (only pixels inside it are read).
class HitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint32_t> red(200 * 200, 0), blue(200 * 200, 0);
    std::fill(blue.begin() + 50 * 200, blue.begin() + 150 * 200, 0xFF0000C0);
    for (int y = 10; y < 20; ++y)
      for (int x = 10; x < 20; ++x) red[(y + 50) * 200 + x] = 0xFFC02020;
    blue[(12 + 50) * 200 + 12] = 0xFF000000;
    blue[(14 + 50) * 200 + 14] = 0xFFFFFFFF;
    blue[(40 + 50) * 200 + 40] = 0x00FFFFFF;  // transparent white is white
    std::vector<uint32_t> tiny(16, 0xFF20C020);
    m_icons[3] = icon_Create(200, 200, red.data());
    m_icons[5] = icon_Create(200, 200, blue.data());
    m_icons[7] = icon_Create(4, 4, tiny.data());
  }
  void TearDown() override {
    for (HICON icon : m_icons) DestroyIcon(icon);
  }
  HICON m_icons[REGION_AREA_COUNT] = {};
};

TEST_F(HitTest, FirstColouredAreaWins) {
  const struct {
    int width, x, y, area;
  } cases[] = {
      {200, 15, 15, 3},   // red over blue: the lower number wins
      {200, 12, 12, 3},   // blue is black here, red is not
      {200, 30, 30, 5},   // only blue
      {200, 40, 40, -1},  // blue is white there
      {200, 0, -50, 7},   // icon row 0: only the 4x4 icon has a pixel there
      {200, 2, -48, 7},
      {200, 5, -48, -1},  // outside the tiny icon; blue's row 2 is black
      {200, 200, 30, -1}, // right of the map
      {200, -1, 30, -1},
      {200, 30, 150, -1},  // below every icon
      {400, 115, 15, 3},   // the map is centred
      {400, 15, 15, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(regionmap_HitTest(m_icons, c.width, c.x, c.y), c.area) << c.width << " " << c.x << "," << c.y;
  EXPECT_EQ(regionmap_HitTest(nullptr, 200, 15, 15), -1);
}

TEST(RegionMapTest, MarkersAndLayout) {
  POINT p{};
  ASSERT_TRUE(regionmap_MarkerPosition(6, &p));
  EXPECT_EQ(p.x, 108);
  EXPECT_EQ(p.y, 9);
  ASSERT_TRUE(regionmap_MarkerPosition(20, &p));
  EXPECT_EQ(p.x, 70);
  for (int none : {0, 13, 15, 17, 19, 21, 31, 32, -1}) EXPECT_FALSE(regionmap_MarkerPosition(none, &p)) << none;

  RegionBrowserLayout l = regionbrowser_Layout(300, 500, true);
  EXPECT_EQ(l.map.top, 399);
  EXPECT_EQ(l.map.bottom - l.map.top, 102);
  EXPECT_EQ(l.row.top, 380);
  EXPECT_EQ(l.row.bottom, 400);
  EXPECT_EQ(l.lists.bottom, 381);
  EXPECT_EQ(l.nameWidth, 260);
  l = regionbrowser_Layout(300, 500, false);
  EXPECT_EQ(l.row.top, 480);
  EXPECT_EQ(l.lists.bottom, 480);
  for (int area : {-1, 32, 1000}) EXPECT_FALSE(regionmap_IsArea(area));
  EXPECT_TRUE(regionmap_IsArea(0) && regionmap_IsArea(31));
}

// An area with a group of two regions, a nested group of one and a loose region.
struct Tree {
  CRegionParent area{6, "Europe"};
  CRegion* group;
  CRegion* nested;
  CRegion *a, *b, *c, *loose;
  Tree() {
    group = new CRegion(0, "Nordic", -1, 0, nullptr);
    nested = new CRegion(0, "Islands", -1, 0, nullptr);
    a = new CRegion(752, "Sweden", -1, 1, nullptr);
    b = new CRegion(578, "Norway", -1, 1, nullptr);
    c = new CRegion(352, "Iceland", -1, 1, nullptr);
    loose = new CRegion(250, "France", -1, 1, nullptr);
    nested->AddChild(c);
    group->AddChild(nested);
    group->AddChild(a);
    group->AddChild(b);
    area.AddRegion(group);
    area.AddRegion(loose);
  }
};

TEST(RegionListTest, TriStateGlyphs) {
  Tree t;
  EXPECT_EQ(region_GlyphOfState(region_GroupState(t.group)), REGION_GLYPH_CHECKED);
  t.a->SetActive(0);
  EXPECT_EQ(region_GlyphOfState(region_GroupState(t.group)), REGION_GLYPH_PARTLY);
  EXPECT_EQ(region_AreaState(&t.area), REGION_STATE_SOME);
  t.b->SetActive(0);
  t.c->SetActive(0);
  EXPECT_EQ(region_GlyphOfState(region_GroupState(t.group)), REGION_GLYPH_UNCHECKED);
  CRegion empty(0, "Empty", -1, 0, nullptr);
  EXPECT_EQ(region_GroupState(&empty), REGION_STATE_NONE);
  CRegionParent none(9, "None");
  EXPECT_EQ(region_AreaState(&none), REGION_STATE_NONE);
}

TEST(RegionListTest, GlyphClicks) {
  const struct {
    int x, right;
    bool hit;
  } zones[] = {{84, 100, false}, {85, 100, true}, {97, 100, true}, {98, 100, false}};
  for (const auto& z : zones) EXPECT_EQ(regionlist_IsGlyphClick(z.x, z.right), z.hit) << z.x;

  Tree t;
  t.a->SetActive(0);  // partly: a click turns all off
  EXPECT_EQ(region_ClickGroupGlyph(t.group), REGION_STATE_NONE);
  EXPECT_EQ(t.c->IsActive(), 0);
  EXPECT_EQ(region_ClickGroupGlyph(t.group), REGION_STATE_ALL);  // unchecked: all on
  EXPECT_EQ(t.c->IsActive(), 1);
  EXPECT_EQ(t.loose->IsActive(), 1);

  EXPECT_EQ(region_ClickAreaGlyph(&t.area), REGION_STATE_NONE);  // all on: all off
  EXPECT_EQ(region_ClickAreaGlyph(&t.area), REGION_STATE_ALL);
  t.loose->SetActive(0);
  EXPECT_EQ(region_ClickAreaGlyph(&t.area), REGION_STATE_NONE);  // some: all off

  region_ToggleArea(&t.area);  // none active: all on
  EXPECT_EQ(region_AreaState(&t.area), REGION_STATE_ALL);
  t.a->SetActive(0);
  region_ToggleArea(&t.area);  // some active: all off
  EXPECT_EQ(region_AreaState(&t.area), REGION_STATE_NONE);
}

TEST(RegionListTest, GroupKeys) {
  Tree t;
  const std::string outer = region_GroupKey("", t.group);
  EXPECT_EQ(outer, "Nordic");
  EXPECT_EQ(region_GroupKey(outer, t.nested), "Nordic_Islands");
}

}  // namespace

namespace {

// The strip's colours from the theme: the face mixed into the window colour
// at 32 and 48 per cent (rounded), the frame halfway between the captions.
TEST(RegionStripTest, ColoursFollowTheTheme) {
  const struct {
    const char* theme;
    COLORREF face, window, active, inactive;
    COLORREF top, bottom, frame;
  } cases[] = {
      {"classic", RGB(212, 208, 200), RGB(255, 255, 255), RGB(10, 36, 106), RGB(128, 128, 128),
       RGB(241, 240, 237), RGB(234, 232, 229), RGB(69, 82, 117)},
      {"dark", RGB(60, 60, 60), RGB(30, 30, 30), RGB(0, 120, 215), RGB(40, 40, 40),
       RGB(40, 40, 40), RGB(44, 44, 44), RGB(20, 80, 127)},
      {"flat", RGB(100, 150, 200), RGB(100, 150, 200), RGB(7, 7, 7), RGB(7, 7, 7),
       RGB(100, 150, 200), RGB(100, 150, 200), RGB(7, 7, 7)},
      {"extremes", RGB(255, 0, 255), RGB(0, 255, 0), RGB(255, 255, 255), RGB(0, 0, 0),
       RGB(82, 173, 82), RGB(122, 133, 122), RGB(127, 127, 127)},
  };
  for (const auto& c : cases) {
    const RegionStripColours colours = regionbrowser_StripColours(c.face, c.window, c.active, c.inactive);
    EXPECT_EQ(colours.top, c.top) << c.theme;
    EXPECT_EQ(colours.bottom, c.bottom) << c.theme;
    EXPECT_EQ(colours.frame, c.frame) << c.theme;
  }
}

// Paints fills into a small pixel grid, so the test reads what a screen
// would show; -1 marks a pixel nothing touched.
class PixelGrid : public IFillTarget {
 public:
  PixelGrid(int width, int height) : m_width(width), m_height(height), m_pixels(width * height, kUntouched) {}
  void FillRect(int left, int top, int right, int bottom, COLORREF colour) override {
    for (int y = std::max(top, 0); y < std::min(bottom, m_height); ++y)
      for (int x = std::max(left, 0); x < std::min(right, m_width); ++x) m_pixels[y * m_width + x] = colour;
  }
  COLORREF At(int x, int y) const { return m_pixels[y * m_width + x]; }
  static constexpr COLORREF kUntouched = static_cast<COLORREF>(-1);

 private:
  int m_width, m_height;
  std::vector<COLORREF> m_pixels;
};

TEST(RegionStripTest, GradientFromTopToBottomInsideTheFrame) {
  const RegionStripColours colours{RGB(0, 0, 0), RGB(200, 100, 0), RGB(1, 2, 3)};
  PixelGrid grid(40, 30);
  regionbrowser_DrawStrip(&grid, RECT{5, 6, 35, 26}, colours);
  for (int x = 5; x < 35; ++x) {
    EXPECT_EQ(grid.At(x, 6), colours.frame) << x;
    EXPECT_EQ(grid.At(x, 25), colours.frame) << x;
  }
  for (int y = 6; y < 26; ++y) {
    EXPECT_EQ(grid.At(5, y), colours.frame) << y;
    EXPECT_EQ(grid.At(34, y), colours.frame) << y;
  }
  EXPECT_EQ(grid.At(4, 10), PixelGrid::kUntouched);
  EXPECT_EQ(grid.At(35, 10), PixelGrid::kUntouched);
  EXPECT_EQ(grid.At(10, 5), PixelGrid::kUntouched);
  EXPECT_EQ(grid.At(10, 26), PixelGrid::kUntouched);
  // Each row inside is one colour, and the rows run from the top colour
  // towards the bottom one.
  int lastRed = -1;
  for (int y = 7; y < 25; ++y) {
    EXPECT_EQ(grid.At(6, y), grid.At(33, y)) << y;
    const int red = GetRValue(grid.At(6, y));
    EXPECT_GT(red, lastRed) << y;
    EXPECT_EQ(GetBValue(grid.At(6, y)), 0) << y;
    lastRed = red;
  }
  EXPECT_LT(GetRValue(grid.At(6, 7)), 20);
  EXPECT_GE(GetRValue(grid.At(6, 24)), 170);
}

TEST(RegionStripTest, NothingForAnEmptyStripOrNoTarget) {
  const RegionStripColours colours{RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3)};
  PixelGrid grid(10, 10);
  regionbrowser_DrawStrip(&grid, RECT{5, 5, 5, 9}, colours);
  regionbrowser_DrawStrip(&grid, RECT{2, 5, 8, 5}, colours);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(grid.At(x, y), PixelGrid::kUntouched);
  regionbrowser_DrawStrip(nullptr, RECT{0, 0, 10, 10}, colours);
}

TEST(RegionStripTest, OnlyTheCheckColumnToggles) {
  const struct {
    int x;
    bool toggles;
  } cases[] = {{-1, false}, {0, true}, {10, true}, {19, true}, {20, false}, {37, false}, {200, false}};
  for (const auto& c : cases) EXPECT_EQ(regionrow_IsCheckClick(c.x), c.toggles) << c.x;
}

}  // namespace
