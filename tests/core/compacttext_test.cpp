/*
 * Exercises CCompactText as a value type, from construction at lengths around fourteen characters
 * through copy, move, assignment and growth inside a vector to embedded zero bytes, reading
 * results back through size, view, c_str and comparison.
 */
#include "core/compacttext.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(CompactText, KeepsTextsOfEveryLengthAroundTheInPlaceLimit) {
  for (size_t length : {size_t{0}, size_t{1}, size_t{13}, size_t{14}, size_t{15}, size_t{16}, size_t{300}}) {
    const std::string text(length, 'x');
    const CCompactText compact(text);
    EXPECT_EQ(compact.size(), length);
    EXPECT_EQ(compact.view(), text);
    EXPECT_EQ(std::string(compact.c_str()), text) << "zero-terminated at " << length;
    EXPECT_EQ(compact.empty(), length == 0);
  }
}

TEST(CompactText, CopiesMovesAndReassignsWithoutSharingOrLosingText) {
  const std::string longText = "a value longer than fourteen characters";
  CCompactText a(longText);
  CCompactText b(a);
  a = "short";
  EXPECT_EQ(b, longText);
  EXPECT_EQ(a, "short");
  CCompactText c(std::move(b));
  EXPECT_EQ(c, longText);
  EXPECT_TRUE(b.empty());  // NOLINT: a moved-from text is empty and usable
  b = c;
  c = longText + "!";
  EXPECT_EQ(b, longText);
  a = std::move(c);
  EXPECT_EQ(a, longText + "!");
  // The argument points into a's own characters, so assignment has to copy them before it gives up
  // the old text.
  a = a.view().substr(2);  // a view of its own characters
  EXPECT_EQ(a, longText.substr(2) + "!");
  a = a;  // NOLINT: self-assignment keeps the text
  EXPECT_EQ(a, longText.substr(2) + "!");
  a.clear();
  EXPECT_EQ(a, "");
  a = static_cast<const char*>(nullptr);
  EXPECT_TRUE(a.empty());
}

TEST(CompactText, AVectorOfTextsSurvivesGrowth) {
  std::vector<CCompactText> texts;
  // Lengths run from 0 to 99, so reallocation carries short and long texts alike; text 27, for
  // instance, is 27 times 'b'.
  for (int i = 0; i < 100; ++i) texts.emplace_back(std::string(static_cast<size_t>(i), static_cast<char>('a' + i % 26)));
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(texts[static_cast<size_t>(i)], std::string(static_cast<size_t>(i), static_cast<char>('a' + i % 26)));
}

TEST(CompactText, KeepsEmbeddedZeroBytesInItsView) {
  // The explicit length keeps the bytes after the zero; the literal alone would give "ab".
  const std::string text("ab\0cd", 5);
  const CCompactText compact(text);
  EXPECT_EQ(compact.size(), 5u);
  EXPECT_EQ(compact.view(), text);
  EXPECT_STREQ(compact.c_str(), "ab");
}

}  // namespace
