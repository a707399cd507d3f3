#pragma once
// What the region browser decides, without windows: the world map's
// rectangle, hit test and markers, the pane's layout, the tri-state of the
// region lists and what a click on a glyph does to the model.  The wx views
// (filters/wx/regionbrowser) only draw these and forward input.
#include <string>

#include "filters/regions.h"
#include "platform/colorutil.h"
#include "platform/icon.h"
#include "platform/windefs.h"

constexpr int REGION_MAP_WIDTH = 200;
constexpr int REGION_MAP_HEIGHT = 100;
// An area icon is 200 x 200 and drawn 50 pixels above the map's top.
constexpr int REGION_AREA_ICON_SIZE = 200;
constexpr int REGION_AREA_ICON_TOP = -50;

// The tri-state of a set of regions, and the glyph that shows it.
enum { REGION_STATE_NONE = 0, REGION_STATE_ALL = 1, REGION_STATE_SOME = 2 };
enum { REGION_GLYPH_UNCHECKED = 16, REGION_GLYPH_PARTLY = 17, REGION_GLYPH_CHECKED = 18 };

// Area numbers come from an editable file: only 0 to 31 index the tables.
inline bool regionmap_IsArea(int area) { return area >= 0 && area < REGION_AREA_COUNT; }

// The map at the top of a view of that width, centred; left 0 when narrower
// than 201 pixels.
RECT regionmap_MapRect(int clientWidth);

// The first area (0 to 31) whose icon has a pixel that is neither black nor
// white under the client point; -1 for none.  Only pixels inside an icon are
// read.  icons: 32 entries, null for an area without icon.
int regionmap_HitTest(const HICON* icons, int clientWidth, int x, int y);

// The map point of an area's marker; false for an area without one.
bool regionmap_MarkerPosition(int area, POINT* point);

// The pane's parts for a client size; without a map the row sits at the bottom.
struct RegionBrowserLayout {
  RECT map;       // empty without a map
  RECT row;       // the unidentified-servers row
  RECT lists;     // the area lists
  int nameWidth;  // the row's name column
};
RegionBrowserLayout regionbrowser_Layout(int width, int height, bool hasMap);

// The strip behind the unidentified-servers row: a vertical gradient from
// top to bottom, framed.  The row itself is filled with the top colour.
struct RegionStripColours {
  COLORREF top;
  COLORREF bottom;
  COLORREF frame;
};
// top and bottom mix the face into the window colour (32 and 48 per cent, the
// colour manager's mix); the frame is the average of the two caption colours.
RegionStripColours regionbrowser_StripColours(COLORREF face, COLORREF window, COLORREF activeCaption,
                                              COLORREF inactiveCaption);
// The same from the current system colours (window thread).
RegionStripColours regionbrowser_ThemeStripColours();
void regionbrowser_DrawStrip(IFillTarget* target, const RECT& strip, const RegionStripColours& colours);

// The unidentified-servers row: a check column, an icon column, the name.
constexpr int REGION_ROW_CHECK_WIDTH = 20;
constexpr int REGION_ROW_ICON_WIDTH = 18;
constexpr int REGION_ROW_HEIGHT = 17;
// A click at x toggles the row's check box.
inline bool regionrow_IsCheckClick(int x) { return x >= 0 && x < REGION_ROW_CHECK_WIDTH; }

// Tri-state of the regions below a group (every region, at any depth).
int region_GroupState(const CRegion* group);
// Tri-state of an area's regions.
int region_AreaState(const CRegionParent* area);
int region_GlyphOfState(int state);

// A click at x on a row whose right edge is right hits the row's glyph.
bool regionlist_IsGlyphClick(int x, int right);
// A click on a group's glyph: every region below on when the glyph showed
// unchecked, else off.  The new tri-state.
int region_ClickGroupGlyph(CRegion* group);
// A click on the area's own row: all on when none was, else all off.
int region_ClickAreaGlyph(CRegionParent* area);
// The map's double click: all off when any was on, else all on.
void region_ToggleArea(CRegionParent* area);

// The key of a group's "Expanded" setting: the descriptions from the
// area's top level down to it, joined with "_".
std::string region_GroupKey(const std::string& parentKey, const CRegion* group);
