/*
 * Steps through a raw name one unit at a time, where a unit is either a whole colour code or a
 * whole visible character, and builds counting and deletion on that walk. The game's name scheme
 * decides what a code looks like. A code length of 0 hands the position over to the character
 * length, which does not look for codes itself, so the code has to be asked for first.
 */
#include "core/colorcode_edit.h"

#include <algorithm>
#include <cstring>

#include "core/game.h"
#include "core/strutil.h"

namespace {

bool IsCaretScheme(GameNameScheme scheme) {
  return scheme == GAME_NAMES_QUAKE3 || scheme == GAME_NAMES_ENEMY_TERRITORY || scheme == GAME_NAMES_QUAKE4;
}

bool IsControlCodeByte(BYTE b) { return b == 8 || b == 11 || b == 12 || b == 14 || b == 16 || b == 17; }

// A pair: the introducer and the byte after it, or the introducer alone at
// the end of the name.
int PairAt(const char* text, int length, int pos, char introducer) {
  if (text[pos] != introducer) return 0;
  return pos + 1 < length ? 2 : 1;
}

int CaretCodeAt(DWORD gameType, const char* text, int length, int pos) {
  const int pair = PairAt(text, length, pos, '^');
  // A caret as the last byte has no letter to test and stays a code of 1 byte. With length 8 and
  // "^c" at 5, only 3 bytes remain, so the result is 3 and not 5.
  if (pair == 2 && text[pos + 1] == 'c' && game_HasFact(gameType, GAME_FACT_NAME_RGB_CODES))
    return std::min(5, length - pos);
  return pair;
}

}  // namespace

int colorcode_UsesCaretPairs(DWORD gameType) { return IsCaretScheme(game_GetNameScheme(gameType)) ? 1 : 0; }

int colorcode_IsUtf8Name(DWORD gameType) { return game_HasFact(gameType, GAME_FACT_UTF8_NAMES); }

int colorcode_CodeLengthAt(DWORD gameType, const char* text, int length, int pos) {
  if (!text || pos < 0 || pos >= length) return 0;
  switch (game_GetNameScheme(gameType)) {
    case GAME_NAMES_QUAKE3:
    case GAME_NAMES_ENEMY_TERRITORY:
    case GAME_NAMES_QUAKE4:
      return CaretCodeAt(gameType, text, length, pos);
    case GAME_NAMES_CONTROL_BYTES:
      return IsControlCodeByte(static_cast<BYTE>(text[pos])) ? 1 : 0;
    case GAME_NAMES_NAMED_COLOURS:
      if (text[pos] != '^' || pos + 1 >= length || text[pos + 1] != '#') return 0;
      return std::min(3, length - pos);
    case GAME_NAMES_DOLLAR:
      return PairAt(text, length, pos, '$');
    case GAME_NAMES_HASH:
      return PairAt(text, length, pos, '#');
    default:
      return 0;
  }
}

int colorcode_CharLengthAt(DWORD gameType, const char* text, int length, int pos) {
  if (!text || pos < 0 || pos >= length) return 0;
  return colorcode_IsUtf8Name(gameType) ? str_Utf8SequenceLength(text, length, pos) : 1;
}

int colorcode_CountVisible(DWORD gameType, const char* text, int length) {
  int count = 0;
  int pos = 0;
  while (pos < length) {
    const int code = colorcode_CodeLengthAt(gameType, text, length, pos);
    if (code > 0) {
      pos += code;
      continue;
    }
    pos += colorcode_CharLengthAt(gameType, text, length, pos);
    ++count;
  }
  return count;
}

void colorcode_DeleteVisible(DWORD gameType, std::string& name, int start, int count) {
  if (start < 0 || count < 1) return;
  // Points into name, so the kept bytes are gathered in a second string and swapped in after the
  // walk.
  const char* text = name.data();
  const int length = static_cast<int>(name.size());
  std::string kept;
  kept.reserve(name.size());
  // Widened before the addition: start 5 with the largest int as count would overflow an int.
  const long long end = static_cast<long long>(start) + count;
  int visible = 0;
  int pos = 0;
  while (pos < length) {
    // A code travels with the visible character after it, so it is judged
    // by that character's index.
    int size = colorcode_CodeLengthAt(gameType, text, length, pos);
    const bool isCode = size > 0;
    if (!isCode) size = colorcode_CharLengthAt(gameType, text, length, pos);
    // For "^1A^2B" with start 1 and count 1, "^1" and A are judged at index 0 and kept, "^2" and B
    // at index 1 and dropped, which leaves "^1A". Codes after the last character count as one
    // index further, so they go only when the range reaches past the end.
    if (visible < start || visible >= end) kept.append(text + pos, static_cast<size_t>(size));
    pos += size;
    if (!isCode) ++visible;
  }
  name.swap(kept);
}

void colorcode_DeleteVisible(DWORD gameType, char* name, int start, int count) {
  if (!name) return;
  std::string edited(name);
  colorcode_DeleteVisible(gameType, edited, start, count);
  // The result is at most as long as the input, so it fits the caller's buffer together with its
  // terminator.
  std::memcpy(name, edited.c_str(), edited.size() + 1);
}
