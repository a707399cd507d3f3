#include "core/namechars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The name in a heap block of exactly its length plus the terminator, so the
// sanitizer catches any read past the end.
std::string Strip(DWORD gameType, const std::string& name, int map = 1) {
  std::unique_ptr<char[]> buffer(new char[name.size() + 1]);
  std::memcpy(buffer.get(), name.c_str(), name.size() + 1);
  game_StripColorCodes(gameType, buffer.get(), map);
  return std::string(buffer.get());
}

struct StripCase {
  DWORD game;
  const char* name;
  int map;
  const char* expected;
};

TEST(NameChars, StripTable) {
  const StripCase cases[] = {
      // caret pairs
      {21, "^1Red^7Nm", 1, "RedNm"},
      {21, "^c123Bob", 1, "Bob"},
      {21, "^C123Z", 1, "123Z"},
      {21, "a^^b", 1, "ab"},
      {21, "x^", 1, "x"},
      {202, "^3Fakk", 1, "Fakk"},
      {125, "^2W\x80", 1, "W\x80"},  // no table mapping for caret games
      // nothing removed
      {44, "^1Sof", 1, "^1Sof"},
      {13, "\x80Half", 1, "\x80Half"},
      // control bytes
      {31, "a\x01" "b\x1f" "c", 1, "abc"},
      {31, "a\x20" "b\x7f", 1, "a b\x7f"},
      {38, "\x08" "a\x0b" "b\x0c" "c\x0e" "d\x10" "e\x11" "f\x0f", 1, "abcdef\x0f"},
      // escape sequences
      {48, "\x1b" "123Ut", 1, "Ut"},
      {72, "A\x1b" "\xff\x01\x02" "B", 1, "AB"},
      // caret and two
      {69, "^1Red", 1, "ed"},
      {69, "a^#\x05" "b", 1, "ab"},
      // hash pairs
      {76, "#1Pain#2k", 1, "Paink"},
      // tags
      {84, "[b]Bo[u]ld[c=FF0000]Red", 1, "BoldRed"},
      {84, "x[b]", 1, "x[b]"},
      {84, "x[b]y", 1, "xy"},
      {97, "[B]a[C:00ff00]b[U]c", 1, "abc"},
      {84, "[x]y", 1, "[x]y"},
      // table mapping
      {1, "\x80\x81", 1, "(="},
      {1, "\x51\x10\x1a\x78\x1c\x21", 1, "Q[8x"},
      {1, "\x80\x81", 0, "\x80\x81"},
      {1, "a\x9c" "b", 1, "a"},
      // ids without a row that says their names are in the Quake font
      {0, "<`>", 1, "<`>"},
      {203, "\x12\x1b", 1, "\x12\x1b"},
  };
  for (const StripCase& c : cases)
    EXPECT_EQ(Strip(c.game, c.name, c.map), c.expected) << "game " << c.game << " name " << c.name;
}

// Names outside ASCII read as sent: valid UTF-8 with a multi-byte sequence
// keeps its bytes in every game, and only the Quake 1 lineage, whose font
// the table is, maps its other bytes through the table.
TEST(NameChars, NamesOutsideAscii) {
  const char* const kUtf8 = "Caf\xc3\xa9 \xc3\x9c" "ber Server";  // "Café Über Server"
  const char* const kLatin1 = "Caf\xe9 \xdc" "ber Server";
  const StripCase cases[] = {
      // no code scheme, not the Quake font: Unreal, Half-Life 2, Battlefield 1942
      {8, kUtf8, 1, kUtf8},
      {8, kLatin1, 1, kLatin1},
      {79, kUtf8, 1, kUtf8},
      {79, kLatin1, 1, kLatin1},
      {53, "a\x9c" "b", 1, "a\x9c" "b"},
      // 0x9C inside a UTF-8 character ("\xc5\x9c" is one letter) ends nothing
      {79, "\xc5\x9c" "erver", 1, "\xc5\x9c" "erver"},
      {1, "\xc5\x9c" "erver", 1, "\xc5\x9c" "erver"},
      // caret codes: the code character may be a whole UTF-8 character
      {21, "^1Caf\xc3\xa9", 1, "Caf\xc3\xa9"},
      {21, "^\xc3\xa9x\xc3\xa9", 1, "x\xc3\xa9"},
      {21, kLatin1, 1, kLatin1},
      // DarkPlaces names carry Quake III codes
      {87, "^1Red ^7Room", 1, "Red Room"},
      {87, "^2Caf\xc3\xa9", 1, "Caf\xc3\xa9"},
      // the Quake 1 lineage keeps its font table for everything else
      {1, kUtf8, 1, kUtf8},
      {1, "\xc1\xe2" "c", 1, "Abc"},
      {2, "\xc1\xe2" "c", 1, "Abc"},
      {3, "\x80\x81", 1, "(="},
      {9, "x\x9c" "y", 1, "x"},
  };
  for (const StripCase& c : cases)
    EXPECT_EQ(Strip(c.game, c.name, c.map), c.expected) << "game " << c.game << " name " << c.name;
}

TEST(NameChars, TableMapsEveryRange) {
  struct Row {
    unsigned char byte;
    char mapped;
  };
  const Row rows[] = {
      {0x01, '*'}, {0x04, '*'}, {0x05, '-'}, {0x06, '*'}, {0x09, '*'}, {0x0A, ' '}, {0x0D, ' '},
      {0x0E, '-'}, {0x0F, '-'}, {0x10, '['}, {0x11, ']'}, {0x12, '0'}, {0x1B, '9'}, {0x1D, '<'},
      {0x1E, '='}, {0x1F, '>'}, {0x20, ' '}, {0x3C, '('}, {0x3E, ')'}, {0x60, '\''}, {0x41, 'A'},
      {0x7E, '~'}, {0x7F, '<'}, {0x80, '('}, {0x81, '='}, {0x82, ')'}, {0x83, 'v'}, {0x84, '*'},
      {0x85, '-'}, {0x89, '*'}, {0x8A, ' '}, {0x8B, '='}, {0x8C, ' '}, {0x8D, '>'}, {0x8E, '-'},
      {0x8F, '-'}, {0x90, '['}, {0x91, ']'}, {0x92, '0'}, {0x9B, '9'}, {0x9D, '<'}, {0x9F, '>'},
      {0xA0, ' '}, {0xBC, '('}, {0xBE, ')'}, {0xC1, 'A'}, {0xE0, '\''}, {0xFE, '~'}, {0xFF, '<'},
  };
  for (const Row& r : rows) {
    const std::string name(1, static_cast<char>(r.byte));
    EXPECT_EQ(Strip(1, name), std::string(1, r.mapped)) << std::hex << int(r.byte);
  }
}

// Every code form cut short at the end of the name: nothing past the name is
// read, and never more than the name is removed.
TEST(NameChars, CodesCutShortAtTheEnd) {
  const StripCase cases[] = {
      {21, "ab^", 1, "ab"},      {21, "ab^c", 1, "ab"},     {21, "ab^c1", 1, "ab"},
      {21, "ab^c12", 1, "ab"},   {21, "ab^^", 1, "ab"},     {69, "ab^", 1, "ab"},
      {69, "ab^1", 1, "ab"},     {76, "ab#", 1, "ab"},      {48, "ab\x1b", 1, "ab"},
      {48, "ab\x1b" "1", 1, "ab"}, {48, "ab\x1b" "12", 1, "ab"},
      {84, "ab[c=FF0000", 1, "ab"}, {84, "ab[c:F", 1, "ab"}, {84, "ab[c=", 1, "ab[c="},
      {84, "ab[c", 1, "ab[c"},   {84, "ab[b", 1, "ab[b"},  {84, "ab[", 1, "ab["},
  };
  for (const StripCase& c : cases)
    EXPECT_EQ(Strip(c.game, c.name, c.map), c.expected) << "game " << c.game << " name " << c.name;

  // Every prefix of names that mix all forms, for every scheme.
  const std::string mixed = "A^c12^^1#2\x1b" "12[c=AB[b]^";
  const DWORD games[] = {1, 13, 21, 31, 38, 48, 69, 76, 84};
  for (DWORD game : games)
    for (size_t n = 0; n <= mixed.size(); ++n) {
      const std::string prefix = mixed.substr(0, n);
      EXPECT_LE(Strip(game, prefix).size(), prefix.size());
    }
}

TEST(NameChars, NullNameIsIgnored) { game_StripColorCodes(21, nullptr, 1); }

}  // namespace
