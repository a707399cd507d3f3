#include "core/colorcode.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/game.h"
#include "platform/colorutil.h"

namespace {

const COLORREF kQuake3Colours[8] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF,
                                    0xFF0000, 0xFFFF00, 0xFF00FF, 0xFFFFFF};

const COLORREF kQuake4Colours[10] = {0xFFFFFF, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000,
                                     0xFFFF00, 0xFF00FF, 0xFFFFFF, 0x7F7F7F, 0x000000};

const COLORREF kEnemyTerritoryColours[32] = {
    0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFFFF00, 0xFF00FF, 0xFFFFFF,
    0x007FFF, 0x7F7F7F, 0xBFBFBF, 0xBFBFBF, 0x007F00, 0x007F7F, 0x7F0000, 0x00007F,
    0x003F7F, 0x1999FF, 0x7F7F00, 0x7F007F, 0xFF7F00, 0xFF007F, 0xCC9933, 0xCCFFCC,
    0x336600, 0x3300FF, 0x1919B2, 0x003399, 0x3399CC, 0x339999, 0xBFFFFF, 0x7FFFFF};

const COLORREF kFarCryColours[10] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF,
                                     0xFFFF7F, 0x00FFFF, 0x7F7FFF, 0x007FFF, 0x7F7F7F};

// Index 0 is black; 1 to 140 are the HTML colour names in alphabetical order.
// mediumpurple and palevioletred keep the values the game's own list gives
// them, which differ from the usual ones.
const COLORREF kNamedColours[COLORCODE_NAMED_COLOURS] = {
    RGB(0x00, 0x00, 0x00),  // 0 black
    RGB(0xF0, 0xF8, 0xFF),  // 1 aliceblue
    RGB(0xFA, 0xEB, 0xD7),  // 2 antiquewhite
    RGB(0x00, 0xFF, 0xFF),  // 3 aqua
    RGB(0x7F, 0xFF, 0xD4),  // 4 aquamarine
    RGB(0xF0, 0xFF, 0xFF),  // 5 azure
    RGB(0xF5, 0xF5, 0xDC),  // 6 beige
    RGB(0xFF, 0xE4, 0xC4),  // 7 bisque
    RGB(0x00, 0x00, 0x00),  // 8 black
    RGB(0xFF, 0xEB, 0xCD),  // 9 blanchedalmond
    RGB(0x00, 0x00, 0xFF),  // 10 blue
    RGB(0x8A, 0x2B, 0xE2),  // 11 blueviolet
    RGB(0xA5, 0x2A, 0x2A),  // 12 brown
    RGB(0xDE, 0xB8, 0x87),  // 13 burlywood
    RGB(0x5F, 0x9E, 0xA0),  // 14 cadetblue
    RGB(0x7F, 0xFF, 0x00),  // 15 chartreuse
    RGB(0xD2, 0x69, 0x1E),  // 16 chocolate
    RGB(0xFF, 0x7F, 0x50),  // 17 coral
    RGB(0x64, 0x95, 0xED),  // 18 cornflowerblue
    RGB(0xFF, 0xF8, 0xDC),  // 19 cornsilk
    RGB(0xDC, 0x14, 0x3C),  // 20 crimson
    RGB(0x00, 0xFF, 0xFF),  // 21 cyan
    RGB(0x00, 0x00, 0x8B),  // 22 darkblue
    RGB(0x00, 0x8B, 0x8B),  // 23 darkcyan
    RGB(0xB8, 0x86, 0x0B),  // 24 darkgoldenrod
    RGB(0xA9, 0xA9, 0xA9),  // 25 darkgray
    RGB(0x00, 0x64, 0x00),  // 26 darkgreen
    RGB(0xBD, 0xB7, 0x6B),  // 27 darkkhaki
    RGB(0x8B, 0x00, 0x8B),  // 28 darkmagenta
    RGB(0x55, 0x6B, 0x2F),  // 29 darkolivegreen
    RGB(0xFF, 0x8C, 0x00),  // 30 darkorange
    RGB(0x99, 0x32, 0xCC),  // 31 darkorchid
    RGB(0x8B, 0x00, 0x00),  // 32 darkred
    RGB(0xE9, 0x96, 0x7A),  // 33 darksalmon
    RGB(0x8F, 0xBC, 0x8F),  // 34 darkseagreen
    RGB(0x48, 0x3D, 0x8B),  // 35 darkslateblue
    RGB(0x2F, 0x4F, 0x4F),  // 36 darkslategray
    RGB(0x00, 0xCE, 0xD1),  // 37 darkturquoise
    RGB(0x94, 0x00, 0xD3),  // 38 darkviolet
    RGB(0xFF, 0x14, 0x93),  // 39 deeppink
    RGB(0x00, 0xBF, 0xFF),  // 40 deepskyblue
    RGB(0x69, 0x69, 0x69),  // 41 dimgray
    RGB(0x1E, 0x90, 0xFF),  // 42 dodgerblue
    RGB(0xB2, 0x22, 0x22),  // 43 firebrick
    RGB(0xFF, 0xFA, 0xF0),  // 44 floralwhite
    RGB(0x22, 0x8B, 0x22),  // 45 forestgreen
    RGB(0xFF, 0x00, 0xFF),  // 46 fuchsia
    RGB(0xDC, 0xDC, 0xDC),  // 47 gainsboro
    RGB(0xF8, 0xF8, 0xFF),  // 48 ghostwhite
    RGB(0xFF, 0xD7, 0x00),  // 49 gold
    RGB(0xDA, 0xA5, 0x20),  // 50 goldenrod
    RGB(0x80, 0x80, 0x80),  // 51 gray
    RGB(0x00, 0x80, 0x00),  // 52 green
    RGB(0xAD, 0xFF, 0x2F),  // 53 greenyellow
    RGB(0xF0, 0xFF, 0xF0),  // 54 honeydew
    RGB(0xFF, 0x69, 0xB4),  // 55 hotpink
    RGB(0xCD, 0x5C, 0x5C),  // 56 indianred
    RGB(0x4B, 0x00, 0x82),  // 57 indigo
    RGB(0xFF, 0xFF, 0xF0),  // 58 ivory
    RGB(0xF0, 0xE6, 0x8C),  // 59 khaki
    RGB(0xE6, 0xE6, 0xFA),  // 60 lavender
    RGB(0xFF, 0xF0, 0xF5),  // 61 lavenderblush
    RGB(0x7C, 0xFC, 0x00),  // 62 lawngreen
    RGB(0xFF, 0xFA, 0xCD),  // 63 lemonchiffon
    RGB(0xAD, 0xD8, 0xE6),  // 64 lightblue
    RGB(0xF0, 0x80, 0x80),  // 65 lightcoral
    RGB(0xE0, 0xFF, 0xFF),  // 66 lightcyan
    RGB(0xFA, 0xFA, 0xD2),  // 67 lightgoldenrodyellow
    RGB(0x90, 0xEE, 0x90),  // 68 lightgreen
    RGB(0xD3, 0xD3, 0xD3),  // 69 lightgrey
    RGB(0xFF, 0xB6, 0xC1),  // 70 lightpink
    RGB(0xFF, 0xA0, 0x7A),  // 71 lightsalmon
    RGB(0x20, 0xB2, 0xAA),  // 72 lightseagreen
    RGB(0x87, 0xCE, 0xFA),  // 73 lightskyblue
    RGB(0x77, 0x88, 0x99),  // 74 lightslategray
    RGB(0xB0, 0xC4, 0xDE),  // 75 lightsteelblue
    RGB(0xFF, 0xFF, 0xE0),  // 76 lightyellow
    RGB(0x00, 0xFF, 0x00),  // 77 lime
    RGB(0x32, 0xCD, 0x32),  // 78 limegreen
    RGB(0xFA, 0xF0, 0xE6),  // 79 linen
    RGB(0xFF, 0x00, 0xFF),  // 80 magenta
    RGB(0x80, 0x00, 0x00),  // 81 maroon
    RGB(0x66, 0xCD, 0xAA),  // 82 mediumaquamarine
    RGB(0x00, 0x00, 0xCD),  // 83 mediumblue
    RGB(0xBA, 0x55, 0xD3),  // 84 mediumorchid
    RGB(0x93, 0x70, 0xD8),  // 85 mediumpurple
    RGB(0x3C, 0xB3, 0x71),  // 86 mediumseagreen
    RGB(0x7B, 0x68, 0xEE),  // 87 mediumslateblue
    RGB(0x00, 0xFA, 0x9A),  // 88 mediumspringgreen
    RGB(0x48, 0xD1, 0xCC),  // 89 mediumturquoise
    RGB(0xC7, 0x15, 0x85),  // 90 mediumvioletred
    RGB(0x19, 0x19, 0x70),  // 91 midnightblue
    RGB(0xF5, 0xFF, 0xFA),  // 92 mintcream
    RGB(0xFF, 0xE4, 0xE1),  // 93 mistyrose
    RGB(0xFF, 0xE4, 0xB5),  // 94 moccasin
    RGB(0xFF, 0xDE, 0xAD),  // 95 navajowhite
    RGB(0x00, 0x00, 0x80),  // 96 navy
    RGB(0xFD, 0xF5, 0xE6),  // 97 oldlace
    RGB(0x80, 0x80, 0x00),  // 98 olive
    RGB(0x6B, 0x8E, 0x23),  // 99 olivedrab
    RGB(0xFF, 0xA5, 0x00),  // 100 orange
    RGB(0xFF, 0x45, 0x00),  // 101 orangered
    RGB(0xDA, 0x70, 0xD6),  // 102 orchid
    RGB(0xEE, 0xE8, 0xAA),  // 103 palegoldenrod
    RGB(0x98, 0xFB, 0x98),  // 104 palegreen
    RGB(0xAF, 0xEE, 0xEE),  // 105 paleturquoise
    RGB(0xD8, 0x70, 0x93),  // 106 palevioletred
    RGB(0xFF, 0xEF, 0xD5),  // 107 papayawhip
    RGB(0xFF, 0xDA, 0xB9),  // 108 peachpuff
    RGB(0xCD, 0x85, 0x3F),  // 109 peru
    RGB(0xFF, 0xC0, 0xCB),  // 110 pink
    RGB(0xDD, 0xA0, 0xDD),  // 111 plum
    RGB(0xB0, 0xE0, 0xE6),  // 112 powderblue
    RGB(0x80, 0x00, 0x80),  // 113 purple
    RGB(0xFF, 0x00, 0x00),  // 114 red
    RGB(0xBC, 0x8F, 0x8F),  // 115 rosybrown
    RGB(0x41, 0x69, 0xE1),  // 116 royalblue
    RGB(0x8B, 0x45, 0x13),  // 117 saddlebrown
    RGB(0xFA, 0x80, 0x72),  // 118 salmon
    RGB(0xF4, 0xA4, 0x60),  // 119 sandybrown
    RGB(0x2E, 0x8B, 0x57),  // 120 seagreen
    RGB(0xFF, 0xF5, 0xEE),  // 121 seashell
    RGB(0xA0, 0x52, 0x2D),  // 122 sienna
    RGB(0xC0, 0xC0, 0xC0),  // 123 silver
    RGB(0x87, 0xCE, 0xEB),  // 124 skyblue
    RGB(0x6A, 0x5A, 0xCD),  // 125 slateblue
    RGB(0x70, 0x80, 0x90),  // 126 slategray
    RGB(0xFF, 0xFA, 0xFA),  // 127 snow
    RGB(0x00, 0xFF, 0x7F),  // 128 springgreen
    RGB(0x46, 0x82, 0xB4),  // 129 steelblue
    RGB(0xD2, 0xB4, 0x8C),  // 130 tan
    RGB(0x00, 0x80, 0x80),  // 131 teal
    RGB(0xD8, 0xBF, 0xD8),  // 132 thistle
    RGB(0xFF, 0x63, 0x47),  // 133 tomato
    RGB(0x40, 0xE0, 0xD0),  // 134 turquoise
    RGB(0xEE, 0x82, 0xEE),  // 135 violet
    RGB(0xF5, 0xDE, 0xB3),  // 136 wheat
    RGB(0xFF, 0xFF, 0xFF),  // 137 white
    RGB(0xF5, 0xF5, 0xF5),  // 138 whitesmoke
    RGB(0xFF, 0xFF, 0x00),  // 139 yellow
    RGB(0x9A, 0xCD, 0x32),  // 140 yellowgreen
};

// Reads a byte of the raw text; a code cut short at the end of the name reads
// zeros for its missing characters.
struct RawReader {
  const CColoredName* name;
  BYTE at(int i) const { return i < name->rawLength ? static_cast<BYTE>(name->rawText[i]) : 0; }
};

struct DecodeState {
  COLORREF colour;
  BYTE codeCharacter;
};

// "0" to "9" give 0 to 9; the pattern repeats every 32 characters.
int CodeIndex(BYTE c) { return (c - 16) & 31; }

// Each returns the length of the code at position i (0 when none starts
// there) and applies it to the state.

int Quake3Code(const RawReader& r, int i, DecodeState* s) {
  if (r.at(i) != '^') return 0;
  const BYTE c = r.at(i + 1);
  s->colour = kQuake3Colours[c & 7];
  s->codeCharacter = c;
  return 2;
}

int EnemyTerritoryCode(const RawReader& r, int i, DecodeState* s) {
  if (r.at(i) != '^') return 0;
  s->colour = kEnemyTerritoryColours[CodeIndex(r.at(i + 1))];
  return 2;
}

int RgbDigit(BYTE c) { return std::min(c & 15, 9) * 24; }

int Quake4Code(const RawReader& r, int i, DecodeState* s) {
  if (r.at(i) != '^') return 0;
  const BYTE c = r.at(i + 1);
  switch (c) {
    case '+':
      s->colour = color_Lighten(s->colour, 24);
      return 2;
    case '-':
      s->colour = color_Darken(s->colour, 24);
      return 2;
    case 'C':
    case 'c':
      s->colour = RGB(RgbDigit(r.at(i + 2)), RgbDigit(r.at(i + 3)), RgbDigit(r.at(i + 4)));
      return 5;
    case 'I':
    case 'i':
      // Icon codes: "^idm" and "^iarr" name pictures, not colours.
      if (r.at(i + 2) == 'd' && r.at(i + 3) == 'm') return 4;
      if (r.at(i + 2) == 'a' && r.at(i + 3) == 'r' && r.at(i + 4) == 'r') return 5;
      return 2;
    default: {
      const int index = CodeIndex(c);
      s->colour = kQuake4Colours[index < 10 ? index : 9];
      s->codeCharacter = c;
      return 2;
    }
  }
}

int NamedColourCode(const RawReader& r, int i, DecodeState* s) {
  if (r.at(i) != '^' || r.at(i + 1) != '#') return 0;
  const BYTE n = r.at(i + 2);
  s->colour = kNamedColours[std::min<int>(n, COLORCODE_NAMED_COLOURS - 1)];
  s->codeCharacter = n;
  return 3;
}

int FarCryCode(const RawReader& r, int i, DecodeState* s) {
  if (r.at(i) != '$') return 0;
  const BYTE c = r.at(i + 1);
  s->colour = kFarCryColours[(c >= '0' && c <= '9') ? c - '0' : 9];
  return 2;
}

int HashCode(const RawReader& r, int i, DecodeState* s) {
  if (r.at(i) != '#') return 0;
  s->colour = kQuake3Colours[r.at(i + 1) & 7];
  return 2;
}

int Tribes2Code(const RawReader& r, int i, DecodeState* s) {
  const BYTE c = r.at(i);
  COLORREF colour;
  switch (c) {
    case 0x08: colour = 0xFFFFFF; break;
    case 0x0B: colour = 0x00FFFF; break;
    case 0x0C: colour = 0xEADB42; break;
    case 0x0E: colour = 0x96DC3C; break;
    case 0x10:
    case 0x11: return 1;
    default: return 0;
  }
  s->colour = colour;
  s->codeCharacter = c;
  return 1;
}

using CodeReader = int (*)(const RawReader&, int, DecodeState*);

CodeReader SchemeOf(DWORD gameType) {
  switch (game_GetNameScheme(gameType)) {
    case GAME_NAMES_QUAKE3: return Quake3Code;
    case GAME_NAMES_ENEMY_TERRITORY: return EnemyTerritoryCode;
    case GAME_NAMES_QUAKE4: return Quake4Code;
    case GAME_NAMES_NAMED_COLOURS: return NamedColourCode;
    case GAME_NAMES_DOLLAR: return FarCryCode;
    case GAME_NAMES_HASH: return HashCode;
    case GAME_NAMES_CONTROL_BYTES: return Tribes2Code;
    default: return nullptr;
  }
}

// The longest raw name kept and the longest plain text made of it.
constexpr size_t kRawMax = 255;
constexpr int kPlainMax = 254;

void AppendVisible(CColoredName* name, int position, const DecodeState& s) {
  const BYTE c = static_cast<BYTE>(name->rawText[position]);
  CColoredCell cell;
  cell.character = c;
  cell.codeCharacter = s.codeCharacter;
  cell.colour = s.colour;
  cell.position = position;
  name->cells.push_back(cell);
  if (name->plainLength < kPlainMax) {
    name->plainText.push_back(static_cast<char>(c));
    ++name->plainLength;
  }
}

void Decode(CColoredName* name) {
  DecodeState state;
  colorcode_GetDefaultColors(name->gameType, &state.colour, nullptr);
  state.codeCharacter = colorcode_UsesCodes(name->gameType) ? '7' : 0;
  const CodeReader scheme = SchemeOf(name->gameType);
  const RawReader reader{name};
  int i = 0;
  while (i < name->rawLength) {
    const int skip = scheme ? scheme(reader, i, &state) : 0;
    if (skip > 0) {
      i += skip;
      continue;
    }
    AppendVisible(name, i, state);
    ++i;
  }
}

}  // namespace

CColoredName* colorcode_ParseName(DWORD gameType, const char* text) {
  if (!text) return nullptr;
  CColoredName* name = new (std::nothrow) CColoredName();
  if (!name) return nullptr;
  name->rawLength = static_cast<int>(strnlen(text, kRawMax));
  name->gameType = gameType;
  try {
    name->rawText.assign(text, static_cast<size_t>(name->rawLength));
    name->cells.reserve(static_cast<size_t>(name->rawLength));
    Decode(name);
  } catch (const std::bad_alloc&) {
    delete name;
    return nullptr;
  }
  return name;
}

void colorcode_FreeName(CColoredName* name) { delete name; }

int colorcode_UsesCodes(DWORD gameType) { return game_UsesColorCodes(gameType) ? 1 : 0; }

void colorcode_GetDefaultColors(DWORD gameType, COLORREF* text, COLORREF* background) {
  game_GetNameColours(gameType, text, background);
}

const COLORREF* colorcode_GetPalette(DWORD gameType, int* count) {
  if (!game_HasFact(gameType, GAME_FACT_NAME_PALETTE)) return nullptr;
  const COLORREF* palette = nullptr;
  int size = 0;
  switch (game_GetNameScheme(gameType)) {
    case GAME_NAMES_QUAKE3: palette = kQuake3Colours; size = 8; break;
    case GAME_NAMES_ENEMY_TERRITORY: palette = kEnemyTerritoryColours; size = 32; break;
    case GAME_NAMES_NAMED_COLOURS: palette = kNamedColours; size = COLORCODE_NAMED_COLOURS; break;
    case GAME_NAMES_DOLLAR: palette = kFarCryColours; size = 10; break;
    case GAME_NAMES_QUAKE4: palette = kQuake4Colours; size = 10; break;
    default: return nullptr;
  }
  if (count) *count = size;
  return palette;
}
