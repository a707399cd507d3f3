/*
 * Does colour arithmetic channel by channel in integers and paints gradients as one-pixel strips.
 * The functions keep no state, and draw_GradientRect reaches the screen only through the target's
 * FillRect.
 */
#include "platform/colorutil.h"

namespace {

int ClampChannel(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

}  // namespace

COLORREF color_Average(COLORREF a, COLORREF b) {
  return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
             (GetBValue(a) + GetBValue(b)) / 2);
}

COLORREF color_Blend(COLORREF a, COLORREF b, int weight) {
  // Weight 255 gives a and 0 gives b; weight 64 on 200 and 100 gives 31900 / 255 = 125. Weights
  // outside 0 to 255 can leave the channel range, hence the clamp.
  auto mix = [weight](int x, int y) { return ClampChannel((weight * x + (255 - weight) * y) / 255); };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
             mix(GetBValue(a), GetBValue(b)));
}

COLORREF color_Lighten(COLORREF colour, int amount) {
  // Only the low byte counts: 256 adds nothing and -1 adds 255.
  const int add = amount & 0xFF;
  auto up = [add](int x) { return x + add > 255 ? 255 : x + add; };
  return RGB(up(GetRValue(colour)), up(GetGValue(colour)), up(GetBValue(colour)));
}

COLORREF color_Darken(COLORREF colour, int amount) {
  const int sub = amount & 0xFF;
  auto down = [sub](int x) { return sub < x ? x - sub : 0; };
  return RGB(down(GetRValue(colour)), down(GetGValue(colour)), down(GetBValue(colour)));
}

COLORREF color_ToGray(COLORREF colour) {
  // The weights sum to 4, so white stays 255 and no clamp is needed; pure blue gives 510 / 4 =
  // 127.
  const int level = (GetRValue(colour) + GetGValue(colour) + 2 * GetBValue(colour)) / 4;
  return RGB(level, level, level);
}

void draw_GradientRect(IFillTarget* target, int left, int top, int right, int bottom,
                       COLORREF startColour, COLORREF endColour, int horizontal) {
  if (!target) return;
  const int n = horizontal ? right - left : bottom - top;
  if (n <= 0) return;
  // Single precision on purpose: the installer draws the same bands and the
  // two must look alike pixel for pixel.
  float r = static_cast<float>(GetRValue(startColour));
  float g = static_cast<float>(GetGValue(startColour));
  float b = static_cast<float>(GetBValue(startColour));
  const float count = static_cast<float>(n);
  const float stepR = static_cast<float>(GetRValue(endColour) - GetRValue(startColour)) / count;
  const float stepG = static_cast<float>(GetGValue(endColour) - GetGValue(startColour)) / count;
  const float stepB = static_cast<float>(GetBValue(endColour) - GetBValue(startColour)) / count;
  for (int k = 0; k < n; ++k) {
    // The fraction is dropped here but kept in the running sums, so rounding doesn't build up from
    // strip to strip. From 0 to 100 over four strips the channel is 0, 25, 50, 75.
    const COLORREF colour = RGB(ClampChannel(static_cast<int>(r)), ClampChannel(static_cast<int>(g)),
                                ClampChannel(static_cast<int>(b)));
    if (horizontal)
      target->FillRect(left + k, top, left + k + 1, bottom, colour);
    else
      target->FillRect(left, top + k, right, top + k + 1, colour);
    r += stepR;
    g += stepG;
    b += stepB;
  }
}
