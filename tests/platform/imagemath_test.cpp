/*
 * Checks image scaling and sharpening on rows and small pictures whose results can be worked out
 * by hand. Shrinking averages the source area under each new pixel, enlarging interpolates between
 * pixel centres, and sharpening works in place from a pixel and its four neighbours. Bad sizes,
 * channel counts and null pictures must be refused with a false result.
 */
#include "platform/imagemath.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Pixels = std::vector<uint8_t>;

Pixels Scale(const Pixels& src, int sw, int sh, int channels, int dw, int dh) {
  // Filled with 0xEE so that a byte the scaler fails to write shows up in the comparison.
  Pixels dst(static_cast<size_t>(dw) * dh * channels, 0xEE);
  EXPECT_TRUE(imgmath_Scale(src.data(), sw, sh, channels, dst.data(), dw, dh));
  return dst;
}

}  // namespace

TEST(ImageScale, OneRowTable) {
  // Results round to nearest: (200 + 255) / 2 = 227.5 becomes 228, and 255 / 4 = 63.75 becomes 64.
  // From 3 to 2 each new pixel covers 1.5 old ones: (0 + 45) / 1.5 = 30 and (45 + 180) / 1.5 =
  // 150.
  const struct {
    const char* what;
    Pixels src;
    int dw;
    Pixels expected;
  } cases[] = {
      {"same size copies", {3, 77, 200, 255}, 4, {3, 77, 200, 255}},
      {"halving averages pairs", {0, 100, 200, 255}, 2, {50, 228}},
      {"3 to 2 weighs the split pixel by halves", {0, 90, 180}, 2, {30, 150}},
      {"a one-pixel line survives shrinking", {0, 0, 0, 255, 0, 0, 0, 0}, 2, {64, 0}},
      {"doubling interpolates between centres", {0, 100}, 4, {0, 25, 75, 100}},
      {"one pixel fills any size", {42}, 3, {42, 42, 42}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Scale(c.src, static_cast<int>(c.src.size()), 1, 1, c.dw, 1), c.expected) << c.what;
  }
}

TEST(ImageScale, BothAxesAndChannelsApart) {
  // 4x4 RGB: each 2x2 block has its own colour, one block mixed.
  Pixels src(4 * 4 * 3);
  auto set = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &src[(static_cast<size_t>(y) * 4 + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) set(x, y, x < 2 ? 255 : 0, y < 2 ? 255 : 0, 9);
  set(3, 3, 0, 0, 255);  // one pixel of the last block differs
  // In the last block blue is 9 three times and 255 once: 282 / 4 = 70.5, rounded to 71.
  const Pixels expected = {255, 255, 9, 0, 255, 9, 255, 0, 9, 0, 0, 71};
  EXPECT_EQ(Scale(src, 4, 4, 3, 2, 2), expected);

  // A column grows while the row shrinks.
  const Pixels column = {0, 200, 0, 200};  // 2 wide, 2 high
  EXPECT_EQ(Scale(column, 2, 2, 1, 1, 4), (Pixels{100, 100, 100, 100}));
}

TEST(ImageScale, RefusesBadSizes) {
  uint8_t one[4] = {};
  uint8_t out[4] = {};
  EXPECT_FALSE(imgmath_Scale(one, 0, 1, 1, out, 1, 1));
  EXPECT_FALSE(imgmath_Scale(one, 1, 1, 1, out, 1, 0));
  EXPECT_FALSE(imgmath_Scale(one, 1, 1, 5, out, 1, 1));
  // The buffer holds only 4 bytes, so the width must be refused before a pixel is read.
  EXPECT_FALSE(imgmath_Scale(one, kImgMaxSide + 1, 1, 1, out, 1, 1));
  EXPECT_FALSE(imgmath_Scale(nullptr, 1, 1, 1, out, 1, 1));
  EXPECT_FALSE(imgmath_Sharpen(one, 1, -1, 1));
  EXPECT_FALSE(imgmath_Sharpen(nullptr, 1, 1, 1));
}

TEST(ImageSharpen, KernelTable) {
  // In a single row the missing neighbours count as the pixel itself. For the step, the second
  // pixel is (8*10 - 3*10 - 50) / 4 = 0 and the third (8*50 - 3*50 - 10) / 4 = 60.
  const struct {
    const char* what;
    Pixels row;
    Pixels expected;
  } cases[] = {
      {"flat stays flat", {90, 90, 90}, {90, 90, 90}},
      {"a step gains contrast on both sides", {10, 10, 50, 50}, {10, 0, 60, 50}},
      {"results are held to 0..255", {0, 255, 0}, {0, 255, 0}},
      {"a lone bright pixel", {100, 200, 100}, {75, 250, 75}},
  };
  for (const auto& c : cases) {
    // Sharpening overwrites its input, so the row is copied. It must still use the old neighbours:
    // with the second pixel already turned to 0, the third would come out above 60.
    Pixels row = c.row;
    ASSERT_TRUE(imgmath_Sharpen(row.data(), static_cast<int>(row.size()), 1, 1));
    EXPECT_EQ(row, c.expected) << c.what;
  }
}

TEST(ImageSharpen, UsesTheFourNeighboursOfEveryChannel) {
  // 3x3, two channels: a bright centre in channel 0 only.
  Pixels px(3 * 3 * 2, 40);
  px[(1 * 3 + 1) * 2] = 120;
  ASSERT_TRUE(imgmath_Sharpen(px.data(), 3, 3, 2));
  EXPECT_EQ(px[(1 * 3 + 1) * 2], 200);  // (8*120 - 4*40) / 4
  EXPECT_EQ(px[(0 * 3 + 1) * 2], 20);   // above the centre: (320 - 3*40 - 120) / 4
  EXPECT_EQ(px[(0 * 3 + 0) * 2], 40);   // a corner sees no change
  for (size_t i = 1; i < px.size(); i += 2) EXPECT_EQ(px[i], 40) << i;
}
