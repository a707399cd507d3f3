/*
 * Tests how player names with embedded colour codes are split into visible cells, and the colour
 * tables behind that. Names go through Parse, which hands back an owning pointer, and ExpectCells
 * compares the result cell by cell. The game number selects the code syntax, so the same bytes can
 * be a code for one game and plain text for another. Further tests cover names that end inside a
 * code, overlong and null names, and the lookups for default colours and palettes.
 */
#include "core/colorcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lets unique_ptr release a parsed name through the library's own function, also when a failed
// ASSERT leaves the test early.
struct NameDeleter {
  void operator()(CColoredName* name) const { colorcode_FreeName(name); }
};
using NamePtr = std::unique_ptr<CColoredName, NameDeleter>;

// Parses from a heap block of exactly the name's size, so the sanitizer sees
// any read past its terminator.
NamePtr Parse(DWORD gameType, const std::string& name) {
  // The block is freed when Parse returns, while the tests read rawText and plainText afterwards,
  // so the parsed name must hold copies and not point into its input.
  std::unique_ptr<char[]> buffer(new char[name.size() + 1]);
  std::memcpy(buffer.get(), name.c_str(), name.size() + 1);
  return NamePtr(colorcode_ParseName(gameType, buffer.get()));
}

// One expected cell: character, code character, colour, raw position.
struct Cell {
  char character;
  // The raw byte that followed the introducer, or the control byte itself in game 38. It is '7'
  // before the first code in games with codes, and 0 in game 36, which has none.
  char code;
  // A COLORREF keeps red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
  COLORREF colour;
  // Byte offset in the raw name, codes included: in "^1Red" the 'R' is at 2.
  int position;
};

void ExpectCells(const CColoredName& name, const std::vector<Cell>& expected, const std::string& what) {
  // A differing size ends this helper before the loop could index past the shorter list; the
  // calling test goes on with its next case.
  ASSERT_EQ(name.cells.size(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    const CColoredCell& got = name.cells[i];
    // Plain char may be signed, so the expected value is cast to BYTE; otherwise bytes from 0x80
    // up would compare as negative numbers.
    EXPECT_EQ(got.character, static_cast<BYTE>(expected[i].character)) << what << " cell " << i;
    EXPECT_EQ(got.codeCharacter, static_cast<BYTE>(expected[i].code)) << what << " cell " << i;
    EXPECT_EQ(got.colour, expected[i].colour) << what << " cell " << i;
    EXPECT_EQ(got.position, expected[i].position) << what << " cell " << i;
  }
}

struct DecodeCase {
  DWORD game;
  std::string name;
  std::string plain;
  std::vector<Cell> cells;
};

TEST(ColorCode, DecodeTable) {
  // In game 91 each "^c" digit counts 24: "^c123" gives red 24, green 48, blue 72, which is
  // 0x483018. "^+" then adds 24 to each part, giving 0x604830, and "^-" takes it off again. In
  // game 125 "^idm" is one code of four bytes and "^iarr" one of five, but "^ix" is only the code
  // "^i", so its 'x' is shown.
  const DecodeCase cases[] = {
      {21, "^1Red^7N", "RedN",
       {{'R', '1', 0x0000FF, 2}, {'e', '1', 0x0000FF, 3}, {'d', '1', 0x0000FF, 4}, {'N', '7', 0xFFFFFF, 7}}},
      {21, "^^1x", "1x", {{'1', '^', 0xFF00FF, 2}, {'x', '^', 0xFF00FF, 3}}},
      {202, "a^4b", "ab", {{'a', '7', 0xFFFFFF, 0}, {'b', '4', 0xFF0000, 3}}},
      // DarkPlaces (Nexuiz) names are coloured as Quake III's
      {87, "^1R^7m", "Rm", {{'R', '1', 0x0000FF, 2}, {'m', '7', 0xFFFFFF, 5}}},
      {91, "^c123A^+B^-C", "ABC",
       {{'A', '7', 0x483018, 5}, {'B', '7', 0x604830, 8}, {'C', '7', 0x483018, 11}}},
      {91, "^c9ZZa", "a", {{'a', '7', RGB(216, 216, 216), 5}}},  // 'Z' & 15 = 10, capped at 9
      {125, "^3a^idmb^iarrc^ixd", "abcxd",
       {{'a', '3', 0x00FFFF, 2},
        {'b', '3', 0x00FFFF, 7},
        {'c', '3', 0x00FFFF, 13},
        {'x', '3', 0x00FFFF, 16},
        {'d', '3', 0x00FFFF, 17}}},
      {91, "^8g^zh", "gh", {{'g', '8', 0x7F7F7F, 2}, {'h', 'z', 0x000000, 5}}},
      {61, "^aX", "X", {{'X', '7', 0x1999FF, 2}}},
      {111, "^0a^9b", "ab", {{'a', '7', 0x000000, 2}, {'b', '7', 0x7F7F7F, 5}}},
      {74, "$xG$3H", "GH", {{'G', '7', 0x7F7F7F, 2}, {'H', '7', 0x00FF00, 5}}},
      {76, "#1a", "a", {{'a', '7', 0x0000FF, 2}}},
      {69, "^#\x05" "ab", "ab", {{'a', 5, 0xFFFFF0, 3}, {'b', 5, 0xFFFFF0, 4}}},
      {69, "^1x", "^1x", {{'^', '7', 0xFFFFFF, 0}, {'1', '7', 0xFFFFFF, 1}, {'x', '7', 0xFFFFFF, 2}}},
      {38, "a\x0b" "b\x10\x0c" "c\x0e" "d\x08" "e\x0f",
       "abcde\x0f",
       {{'a', '7', 0xFFFFFF, 0},
        {'b', 0x0B, 0x00FFFF, 2},
        {'c', 0x0C, 0xEADB42, 5},
        {'d', 0x0E, 0x96DC3C, 7},
        {'e', 0x08, 0xFFFFFF, 9},
        {0x0F, 0x08, 0xFFFFFF, 10}}},
      {36, "^1a", "^1a", {{'^', 0, 0x00FFFF, 0}, {'1', 0, 0x00FFFF, 1}, {'a', 0, 0x00FFFF, 2}}},
      {21, "", "", {}},
  };
  for (const DecodeCase& c : cases) {
    NamePtr name = Parse(c.game, c.name);
    ASSERT_TRUE(name) << c.name;
    EXPECT_EQ(name->gameType, c.game);
    EXPECT_EQ(name->rawLength, static_cast<int>(c.name.size()));
    EXPECT_EQ(std::string(name->rawText), c.name);
    EXPECT_EQ(std::string(name->plainText), c.plain) << c.name;
    EXPECT_EQ(name->plainLength, static_cast<int>(c.plain.size())) << c.name;
    ExpectCells(*name, c.cells, c.name);
  }
}

TEST(ColorCode, NamedColourIndexIsCappedAtTheLastEntry) {
  // 141 and above would read past the 141-entry table.
  for (int n : {140, 141, 200, 255}) {
    // The byte after "^#" is the colour index itself, not a digit, and 'z' is the one visible
    // character it colours.
    NamePtr name = Parse(69, std::string("^#") + static_cast<char>(n) + "z");
    ASSERT_EQ(name->cells.size(), 1u) << n;
    EXPECT_EQ(name->cells[0].colour, RGB(0x9A, 0xCD, 0x32)) << n;  // yellowgreen
    // Only the table lookup is capped; the cell keeps the byte as written, so 255 stays 255
    // although the colour is that of entry 140.
    EXPECT_EQ(name->cells[0].codeCharacter, n);
  }
}

// Every code cut short at the end of the name: the missing characters read as
// zeros and nothing past the name is touched; the code adds no cell.
TEST(ColorCode, CodesCutShortAtTheEnd) {
  const struct {
    DWORD game;
    const char* name;
    const char* plain;
  } cases[] = {
      {21, "ab^", "ab"},     {61, "ab^", "ab"},     {91, "ab^", "ab"},       {91, "ab^c", "ab"},
      {91, "ab^c1", "ab"},   {91, "ab^c12", "ab"},  {125, "ab^C1", "ab"},    {91, "ab^i", "ab"},
      {69, "ab^#", "ab"},    {74, "ab$", "ab"},     {76, "ab#", "ab"},       {38, "ab\x0b", "ab"},
      // an icon code cut short is a plain two-character code; the rest shows
      {91, "ab^id", "abd"},  {91, "ab^ia", "aba"},  {91, "ab^iar", "abar"},
  };
  for (const auto& c : cases) {
    NamePtr name = Parse(c.game, c.name);
    ASSERT_TRUE(name);
    EXPECT_EQ(std::string(name->plainText), c.plain) << c.game << " " << c.name;
    // Each visible character has one cell, so the cell count must equal the length of the plain
    // text.
    EXPECT_EQ(name->cells.size(), std::strlen(c.plain)) << c.game << " " << c.name;
  }
  // A lone "^" of game 69 is visible, not a code.
  EXPECT_EQ(std::string(Parse(69, "ab^")->plainText), "ab^");

  // Mixes the introducers of several syntaxes, so that cutting it at each length ends a name
  // inside many different codes.
  const std::string mixed = "A^c12^^1#2$3^#\x07^idm^iarr";
  for (DWORD game : {21u, 38u, 61u, 69u, 74u, 76u, 91u, 125u, 1u})
    for (size_t n = 0; n <= mixed.size(); ++n) {
      NamePtr name = Parse(game, mixed.substr(0, n));
      ASSERT_TRUE(name);
      // A cell uses up at least one raw byte, so there can't be more cells than bytes. Game 1 has
      // no codes and may reach the limit.
      EXPECT_LE(name->cells.size(), n);
    }
}

TEST(ColorCode, LongNamesAreCutToTheBuffers) {
  // Of 300 characters 255 are kept as raw text and cells, but the plain text holds one fewer, 254.
  // Code that walks the cells must not use plainLength as their count.
  NamePtr name = Parse(21, std::string(300, 'n'));
  EXPECT_EQ(name->rawLength, 255);
  EXPECT_EQ(name->cells.size(), 255u);
  EXPECT_EQ(name->plainLength, 254);
  EXPECT_EQ(std::strlen(name->plainText.c_str()), 254u);
  EXPECT_EQ(name->cells.back().position, 254);
}

TEST(ColorCode, NullNameAndFree) {
  EXPECT_EQ(colorcode_ParseName(21, nullptr), nullptr);
  // Called directly because unique_ptr skips its deleter for a null pointer, so the other tests
  // never pass null here.
  colorcode_FreeName(nullptr);
}

TEST(ColorCode, UsesCodes) {
  const DWORD coded[] = {21, 34,  38,  39,  42,  44,  61,  62,  63,  68,  69,  74,  76,  78,  80, 85, 87,
                         91, 94,  100, 101, 102, 107, 108, 110, 111, 113, 115, 119, 120, 125, 202};
  int count = 0;
  // Runs past 202, the highest coded id, and past 255, so an id cut down to one byte would show
  // up.
  for (DWORD id = 0; id <= 260; ++id) {
    const bool expected = std::find(std::begin(coded), std::end(coded), id) != std::end(coded);
    // The result must be exactly 1 or 0, since the next line adds it up.
    EXPECT_EQ(colorcode_UsesCodes(id), expected ? 1 : 0) << id;
    count += colorcode_UsesCodes(id);
  }
  // A second check on the list itself: an id entered twice would still pass the loop, but the sum
  // would differ from the list's length.
  EXPECT_EQ(count, 32);
}

TEST(ColorCode, DefaultColours) {
  const struct {
    DWORD game;
    COLORREF text;
    COLORREF background;
  } cases[] = {
      {36, 0x00FFFF, 0x000000}, {48, 0x00FFFF, 0x141414}, {43, 0x00FF00, 0x141414}, {51, 0x00FF00, 0x000000},
      {59, 0x00FF00, 0x141414}, {56, 0xFF9966, 0x000000}, {21, 0xFFFFFF, 0x141414}, {202, 0xFFFFFF, 0x141414},
      {126, 0xFFFFFF, 0x000000}, {4, 0xFFFFFF, 0x000000}, {38, 0xFFFFFF, 0x343216}, {52, 0xFFFFFF, 0x9E7233},
      {1, 0xFFFFFF, 0x0B0C18}, {0, 0xFFFFFF, 0x0B0C18}, {203, 0xFFFFFF, 0x0B0C18}, {114, 0xFFFFFF, 0x141414},
  };
  for (const auto& c : cases) {
    // No expected colour is 1, so an output that was not written fails the comparison.
    COLORREF text = 1, background = 1;
    colorcode_GetDefaultColors(c.game, &text, &background);
    EXPECT_EQ(text, c.text) << c.game;
    EXPECT_EQ(background, c.background) << c.game;
  }
  COLORREF text = 1;
  // Either output may be null on its own; the other is still filled in.
  colorcode_GetDefaultColors(56, &text, nullptr);
  EXPECT_EQ(text, 0xFF9966u);
  colorcode_GetDefaultColors(56, nullptr, nullptr);
}

TEST(ColorCode, Palettes) {
  const struct {
    DWORD game;
    int count;
    COLORREF first;
    COLORREF last;
  } cases[] = {
      {21, 8, 0x000000, 0xFFFFFF},   {61, 32, 0x000000, 0x7FFFFF}, {101, 32, 0x000000, 0x7FFFFF},
      {111, 32, 0x000000, 0x7FFFFF}, {69, 141, 0x000000, 0x32CD9A}, {74, 10, 0x000000, 0x7F7F7F},
      {91, 10, 0xFFFFFF, 0x000000},  {125, 10, 0xFFFFFF, 0x000000},
  };
  for (const auto& c : cases) {
    int count = -1;
    // The count returned here bounds the palette, and the last entry is read at count - 1, so a
    // wrong count also tends to show as a wrong last colour.
    const COLORREF* palette = colorcode_GetPalette(c.game, &count);
    ASSERT_NE(palette, nullptr) << c.game;
    EXPECT_EQ(count, c.count) << c.game;
    EXPECT_EQ(palette[0], c.first) << c.game;
    EXPECT_EQ(palette[count - 1], c.last) << c.game;
  }
  // Game 34 is among the coded games above and still has no palette. The count is then left alone,
  // so callers must test the pointer before they use it.
  int count = -1;
  EXPECT_EQ(colorcode_GetPalette(34, &count), nullptr);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(colorcode_GetPalette(76, nullptr), nullptr);
}

TEST(ColorCode, NamedColourTable) {
  int count = 0;
  const COLORREF* named = colorcode_GetPalette(69, &count);
  // Must stop the test on failure, because the rows below index the table up to 140.
  ASSERT_EQ(count, 141);
  const struct {
    int index;
    COLORREF colour;
  } rows[] = {
      {0, RGB(0, 0, 0)},          {1, RGB(0xF0, 0xF8, 0xFF)},   {5, RGB(0xF0, 0xFF, 0xFF)},
      {8, RGB(0, 0, 0)},          {10, RGB(0, 0, 0xFF)},        {68, RGB(0x90, 0xEE, 0x90)},
      {69, RGB(0xD3, 0xD3, 0xD3)}, {85, 0xD87093},              {106, 0x9370D8},
      {114, RGB(0xFF, 0, 0)},     {137, RGB(0xFF, 0xFF, 0xFF)}, {140, RGB(0x9A, 0xCD, 0x32)},
  };
  for (const auto& r : rows) EXPECT_EQ(named[r.index], r.colour) << r.index;
}

}  // namespace
