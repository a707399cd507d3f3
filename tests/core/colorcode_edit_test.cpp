#include "core/colorcode_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct DeleteCase {
  DWORD gameType;
  std::string name;
  int start;
  int count;
  std::string expected;
};

// Runs on a heap block of exactly the name's size, so the sanitizer sees
// any read past the terminator.
std::string DeleteInBuffer(DWORD gameType, const std::string& name, int start, int count) {
  std::unique_ptr<char[]> buffer(new char[name.size() + 1]);
  std::memcpy(buffer.get(), name.c_str(), name.size() + 1);
  colorcode_DeleteVisible(gameType, buffer.get(), start, count);
  return std::string(buffer.get());
}

TEST(ColorcodeDeleteVisible, RemovesCharactersWithTheCodesBeforeThem) {
  const DeleteCase cases[] = {
      // '^' pairs: the code before a deleted character goes, the one after stays.
      {21, "a^1x^7b", 1, 1, "a^7b"},
      {21, "^1abc^7def", 0, 3, "^7def"},
      {21, "^1ab^2c", 1, 2, "^1a"},
      {21, "ab^", 0, 2, "^"},            // a trailing code belongs to no character
      {21, "ab^", 0, 3, ""},             // ... unless the range runs past the end
      {21, "^^1x", 0, 1, "x"},           // "^^" is a code, '1' the first character
      {21, "^1ab", 0, 1, "b"},           // the code goes with the first letter, the second stays
      {61, "ab^", 2, 1, "ab"},           // a trailing '^' is the index after the last letter
      {202, "x^3y", 1, 1, "x"},
      // "^c" with three digits is one code in 91, 111 and 125, two bytes elsewhere.
      {91, "a^c123bc", 1, 1, "ac"},
      {111, "a^c123bc", 1, 1, "ac"},
      {125, "^c9", 0, 1, ""},            // cut short: one code of three bytes
      {21, "a^c123b", 1, 1, "a23b"},
      {91, "a^c1", 1, 1, "a"},           // "^c" with under three characters left
      {111, "^c12", 0, 1, ""},
      {125, "a^c", 0, 1, "^c"},
      // 38: single control bytes.
      {38, "a\x0B" "b\x08" "c", 1, 1, "a\x08" "c"},
      {38, "\x10\x11x\x0E" "y", 0, 1, "\x0Ey"},
      // 74 and 76: '$' and '#' pairs; the other introducer is a character.
      {74, "$2a^1b", 0, 2, "1b"},
      {76, "#2a$1b", 1, 2, "#2ab"},
      {74, "a$", 0, 1, "$"},             // an introducer at the end
      {76, "#1a#2b", 0, 9, ""},          // a count past the end
      {38, "a\x10" "b\x11", 1, 9, "a"},
      // 69: "^#" and an index byte; a '^' without '#' is visible.
      {69, "^#\x05" "ab^c", 0, 1, "b^c"},
      {69, "a^b", 1, 1, "ab"},
      // No codes: every byte; UTF-8 names: whole sequences.
      {13, "^1ab", 0, 2, "ab"},
      {13, "a\xC3\xA9z", 1, 1, "az"},
      {77, "\xE2\x82\xAC\xC3", 1, 1, "\xE2\x82\xAC"},  // a stray lead byte is one character
      {13, "a\xC3\xA9z", 5, 1, "a\xC3\xA9z"},
      {21, "abc", -1, 2, "abc"},
      {21, "abc", 1, 0, "abc"},
      {21, "abc", 1, 0x7FFFFFFF, "a"},
  };
  for (const DeleteCase& c : cases) {
    EXPECT_EQ(DeleteInBuffer(c.gameType, c.name, c.start, c.count), c.expected)
        << "game " << c.gameType << " name " << c.name << " start " << c.start << " count " << c.count;
    std::string onString = c.name;
    colorcode_DeleteVisible(c.gameType, onString, c.start, c.count);
    EXPECT_EQ(onString, c.expected) << "string form, game " << c.gameType << " name " << c.name;
  }
}

TEST(ColorcodeDeleteVisible, NullNameDoesNothing) {
  colorcode_DeleteVisible(21, static_cast<char*>(nullptr), 0, 1);
}

TEST(ColorcodeEdit, CountsVisibleCharactersPerSyntax) {
  const struct {
    DWORD gameType;
    std::string name;
    int visible;
  } cases[] = {
      {21, "^1Red^7N", 4}, {21, "ab^", 2},       {61, "^aX", 1},        {91, "^c123A", 1},
      {38, "\x08" "a\x11" "b", 2}, {74, "$xG", 1}, {76, "#1ab", 2},   {69, "^#\x05" "ab", 2},
      {69, "^x", 2},       {13, "^1a", 3},       {13, "\xC3\xA9", 1}, {16, "\xC3\xA9", 2},
      {121, "\xF0\x9F\x98\x80!", 2}, {21, "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(colorcode_CountVisible(c.gameType, c.name.data(), static_cast<int>(c.name.size())), c.visible)
        << "game " << c.gameType << " name " << c.name;
  }
}

TEST(ColorcodeEdit, LengthsStayInsideTheText) {
  const char text[] = {'a', '^'};  // no terminator: only the length bounds the reads
  EXPECT_EQ(colorcode_CodeLengthAt(21, text, 2, 1), 1);
  EXPECT_EQ(colorcode_CodeLengthAt(21, text, 2, 2), 0);
  EXPECT_EQ(colorcode_CodeLengthAt(21, text, 2, -1), 0);
  EXPECT_EQ(colorcode_CharLengthAt(21, text, 2, 0), 1);
  const char lead[] = {'\xE2', '\x82'};
  EXPECT_EQ(colorcode_CharLengthAt(13, lead, 2, 0), 1);
  EXPECT_EQ(colorcode_CodeLengthAt(21, nullptr, 2, 0), 0);
}

}  // namespace
