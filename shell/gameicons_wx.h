#pragma once
// The game icon list and the icon format of the window side.
//
// g_gameIconList holds the 17 x 16 game images that the whole program shows
// where a game has no icon of its own: image g + 4 is game type id g.  It is
// made from "Graphics\Game Icons\Game Icons-Small.bmp" of the install folder
// (RGB(0, 255, 255) is transparent); without that file it stays empty and
// callers get no game image.
//
// The icon loader reads ICO files through the toolkit's image readers into
// platform/icon images, for the game catalogue's 16- and 32-pixel icons, the
// modification catalogue's icons and the application icon files.  Loading
// may run on any thread; it takes no window.
#include <string>

#include "core/game.h"
#include "platform/icon.h"

class wxImageList;

// Window thread only; null until gfx_LoadGameIconList ran.
extern wxImageList* g_gameIconList;

// Builds g_gameIconList from the install folder (native path); returns the
// number of images (0 without the file).  Window thread.
int gfx_LoadGameIconList(const std::string& appFolder);
// Removes the images and deletes the list.  Window thread.
void gfx_FreeGameIconList();

// The loader of ICO files.  The first call registers the ICO reader, so make
// it on the window thread before any worker loads an icon.
IGameIconLoader* gfx_GetIconLoader();
// Makes the loader the game and the modification catalogues' icon format.
void gfx_InstallIconLoader();
// Loads the picture of an ICO file (native path) nearest width x height,
// scaled to that size; null when the file is missing or holds no picture.
// Any thread.
HICON gfx_LoadIcoFile(const std::string& nativePath, int width, int height);
