#pragma once
// The glyph images of the ten glyph sets (controls/glyphsets.h) and the
// drawing of one glyph.  A set's images are icons (straight ARGB pixels,
// platform/icon.h), image c for character c; the window side loads them at
// start-up (gfx_LoadGlyphSets, controls/gfxglyphs_wx.h) and frees them at
// shut-down.  A set whose images are missing stays empty: its glyphs are not
// drawn, but they still move by their advance.
//
// Tinting, dimming and inverting are pixel operations on a copy of the
// glyph's ARGB image, so they are the same on every canvas and tested
// without a display.  Window thread only.
#include <cstdint>
#include <vector>

#include "controls/glyphsets.h"
#include "platform/canvas.h"

// The game's fixed glyph advance in pixels, 0 when it has none (its row).
int gfx_GetGlyphAdvance(DWORD gameType);
// Pixels glyph c of the game's names moves on, the same for drawing and
// measuring: the game's fixed advance, else its set's table entry, else the
// set's cell width.  0 for a game without a glyph set.
int gfx_GlyphAdvance(DWORD gameType, BYTE c);

// Draw style bits of gfx_DrawTintedImage (the names' style flags).
constexpr int GFX_STYLE_DIMMED = 2;    // every colour blended 192/255 towards black
constexpr int GFX_STYLE_INVERTED = 4;  // every colour inverted, as inverted drawing would show it

// Cuts a strip of cells side by side (left to right, then the next row of
// cells) into one icon per cell.  masked: pure blue is transparent and every
// other pixel opaque; otherwise the alpha byte is kept.  Empty when the
// pixels are null or the strip holds no whole cell.
std::vector<HICON> gfx_SliceGlyphStrip(const uint32_t* argb, int width, int height, int cellWidth,
                                       int cellHeight, bool masked);

// A new image: with tint, every pixel whose alpha is not 0 takes the
// colour's red, green and blue (alpha kept); then the style's dimming and
// inversion.  Null for a null image.
HICON gfx_TintImage(HICON image, COLORREF colour, int tint, int style);

// Takes the images (index = character; extra ones are freed, missing ones
// stay empty) and frees the set's earlier ones.
void gfx_InstallGlyphSet(GameGlyphSet set, std::vector<HICON> images);
// Null when the set or the image is missing.
HICON gfx_GlyphImage(GameGlyphSet set, BYTE c);
// Number of images the set holds.
int gfx_GlyphCount(GameGlyphSet set);
// Frees the images of every set.
void gfx_FreeGlyphSets();

// Draws glyph index of the set with its top left corner at (x, y), tinted
// in colour when tint is 1, with the draw style's dimming and inversion.
// Nothing without a canvas or an image.
void gfx_DrawTintedImage(GameGlyphSet set, int index, COLORREF colour, ICanvas* canvas, int x, int y, int style,
                         int tint);
