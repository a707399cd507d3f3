/*
 * Runs the str_ and util_ helpers against fixed expectations, mostly by looping over a local table
 * of inputs and results with SCOPED_TRACE naming the row that failed. Length-prefixed reading goes
 * through a shared helper that rebuilds tight buffers for each call, once with hand-made rows and
 * once with random bytes cut at many lengths. The name comparison is checked first for single
 * results and then as a sort order. The tests share no mutable state, so they can run alone or in
 * any order.
 */
#include "core/strutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Copies by iterator, so zero bytes inside the string survive and a char such as '\xC8' arrives as
// 200 whatever the signedness of char.
std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// Reads from a heap block of exactly `available` bytes, so the sanitizer
// build reports any read past the length we pass.
int ReadPrefixed(int encoding, const std::vector<BYTE>& data, int available, int outCapacity, std::string* text,
                 int* stored) {
  std::unique_ptr<BYTE[]> exact(new BYTE[available > 0 ? available : 1]);
  std::copy(data.begin(), data.begin() + std::min<size_t>(data.size(), static_cast<size_t>(available)), exact.get());
  // The '#' filler makes a missing terminator visible: a zero found after the text must have been
  // written by the call.
  std::vector<char> out(static_cast<size_t>(outCapacity > 0 ? outCapacity : 1), '#');
  // The size argument works both ways: it carries the capacity in and the number of stored
  // characters out.
  int size = outCapacity;
  int used = str_ReadPrefixedString(encoding, exact.get(), available, out.data(), &size);
  *stored = size;
  // Text stays empty unless the read succeeded and a zero sits right after the stored characters.
  // An unterminated result of three characters therefore shows up as text size 0 against stored 3.
  text->clear();
  // the stored characters may hold zero bytes; the terminator follows them
  if (used > 0 && size >= 0 && size < outCapacity && out[static_cast<size_t>(size)] == '\0')
    text->assign(out.data(), static_cast<size_t>(size));
  return used;
}

struct PrefixedCase {
  const char* what;
  int encoding;
  // A std::string, because many inputs contain zero bytes; such rows must give the literal's
  // length explicitly or it would end at the first zero.
  std::string bytes;
  int available;  // -1: all of `bytes`
  int outCapacity;
  std::string text;
  // Expected return value: bytes consumed including the prefix, -1 for a failed read, 0 for an
  // encoding that isn't known.
  int used;
};

}  // namespace

TEST(StrReadPrefixedString, Encodings) {
  const std::string long200(200, 'x');
  // Literals are split after hex escapes because an escape swallows every hex digit that follows,
  // so "\x03abc" would not be byte 3 and three letters. Consumption counts input, not output: with
  // capacity 4, ten characters store only "012" yet use 1 + 10 = 11 bytes. In encoding 1, 0x83
  // expects three two-byte characters, 1 + 6 = 7 bytes, while 0x03 expects three single bytes.
  // Encoding 5 reads its count low byte first, so 00 01 means 256 and is cut to the one byte
  // present.
  const PrefixedCase cases[] = {
      {"0: byte count", 0, "\x03" "abcdef", -1, 64, "abc", 4},
      {"0: 200 characters", 0, "\xC8" + long200, -1, 256, long200, 201},
      {"0: count beyond the bytes", 0, "\xC8" "0123456789", -1, 256, "0123456789", 11},
      {"0: output of 4 keeps 3, passes all", 0, std::string("\x0A") + "0123456789", -1, 4, "012", 11},
      {"0: empty", 0, std::string("\x00", 1), -1, 8, "", 1},
      {"1: wide characters", 1, std::string("\x83" "A\0B\0C\0", 7), -1, 64, "ABC", 7},
      {"1: narrow characters", 1, "\x03" "ABCD", -1, 64, "ABC", 4},
      {"1: wide character cut short", 1, std::string("\x83" "A\0B", 4), -1, 64, "AB", 4},
      {"2: leading control byte counted", 2, "\x04\x01" "abc", -1, 64, "abc", 5},
      {"2: no control byte", 2, "\x03" "abc", -1, 64, "abc", 4},
      {"3: skip 2 then control byte", 3, "\x05\x02X\x1F" "abcd", -1, 64, "abcd", 8},
      {"3: skip 0 then control byte, wide", 3, std::string("\x83\x00" "A\0B\0", 6), -1, 64, "AB", 6},
      {"3: skip reaching past the end", 3, "\x05\x07" "a", -1, 64, "", 3},
      {"3: no skips", 3, "\x02" "ab", -1, 64, "ab", 3},
      {"4: count includes a missing terminator", 4, std::string("\x05" "abcd\0", 6), -1, 64, "abcd", 5},
      {"4: prefix 0", 4, std::string("\x00" "ab", 3), -1, 64, "", 1},
      {"5: two-byte count", 5, std::string("\x03\x00" "abcd", 6), -1, 64, "abc", 5},
      {"5: count beyond the bytes", 5, std::string("\x00\x01" "a", 3), -1, 64, "a", 3},
      {"5: prefix cut short", 5, "\x03", -1, 64, "", -1},
      {"6: unknown encoding", 6, "\x03" "abc", -1, 64, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    int stored = 0;
    int available = c.available < 0 ? static_cast<int>(c.bytes.size()) : c.available;
    int used = ReadPrefixed(c.encoding, Bytes(c.bytes), available, c.outCapacity, &text, &stored);
    EXPECT_EQ(used, c.used);
    // For an unknown encoding only the return value is pinned down. A -1 row is still checked in
    // full, so a failed read must also report a stored size of 0.
    if (c.used != 0) {
      EXPECT_EQ(text, c.text);
      EXPECT_EQ(stored, static_cast<int>(c.text.size()));
    }
  }
}

TEST(StrReadPrefixedString, BadArguments) {
  BYTE in[4] = {3, 'a', 'b', 'c'};
  char out[8];
  int size = 8;
  EXPECT_EQ(str_ReadPrefixedString(0, nullptr, 4, out, &size), -1);
  EXPECT_EQ(str_ReadPrefixedString(0, in, 0, out, &size), -1);
  EXPECT_EQ(str_ReadPrefixedString(0, in, 4, nullptr, &size), -1);
  EXPECT_EQ(str_ReadPrefixedString(0, in, 4, out, nullptr), -1);
  // Zero capacity leaves no room even for the terminator, so it is rejected like a null pointer.
  size = 0;
  EXPECT_EQ(str_ReadPrefixedString(0, in, 4, out, &size), -1);
}

// Random replies cut at every length: nothing is read past the cut, the
// answer never claims more bytes than were given, the output stays bounded.
TEST(StrReadPrefixedString, NeverPassesTheGivenLength) {
  // A fixed seed gives the same bytes on each run, so a failure can be reproduced.
  std::mt19937 random(12345);
  for (int round = 0; round < 300; ++round) {
    std::vector<BYTE> data(40);
    // About a quarter of the bytes are forced into 0 to 7, so short counts, small skips and
    // control bytes turn up often; the rest take any value.
    for (auto& b : data) b = static_cast<BYTE>(random() % 4 == 0 ? random() % 8 : random());
    for (int encoding = 0; encoding <= 5; ++encoding)
      for (int available = 1; available <= 40; ++available) {
        std::string text;
        int stored = 0;
        // Capacity 16 is well below the 40 data bytes, so long counts also exercise truncation of
        // the output, where 15 characters plus the terminator are the limit.
        int used = ReadPrefixed(encoding, data, available, 16, &text, &stored);
        ASSERT_LE(used, available);
        ASSERT_LE(stored, 15);
        if (used > 0) {
          ASSERT_EQ(static_cast<int>(text.size()), stored) << "terminator missing";
        }
      }
  }
}

TEST(StrNumbers, IsDecimalAndIsInteger) {
  struct Case {
    const char* text;
    int decimal;
    int integer;
  };
  // A decimal needs exactly one dot but no digit, so "." and "-." pass; an integer needs a digit
  // and no dot. One leading minus is accepted, a plus or a space is not.
  const Case cases[] = {
      {"1.5", 1, 0}, {"-1.5", 1, 0}, {".5", 1, 0}, {"5.", 1, 0}, {".", 1, 0},   {"15", 0, 1},
      {"-15", 0, 1}, {"1.2.3", 0, 0}, {"+1.5", 0, 0}, {"-", 0, 0}, {"", 0, 0},   {"1a", 0, 0},
      {" 1", 0, 0},  {"--1", 0, 0},   {"0", 0, 1},    {"-.", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(str_IsDecimal(c.text), c.decimal);
    EXPECT_EQ(str_IsInteger(c.text), c.integer);
  }
  EXPECT_EQ(str_IsDecimal(nullptr), 0);
  EXPECT_EQ(str_IsInteger(nullptr), 0);
}

TEST(StrCase, ToLowerToUpperTouchOnlyAsciiLetters) {
  char text[] = "Ab-Z\xC9z";
  str_ToLower(text);
  EXPECT_STREQ(text, "ab-z\xC9z");
  str_ToUpper(text);
  EXPECT_STREQ(text, "AB-Z\xC9Z");
  std::string s = "MiXeD 1";
  str_ToLower(s);
  EXPECT_EQ(s, "mixed 1");
  str_ToUpper(s);
  EXPECT_EQ(s, "MIXED 1");
  // There is no result to compare: the check is that a null pointer returns without a crash.
  str_ToLower(static_cast<char*>(nullptr));
}

TEST(StrEqual, CaseFlag) {
  EXPECT_EQ(str_Equal("Map", "map", 0), 1);
  EXPECT_EQ(str_Equal("Map", "map", 1), 0);
  EXPECT_EQ(str_Equal("Map", "Map", 1), 1);
  EXPECT_EQ(str_Equal("Map", "Maps", 0), 0);
  // These two bytes differ only by 0x20, as 'A' and 'a' do, yet ignoring case must not fold them:
  // folding stops at ASCII letters.
  EXPECT_EQ(str_Equal("\xC9", "\xE9", 0), 0);
  EXPECT_EQ(str_Equal(nullptr, "a", 0), 0);
  EXPECT_EQ(str_Equal("a", nullptr, 1), 0);
}

TEST(StrCompareAlnum, Results) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  // The sign is the reverse of strcmp: 1 means the first text is the lower one. Spaces and
  // punctuation are skipped, so "a!" counts as "a" and is shorter than "a\x01", giving -1. Bytes
  // compare as unsigned: 0x80 with 0x20 folded in is 0xA0, above 'a' (0x61).
  const Case cases[] = {
      {"The-Server", "the server", 0},
      {"abc", "abd", 1},
      {"abd", "abc", -1},
      {"[CLAN] Alpha", "clanalpha", 0},
      {"abc!!", "abc", 0},
      {"", "", 0},
      {"!!!", "", 0},
      // the end of a text is lower than any character: the shorter is the lower
      {"abc", "abcd", 1},
      {"abcd", "abc", -1},
      {"", "a", 1},
      {"a", "", -1},
      // control characters and high bytes are compared, with bit 0x20 folded in
      {"a\x01", "a!", -1},
      {"\xC0", "\xE0", 0},
      {"\x80", "a", -1},
      {"a", "\x80", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(str_CompareAlnum(c.a, c.b), c.result);
  }
}

// The list sorts with str_CompareAlnum(second, first) < 0 meaning "first
// before second"; std::stable_sort needs that to be a strict weak ordering.
TEST(StrCompareAlnum, IsAStrictWeakOrderingForSorting) {
  const std::vector<std::string> texts = {"", "a", "A!", "ab", "ac", "abc", "b", "B", "b-a", "ba", "x y", "xy",
                                          "z", "\x01", "0", "9", "\xC0", "\xE0", "a\x80", "...", "Ab C"};
  // The arguments are swapped because a negative result means the first one is higher. For x "abc"
  // and y "abd", comparing "abd" with "abc" gives -1, so x goes before y.
  auto before = [](const std::string& x, const std::string& y) { return str_CompareAlnum(y.c_str(), x.c_str()) < 0; };
  for (const auto& x : texts) {
    EXPECT_FALSE(before(x, x)) << x;
    for (const auto& y : texts) {
      // Swapping the arguments must flip the sign exactly, and equal texts must give 0 both ways.
      EXPECT_EQ(str_CompareAlnum(x.c_str(), y.c_str()), -str_CompareAlnum(y.c_str(), x.c_str())) << x << "|" << y;
      for (const auto& z : texts) {
        if (before(x, y) && before(y, z)) {
          EXPECT_TRUE(before(x, z)) << x << "|" << y << "|" << z;
        }
        // Being equivalent must carry over as well: if x ties with y and y with z, x must tie with
        // z. Ties are common here, such as "abc" and "Ab C"; without this rule std::stable_sort
        // has undefined behaviour.
        bool xyEqual = !before(x, y) && !before(y, x);
        bool yzEqual = !before(y, z) && !before(z, y);
        if (xyEqual && yzEqual) {
          EXPECT_TRUE(!before(x, z) && !before(z, x)) << x << "|" << y << "|" << z;
        }
      }
    }
  }

  std::vector<std::string> names = {"Server 2", "server", "Beta", "Alpha", "Server", "alpha!"};
  std::stable_sort(names.begin(), names.end(), before);
  // Ties keep their input order, hence "server" before "Server" and "Alpha" before "alpha!".
  // "Server 2" compares as a longer text with the same start, so it comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha!", "Beta", "server", "Server", "Server 2"}));
}

TEST(StrFind, Positions) {
  struct Case {
    const char* text;
    const char* sought;
    int caseSensitive;
    int position;
  };
  // An empty sought text gives -1, unlike strstr, which would match at the start. In "aaab" the
  // search for "aab" fails on its third character at position 0 and must resume at 1, not after
  // the partial match.
  const Case cases[] = {
      {"Hello World", "World", 1, 6}, {"Hello World", "world", 1, -1}, {"Hello World", "world", 0, 6},
      {"Hello World", "HELLO", 0, 0}, {"abc", "abcd", 0, -1},          {"", "a", 0, -1},
      {"abc", "", 0, -1},             {"aaab", "aab", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.sought);
    EXPECT_EQ(str_Find(c.text, c.sought, c.caseSensitive), c.position);
  }
  EXPECT_EQ(str_Find(nullptr, "a", 0), -1);
  EXPECT_EQ(str_Find("a", nullptr, 0), -1);
}

TEST(StrCopyN, BoundedAndTerminated) {
  char buffer[5];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  // The size counts the terminator, so 5 leaves room for four characters, and the return value is
  // the number copied. A last argument of 1 also lowers the case.
  EXPECT_EQ(str_CopyN(buffer, "ABCDEFGHIJ", 5, 0), 4);
  EXPECT_STREQ(buffer, "ABCD");
  EXPECT_EQ(str_CopyN(buffer, "AbC", 5, 1), 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(str_CopyN(buffer, "xyz", 1, 0), 0);
  EXPECT_STREQ(buffer, "");
  // A capacity of 0 or a null source must leave the destination alone, which the final check of
  // "keep" proves.
  std::strcpy(buffer, "keep");
  EXPECT_EQ(str_CopyN(buffer, "xyz", 0, 0), 0);
  EXPECT_EQ(str_CopyN(nullptr, "xyz", 5, 0), 0);
  EXPECT_EQ(str_CopyN(buffer, nullptr, 5, 0), 0);
  EXPECT_STREQ(buffer, "keep");
}

TEST(StrUtf8ToUtf16, Conversion) {
  struct Case {
    const char* what;
    std::string utf8;
    int outputSize;
    std::vector<BYTE> expected;
  };
  // The output size is in bytes, while the result counts two-byte units stored low byte first. E2
  // 82 AC decodes to 0x20AC and is stored as AC 20. Five bytes hold two whole units and one spare
  // byte, too little for a zero unit, so the count has to be used to find the end of a full
  // output.
  const Case cases[] = {
      {"ascii", "Ab", 16, {'A', 0, 'b', 0}},
      {"two-byte sequence", "\xC3\xA9", 16, {0xE9, 0x00}},
      {"three-byte sequence", "\xE2\x82\xAC", 16, {0xAC, 0x20}},
      {"stray continuation byte kept", "\x80" "a", 16, {0x80, 0, 'a', 0}},
      {"four-byte lead kept as a byte", "\xF0", 16, {0xF0, 0}},
      {"cut-short sequence ends", "a\xE2\x82", 16, {'a', 0}},
      {"output full", "abc", 5, {'a', 0, 'b', 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> out(static_cast<size_t>(c.outputSize), 0xEE);
    int n = str_Utf8ToUtf16(out.data(), c.utf8.c_str(), c.outputSize);
    // This must stop the test on a mismatch, because the next line uses n to form an iterator into
    // the output.
    ASSERT_EQ(n * 2, static_cast<int>(c.expected.size()));
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + n * 2), c.expected);
  }
  // Filled with ones so that the zeros checked below must come from the terminator written for
  // empty input.
  BYTE out[4] = {1, 1, 1, 1};
  EXPECT_EQ(str_Utf8ToUtf16(out, "", 4), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(str_Utf8ToUtf16(out, "a", 1), 0);
  EXPECT_EQ(str_Utf8ToUtf16(nullptr, "a", 4), 0);
}

TEST(StrTrim, RangesAndCharacters) {
  std::string s = "\x01\x1F  name\xFF\x7F";
  // Both ends of the range are included: 32 removes the spaces here, and 127 and 255 are each
  // removed on the right. Bytes count as unsigned, so 0xFF is 255 and not -1.
  str_TrimLeftRange(s, 0, 32);
  EXPECT_EQ(s, "name\xFF\x7F");
  str_TrimRightRange(s, 127, 255);
  EXPECT_EQ(s, "name");
  s = "\x05\x06";
  str_TrimRightRange(s, 0, 31);
  EXPECT_EQ(s, "");
  s = "\xE9\xE9x";
  str_TrimLeftRange(s, 0xE0, 0xFF);
  EXPECT_EQ(s, "x");

  s = "   ";
  str_TrimLeftChar(s, ' ');
  EXPECT_EQ(s, "");
  s = "--a-b--";
  str_TrimLeftChar(s, '-');
  EXPECT_EQ(s, "a-b--");
  // The result is the index of the last character kept: 2 for "a-b", and -1 once nothing is left.
  // The inner dash stays, since trimming ends at the first other character.
  EXPECT_EQ(str_TrimRightChar(s, '-'), 2);
  EXPECT_EQ(s, "a-b");
  s = "///";
  EXPECT_EQ(str_TrimRightChar(s, '/'), -1);
  EXPECT_EQ(s, "");
}

TEST(StrLimitRepeats, Runs) {
  struct Case {
    const char* text;
    int limit;
    const char* result;
  };
  // The limit applies to each run separately, so the dot in "xxxx.xxxx" restarts the count and
  // both sides keep three.
  const Case cases[] = {
      {"aaaaab", 3, "aaab"}, {"aaabbbbcc", 2, "aabbcc"}, {"abc", 1, "abc"},
      {"aaa", 1, "a"},       {"", 3, ""},                {"xxxx.xxxx", 3, "xxx.xxx"},
  };
  for (const auto& c : cases) {
    std::string s = c.text;
    str_LimitRepeats(s, c.limit);
    EXPECT_EQ(s, c.result) << c.text << " limit " << c.limit;
  }
}

TEST(StrReplaceChar, ReplacesEveryOccurrence) {
  std::string s = "a_b_c";
  // The expected 5 equals the length of the text; only two characters are replaced.
  EXPECT_EQ(str_ReplaceChar(s, '_', ' '), 5);
  EXPECT_EQ(s, "a b c");
}

TEST(UtilArrays, IndexOfAndEquality) {
  int x = 0, y = 0;
  std::vector<const void*> pointers = {&x, &y};
  EXPECT_EQ(util_IndexOfPointer(&pointers, &y), 1);
  EXPECT_EQ(util_IndexOfPointer(&pointers, nullptr), -1);
  EXPECT_EQ(util_IndexOfPointer(nullptr, &x), -1);

  // All-ones values must be found like others, not confused with the -1 that reports no match.
  EXPECT_EQ(util_IndexOfWord({1, 0xFFFF, 3}, 0xFFFF), 1);
  EXPECT_EQ(util_IndexOfWord({1, 2}, 3), -1);
  EXPECT_EQ(util_IndexOfDword({7, 0xFFFFFFFFu}, 0xFFFFFFFFu), 1);
  EXPECT_EQ(util_IndexOfDword({}, 1), -1);

  std::vector<std::string> names = {"Alpha", "beta", "BETA"};
  EXPECT_EQ(util_IndexOfString(&names, "BETA", 1), 2);
  // Ignoring case, the first match wins, so "beta" at 1 is returned ahead of the exact "BETA" at
  // 2.
  EXPECT_EQ(util_IndexOfString(&names, "BETA", 0), 1);
  EXPECT_EQ(util_IndexOfString(&names, "gamma", 0), -1);
  EXPECT_EQ(util_IndexOfString(nullptr, "a", 0), -1);
  EXPECT_EQ(util_IndexOfString(&names, nullptr, 0), -1);

  std::vector<std::string> same = names, other = {"Alpha", "Beta", "BETA"}, shorter = {"Alpha"};
  EXPECT_EQ(util_StringArraysEqual(&names, &same), 1);
  // Array equality respects case: "beta" against "Beta" is enough to make them differ.
  EXPECT_EQ(util_StringArraysEqual(&names, &other), 0);
  EXPECT_EQ(util_StringArraysEqual(&names, &shorter), 0);
  EXPECT_EQ(util_StringArraysEqual(&names, nullptr), 0);
}
