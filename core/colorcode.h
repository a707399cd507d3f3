#pragma once
// Names as the games colour them: a name is decoded once into one coloured
// cell per visible character plus its plain text, cached by the server and
// player records and drawn by the lists, panes and the player-name editor.
// Also each game's default name colours and the palettes its codes name.
#include <string>
#include <vector>

#include "platform/types.h"

struct CColoredCell {
  BYTE character = 0;
  // The character of the last code that set the colour: '7' before any code
  // for the games with codes, 0 for the others.
  BYTE codeCharacter = 0;
  COLORREF colour = 0;
  int position = 0;  // index of the character in the raw text
};

// Every server record keeps one for its name, so its texts are sized to the
// name rather than held in fixed arrays of the longest.
struct CColoredName {
  std::string rawText;  // the name as given, at most 255 characters
  int rawLength = 0;
  DWORD gameType = 0;  // the scheme that decoded it; caches compare it
  std::vector<CColoredCell> cells;
  std::string plainText;  // the visible characters, at most 254
  int plainLength = 0;
};

constexpr int COLORCODE_NAMED_COLOURS = 141;

// A new decoded name owned by the caller, or null for a null name or when
// memory runs out.
CColoredName* colorcode_ParseName(DWORD gameType, const char* name);
// Null is ignored.
void colorcode_FreeName(CColoredName* name);
int colorcode_UsesCodes(DWORD gameType);
// Either out pointer may be null.
void colorcode_GetDefaultColors(DWORD gameType, COLORREF* text, COLORREF* background);
// The colours that the game's codes name (offered by the player-name editor)
// and their number; null, with *count untouched, for the other games.
const COLORREF* colorcode_GetPalette(DWORD gameType, int* count);
