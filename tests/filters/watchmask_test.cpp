/*
 * Drives the watch mask through menu commands and checks the resulting mask, the check marks, the
 * colour palettes and the name shown in the dialog. A command edits the mask in place and is
 * limited by the number of visible characters, so the counts from the beginning and the end
 * together must not exceed the name. The tables give each mask in the field order noted in
 * MaskCase.
 */
#include "filters/watchmask.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
  const char* what;
  CWatchMask before;  // All, Anywhere, Color, Case, Start, End
  UINT command;
  int visible;
  CWatchMask after;
};

bool Same(const CWatchMask& a, const CWatchMask& b) {
  return a.MatchAll == b.MatchAll && a.MatchAnywhere == b.MatchAnywhere && a.MatchTextColor == b.MatchTextColor &&
         a.MatchIsCaseSensitive == b.MatchIsCaseSensitive && a.MatchStart == b.MatchStart && a.MatchEnd == b.MatchEnd;
}

TEST(WatchMask, CommandsTable) {
  // The count is the distance from the None item, so this id asks for 3 characters.
  const UINT begin3 = ID_WATCH_FROM_BEGINNING_NONE + 3;
  const UINT end2 = ID_WATCH_FROM_END_NONE + 2;
  // For a count command the other count is cut to the visible characters first, then the new one
  // to what is left. With 4 visible and 2 at the end, a request for 3 at the beginning gives 2;
  // with 2 visible and 6 at the end, the end becomes 2 and the beginning 0. If both counts end at
  // 0, MatchAll comes on.
  const MaskCase cases[] = {
      {"entire toggles off into anywhere", {1, 0, 1, 0, 0, 0}, ID_WATCH_MATCH_ENTIRE, 5, {0, 1, 1, 0, 0, 0}},
      {"entire from anywhere", {1, 1, 1, 0, 0, 0}, ID_WATCH_MATCH_ENTIRE, 5, {1, 0, 1, 0, 0, 0}},
      {"entire from a mask", {0, 0, 1, 0, 2, 1}, ID_WATCH_MATCH_ENTIRE, 5, {1, 0, 1, 0, 0, 0}},
      {"3 from beginning", {1, 0, 1, 0, 0, 0}, begin3, 5, {0, 0, 1, 0, 3, 0}},
      {"3 from beginning, 2 visible", {1, 0, 1, 0, 0, 0}, begin3, 2, {0, 0, 1, 0, 2, 0}},
      {"beginning keeps room for end", {0, 0, 1, 0, 0, 2}, begin3, 4, {0, 0, 1, 0, 2, 2}},
      {"end after the name was shortened", {0, 0, 1, 0, 6, 0}, end2, 3, {0, 0, 1, 0, 3, 0}},
      {"shortened below the other count", {0, 0, 1, 0, 0, 6}, begin3, 2, {0, 0, 1, 0, 0, 2}},
      {"empty name", {0, 0, 1, 0, 0, 0}, begin3, 0, {1, 0, 1, 0, 0, 0}},
      {"none and none is entire", {0, 0, 1, 0, 3, 0}, ID_WATCH_FROM_BEGINNING_NONE, 5, {1, 0, 1, 0, 0, 0}},
      {"anywhere on", {1, 0, 1, 0, 0, 0}, ID_WATCH_ANYWHERE, 5, {1, 1, 1, 0, 0, 0}},
      {"anywhere off", {1, 1, 1, 0, 0, 0}, ID_WATCH_ANYWHERE, 5, {1, 0, 1, 0, 0, 0}},
      {"anywhere off with a mask", {1, 1, 1, 0, 2, 0}, ID_WATCH_ANYWHERE, 5, {0, 0, 1, 0, 2, 0}},
      {"colour", {1, 0, 1, 0, 0, 0}, ID_WATCH_TEXT_COLOR, 5, {1, 0, 0, 0, 0, 0}},
      {"case", {1, 0, 1, 0, 0, 0}, ID_WATCH_TEXT_CASE, 5, {1, 0, 1, 1, 0, 0}},
  };
  for (const MaskCase& c : cases) {
    CWatchMask mask = c.before;
    EXPECT_EQ(watchmask_Apply(&mask, c.command, c.visible), 1) << c.what;
    EXPECT_TRUE(Same(mask, c.after)) << c.what << ": all " << mask.MatchAll << " anywhere " << mask.MatchAnywhere
                                     << " start " << mask.MatchStart << " end " << mask.MatchEnd;
    EXPECT_GE(mask.MatchStart, 0) << c.what;
    EXPECT_GE(mask.MatchEnd, 0) << c.what;
    EXPECT_LE(mask.MatchStart + mask.MatchEnd, c.visible < 0 ? 0 : c.visible) << c.what;
  }
  CWatchMask mask;
  EXPECT_EQ(watchmask_Apply(&mask, 1, 5), 0);
  EXPECT_EQ(watchmask_Apply(nullptr, ID_WATCH_ANYWHERE, 5), 0);
}

TEST(WatchMask, NegativeVisibleCountKeepsCountsAtZero) {
  CWatchMask mask{0, 0, 1, 0, 0, 0};
  // Nothing is visible, so the 4 asked for becomes 0, and with both counts at 0 the mask falls
  // back to the entire name.
  watchmask_Apply(&mask, ID_WATCH_FROM_END_NONE + 4, -3);
  EXPECT_EQ(mask.MatchEnd, 0);
  EXPECT_EQ(mask.MatchStart, 0);
  EXPECT_EQ(mask.MatchAll, 1);
}

TEST(WatchMask, CheckMarks) {
  struct Case {
    CWatchMask mask;
    UINT command;
    int checked;
  };
  // The entire mark needs MatchAll without MatchAnywhere. With MatchAll off, a count item needs
  // the exact count: an end count of 2 marks None + 2 but not None.
  const Case cases[] = {
      {{1, 0, 1, 0, 0, 0}, ID_WATCH_MATCH_ENTIRE, 1},
      {{1, 1, 1, 0, 0, 0}, ID_WATCH_MATCH_ENTIRE, 0},
      {{1, 1, 1, 0, 0, 0}, ID_WATCH_ANYWHERE, 1},
      {{1, 0, 1, 0, 0, 0}, ID_WATCH_TEXT_COLOR, 1},
      {{1, 0, 0, 1, 0, 0}, ID_WATCH_TEXT_CASE, 1},
      {{1, 0, 0, 0, 0, 0}, ID_WATCH_TEXT_CASE, 0},
      // with MatchAll both "None" items carry the mark, whatever the counts
      {{1, 0, 1, 0, 3, 2}, ID_WATCH_FROM_BEGINNING_NONE, 1},
      {{1, 0, 1, 0, 3, 2}, ID_WATCH_FROM_END_NONE, 1},
      {{0, 0, 1, 0, 3, 2}, ID_WATCH_FROM_BEGINNING_NONE + 3, 1},
      {{0, 0, 1, 0, 3, 2}, ID_WATCH_FROM_END_NONE + 2, 1},
      {{0, 0, 1, 0, 3, 2}, ID_WATCH_FROM_END_NONE, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(watchmask_IsChecked(c.mask, c.command), c.checked) << c.command;
}

TEST(WatchMask, Palettes) {
  struct Case {
    int game;
    int count;
    int selected;
    COLORREF first;
  };
  const Case cases[] = {
      {21, 8, 7, 0x000000}, {68, 8, 7, 0x000000},  {91, 10, 7, 0xFFFFFF},
      {61, 32, 7, 0x000000}, {38, 4, 0, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    int count = -1, selected = -1;
    const COLORREF* palette = watchmask_GetPalette(c.game, &count, &selected);
    ASSERT_NE(palette, nullptr) << c.game;
    EXPECT_EQ(count, c.count) << c.game;
    EXPECT_EQ(selected, c.selected) << c.game;
    EXPECT_EQ(palette[0], c.first) << c.game;
  }
  int count = -1;
  // A game without a palette gives null and leaves the count untouched; the pointer for the
  // selected colour may be null.
  EXPECT_EQ(watchmask_GetPalette(5, &count, nullptr), nullptr);
  EXPECT_EQ(count, -1);
  int n = 0;
  EXPECT_EQ(watchmask_GetPalette(61, &n, nullptr)[11], 0xBFBFBFu);
  // COLORREF keeps red in the low byte, so this is red 0x3C, green 0xDC, blue 0x96.
  EXPECT_EQ(watchmask_GetPalette(38, &n, nullptr)[3], 0x96DC3Cu);
}

TEST(WatchMask, DialogNameStripsOnlyNamedColourCodes) {
  // The literal is split before "Ace" because A, c and e are hex digits and would otherwise join
  // the escape.
  EXPECT_EQ(watchmask_DialogName(69, "^#\x05" "Ace^#\x0c" "x"), "Acex");
  EXPECT_EQ(watchmask_DialogName(69, "Acex"), "Acex");
  EXPECT_EQ(watchmask_DialogName(21, "^1Ace"), "^1Ace");
  EXPECT_EQ(watchmask_DialogName(21, nullptr), "");
}

}  // namespace
