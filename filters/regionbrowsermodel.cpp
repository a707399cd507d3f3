/*
 * Works out where the world map lies, which area a point hits, how the pane is divided, and what a
 * glyph click does to the regions. It keeps no state: the tri-states are counted from the CRegion
 * nodes on each call, so they follow any change to the tree. The click functions count first,
 * switch the whole set one way, then count again for their result. Colours and drawing go through
 * the caller's IFillTarget.
 */
#include "filters/regionbrowsermodel.h"

#include "filters/filterbrowsermodel.h"
#include "platform/syscolors.h"

namespace {

struct Marker {
  int area, x, y;
};

const Marker kMarkers[] = {
    {1, 106, 38}, {2, 148, 22}, {3, 170, 51}, {4, 34, 7},   {5, 47, 29},  {6, 108, 9},  {7, 120, 23},
    {8, 60, 51},  {9, 150, 4},  {10, 41, 18}, {11, 94, 85}, {12, 75, 1},  {16, 102, 84}, {20, 70, 0},
};

// The alpha byte is masked off, so colour alone decides: 0xFF000000 and 0x00000000 both count as
// black.
bool IsShapePixel(uint32_t argb) {
  const uint32_t rgb = argb & 0xFFFFFF;
  return rgb != 0 && rgb != 0xFFFFFF;
}

struct Counts {
  int on = 0;
  int total = 0;
};

// Id 0 marks a group, which adds what lies below it and not itself. A node with another id counts
// as one region and ends the descent.
void CountRegions(const CRegion* node, Counts* counts) {
  if (node->GetId() != 0) {
    ++counts->total;
    counts->on += node->IsActive() ? 1 : 0;
    return;
  }
  for (int i = 0; i < node->GetChildCount(); ++i) CountRegions(node->GetChild(i), counts);
}

// The filter browser's check summary, shared.
static_assert(int{REGION_STATE_NONE} == int{CHECKSUMMARY_NONE} && int{REGION_STATE_ALL} == int{CHECKSUMMARY_ALL} &&
              int{REGION_STATE_SOME} == int{CHECKSUMMARY_SOME});
int StateOf(const Counts& counts) { return check_Summary(counts.total, counts.on); }

}  // namespace

RECT regionmap_MapRect(int clientWidth) {
  // A width of 300 gives left 50, so the map spans 50 to 250.
  const int left = clientWidth < REGION_MAP_WIDTH + 1 ? 0 : (clientWidth - REGION_MAP_WIDTH) / 2;
  return RECT{left, 0, left + REGION_MAP_WIDTH, REGION_MAP_HEIGHT};
}

int regionmap_HitTest(const HICON* icons, int clientWidth, int x, int y) {
  if (!icons) return -1;
  const RECT map = regionmap_MapRect(clientWidth);
  if (x < map.left || x >= map.right) return -1;
  const int px = x - map.left;
  // The icon starts 50 pixels above the map, so client y 10 reads icon row 60.
  const int py = y - REGION_AREA_ICON_TOP;
  for (int area = 0; area < REGION_AREA_COUNT; ++area) {
    const CIconImage* image = icon_Image(icons[area]);
    // The bounds come from the image itself, and negative values are dropped before the casts to
    // size_t would turn them into huge offsets.
    if (!image || px < 0 || py < 0 || px >= image->width || py >= image->height) continue;
    const size_t at = static_cast<size_t>(py) * static_cast<size_t>(image->width) + static_cast<size_t>(px);
    // The size test covers an image with fewer pixels than width times height. Where icons
    // overlap, the lowest area number wins.
    if (at < image->argb.size() && IsShapePixel(image->argb[at])) return area;
  }
  return -1;
}

bool regionmap_MarkerPosition(int area, POINT* point) {
  for (const Marker& m : kMarkers) {
    if (m.area != area) continue;
    if (point) *point = POINT{m.x, m.y};
    return true;
  }
  return false;
}

RegionBrowserLayout regionbrowser_Layout(int width, int height, bool hasMap) {
  RegionBrowserLayout layout{};
  layout.nameWidth = width - 40;
  if (hasMap) {
    // At height 300 the lists end at 181, the row runs from 180 to 200 and the map starts at 199,
    // so neighbours share one pixel line.
    layout.map = RECT{0, height - 101, width, height + 1};
    layout.row = RECT{0, height - 120, width, height - 100};
    layout.lists = RECT{0, 0, width, height - 119};
  } else {
    layout.row = RECT{0, height - 20, width, height};
    layout.lists = RECT{0, 0, width, height - 20};
  }
  return layout;
}

RegionStripColours regionbrowser_StripColours(COLORREF face, COLORREF window, COLORREF activeCaption,
                                              COLORREF inactiveCaption) {
  return RegionStripColours{syscolor_Mix(face, window, 32), syscolor_Mix(face, window, 48),
                            color_Average(activeCaption, inactiveCaption)};
}

RegionStripColours regionbrowser_ThemeStripColours() {
  return regionbrowser_StripColours(GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_WINDOW),
                                    GetSysColor(COLOR_ACTIVECAPTION), GetSysColor(COLOR_INACTIVECAPTION));
}

void regionbrowser_DrawStrip(IFillTarget* target, const RECT& strip, const RegionStripColours& colours) {
  if (!target || strip.right <= strip.left || strip.bottom <= strip.top) return;
  // The gradient goes first because the four one-pixel frame lines are painted over its edges.
  draw_GradientRect(target, strip.left, strip.top, strip.right, strip.bottom, colours.top, colours.bottom, 0);
  target->FillRect(strip.left, strip.top, strip.right, strip.top + 1, colours.frame);
  target->FillRect(strip.left, strip.bottom - 1, strip.right, strip.bottom, colours.frame);
  target->FillRect(strip.left, strip.top, strip.left + 1, strip.bottom, colours.frame);
  target->FillRect(strip.right - 1, strip.top, strip.right, strip.bottom, colours.frame);
}

int region_GroupState(const CRegion* group) {
  Counts counts;
  if (group) CountRegions(group, &counts);
  return StateOf(counts);
}

int region_AreaState(const CRegionParent* area) {
  Counts counts;
  for (int i = 0; area && i < area->GetRegionCount(); ++i) CountRegions(area->GetRegion(i), &counts);
  return StateOf(counts);
}

int region_GlyphOfState(int state) {
  if (state == REGION_STATE_ALL) return REGION_GLYPH_CHECKED;
  return state == REGION_STATE_SOME ? REGION_GLYPH_PARTLY : REGION_GLYPH_UNCHECKED;
}

// With right at 200 the glyph takes x from 185 to 197.
bool regionlist_IsGlyphClick(int x, int right) { return x >= right - 15 && x < right - 2; }

int region_ClickGroupGlyph(CRegion* group) {
  if (!group) return REGION_STATE_NONE;
  // A partly checked group is switched off, not completed: 2 of 5 on becomes 0 of 5, and the next
  // click gives 5 of 5.
  group->SetActive(region_GroupState(group) == REGION_STATE_NONE ? 1 : 0);
  return region_GroupState(group);
}

int region_ClickAreaGlyph(CRegionParent* area) {
  if (!area) return REGION_STATE_NONE;
  area->SetAllActive(region_AreaState(area) == REGION_STATE_NONE ? 1 : 0);
  return region_AreaState(area);
}

void region_ToggleArea(CRegionParent* area) {
  if (area) area->SetAllActive(area->IsAnyActive() ? 0 : 1);
}

std::string region_GroupKey(const std::string& parentKey, const CRegion* group) {
  if (!group) return parentKey;
  // Parent key "Europe" and group "North" give "Europe_North"; at the top level the description
  // stands alone, without a leading "_".
  return parentKey.empty() ? group->Description() : parentKey + "_" + group->Description();
}
