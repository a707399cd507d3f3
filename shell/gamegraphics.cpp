/*
 * Pairs loading and freeing of the icon list and glyph sets; the icon count is not passed on.
 */
#include "shell/gamegraphics.h"

#include "controls/gfxglyphs.h"
#include "controls/gfxglyphs_wx.h"
#include "shell/app.h"
#include "shell/gameicons_wx.h"

int gfx_LoadGameGraphics() {
  gfx_LoadGameIconList(g_appFolder);
  return gfx_LoadGlyphSets(g_appFolder);
}

void gfx_FreeGameGraphics() {
  gfx_FreeGameIconList();
  gfx_FreeGlyphSets();
}
