#pragma once
// Colour arithmetic on COLORREF values and the gradient fill shared by the
// controls and panes.  Every function ignores the top byte of its inputs and
// leaves 0 in it.  No state.
#include "platform/types.h"

// Per channel (a + b) / 2, rounded down.
COLORREF color_Average(COLORREF a, COLORREF b);
// Per channel (weight * a + (255 - weight) * b) / 255, clamped to 0..255.
COLORREF color_Blend(COLORREF a, COLORREF b, int weight);
// Per channel + amount (taken as a byte), at most 255.
COLORREF color_Lighten(COLORREF colour, int amount);
// Per channel - amount (taken as a byte), at least 0.
COLORREF color_Darken(COLORREF colour, int amount);
// Grey of level (red + green + 2 * blue) / 4; callers read a level of at most
// 128 as a dark colour.
COLORREF color_ToGray(COLORREF colour);

// What draw_GradientRect paints on.  The window side wraps its device context
// in one; tests record the calls.
class IFillTarget {
 public:
  virtual ~IFillTarget() = default;
  // Fills left..right-1 by top..bottom-1 with one colour.
  virtual void FillRect(int left, int top, int right, int bottom, COLORREF colour) = 0;
};

// Linear gradient in one-pixel columns (horizontal 1) or rows, from the start
// colour towards the end colour; the last column has start + (n - 1) steps, so
// the end colour itself is not quite reached.  Nothing for a null target or an
// empty extent.
void draw_GradientRect(IFillTarget* target, int left, int top, int right, int bottom,
                       COLORREF startColour, COLORREF endColour, int horizontal);
