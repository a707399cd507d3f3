/*
 * Checks colour arithmetic and gradient drawing against fixed results. The arithmetic runs through
 * one table, whose small adapters give operations with different parameters the same signature.
 * Gradients are drawn on a target that stores each fill, so a test can compare position, colour
 * and order without a window. Fractions are cut off and not rounded throughout, and the expected
 * values depend on that.
 */
#include "platform/colorutil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One row of the table. Operations that need just one colour or no amount ignore the other fields,
// which hold 0 there.
struct BinaryCase {
  const char* what;
  COLORREF (*op)(COLORREF, COLORREF, int);
  COLORREF a;
  COLORREF b;
  int amount;
  COLORREF expected;
};

COLORREF Average(COLORREF a, COLORREF b, int) { return color_Average(a, b); }
COLORREF Blend(COLORREF a, COLORREF b, int w) { return color_Blend(a, b, w); }
COLORREF Lighten(COLORREF a, COLORREF, int n) { return color_Lighten(a, n); }
COLORREF Darken(COLORREF a, COLORREF, int n) { return color_Darken(a, n); }
COLORREF ToGray(COLORREF a, COLORREF, int) { return color_ToGray(a); }

TEST(ColorUtil, ArithmeticTable) {
  // Average halves and cuts: 255 / 2 = 127. Blend weighs the first colour out of 255, so 100 * 128
  // / 255 = 50.2 gives 50. Lighten and Darken use the low byte of the amount, so 0x108 counts as
  // 8, and they stop at 255 and 0. In gray, blue counts for half and red for a quarter, which
  // gives 127 and 63.
  const BinaryCase cases[] = {
      {"average red blue", Average, RGB(255, 0, 0), RGB(0, 0, 255), 0, RGB(127, 0, 127)},
      {"average drops top byte", Average, 0xFF000000u | RGB(10, 20, 30), 0xFF000000u | RGB(11, 21, 31), 0,
       RGB(10, 20, 30)},
      {"blend white black 64", Blend, RGB(255, 255, 255), RGB(0, 0, 0), 64, RGB(64, 64, 64)},
      {"blend weight 255", Blend, RGB(255, 255, 255), RGB(0, 0, 0), 255, RGB(255, 255, 255)},
      {"blend weight 0", Blend, RGB(255, 255, 255), RGB(1, 2, 3), 0, RGB(1, 2, 3)},
      {"blend truncates", Blend, RGB(100, 0, 0), RGB(0, 0, 0), 128, RGB(50, 0, 0)},
      {"blend negative weight clamps to 0", Blend, RGB(255, 0, 0), RGB(0, 0, 0), -10, RGB(0, 0, 0)},
      {"blend weight above 255 clamps", Blend, RGB(255, 0, 0), RGB(0, 0, 0), 300, RGB(255, 0, 0)},
      {"lighten", Lighten, RGB(250, 10, 0), 0, 8, RGB(255, 18, 8)},
      {"lighten amount is a byte", Lighten, RGB(1, 2, 3), 0, 0x108, RGB(9, 10, 11)},
      {"darken", Darken, RGB(250, 10, 0), 0, 8, RGB(242, 2, 0)},
      {"darken equal to channel gives 0", Darken, RGB(8, 9, 7), 0, 8, RGB(0, 1, 0)},
      {"darken amount is a byte", Darken, RGB(20, 20, 20), 0, 0x105, RGB(15, 15, 15)},
      {"gray of blue", ToGray, RGB(0, 0, 255), 0, 0, RGB(127, 127, 127)},
      {"gray of red", ToGray, RGB(255, 0, 0), 0, 0, RGB(63, 63, 63)},
      {"gray of white", ToGray, 0xFF000000u | RGB(255, 255, 255), 0, 0, RGB(255, 255, 255)},
      {"gray of black", ToGray, RGB(0, 0, 0), 0, 0, 0},
  };
  for (const BinaryCase& c : cases) EXPECT_EQ(c.op(c.a, c.b, c.amount), c.expected) << c.what;
}

struct Fill {
  int left, top, right, bottom;
  COLORREF colour;
  // Lets whole vectors be compared, which also checks the number and order of the fills.
  bool operator==(const Fill&) const = default;
};

class RecordingTarget : public IFillTarget {
 public:
  void FillRect(int left, int top, int right, int bottom, COLORREF colour) override {
    fills.push_back({left, top, right, bottom, colour});
  }
  std::vector<Fill> fills;
};

TEST(ColorUtil, HorizontalGradientFillsColumnsAndStopsShortOfTheEnd) {
  RecordingTarget target;
  // The last argument 1 selects columns. The step is 100 / 4 = 25, and the fourth column gets 75:
  // the end colour itself is not reached.
  draw_GradientRect(&target, 10, 5, 14, 20, RGB(0, 0, 0), RGB(100, 0, 0), 1);
  const std::vector<Fill> expected = {{10, 5, 11, 20, RGB(0, 0, 0)},
                                      {11, 5, 12, 20, RGB(25, 0, 0)},
                                      {12, 5, 13, 20, RGB(50, 0, 0)},
                                      {13, 5, 14, 20, RGB(75, 0, 0)}};
  EXPECT_EQ(target.fills, expected);
}

TEST(ColorUtil, VerticalGradientFillsRowsDownwards) {
  RecordingTarget target;
  // With 0 the colour changes from row to row. Each channel has its own step over the 3 rows: -30,
  // -10 and +10.
  draw_GradientRect(&target, 0, 0, 8, 3, RGB(90, 30, 0), RGB(0, 0, 30), 0);
  const std::vector<Fill> expected = {{0, 0, 8, 1, RGB(90, 30, 0)},
                                      {0, 1, 8, 2, RGB(60, 20, 10)},
                                      {0, 2, 8, 3, RGB(30, 10, 20)}};
  EXPECT_EQ(target.fills, expected);
}

TEST(ColorUtil, GradientDrawsNothingForEmptyExtentOrNullTarget) {
  RecordingTarget target;
  // The first call has no width, and the second has its bottom above its top.
  draw_GradientRect(&target, 5, 0, 5, 10, 0, 0xFFFFFF, 1);
  draw_GradientRect(&target, 0, 7, 10, 3, 0, 0xFFFFFF, 0);
  EXPECT_TRUE(target.fills.empty());
  // Passes when it returns: a null target must be noticed before the first fill.
  draw_GradientRect(nullptr, 0, 0, 10, 10, 0, 0xFFFFFF, 1);
}

TEST(ColorUtil, GradientStepsUseSinglePrecision) {
  // 255 over 3 columns: 85 per step exactly; 100 over 3: 33.333.. truncates.
  RecordingTarget target;
  // Green falls from 100 to 66.67 and 33.33, which are cut to 66 and 33. Red rises and blue falls
  // by exactly 85.
  draw_GradientRect(&target, 0, 0, 3, 1, RGB(0, 100, 255), RGB(255, 0, 0), 1);
  ASSERT_EQ(target.fills.size(), 3u);
  EXPECT_EQ(target.fills[0].colour, RGB(0, 100, 255));
  EXPECT_EQ(target.fills[1].colour, RGB(85, 66, 170));
  EXPECT_EQ(target.fills[2].colour, RGB(170, 33, 85));
}

}  // namespace
