// The glyph sets as the program loads them (the images tools/glyphgen drew
// at build time) and a tinted glyph as it reaches a real device context.
#include "controls/gfxglyphs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "controls/gfxglyphs_wx.h"
#include "controls/gfxnames.h"
#include "platform/resources.h"
#include "platform/wx/wxcanvas.h"

namespace {

class GfxGlyphsGui : public ::testing::Test {
 protected:
  void SetUp() override { res_SetRoot(SV_GLYPH_RESOURCE_DIR); }
  void TearDown() override {
    gfx_FreeGlyphSets();
    res_SetRoot("");
  }
};

TEST_F(GfxGlyphsGui, LoadsEverySetFromTheGeneratedImages) {
  ASSERT_EQ(gfx_LoadGlyphSets(SV_GLYPH_INSTALL_DIR), 10);
  for (int s = GAME_GLYPHS_A; s <= GAME_GLYPHS_J; ++s) {
    const auto set = static_cast<GameGlyphSet>(s);
    const GlyphSetInfo* info = gfx_GlyphSetInfo(set);
    ASSERT_EQ(gfx_GlyphCount(set), 256) << info->letter;
    SIZE size{};
    icon_GetSize(gfx_GlyphImage(set, 'A'), &size);
    EXPECT_EQ(size, (SIZE{info->cellWidth, info->cellHeight})) << info->letter;
    // The masked sets' blue and the others' alpha both load as transparency.
    const CIconImage* space = icon_Image(gfx_GlyphImage(set, ' '));
    for (uint32_t pixel : space->argb) EXPECT_EQ(pixel >> 24, 0u) << info->letter << " space";
    const CIconImage* letter = icon_Image(gfx_GlyphImage(set, 'H'));
    int ink = 0;
    for (uint32_t pixel : letter->argb) ink += (pixel >> 24) == 255;
    EXPECT_GT(ink, 8) << info->letter << " 'H'";
  }
  // Without the install folder's files the three sets they hold stay empty.
  EXPECT_EQ(gfx_LoadGlyphSets("/nonexistent-install-folder"), 7);
  EXPECT_EQ(gfx_GlyphCount(GAME_GLYPHS_F), 0);
  EXPECT_EQ(gfx_GlyphCount(GAME_GLYPHS_E), 256);
}

// Every pixel a tinted glyph leaves on black is the run's colour or a blend
// of it with black at the glyph's edges.
TEST_F(GfxGlyphsGui, TintedGlyphInAMemoryDcHasTheRunColour) {
  ASSERT_EQ(gfx_LoadGlyphSets(SV_GLYPH_INSTALL_DIR), 10);
  wxBitmap bitmap(40, 18, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  {
    CWxCanvas canvas(dc);
    CColoredName* name = colorcode_ParseName(21, "^1H^2H");
    const RECT rect{0, 0, 40, 18};
    gfx_DrawColoredName(&canvas, &rect, name, 0, 0, 0, 0, 0, -1, -1, -1, -1);
    colorcode_FreeName(name);
  }
  dc.SelectObject(wxNullBitmap);
  const wxImage image = bitmap.ConvertToImage();
  const struct {
    int left;
    int red, green;
  } runs[] = {{0, 255, 0}, {9, 0, 255}};
  for (const auto& run : runs) {
    int full = 0;
    for (int y = 0; y < 18; ++y) {
      for (int x = run.left; x < run.left + 9; ++x) {
        const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
        EXPECT_EQ(b, 0) << x << "," << y;
        EXPECT_EQ(run.red ? g : r, 0) << x << "," << y << " holds only the run's colour";
        full += (run.red ? r : g) == 255;
      }
    }
    EXPECT_GT(full, 8) << "the glyph at " << run.left << " is drawn in its run's colour";
  }
}

}  // namespace
