#pragma once
// Player and server names measured and drawn the way their game shows them:
// one coloured piece per visible character, in the game's glyphs or name font.
//
// A piece is one decoded cell (core/colorcode.h), except in the UTF-8 names
// (colorcode_IsUtf8Name), where one piece is one UTF-8 sequence; character
// indices below (selection, marks, counts) count pieces.  Pieces are drawn
// one after another, each advancing by its own width, and measuring adds the
// same widths, so a caret placed by measuring lands where drawing put the
// character.
//
// A game whose row names a glyph set (game_GetNameGlyphSet) is drawn one
// glyph image per character (controls/gfxglyphs.h), each moving by
// gfx_GlyphAdvance, vertically centred on the game's name text height; the
// tinted sets take the character's colour.  The other games are drawn in
// their name font: the name font (bold, 18 pixels) for most, the second
// name font (16 pixels) for 38 and 69, the desktop's GUI font for 53, 73,
// 83, 89, 104, 116 and 117.  Drawing and measuring take their widths from
// the same place in both modes, so a caret placed by measuring lands where
// drawing put the character.
//
// Nothing here touches a window: everything draws on an ICanvas.
#include <string>
#include <vector>

#include "core/colorcode.h"
#include "platform/canvas.h"
#include "platform/types.h"

// Pixel height of a name's text as the game's row gives it (21, 12, 18, 14
// or 17); -1 for the types without one.
int gfx_GetNameTextHeight(DWORD gameType);
// The font a game's names are drawn in.
FontDesc gfx_NameFont(DWORD gameType);

struct GfxNamePiece {
  std::string text;  // the bytes of one visible character
  COLORREF colour = 0;
};
// The pieces of a decoded name, in order (none for null).
std::vector<GfxNamePiece> gfx_NamePieces(const CColoredName* name);

// Measures the first count visible characters of a raw name with codes
// (count is cut to the name's length; codes take no width).  Nothing for a
// null canvas, size or name.
void gfx_MeasureColoredName(DWORD gameType, ICanvas* canvas, SIZE* size, const char* name, int count);

// The width of every visible character of a raw name, in order: entry i is
// what measuring i + 1 characters adds to measuring i.  Empty for a null
// canvas or name.
std::vector<int> gfx_MeasurePieces(DWORD gameType, ICanvas* canvas, const char* name);

// Bit 2 of the draw flags: every colour is darkened (a blend of 192/255
// with black).
constexpr int GFX_DIMMED = 2;

// Where each character of a name goes (a pure function of the widths):
// alignment 0 starts at the area's left edge, 1 centres and 2 right-aligns,
// never left of the left edge; with cutAtEdge the characters stop before
// the first one that would pass the right edge (glyph rows have no
// ellipsis).  Marks and the inverted range as gfx_DrawColoredName takes them.
struct GfxNameCell {
  int x = 0;
  int width = 0;
  bool marked = false;      // sits on the mark colour
  bool markToEdge = false;  // the first of the last marked ones: filled up to the right edge
  bool inverted = false;
};
std::vector<GfxNameCell> gfx_LayoutName(const std::vector<int>& widths, const RECT& area, int alignment,
                                        bool cutAtEdge, int selStart, int selEnd, int maskStart, int maskEnd);

// Draws a decoded name on one line, vertically centred in the rectangle, in
// its game's glyphs or font:
// - alignment 0 starts at the left edge + inset, 1 centres, 2 right-aligns
//   (never left of the left edge);
// - fill 1 first fills the rectangle with the background colour;
// - the colour 0xFFFFFF stands for the canvas's text colour in the games
//   that write codes;
// - characters selStart..selEnd-1 are drawn inverted over their cell less 3
//   pixels at top and bottom (glyphs: their pixels inverted);
// - the first maskStart and the last maskEnd characters (0 or -1: none) sit
//   on the average of the background colour and green; the first of the
//   last ones is filled up to the right edge.
// The canvas's font and text colour are restored.  Nothing for a null
// canvas, rectangle or name.
void gfx_DrawColoredName(ICanvas* canvas, const RECT* rect, const CColoredName* name, int alignment,
                         COLORREF background, int fill, int flags, int inset, int selStart, int selEnd,
                         int maskStart, int maskEnd);
