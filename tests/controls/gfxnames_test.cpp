// Measuring and drawing coloured names on the recording canvas, which
// measures 6 pixels per byte (7 in a bold font) and the font's height.
#include "controls/gfxnames.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/colorutil.h"
#include "platform/recordingcanvas.h"

namespace {

struct NameDeleter {
  void operator()(CColoredName* name) const { colorcode_FreeName(name); }
};
using NamePtr = std::unique_ptr<CColoredName, NameDeleter>;

NamePtr Parse(DWORD gameType, const std::string& name) { return NamePtr(colorcode_ParseName(gameType, name.c_str())); }

TEST(GfxNames, TextHeightByGameType) {
  const struct {
    DWORD gameType;
    int height;
  } cases[] = {{0, 21}, {13, 21}, {47, 21}, {50, 21}, {126, 21}, {1, 12},  {12, 12}, {87, 12},
               {21, 18}, {41, 18}, {44, 18}, {110, 18}, {113, 18}, {202, 18}, {53, 14}, {117, 14},
               {66, 17}, {18, -1}, {127, -1}, {203, -1}};
  for (const auto& c : cases) EXPECT_EQ(gfx_GetNameTextHeight(c.gameType), c.height) << "game " << c.gameType;
}

// Fonts measure with the canvas; glyph games add the advances drawing moves
// by, whatever the canvas's font.
TEST(GfxNames, MeasuresVisibleCharactersInTheGameGlyphsOrFont) {
  CRecordingCanvas canvas;
  const struct {
    DWORD gameType;
    std::string name;
    int count;
    int width;
    int height;
  } cases[] = {
      {38, "\x08" "ab\x11" "c", 3, 18, 16},  // second name font, codes take none
      {38, "\x08" "ab\x11" "c", 1, 6, 16},
      {69, "^#\x05" "ab", 2, 12, 16},
      {69, "^#\x05" "ab", 99, 12, 16},  // cut to the name's length
      {69, "^#\x05" "ab", -1, 0, 16},
      {53, "abc", 3, 18, CRecordingCanvas::kDefaultLineHeight},  // the desktop font
      {13, "a\xC3\xA9" "b", 2, 7 + 14, 18},  // UTF-8: one character, both bytes measured
      {13, "^1a", 3, 21, 18},                 // bold name font; no codes in this game
      {126, "\xF0\x9F\x98\x80!", 1, 28, 18},  // one character of four bytes
      {21, "^1^2", 2, 0, 18},            // codes only
      {21, "^1ab^7c", 2, 18, 18},        // 9 per visible character
      {21, "^1ab", 99, 18, 18},          // n past the end
      {21, "^1ab", 0, 0, 18},
      {123, "a^b", 3, 36, 18},           // '^' is a character in 123
      {91, "^c123ab", 2, 24, 18},        // "^c" and three more are one code
      {43, "^1ab", 4, 36, 18},           // 43, 51, 59: codes are not skipped
      {51, "^1ab", 4, 36, 18},
      {59, "^1ab", 4, 36, 18},
      {74, "$1ab", 2, 18, 18},
      {76, "#1ab", 2, 18, 18},
      {4, "iW", 2, 24, 12},              // drawn 12 apart, so measured 12 apart
      {8, "Ii", 2, 24, 12},              // set D's games too
      {41, "Ai", 2, 12 + 5, 18},         // set F's table
      {52, "Am", 2, 9 + 12, 18},         // set H's table
      {15, "ab", 2, 24, 21},             // set J without an advance: the cell width
      {92, "ab", 2, 18, 18},
      {18, "ab", 2, 16, 12},             // no name height: the cell's
  };
  for (const auto& c : cases) {
    SIZE size{-1, -1};
    gfx_MeasureColoredName(c.gameType, &canvas, &size, c.name.c_str(), c.count);
    EXPECT_EQ(size.cx, c.width) << "game " << c.gameType << " name " << c.name << " count " << c.count;
    EXPECT_EQ(size.cy, c.height) << "game " << c.gameType << " name " << c.name;
  }
  EXPECT_EQ(canvas.GetFont(), FontDesc{}) << "the caller's font is restored";
}

TEST(GfxNames, NullArgumentsDoNothing) {
  CRecordingCanvas canvas;
  SIZE size{5, 5};
  gfx_MeasureColoredName(21, nullptr, &size, "abc", 3);
  gfx_MeasureColoredName(21, &canvas, nullptr, "abc", 3);
  gfx_MeasureColoredName(21, &canvas, &size, nullptr, 3);
  EXPECT_EQ(size, (SIZE{5, 5}));
  const RECT rect{0, 0, 100, 20};
  NamePtr name = Parse(21, "abc");
  gfx_DrawColoredName(nullptr, &rect, name.get(), 0, 0, 1, 0, 0, -1, -1, 0, 0);
  gfx_DrawColoredName(&canvas, nullptr, name.get(), 0, 0, 1, 0, 0, -1, -1, 0, 0);
  gfx_DrawColoredName(&canvas, &rect, nullptr, 0, 0, 1, 0, 0, -1, -1, 0, 0);
  EXPECT_TRUE(canvas.Calls().empty());
}

TEST(GfxNames, DrawsOneColouredPiecePerCharacter) {
  CRecordingCanvas canvas;
  canvas.SetTextColor(RGB(1, 2, 3));
  const RECT rect{10, 0, 200, 30};
  const std::string raw = "\x08" "ab\x11" "c";
  NamePtr name = Parse(38, raw);
  ASSERT_EQ(name->cells.size(), 3u);
  gfx_DrawColoredName(&canvas, &rect, name.get(), 0, RGB(9, 9, 9), 1, 0, 6, -1, -1, 0, -1);
  const auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect, rect);
  EXPECT_EQ(fills[0].colour, RGB(9, 9, 9));
  const auto texts = canvas.CallsOf(CRecordingCanvas::kText);
  ASSERT_EQ(texts.size(), 3u);
  const int expectedX[] = {16, 22, 28};
  const char* expectedText[] = {"a", "b", "c"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(texts[i].rect.left, expectedX[i]);
    EXPECT_EQ(texts[i].text, expectedText[i]);
    EXPECT_EQ(texts[i].rect.top, (30 - 16) / 2) << "vertically centred";
    const COLORREF run = name->cells[i].colour;
    EXPECT_EQ(texts[i].colour, run == 0xFFFFFF ? RGB(1, 2, 3) : run) << "white is the text colour in code games";
  }
  EXPECT_EQ(canvas.GetTextColor(), RGB(1, 2, 3));
  EXPECT_EQ(canvas.GetFont(), FontDesc{});
}

TEST(GfxNames, AlignmentDimmingAndWhiteInGamesWithoutCodes) {
  const RECT rect{0, 0, 100, 20};
  const struct {
    int alignment;
    int inset;
    int firstX;
  } cases[] = {{0, 4, 4}, {1, 0, (100 - 21) / 2}, {2, 0, 100 - 21}, {2, 10, 90 - 21}};
  for (const auto& c : cases) {
    CRecordingCanvas canvas;
    NamePtr name = Parse(13, "abc");
    gfx_DrawColoredName(&canvas, &rect, name.get(), c.alignment, 0, 0, GFX_DIMMED, c.inset, -1, -1, -1, -1);
    const auto texts = canvas.CallsOf(CRecordingCanvas::kText);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].rect.left, c.firstX) << "alignment " << c.alignment;
    EXPECT_EQ(texts[0].colour, color_Blend(0xFFFFFF, 0, 192)) << "white stays white, then dimmed";
  }
  // A name wider than the rectangle starts at the left edge when right-aligned.
  CRecordingCanvas canvas;
  NamePtr wide = Parse(13, std::string(30, 'w'));
  gfx_DrawColoredName(&canvas, &rect, wide.get(), 2, 0, 0, 0, 0, -1, -1, -1, -1);
  EXPECT_EQ(canvas.CallsOf(CRecordingCanvas::kText)[0].rect.left, 0);
}

TEST(GfxNames, MarksAndInvertedSelection) {
  CRecordingCanvas canvas;
  const RECT rect{0, 0, 100, 20};
  NamePtr name = Parse(13, "abcde");
  const COLORREF background = RGB(0, 0, 0);
  gfx_DrawColoredName(&canvas, &rect, name.get(), 0, background, 0, 0, 0, 2, 3, 1, 2);
  const COLORREF mark = color_Average(background, RGB(0, 255, 0));
  const auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
  ASSERT_EQ(fills.size(), 4u);
  EXPECT_EQ(fills[0].rect, (RECT{0, 0, 7, 20}));     // the first character
  EXPECT_EQ(fills[0].colour, mark);
  EXPECT_EQ(fills[1].rect, (RECT{14, 3, 21, 17}));   // 'c' inverted, 3 pixels in at top and bottom
  EXPECT_EQ(fills[1].colour, color_Invert(background));
  EXPECT_EQ(fills[2].rect, (RECT{21, 0, 100, 20}));  // the first of the last two, up to the edge
  EXPECT_EQ(fills[3].rect, (RECT{28, 0, 35, 20}));
  EXPECT_EQ(fills[3].colour, mark);
  const auto texts = canvas.CallsOf(CRecordingCanvas::kText);
  EXPECT_EQ(texts[2].colour, color_Invert(0xFFFFFF));
  EXPECT_EQ(texts[1].colour, 0xFFFFFFu);
}

TEST(GfxNames, Utf8NamesDrawWholeCharacters) {
  CRecordingCanvas canvas;
  const RECT rect{0, 0, 100, 20};
  NamePtr name = Parse(13, "\xC3\xA9t\xC3\xA9");
  gfx_DrawColoredName(&canvas, &rect, name.get(), 0, 0, 0, 0, 0, 1, 2, -1, -1);
  const auto texts = canvas.CallsOf(CRecordingCanvas::kText);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "\xC3\xA9");
  EXPECT_EQ(texts[1].text, "t");
  EXPECT_EQ(texts[1].colour, color_Invert(0xFFFFFF)) << "selection indices count characters";
  const auto widths = gfx_MeasurePieces(13, &canvas, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(widths, (std::vector<int>{14, 7, 14}));
}

}  // namespace
