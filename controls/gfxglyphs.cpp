/*
 * Holds the glyph icons of each set in one process-wide table and draws single characters from it.
 * gfx_InstallGlyphSet takes ownership of the icons, while gfx_GlyphImage only lends them out.
 * Drawing tints a temporary copy, so the stored images keep their own colours. Advances come from
 * the game and set tables rather than from the images, so names can be measured before anything is
 * installed.
 */
#include "controls/gfxglyphs.h"

#include <array>
#include <utility>

#include "platform/colorutil.h"

namespace {

constexpr int kGlyphs = 256;
constexpr int kSetCount = GAME_GLYPHS_J + 1;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kRgbBits = 0x00FFFFFFu;
// Pure blue as an ARGB pixel's red, green and blue.
constexpr uint32_t kMaskBlue = 0x000000FFu;
constexpr int kDimWeight = 192;

// Indexed by the enum value itself, so the functions here check ValidSet before they use a set as
// an index.
std::array<std::vector<HICON>, kSetCount> g_sets;

bool ValidSet(GameGlyphSet set) { return set > GAME_GLYPHS_NONE && set <= GAME_GLYPHS_J; }

// COLORREF keeps red in the low byte; an ARGB pixel keeps it in the third.
uint32_t ArgbRgb(COLORREF colour) {
  return (static_cast<uint32_t>(GetRValue(colour)) << 16) | (static_cast<uint32_t>(GetGValue(colour)) << 8) |
         static_cast<uint32_t>(GetBValue(colour));
}
COLORREF PixelColour(uint32_t pixel) { return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF); }

// Dims before it inverts, and the order shows: white with both flags drops to about 63 and ends
// near 192, whereas inverting first would leave black. The alpha byte is carried over untouched.
uint32_t Restyle(uint32_t pixel, int style) {
  COLORREF colour = PixelColour(pixel);
  if (style & GFX_STYLE_DIMMED) colour = color_Blend(colour, 0, kDimWeight);
  if (style & GFX_STYLE_INVERTED) colour = color_Invert(colour);
  return (pixel & ~kRgbBits) | ArgbRgb(colour);
}

}  // namespace

std::vector<HICON> gfx_SliceGlyphStrip(const uint32_t* argb, int width, int height, int cellWidth,
                                       int cellHeight, bool masked) {
  std::vector<HICON> cells;
  if (!argb || cellWidth < 1 || cellHeight < 1 || width < cellWidth || height < cellHeight) return cells;
  // Whole cells only: a strip 100 wide with 16-pixel cells gives 6 columns, and the last 4 pixels
  // are ignored.
  const int columns = width / cellWidth;
  const int rows = height / cellHeight;
  std::vector<uint32_t> cell(static_cast<size_t>(cellWidth) * cellHeight);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      for (int y = 0; y < cellHeight; ++y) {
        const uint32_t* source = argb + static_cast<size_t>(row * cellHeight + y) * width + column * cellWidth;
        for (int x = 0; x < cellWidth; ++x) {
          uint32_t pixel = source[x];
          // The test ignores the alpha byte, so 0xFF0000FF and 0x000000FF both become 0, while
          // 0x00FF0000 becomes 0xFFFF0000.
          if (masked) pixel = (pixel & kRgbBits) == kMaskBlue ? 0 : (pixel | kOpaque);
          cell[static_cast<size_t>(y) * cellWidth + x] = pixel;
        }
      }
      cells.push_back(icon_Create(cellWidth, cellHeight, cell.data()));
    }
  }
  return cells;
}

HICON gfx_TintImage(HICON image, COLORREF colour, int tint, int style) {
  const CIconImage* source = icon_Image(image);
  if (!source) return nullptr;
  std::vector<uint32_t> pixels = source->argb;
  const uint32_t rgb = ArgbRgb(colour);
  for (uint32_t& pixel : pixels) {
    if ((pixel & ~kRgbBits) == 0) continue;  // transparent stays as it is
    // Tinting comes first so that dimming and inversion act on the new colour. A tint other than 1
    // keeps the image's colours, but the style still applies.
    if (tint == 1) pixel = (pixel & ~kRgbBits) | rgb;
    if (style & (GFX_STYLE_DIMMED | GFX_STYLE_INVERTED)) pixel = Restyle(pixel, style);
  }
  return icon_Create(source->width, source->height, pixels.data());
}

// The caller gives up the icons in every case: for an invalid set they are destroyed here, so it
// must not free them again.
void gfx_InstallGlyphSet(GameGlyphSet set, std::vector<HICON> images) {
  if (!ValidSet(set)) {
    for (HICON image : images) DestroyIcon(image);
    return;
  }
  while (images.size() > kGlyphs) {
    DestroyIcon(images.back());
    images.pop_back();
  }
  std::vector<HICON>& slot = g_sets[static_cast<size_t>(set)];
  // Handles fetched earlier with gfx_GlyphImage for this set are dead from here on and must not be
  // kept across an install.
  for (HICON image : slot) DestroyIcon(image);
  slot = std::move(images);
}

HICON gfx_GlyphImage(GameGlyphSet set, BYTE c) {
  if (!ValidSet(set)) return nullptr;
  const std::vector<HICON>& images = g_sets[static_cast<size_t>(set)];
  return c < images.size() ? images[c] : nullptr;
}

int gfx_GlyphCount(GameGlyphSet set) {
  return ValidSet(set) ? static_cast<int>(g_sets[static_cast<size_t>(set)].size()) : 0;
}

void gfx_FreeGlyphSets() {
  // Installing an empty list frees what the slot held, so a second call finds nothing to free and
  // sets can be installed again later.
  for (int set = GAME_GLYPHS_A; set <= GAME_GLYPHS_J; ++set) gfx_InstallGlyphSet(static_cast<GameGlyphSet>(set), {});
}

void gfx_DrawTintedImage(GameGlyphSet set, int index, COLORREF colour, ICanvas* canvas, int x, int y, int style,
                         int tint) {
  // The range check must precede the cast to BYTE, or index 256 would wrap to 0 and draw the wrong
  // glyph.
  if (!canvas || index < 0 || index >= kGlyphs) return;
  HICON glyph = gfx_GlyphImage(set, static_cast<BYTE>(index));
  if (!glyph) return;
  // The drawn copy is made and freed per glyph: names are short and only
  // the shown rows are drawn.
  HICON drawn = gfx_TintImage(glyph, colour, tint, style);
  canvas->DrawIcon(x, y, drawn, 0, 0);
  DestroyIcon(drawn);
}

int gfx_GetGlyphAdvance(DWORD gameType) { return game_GetGlyphAdvance(gameType); }

int gfx_GlyphAdvance(DWORD gameType, BYTE c) {
  const GlyphSetInfo* info = gfx_GlyphSetInfo(game_GetNameGlyphSet(gameType));
  // Checked ahead of the fixed advance, so a game without a glyph set gets 0 even if its row has
  // one.
  if (!info) return 0;
  const int fixed = gfx_GetGlyphAdvance(gameType);
  if (fixed > 0) return fixed;
  if (info->advances) return info->advances[c];
  return info->cellWidth;
}
