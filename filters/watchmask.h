#pragma once
// The search mask of a player-watch entry as the "Add a Friend" dialog and
// the player-watch options page edit it: the commands of the Search Mask
// menu, the check marks it shows, and the colour palettes offered per game.
// No wxWidgets here.
#include <string>

#include "platform/types.h"

// Commands of the Search Mask menu.
enum : UINT {
  ID_WATCH_MATCH_ENTIRE = 32990,
  ID_WATCH_FROM_BEGINNING_NONE = 32991,  // .. 32999: 0 to 8 characters
  ID_WATCH_FROM_END_NONE = 33000,        // .. 33008
  ID_WATCH_ANYWHERE = 33052,
  ID_WATCH_TEXT_COLOR = 33369,
  ID_WATCH_TEXT_CASE = 33371,
};
constexpr int WATCH_MASK_MENU_COUNTS = 9;  // "&None" and 1 to 8 characters

struct CWatchMask {
  int MatchAll = 1;
  int MatchAnywhere = 0;
  int MatchTextColor = 1;
  int MatchIsCaseSensitive = 0;
  int MatchStart = 0;
  int MatchEnd = 0;
};

// Applies a menu command; visible is the name's number of visible
// characters.  Both counts stay within 0..visible.  0 for a command that is
// not one of the menu's.
int watchmask_Apply(CWatchMask* mask, UINT command, int visible);
// 1 when the menu shows a check mark before the command.
int watchmask_IsChecked(const CWatchMask& mask, UINT command);

// The colours the colour combo offers for a game (0x00BBGGRR), their number
// in *count, and the item selected after a refill; null for a game without
// a palette of its own.
const COLORREF* watchmask_GetPalette(int gameType, int* count, int* selected);

// The name the dialog starts with for a player of the game: as reported,
// except for the games whose codes name colours by index into a long named
// list (no palette offers them), whose codes are stripped.
std::string watchmask_DialogName(int gameType, const char* rawName);
