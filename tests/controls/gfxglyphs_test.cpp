// Names drawn with the games' glyph sets: the sets and advances as the game
// table and the set table give them, measuring and drawing with the same
// advances, the layout of a glyph row, and tinting as a pixel operation.
// The glyph images here are test images whose pixels name their character.
#include "controls/gfxglyphs.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controls/gfxnames.h"
#include "core/game.h"
#include "platform/colorutil.h"
#include "platform/recordingcanvas.h"

namespace {

// Follows coloured names from the per-game tables through measuring and layout to the pixels
// drawn. Test images that carry their own character code are installed as a glyph set, a name is
// parsed for one game and drawn, and a canvas keeps a copy of each glyph's position and pixels for
// comparison. Installed sets are shared state outside the tests, so tests that install or depend
// on them use a fixture that frees them afterwards. The layout and tint tests work on plain widths
// and images and need no set.
struct NameDeleter {
  void operator()(CColoredName* name) const { colorcode_FreeName(name); }
};
using NamePtr = std::unique_ptr<CColoredName, NameDeleter>;
// The name passes as a C string, so it ends at its first zero byte. The returned pointer owns the
// parsed name and frees it through colorcode_FreeName.
NamePtr Parse(DWORD gameType, const std::string& name) { return NamePtr(colorcode_ParseName(gameType, name.c_str())); }

// Glyph c is a cell whose opaque pixels hold c in their blue byte; the top
// left pixel is transparent.
void InstallTestSet(GameGlyphSet set) {
  // The result is used unchecked, so the set must be one that has an entry; GAME_GLYPHS_NONE is
  // not meant to come here.
  const GlyphSetInfo* info = gfx_GlyphSetInfo(set);
  std::vector<HICON> images;
  for (int c = 0; c < 256; ++c) {
    // c stays within 0 to 255 and so touches the blue byte alone: for 'a' every pixel is
    // 0xFF000061, opaque with red and green zero.
    std::vector<uint32_t> pixels(static_cast<size_t>(info->cellWidth) * info->cellHeight, 0xFF000000u | c);
    pixels[0] = 0;
    images.push_back(icon_Create(info->cellWidth, info->cellHeight, pixels.data()));
  }
  gfx_InstallGlyphSet(set, images);
}

// Keeps the pixels of every glyph drawn, which are freed once drawn.
class CGlyphCanvas : public CRecordingCanvas {
 public:
  struct Drawn {
    int x, y;
    std::vector<uint32_t> argb;
  };
  void DrawIcon(int x, int y, HICON icon, int cx, int cy) override {
    // An icon without readable pixels is left out of drawn, so a test that counts entries notices
    // it. The call still goes on to the base class, which keeps its own record complete.
    if (const CIconImage* image = icon_Image(icon)) drawn.push_back({x, y, image->argb});
    CRecordingCanvas::DrawIcon(x, y, icon, cx, cy);
  }
  std::vector<Drawn> drawn;
};

class GfxGlyphs : public ::testing::Test {
 protected:
  // Runs after each test, also after one that a failed ASSERT cut short. Without it a set left
  // installed would give AMissingSetStillMovesByItsAdvance real glyphs to draw.
  void TearDown() override { gfx_FreeGlyphSets(); }
};

// Both ends of a range belong to it: {47, 48} adds two ids and {0, 0} adds one. Ranges that
// overlap do no harm, since the set holds each id once.
std::set<DWORD> Ids(std::initializer_list<std::pair<int, int>> ranges) {
  std::set<DWORD> ids;
  for (auto [first, last] : ranges)
    for (int id = first; id <= last; ++id) ids.insert(static_cast<DWORD>(id));
  return ids;
}

// The drawing mode of every id: one font or one glyph set, never both.
TEST_F(GfxGlyphs, EveryGameHasOneDrawingMode) {
  const std::set<DWORD> nameFont = Ids({{0, 0}, {13, 13}, {36, 36}, {40, 40}, {45, 45}, {47, 48}, {50, 50},
                                        {56, 57}, {60, 60}, {64, 65}, {67, 67}, {71, 72}, {75, 75}, {77, 77},
                                        {79, 79}, {81, 81}, {84, 84}, {86, 86}, {88, 88}, {90, 90}, {95, 98},
                                        {103, 103}, {105, 105}, {109, 109}, {114, 114}, {118, 118}, {121, 122},
                                        {124, 124}, {126, 126}});
  const std::set<DWORD> secondFont = {38, 69};
  const std::set<DWORD> systemFont = {53, 73, 83, 89, 104, 116, 117};
  const struct {
    GameGlyphSet set;
    std::set<DWORD> ids;
  } sets[] = {
      {GAME_GLYPHS_A, {3, 9}},
      {GAME_GLYPHS_B, {4, 6, 7, 20}},
      {GAME_GLYPHS_C, {5, 10, 12, 22, 23, 31, 87}},
      {GAME_GLYPHS_D, {8, 11, 14, 24, 25, 27, 35}},
      {GAME_GLYPHS_E, {21, 34, 39, 42, 43, 44, 51, 59, 61, 62, 63, 68, 74, 76, 78, 80, 85, 94, 100, 101, 102, 107,
                       108, 110, 113, 115, 119, 120, 202}},
      {GAME_GLYPHS_F, {41, 46, 55, 70}},
      {GAME_GLYPHS_G, {66}},
      {GAME_GLYPHS_H, {52}},
      {GAME_GLYPHS_I, {91, 111, 123, 125}},
  };
  // Ids 0 to 126 without a gap, and then 202, which stands apart and would otherwise need 75 ids
  // in between.
  std::vector<DWORD> ids;
  for (DWORD id = 0; id <= 126; ++id) ids.push_back(id);
  ids.push_back(202);
  for (DWORD id : ids) {
    const GameGlyphSet set = game_GetNameGlyphSet(id);
    // The three font lists together decide whether a game may have a glyph set, and the next check
    // holds in both directions: a listed game has none, an unlisted one must have some set.
    const bool font = nameFont.count(id) || secondFont.count(id) || systemFont.count(id);
    EXPECT_EQ(set == GAME_GLYPHS_NONE, font) << "game " << id;
    // Set J has no list of its own. It is expected for whatever neither a font list nor a set list
    // names, so game 15 arrives here and keeps J, while game 21 is changed to E by the loop.
    GameGlyphSet expected = font ? GAME_GLYPHS_NONE : GAME_GLYPHS_J;
    for (const auto& s : sets)
      if (s.ids.count(id)) expected = s.set;
    EXPECT_EQ(set, expected) << "game " << id;
    GameNameFont expectedFont = GAME_NAME_FONT;  // also every glyph game's: they keep no font
    if (secondFont.count(id)) expectedFont = GAME_NAME_FONT_SECOND;
    if (systemFont.count(id)) expectedFont = GAME_NAME_FONT_SYSTEM;
    EXPECT_EQ(game_GetNameFont(id), expectedFont) << "game " << id;
    // A glyph never stands taller than the name's text.
    const GlyphSetInfo* info = gfx_GlyphSetInfo(set);
    const int height = gfx_GetNameTextHeight(id);
    // Font games may have no set entry, and a height of -1 means the game has no name height, so
    // there is nothing to compare in either case.
    if (info && height > 0) {
      EXPECT_LE(info->cellHeight, height) << "game " << id;
    }
  }
}

// A fixed advance goes before the set's own table. Game 4 is listed with 12 although set B has a
// table, so "iW" moves by 24 there and not by 3 + 11.
TEST_F(GfxGlyphs, FixedAdvancesByGame) {
  const std::set<DWORD> twelve = Ids({{1, 12}, {14, 14}, {20, 20}, {22, 25}, {27, 27}, {29, 29}, {31, 31},
                                      {33, 33}, {35, 35}, {37, 37}, {87, 87}, {91, 91}, {111, 111}, {123, 123},
                                      {125, 125}});
  const std::set<DWORD> nine = {21, 34, 39, 42, 43, 44, 51, 59, 61, 62, 63, 68, 74, 76, 78,
                                80, 85, 92, 94, 100, 101, 102, 107, 108, 110, 113, 115, 119, 120, 202};
  const std::set<DWORD> eight = {18, 127, 150, 203};
  for (DWORD id = 0; id <= 203; ++id) {
    // Above 126 just the ids 127, 150, 202 and 203 are checked; the rest of that range is passed
    // over.
    if (id > 126 && id != 202 && !eight.count(id)) continue;
    // Zero means no fixed advance. Such a glyph game falls back on the set's table, as game 41
    // does, or on the cell width, as game 15 does.
    int expected = 0;
    if (twelve.count(id)) expected = 12;
    if (nine.count(id)) expected = 9;
    if (eight.count(id)) expected = 8;
    EXPECT_EQ(gfx_GetGlyphAdvance(id), expected) << "game " << id;
  }
}

TEST_F(GfxGlyphs, AdvanceTablesHoldTheGivenWidths) {
  const struct {
    GameGlyphSet set;
    char c;
    int width;
  } cases[] = {
      {GAME_GLYPHS_B, ' ', 4},  {GAME_GLYPHS_B, 'A', 7},  {GAME_GLYPHS_B, 'M', 9},  {GAME_GLYPHS_B, 'W', 11},
      {GAME_GLYPHS_B, 'i', 3},  {GAME_GLYPHS_B, '@', 12}, {GAME_GLYPHS_F, 'A', 12}, {GAME_GLYPHS_F, 'M', 12},
      {GAME_GLYPHS_F, 'W', 16}, {GAME_GLYPHS_F, 'i', 5},  {GAME_GLYPHS_F, 'm', 13}, {GAME_GLYPHS_H, 'A', 9},
      {GAME_GLYPHS_H, 'W', 15}, {GAME_GLYPHS_H, 'i', 4},  {GAME_GLYPHS_H, 'm', 12}, {GAME_GLYPHS_H, '0', 7},
      {GAME_GLYPHS_H, '5', 7},  {GAME_GLYPHS_H, '9', 7},  {GAME_GLYPHS_D, 'I', 6},  {GAME_GLYPHS_D, 'i', 5},
      {GAME_GLYPHS_D, 'C', 11}, {GAME_GLYPHS_D, '(', 7},  {GAME_GLYPHS_D, 'A', 12},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gfx_GlyphTableAdvance(c.set, static_cast<BYTE>(c.c)), c.width) << "set " << c.set << " '" << c.c << "'";
  int narrow = 0;
  // Each comparison adds 0 or 1, so this counts characters whose advance differs from 12. The
  // exact total catches a changed entry that the few samples above would miss.
  for (int c = 0; c < 256; ++c) narrow += gfx_GlyphTableAdvance(GAME_GLYPHS_D, static_cast<BYTE>(c)) != 12;
  EXPECT_EQ(narrow, 25) << "set D is 12 wide but for 25 characters";
  EXPECT_GT(gfx_GlyphTableAdvance(GAME_GLYPHS_G, 'A'), 0) << "set G has its table";
  // These sets have no advance table, and -1 says so. It can't be mistaken for a width.
  for (GameGlyphSet set : {GAME_GLYPHS_A, GAME_GLYPHS_C, GAME_GLYPHS_E, GAME_GLYPHS_I, GAME_GLYPHS_J})
    EXPECT_EQ(gfx_GlyphTableAdvance(set, 'A'), -1) << "set " << set;
  // Stepping through the sets as integers relies on A to J being consecutive enumerators.
  for (int set = GAME_GLYPHS_A; set <= GAME_GLYPHS_J; ++set) {
    const GlyphSetInfo* info = gfx_GlyphSetInfo(static_cast<GameGlyphSet>(set));
    ASSERT_NE(info, nullptr);
    // A set without a table has null advances, which ends the loop before its first pass.
    for (int c = 0; info->advances && c < 256; ++c)
      EXPECT_LE(info->advances[c], info->cellWidth) << "set " << set << " character " << c;
  }
}

// The player-name editor places its caret by measuring: every caret stop
// must be where drawing put the next glyph.
TEST_F(GfxGlyphs, CaretStopsMeetTheDrawnGlyphs) {
  InstallTestSet(GAME_GLYPHS_B);
  InstallTestSet(GAME_GLYPHS_F);
  for (DWORD game : {4u, 6u, 41u, 21u}) {
    // Set E is installed when its game's turn comes, which is last, so the earlier games run
    // without it.
    if (game == 21) InstallTestSet(GAME_GLYPHS_E);
    // None of these characters starts a colour code in the games used, so raw characters and drawn
    // glyphs match one to one. Their widths differ in the tables: in set F 'i' takes 5 and 'W'
    // takes 16, which puts the first three stops of game 41 at 0, 5 and 21.
    const std::string raw = "iWm@A";
    CGlyphCanvas canvas;
    NamePtr name = Parse(game, raw);
    // The left edge and the inset are both 0, so a glyph's x equals the measured width before it
    // with no offset to subtract. The width of 300 leaves room for all five glyphs.
    const RECT rect{0, 0, 300, 20};
    gfx_DrawColoredName(&canvas, &rect, name.get(), 0, 0, 0, 0, 0, -1, -1, -1, -1);
    ASSERT_EQ(canvas.drawn.size(), raw.size()) << "game " << game;
    for (size_t n = 0; n < raw.size(); ++n) {
      SIZE size{};
      // n is the number of characters before the caret, so 0 must measure as 0 and the full length
      // is not asked for.
      gfx_MeasureColoredName(game, &canvas, &size, raw.c_str(), static_cast<int>(n));
      EXPECT_EQ(size.cx, canvas.drawn[n].x) << "game " << game << " caret before character " << n;
    }
  }
}

TEST_F(GfxGlyphs, DrawsEveryByteAsItsOwnGlyph) {
  InstallTestSet(GAME_GLYPHS_J);
  CGlyphCanvas canvas;
  // The literal is split because a hex escape takes every hex digit that follows, and 'a' would
  // become part of "\x80". Bytes from 0x80 up matter here: read as signed characters they would be
  // negative indices.
  const std::string raw = "\x80" "a\xE9\xFF";
  NamePtr name = Parse(15, raw);
  const RECT rect{5, 10, 200, 31};
  gfx_DrawColoredName(&canvas, &rect, name.get(), 0, 0, 0, 0, 2, -1, -1, -1, -1);
  ASSERT_EQ(canvas.drawn.size(), 4u);
  const int expected[] = {0x80, 'a', 0xE9, 0xFF};
  for (size_t i = 0; i < 4; ++i) {
    // The left edge 5 plus the inset 2 gives 7, and game 15 then moves by the cell width of 12: 7,
    // 19, 31, 43.
    EXPECT_EQ(canvas.drawn[i].x, 7 + 12 * static_cast<int>(i));
    EXPECT_EQ(canvas.drawn[i].y, 10) << "centred on the name height 21";
    // Pixel 5 is one of the opaque ones; its blue byte tells which image was drawn.
    EXPECT_EQ(canvas.drawn[i].argb[5] & 0xFF, static_cast<uint32_t>(expected[i])) << "glyph of byte " << i;
    EXPECT_EQ(canvas.drawn[i].argb[0], 0u) << "transparent pixels stay";
  }
  EXPECT_TRUE(canvas.CallsOf(CRecordingCanvas::kText).empty()) << "no text in a glyph game";
}

TEST_F(GfxGlyphs, TintedSetsTakeTheRunColourAndDimming) {
  InstallTestSet(GAME_GLYPHS_E);
  InstallTestSet(GAME_GLYPHS_C);
  CGlyphCanvas canvas;
  canvas.SetTextColor(RGB(7, 8, 9));
  NamePtr name = Parse(21, "^1a^7b");
  const RECT rect{0, 0, 100, 18};
  gfx_DrawColoredName(&canvas, &rect, name.get(), 0, 0, 0, 0, 0, -1, -1, -1, -1);
  ASSERT_EQ(canvas.drawn.size(), 2u);
  // Taken from the parsed name, so the test doesn't depend on which exact red the code stands for.
  const COLORREF red = name->cells[0].colour;
  // A COLORREF keeps red in its lowest byte while the image pixels keep blue there, so the
  // channels are put together one by one instead of being copied whole.
  EXPECT_EQ(canvas.drawn[0].argb[5], 0xFF000000u | (GetRValue(red) << 16) | (GetGValue(red) << 8) | GetBValue(red));
  EXPECT_EQ(canvas.drawn[1].argb[5], 0xFF070809u) << "the default colour is the canvas's text colour";
  CGlyphCanvas dimmed;
  gfx_DrawColoredName(&dimmed, &rect, name.get(), 0, 0, 0, GFX_DIMMED, 0, -1, -1, -1, -1);
  // Dimming blends with black after the run colour is chosen. The weight 192 belongs to the first
  // colour, which keeps about three quarters of its strength.
  const COLORREF dim = color_Blend(red, 0, 192);
  EXPECT_EQ(dimmed.drawn[0].argb[5], 0xFF000000u | (GetRValue(dim) << 16) | (GetGValue(dim) << 8) | GetBValue(dim));
  // Set C is not tinted: its glyphs keep their own pixels.
  CGlyphCanvas untinted;
  NamePtr quake2 = Parse(5, "a");
  gfx_DrawColoredName(&untinted, &rect, quake2.get(), 0, 0, 0, 0, 0, -1, -1, -1, -1);
  ASSERT_EQ(untinted.drawn.size(), 1u);
  EXPECT_EQ(untinted.drawn[0].argb[5], 0xFF000000u | 'a');
}

TEST_F(GfxGlyphs, AMissingSetStillMovesByItsAdvance) {
  CGlyphCanvas canvas;
  NamePtr name = Parse(21, "ab");
  const RECT rect{0, 0, 100, 18};
  // The background fill is off and characters 1 up to but not including 2 are selected, so the
  // inverted box is the one fill left to show where the second glyph would be.
  gfx_DrawColoredName(&canvas, &rect, name.get(), 0, 0, 0, 0, 0, 1, 2, -1, -1);
  EXPECT_TRUE(canvas.drawn.empty());
  const auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
  ASSERT_EQ(fills.size(), 1u);
  // The box spans 9 to 18 because the advance in game 21 is 9, and it stays 3 pixels inside the 18
  // pixel height at top and bottom.
  EXPECT_EQ(fills[0].rect, (RECT{9, 3, 18, 15})) << "the inverted second glyph sits one advance in";
}

TEST(GfxNameLayout, PlacesCutsMarksAndInverts) {
  // The area is 100 wide and starts at 10. Three cells of 10 leave 70 free, so centring starts at
  // 10 + 35 = 45 and right alignment at 110 - 30 = 80.
  const RECT area{10, 0, 110, 20};
  const struct {
    std::vector<int> widths;
    int alignment;
    bool cut;
    std::vector<int> xs;
  } cases[] = {
      {{10, 10, 10}, 0, true, {10, 20, 30}},
      {{10, 10, 10}, 1, true, {45, 55, 65}},
      {{10, 10, 10}, 2, true, {80, 90, 100}},
      {{60, 60}, 1, false, {10, 70}},           // never left of the edge
      {{60, 60}, 2, false, {10, 70}},
      {{40, 40, 40}, 0, true, {10, 50}},        // the third would pass the edge
      {{40, 40, 20}, 0, true, {10, 50, 90}},    // ... this one just fits
      {{40, 40, 40}, 2, true, {10, 50}},
  };
  for (const auto& c : cases) {
    // The four -1 values switch off selection and marks, which leaves the positions alone to be
    // compared.
    const std::vector<GfxNameCell> cells = gfx_LayoutName(c.widths, area, c.alignment, c.cut, -1, -1, -1, -1);
    std::vector<int> xs;
    for (const GfxNameCell& cell : cells) xs.push_back(cell.x);
    EXPECT_EQ(xs, c.xs) << "alignment " << c.alignment << " cut " << c.cut << " first width " << c.widths[0];
  }
  // The selection 1 to 3 excludes its end, so cells 1 and 2 are inverted. The last two arguments
  // are counts: one cell marked at the start and two at the end, where the first of those two also
  // runs to the edge.
  const std::vector<GfxNameCell> cells = gfx_LayoutName({5, 5, 5, 5, 5}, area, 0, true, 1, 3, 1, 2);
  const bool marked[] = {true, false, false, true, true};
  const bool toEdge[] = {false, false, false, true, false};
  const bool inverted[] = {false, true, true, false, false};
  ASSERT_EQ(cells.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(cells[i].marked, marked[i]) << i;
    EXPECT_EQ(cells[i].markToEdge, toEdge[i]) << i;
    EXPECT_EQ(cells[i].inverted, inverted[i]) << i;
  }
}

TEST(GfxTint, PixelOperationOnA3x3Image) {
  // The pixels cover full, partial, barely visible and zero alpha. Two of those with zero alpha
  // still hold a colour, which shows that transparent pixels are left entirely alone and not just
  // kept invisible.
  const uint32_t source[9] = {0x00000000u, 0x80FF0000u, 0xFF00FF00u,  //
                              0x01010203u, 0x00FFFFFFu, 0xFFFFFFFFu,  //
                              0x7F102030u, 0xFF000000u, 0x00123456u};
  HICON image = icon_Create(3, 3, source);
  const struct {
    int tint;
    int style;
    uint32_t expected[9];
  } cases[] = {
      // Tint: every pixel with alpha takes the colour, alpha kept.
      {1, 0, {0, 0x800A141Eu, 0xFF0A141Eu, 0x010A141Eu, 0x00FFFFFFu, 0xFF0A141Eu, 0x7F0A141Eu, 0xFF0A141Eu, 0x00123456u}},
      // No tint: unchanged.
      {0, 0, {0, 0x80FF0000u, 0xFF00FF00u, 0x01010203u, 0x00FFFFFFu, 0xFFFFFFFFu, 0x7F102030u, 0xFF000000u, 0x00123456u}},
      // Inverted.
      {0, GFX_STYLE_INVERTED,
       {0, 0x8000FFFFu, 0xFFFF00FFu, 0x01FEFDFCu, 0x00FFFFFFu, 0xFF000000u, 0x7FEFDFCFu, 0xFFFFFFFFu, 0x00123456u}},
  };
  for (const auto& c : cases) {
    // Each call returns a separate image, so the source serves all cases and every result has to
    // be destroyed here, after its pixels are read.
    HICON tinted = gfx_TintImage(image, RGB(10, 20, 30), c.tint, c.style);
    const CIconImage* result = icon_Image(tinted);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->argb.size(), 9u);
    for (size_t i = 0; i < 9; ++i)
      EXPECT_EQ(result->argb[i], c.expected[i]) << "tint " << c.tint << " style " << c.style << " pixel " << i;
    DestroyIcon(tinted);
  }
  HICON dimmed = gfx_TintImage(image, RGB(200, 100, 50), 1, GFX_STYLE_DIMMED);
  const COLORREF dim = color_Blend(RGB(200, 100, 50), 0, 192);
  EXPECT_EQ(icon_Image(dimmed)->argb[2], 0xFF000000u | (GetRValue(dim) << 16) | (GetGValue(dim) << 8) | GetBValue(dim));
  DestroyIcon(dimmed);
  // A null image gives null back, so there is nothing to destroy.
  EXPECT_EQ(gfx_TintImage(nullptr, 0, 1, 0), nullptr);
  DestroyIcon(image);
}

TEST(GfxTint, SlicesStripsIntoCells) {
  // Two 2x1 cells; blue is transparent when masked.
  const uint32_t strip[4] = {0xFF0000FFu, 0xFF112233u, 0x00445566u, 0xFF0000FFu};
  // With masking, pure blue becomes 0 and every other pixel becomes opaque whatever its alpha was:
  // 0x00445566 turns into 0xFF445566.
  std::vector<HICON> masked = gfx_SliceGlyphStrip(strip, 4, 1, 2, 1, true);
  ASSERT_EQ(masked.size(), 2u);
  EXPECT_EQ(icon_Image(masked[0])->argb, (std::vector<uint32_t>{0, 0xFF112233u}));
  EXPECT_EQ(icon_Image(masked[1])->argb, (std::vector<uint32_t>{0xFF445566u, 0}));
  // Without masking the pixels are copied as they are, so blue stays visible and the zero alpha
  // stays zero.
  std::vector<HICON> alpha = gfx_SliceGlyphStrip(strip, 4, 1, 2, 1, false);
  EXPECT_EQ(icon_Image(alpha[1])->argb, (std::vector<uint32_t>{0x00445566u, 0xFF0000FFu}));
  for (HICON icon : masked) DestroyIcon(icon);
  for (HICON icon : alpha) DestroyIcon(icon);
  // A strip 1 pixel wide can't fill a cell of 2, and a partial cell is dropped rather than padded.
  EXPECT_TRUE(gfx_SliceGlyphStrip(strip, 1, 1, 2, 1, false).empty()) << "no whole cell";
  EXPECT_TRUE(gfx_SliceGlyphStrip(nullptr, 4, 1, 2, 1, false).empty());
}

}  // namespace
