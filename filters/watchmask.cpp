/*
 * Turns the Search Mask menu's commands into changes of a CWatchMask, reports the matching check
 * marks, and supplies the colours and the start name for the dialog. The mask holds all the state:
 * watchmask_Apply rewrites it for a command and watchmask_IsChecked reads it back, so the two must
 * agree on how the flags combine. MatchAnywhere outranks MatchAll when both are set, and MatchAll
 * hides the two counts. The palette and name functions keep no state and branch on the game's name
 * scheme.
 */
#include "filters/watchmask.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/game.h"
#include "core/namechars.h"

namespace {

const COLORREF kEightColours[] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFFFF00, 0xFF00FF, 0xFFFFFF};
// White is listed twice so that item index and code number stay equal.
const COLORREF kTenColours[] = {0xFFFFFF, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000,
                                0xFFFF00, 0xFF00FF, 0xFFFFFF, 0x7F7F7F, 0x000000};
// Entries 10 and 11 are equal, so an index cannot be recovered from the colour alone.
const COLORREF kThirtyTwoColours[] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFFFF00, 0xFF00FF, 0xFFFFFF,
                                      0x007FFF, 0x7F7F7F, 0xBFBFBF, 0xBFBFBF, 0x007F00, 0x007F7F, 0x7F0000, 0x00007F,
                                      0x003F7F, 0x1999FF, 0x7F7F00, 0x7F007F, 0xFF7F00, 0xFF007F, 0xCC9933, 0xCCFFCC,
                                      0x336600, 0x3300FF, 0x1919B2, 0x003399, 0x3399CC, 0x339999, 0xBFFFFF, 0x7FFFFF};
const COLORREF kFourColours[] = {0xFFFFFF, 0x00FFFF, 0xEADB42, 0x96DC3C};

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

// One of the two count sub-menus: mine is the count it sets, other the count
// of the other end.
void ApplyCount(CWatchMask* mask, int n, int visible, int* mine, int* other) {
  *mine = n;
  if (mask->MatchAll) {
    // The stored counts mean nothing while MatchAll is set, so the other end restarts at 0 instead
    // of bringing back a hidden value.
    mask->MatchAll = 0;
    mask->MatchAnywhere = 0;
    *other = 0;
  }
  // Both ends together never cover more than the name, and neither goes
  // below 0 when the name was shortened after the other end was set.
  *other = Clamp(*other, 0, std::max(visible, 0));
  // The count just chosen gives way to the other end: with 5 visible characters, other at 3 and n
  // at 4, mine becomes 2.
  if (visible < *mine + *other) *mine = visible - *other;
  *mine = Clamp(*mine, 0, std::max(visible, 0));
  // Two zero counts are the same as the whole name, so choosing None on a fresh mask ends with
  // MatchAll set again.
  if (mask->MatchStart == 0 && mask->MatchEnd == 0) mask->MatchAll = 1;
}

}  // namespace

int watchmask_Apply(CWatchMask* mask, UINT command, int visible) {
  if (!mask) return 0;
  if (command == ID_WATCH_MATCH_ENTIRE) {
    // From Anywhere this goes to the entire name. Otherwise it toggles: MatchAll 1 and
    // MatchAnywhere 0 become 0 and 1, and a second use swaps them back.
    mask->MatchAll = mask->MatchAnywhere ? 1 : !mask->MatchAll;
    mask->MatchAnywhere = 0;
    mask->MatchStart = 0;
    mask->MatchEnd = 0;
    if (!mask->MatchAll) mask->MatchAnywhere = 1;
    return 1;
  }
  // The upper bound is exclusive: 32991 + 9 is 33000, the first id of the other sub-menu. Command
  // 32994 gives a count of 3.
  if (command >= ID_WATCH_FROM_BEGINNING_NONE && command < ID_WATCH_FROM_BEGINNING_NONE + WATCH_MASK_MENU_COUNTS) {
    ApplyCount(mask, static_cast<int>(command - ID_WATCH_FROM_BEGINNING_NONE), visible, &mask->MatchStart,
               &mask->MatchEnd);
    return 1;
  }
  if (command >= ID_WATCH_FROM_END_NONE && command < ID_WATCH_FROM_END_NONE + WATCH_MASK_MENU_COUNTS) {
    ApplyCount(mask, static_cast<int>(command - ID_WATCH_FROM_END_NONE), visible, &mask->MatchEnd, &mask->MatchStart);
    return 1;
  }
  if (command == ID_WATCH_ANYWHERE) {
    const int wasAnywhere = mask->MatchAnywhere;
    mask->MatchAnywhere = !wasAnywhere;
    // The counts are left alone here, so a start count of 2 is hidden while Anywhere is on and
    // returns when it is switched off.
    mask->MatchAll = !wasAnywhere;
    if (wasAnywhere && mask->MatchStart == 0 && mask->MatchEnd == 0) mask->MatchAll = 1;
    return 1;
  }
  if (command == ID_WATCH_TEXT_COLOR) {
    mask->MatchTextColor = !mask->MatchTextColor;
    return 1;
  }
  if (command == ID_WATCH_TEXT_CASE) {
    mask->MatchIsCaseSensitive = !mask->MatchIsCaseSensitive;
    return 1;
  }
  return 0;
}

int watchmask_IsChecked(const CWatchMask& mask, UINT command) {
  if (command == ID_WATCH_TEXT_CASE) return mask.MatchIsCaseSensitive ? 1 : 0;
  if (command == ID_WATCH_TEXT_COLOR) return mask.MatchTextColor ? 1 : 0;
  if (command == ID_WATCH_ANYWHERE) return mask.MatchAnywhere ? 1 : 0;
  if (command == ID_WATCH_MATCH_ENTIRE) return (mask.MatchAll && !mask.MatchAnywhere) ? 1 : 0;
  const int start = mask.MatchAll ? 0 : mask.MatchStart;
  const int end = mask.MatchAll ? 0 : mask.MatchEnd;
  if (command >= ID_WATCH_FROM_BEGINNING_NONE && command < ID_WATCH_FROM_BEGINNING_NONE + WATCH_MASK_MENU_COUNTS)
    return static_cast<int>(command - ID_WATCH_FROM_BEGINNING_NONE) == start ? 1 : 0;
  if (command >= ID_WATCH_FROM_END_NONE && command < ID_WATCH_FROM_END_NONE + WATCH_MASK_MENU_COUNTS)
    return static_cast<int>(command - ID_WATCH_FROM_END_NONE) == end ? 1 : 0;
  return 0;
}

const COLORREF* watchmask_GetPalette(int gameType, int* count, int* selected) {
  // The palette follows how the game's names carry colours (its row of the
  // game table); the item selected after a refill is white, or the first
  // colour where white comes first.
  const COLORREF* palette = nullptr;
  int n = 0;
  // Index 7 is white in the three longer palettes.
  int item = 7;
  switch (game_GetNameScheme(static_cast<DWORD>(gameType))) {
    case GAME_NAMES_QUAKE3:
      palette = kEightColours;
      n = static_cast<int>(std::size(kEightColours));
      break;
    case GAME_NAMES_QUAKE4:
      palette = kTenColours;
      n = static_cast<int>(std::size(kTenColours));
      break;
    case GAME_NAMES_ENEMY_TERRITORY:
      palette = kThirtyTwoColours;
      n = static_cast<int>(std::size(kThirtyTwoColours));
      break;
    case GAME_NAMES_CONTROL_BYTES:
      palette = kFourColours;
      n = static_cast<int>(std::size(kFourColours));
      item = 0;
      break;
    default: return nullptr;
  }
  if (count) *count = n;
  if (selected) *selected = item;
  return palette;
}

std::string watchmask_DialogName(int gameType, const char* rawName) {
  std::string name = rawName ? rawName : "";
  if (game_GetNameScheme(static_cast<DWORD>(gameType)) != GAME_NAMES_NAMED_COLOURS) return name;
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back(0);
  // The codes are removed in place, so this works on a writable copy that ends in a zero byte.
  game_StripColorCodes(static_cast<DWORD>(gameType), buffer.data(), 0);
  return std::string(buffer.data());
}
