#pragma once
// The ten glyph sets that names of many games are drawn with, as facts of
// the sets themselves: cell size, where the images come from, whether a
// glyph is tinted in its character's colour, and how far a glyph moves.
// Which game uses which set, and its fixed advance, stand in the game's row
// (game_GetNameGlyphSet, game_GetGlyphAdvance).
//
// Glyph c of a set is image c (an unsigned byte).  The images are our own:
// tools/glyphgen draws them from the designs in resources/glyphs, and its
// proportional glyphs fit the advance tables here, so the same tables serve
// the generator and the drawing.  Nothing here touches a window or the game
// table, so the generator builds with this file alone.
#include "core/game.h"
#include "platform/types.h"

struct GlyphSetInfo {
  GameGlyphSet set;
  char letter;
  int cellWidth;
  int cellHeight;
  // The source is an RGB picture whose pure blue (COLORREF 0xFF0000) is
  // transparent; otherwise it is 32-bit with alpha.
  bool masked;
  // Drawn as a silhouette in the character's colour.
  bool tinted;
  // Bitmap resources firstResource .. firstResource + resourceCount - 1, each
  // a strip of 256 / resourceCount cells side by side; 0 when the set is a
  // file of the install folder instead.
  int firstResource;
  int resourceCount;
  // The file under the install folder ("Graphics\Game Icons\..."), else null.
  const char* installFile;
  // 256 advances by character, or null for a set without a table.
  const BYTE* advances;
};

// Null for GAME_GLYPHS_NONE or any other value outside A..J.
const GlyphSetInfo* gfx_GlyphSetInfo(GameGlyphSet set);

// The entry of a set's table; -1 for a set without a table.
int gfx_GlyphTableAdvance(GameGlyphSet set, BYTE c);
