#include "core/namechars.h"

#include <array>

#include "core/game.h"
#include "core/gametypes.h"
#include "core/intern.h"
#include "core/strutil.h"

std::string g_gameDataFolder;

namespace {

// The Quake 1 font: its low control range holds brackets, digits and symbols,
// and its upper half repeats the lower half in another colour.
constexpr std::array<BYTE, 256> BuildNameCharTable() {
  std::array<BYTE, 256> t{};
  const BYTE low[32] = {0x20, 0x2A, 0x2A, 0x2A, 0x2A, 0x2D, 0x2A, 0x2A,   // 00-07
                        0x2A, 0x2A, 0x20, 0x20, 0x20, 0x20, 0x2D, 0x2D,   // 08-0F
                        0x5B, 0x5D, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,   // 10-17
                        0x36, 0x37, 0x38, 0x39, 0x00, 0x3C, 0x3D, 0x3E};  // 18-1F
  for (int i = 0; i < 32; ++i) t[i] = low[i];
  for (int i = 0x20; i <= 0x7E; ++i) t[i] = static_cast<BYTE>(i);
  t[0x3C] = 0x28;
  t[0x3E] = 0x29;
  t[0x60] = 0x27;
  t[0x7F] = 0x3C;
  for (int i = 0x80; i <= 0xFE; ++i) t[i] = t[i - 0x80];
  // The upper copy of the first four and of 8A to 8D has glyphs of its own.
  t[0x80] = 0x28;
  t[0x81] = 0x3D;
  t[0x82] = 0x29;
  t[0x83] = 0x76;
  t[0x8A] = 0x20;
  t[0x8B] = 0x3D;
  t[0x8C] = 0x20;
  t[0x8D] = 0x3E;
  t[0xFF] = 0x3C;
  return t;
}

constexpr std::array<BYTE, 256> kNameChars = BuildNameCharTable();

// Characters left from position i up to the terminator, counted no further
// than `limit`, so a code cut short at the end never reads past the name.
int Remaining(const char* name, int i, int limit) {
  int n = 0;
  while (n < limit && name[i + n]) ++n;
  return n;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes of the character at name[i]: a whole sequence in UTF-8 text, else
// one byte; 0 at the terminator.
int CharacterLength(const char* name, int i, bool utf8) {
  if (!name[i]) return 0;
  return utf8 ? str_Utf8SequenceLength(name, i + Remaining(name, i, 4), i) : 1;
}

// Length of the code that starts at name[i], 0 when none does.  Never more
// than the characters left.
int CodeLength(GameNameStrip scheme, const char* name, int i, bool utf8) {
  const BYTE c = static_cast<BYTE>(name[i]);
  switch (scheme) {
    case GAME_STRIP_CARET:
      if (c != '^') return 0;
      if (name[i + 1] == 'c') return 2 + Remaining(name, i + 2, 3);
      return 1 + CharacterLength(name, i + 1, utf8);
    case GAME_STRIP_CONTROL:
      return (c >= 0x01 && c <= 0x1F) ? 1 : 0;
    case GAME_STRIP_TRIBES2:
      return (c == 0x08 || c == 0x0B || c == 0x0C || c == 0x0E || c == 0x10 || c == 0x11) ? 1 : 0;
    case GAME_STRIP_ESCAPE:
      return c == 0x1B ? 1 + Remaining(name, i + 1, 3) : 0;
    case GAME_STRIP_CARET3:
      return c == '^' ? 1 + Remaining(name, i + 1, 2) : 0;
    case GAME_STRIP_HASH:
      return c == '#' ? 1 + Remaining(name, i + 1, 1) : 0;
    case GAME_STRIP_TAGS: {
      // A "[" is only looked at with at least three characters behind it, so
      // a tag that ends the name stays.
      if (c != '[' || Remaining(name, i + 1, 3) < 3) return 0;
      const char k = Lower(name[i + 1]);
      const char t = name[i + 2];
      if ((k == 'b' || k == 'u') && t == ']') return 3;
      if (k == 'c' && (t == '=' || t == ':')) return 3 + Remaining(name, i + 3, 7);
      return 0;
    }
    default:
      return 0;
  }
}

void MapThroughTable(char* name) {
  for (int i = 0; name[i]; ++i) {
    const BYTE mapped = kNameChars[static_cast<BYTE>(name[i])];
    name[i] = static_cast<char>(mapped);
    if (!mapped) return;
  }
}

}  // namespace

void game_Initialize(const char* dataFolder) {
  if (dataFolder) {
    g_gameDataFolder = dataFolder;
    while (!g_gameDataFolder.empty() && g_gameDataFolder.back() == '\\') g_gameDataFolder.pop_back();
  }
  game_ClearIcons();
  str_InternInit();
  game_LoadGameTypes();
}

void game_StripColorCodes(DWORD gameType, char* name, int map) {
  if (!name) return;
  // UTF-8 text is characters whatever the game, never bytes of a font
  const bool utf8 = str_IsUtf8MultiByte(name) == 1;
  const GameNameStrip scheme = game_GetNameStrip(gameType);
  if (scheme == GAME_STRIP_MAP) {
    if (map == 1 && !utf8) MapThroughTable(name);
    return;
  }
  if (scheme == GAME_STRIP_KEEP) return;
  int out = 0;
  int i = 0;
  while (name[i]) {
    const int skip = CodeLength(scheme, name, i, utf8);
    if (skip > 0) {
      i += skip;
      continue;
    }
    name[out++] = name[i++];
  }
  name[out] = 0;
}
