#pragma once
// Plain text of player and server names: each game's colour and format codes
// removed, and for the games of the Quake 1 lineage (their rows in the game
// table say so) every byte mapped through the name character table (the
// Quake 1 font's 256 glyphs to printable characters).  A name of valid UTF-8
// holding a multi-byte sequence keeps its bytes in every game.  Also the
// start-up step of the game catalogue.
#include <string>

#include "platform/types.h"

// Folder of the game data files (gametypes.xml), without trailing
// backslashes.  Set once by game_Initialize before any worker starts.
extern std::string g_gameDataFolder;

// Start-up of the catalogue: sets g_gameDataFolder when a folder is given,
// empties the icon tables, creates the interned string table and loads
// gametypes.xml.  Call once, before the icons are loaded.
void game_Initialize(const char* dataFolder);

// Removes the game's codes from the zero-terminated name in place; with map 1
// the Quake 1 lineage has each byte of a name that is not UTF-8 text replaced
// by its table entry (a byte that maps to 0 ends the name).  The name only
// becomes shorter, and nothing past its terminator is read.
void game_StripColorCodes(DWORD gameType, char* name, int map);
