// The caption band's colour mixes and layout without a window.
#include "controls/captionmodel.h"

#include <gtest/gtest.h>

#include "platform/colorutil.h"
#include "platform/recordingcanvas.h"
#include "platform/syscolors.h"

namespace {

TEST(CaptionColours, SchemeMixTable) {
  struct Case {
    COLORREF a;
    COLORREF b;
    int mix;
    COLORREF expected;
  };
  // The weights are mix and 100 - mix. At 99 the red channel is (200*99 + 0*1 + 50) / 100 = 198;
  // at 200 it is (255*200 + 0*-100 + 500) / 1000 = 51. Past 100 the second weight is negative, so
  // the last row reaches 255*-155 before the clamp.
  const Case cases[] = {
      {RGB(10, 36, 106), RGB(255, 255, 255), 32, RGB(177, 185, 207)},  // (10*32 + 255*68 + 50) / 100
      {RGB(10, 36, 106), RGB(255, 255, 255), 48, RGB(137, 150, 183)},
      {RGB(200, 100, 0), RGB(0, 100, 200), 0, RGB(0, 100, 200)},
      {RGB(200, 100, 0), RGB(0, 100, 200), 99, RGB(198, 100, 2)},
      // From 100 on the divisor is 1000 and the rounding 500.
      {RGB(200, 100, 0), RGB(0, 100, 200), 100, RGB(20, 10, 0)},
      {RGB(255, 255, 255), RGB(0, 0, 0), 200, RGB(51, 51, 51)},
      // Channels that would go below 0 stop at 0.
      {RGB(0, 0, 0), RGB(255, 255, 255), 255, RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mix);
    EXPECT_EQ(caption_SchemeMix(c.a, c.b, c.mix), c.expected);
  }
}

TEST(CaptionColours, EachColourUsesItsOwnMix) {
  // Classic colours: active caption (10,36,106), window frame black, window
  // text black, window white.
  EXPECT_EQ(caption_TextColour(COLOR_WINDOWTEXT), RGB(16, 16, 16));
  EXPECT_EQ(caption_BorderColour(), RGB(5, 18, 53));
  // The default scheme gives the same top and bottom as the first two table rows: active caption
  // over white at 32 and at 48.
  const CCaptionColours colours = caption_ComputeColours(CCaptionScheme());
  EXPECT_EQ(colours.top, RGB(177, 185, 207));
  EXPECT_EQ(colours.bottom, RGB(137, 150, 183));
  // The border is the plain average, not the 50 % scheme mix (which rounds).
  EXPECT_EQ(colours.border, color_Average(RGB(10, 36, 106), RGB(0, 0, 0)));
  // Even channels cannot tell the mix from the average, since 36 halves to 18 either way. The odd
  // ones below can: 11 gives (11*50 + 50) / 100 = 6 in the mix but 11 / 2 = 5 in the average.
  EXPECT_EQ(caption_SchemeMix(RGB(10, 36, 106), RGB(0, 0, 0), 50), RGB(5, 18, 53));
  EXPECT_EQ(caption_SchemeMix(RGB(11, 37, 107), RGB(0, 0, 0), 50), RGB(6, 19, 54));
  EXPECT_EQ(color_Average(RGB(11, 37, 107), RGB(0, 0, 0)), RGB(5, 18, 53));
}

COLORREF GreenSource(int index) { return index == COLOR_ACTIVECAPTION ? RGB(0, 200, 0) : syscolor_Classic(index); }

TEST(CaptionColours, SystemColourChangeRecomputesAllFour) {
  CCaptionScheme scheme;
  // GreenSource changes the active caption alone, so the text has to be taken from that index for
  // its colour to change too.
  scheme.textIndex = COLOR_ACTIVECAPTION;
  const CCaptionColours before = caption_ComputeColours(scheme);
  syscolor_SetSource(&GreenSource);
  const CCaptionColours after = caption_ComputeColours(scheme);
  syscolor_SetSource(nullptr);
  EXPECT_NE(before.text, after.text);
  EXPECT_NE(before.border, after.border);
  EXPECT_NE(before.top, after.top);
  EXPECT_NE(before.bottom, after.bottom);
  // The text colour is its source raised by 16 a channel: 200 becomes 216 here, and black becomes
  // 16 in the test above.
  EXPECT_EQ(after.text, RGB(16, 216, 16));
  EXPECT_EQ(after.border, RGB(0, 100, 0));
  EXPECT_EQ(after.top, caption_SchemeMix(RGB(0, 200, 0), RGB(255, 255, 255), 32));
}

// Finds the first text call with exactly this string. Null means it was not drawn, so a test that
// reads the result should assert on it first.
const CRecordingCanvas::Call* FindText(const CRecordingCanvas& canvas, const std::string& text) {
  for (const auto& call : canvas.Calls()) {
    if (call.kind == CRecordingCanvas::kText && call.text == text) return &call;
  }
  return nullptr;
}

CCaptionLook BaseLook() {
  CCaptionLook look;
  look.colours = caption_ComputeColours(CCaptionScheme());
  look.font.face = "Arial";
  look.font.height = 14;
  look.font.weight = 700;
  look.leftText = "Servers";
  look.rightText = "12";
  return look;
}

TEST(CaptionPaint, TextsWithAndWithoutIcon) {
  HICON icon = icon_Create(16, 16, nullptr);
  struct Case {
    const char* name;
    bool icon;
    int leftMargin;
    int textLeft;
  };
  // The gap after the icon equals the left margin: 6 + 16 + 6 = 28, and 10 + 16 + 10 = 36.
  const Case cases[] = {{"no icon", false, 6, 6}, {"icon", true, 6, 6 + 16 + 6}, {"wide margin", true, 10, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCaptionLook look = BaseLook();
    look.leftMargin = c.leftMargin;
    if (c.icon) look.icon = icon;
    CRecordingCanvas canvas;
    caption_Paint(canvas, look, 200, 20);
    const auto* left = FindText(canvas, "Servers");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->rect.left, c.textLeft);
    EXPECT_EQ(left->colour, look.colours.text);
    const auto* right = FindText(canvas, "12");
    ASSERT_NE(right, nullptr);
    // The right margin stays 6 even in the case with a left margin of 10.
    EXPECT_EQ(right->rect.right, 200 - 6);
    if (c.icon) {
      const auto icons = canvas.CallsOf(CRecordingCanvas::kIcon);
      ASSERT_EQ(icons.size(), 1u);
      EXPECT_EQ(icons[0].rect.left, c.leftMargin);
      EXPECT_EQ(icons[0].rect.top, (20 - 16) / 2);
    }
  }
  DestroyIcon(icon);
}

TEST(CaptionPaint, BordersShrinkTheGradientAndDrawEdges) {
  CCaptionLook look = BaseLook();
  look.borders = CAPTION_BORDER_TOP | CAPTION_BORDER_BOTTOM | CAPTION_BORDER_LEFT | CAPTION_BORDER_RIGHT;
  CRecordingCanvas canvas;
  caption_Paint(canvas, look, 100, 20);
  const auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
  ASSERT_EQ(fills.size(), 18u);  // one row each from 1 to 18
  // The gradient is recorded as one-pixel rows, inset by the side borders to x 1 up to 99.
  EXPECT_EQ(fills.front().rect, (RECT{1, 1, 99, 2}));
  EXPECT_EQ(fills.front().colour, look.colours.top);
  EXPECT_EQ(fills.back().rect, (RECT{1, 18, 99, 19}));
  const auto lines = canvas.CallsOf(CRecordingCanvas::kLine);
  ASSERT_EQ(lines.size(), 4u);
  // A line's rect holds its two end points, not an area: the bottom edge runs from (0,19) to
  // (100,19).
  EXPECT_EQ(lines[0].rect, (RECT{0, 0, 100, 0}));
  EXPECT_EQ(lines[1].rect, (RECT{0, 19, 100, 19}));
  EXPECT_EQ(lines[2].rect, (RECT{0, 0, 0, 20}));
  EXPECT_EQ(lines[3].rect, (RECT{99, 0, 99, 20}));
  for (const auto& line : lines) EXPECT_EQ(line.colour, look.colours.border);
  // With the top edge the texts move down a pixel.
  CCaptionLook flat = BaseLook();
  CRecordingCanvas plain;
  caption_Paint(plain, flat, 100, 20);
  EXPECT_EQ(FindText(canvas, "Servers")->rect.top, FindText(plain, "Servers")->rect.top + 1);
}

TEST(CaptionPaint, TopOffsetPlacesTextsInsteadOfCentring) {
  CCaptionLook look = BaseLook();
  // In a band 30 high a centred 14 pixel font would start well below row 2, so a top of 2 shows
  // that the offset was used.
  look.topOffset = 2;
  CRecordingCanvas canvas;
  caption_Paint(canvas, look, 100, 30);
  EXPECT_EQ(FindText(canvas, "Servers")->rect.top, 2);
  EXPECT_EQ(FindText(canvas, "12")->rect.top, 2);
}

}  // namespace
