#pragma once
// Loading the glyph sets' images (controls/gfxglyphs.h) through the toolkit's
// image readers: the bitmap resources (resources/glyphs/<id>.png, made by
// tools/glyphgen at build time) and the three PNG files of the install
// folder's "Graphics\Game Icons".  Window thread, at start-up.
#include <string>

// Registers the glyph resources' files with platform/resources.
void gfx_RegisterGlyphResources();
// Loads every set from the resources and the install folder (native path);
// a set whose source is missing or unreadable stays empty.  Returns the
// number of sets that hold their 256 glyphs.
int gfx_LoadGlyphSets(const std::string& appFolder);
