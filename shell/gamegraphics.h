#pragma once
// The game graphics the whole program draws with, loaded once by the main
// frame's client set-up and freed when the frame is destroyed: the game
// icon list (shell/gameicons_wx.h) and the ten glyph sets of the names
// (controls/gfxglyphs.h).  The name fonts are descriptions, made as they are
// selected, so there is nothing of them to load or free.  Window thread.

// Loads both from the install folder (g_appFolder) and the resources;
// whatever is missing stays empty.  Returns the number of complete glyph
// sets.
int gfx_LoadGameGraphics();
// Empties and frees the game icon list and every glyph set.
void gfx_FreeGameGraphics();
