// The property-grid theme's rules and the tip layout on a recording canvas.
#include "controls/gridtheme.h"

#include <gtest/gtest.h>

#include "controls/tipbutton.h"
#include "platform/colorutil.h"
#include "platform/recordingcanvas.h"
#include "platform/syscolors.h"

namespace {

// Pins down the property grid's look as exact values, from palette and image states to the drawn
// button and the size of a tip. Palettes and states are compared directly, while buttons are
// described by a look structure, drawn on a recording canvas and judged by the recorded rectangles
// and colours. The palette feeds the button face, whereas glyphs take the system text colours. Tip
// layout needs the canvas just to measure text.
TEST(GridThemePalette, FixedAndSystemDerived) {
  const CGridPalette fixed = gridtheme_Palette(FALSE);
  EXPECT_EQ(fixed.cellBack, RGB(255, 255, 255));
  EXPECT_EQ(fixed.cellText, RGB(0, 0, 0));
  EXPECT_EQ(fixed.buttonFace, RGB(173, 209, 255));
  EXPECT_EQ(fixed.buttonFrame, RGB(101, 147, 207));
  EXPECT_EQ(fixed.metrics1, RGB(214, 232, 255));
  EXPECT_EQ(fixed.metrics2, RGB(0, 0, 0));
  EXPECT_EQ(fixed.metrics3, RGB(214, 232, 255));
  EXPECT_EQ(fixed.metrics4, RGB(21, 66, 139));
  EXPECT_EQ(fixed.selectionText, RGB(0, 0, 0));
  EXPECT_EQ(fixed.selectionBack, RGB(179, 200, 232));

  const CGridPalette system = gridtheme_Palette(TRUE);
  const COLORREF inactive = GetSysColor(COLOR_INACTIVECAPTION);
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  // The cell background stays white in the system palette too; it does not follow the window
  // colour.
  EXPECT_EQ(system.cellBack, RGB(255, 255, 255));
  EXPECT_EQ(system.buttonFace, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(system.buttonFrame, GetSysColor(COLOR_BTNSHADOW));
  // The weight 64 of 256 belongs to the inactive caption colour. With 128 for it and 255 for the
  // window, the channel comes to about 32 + 191 = 223, while the plain average used for metrics3
  // gives 191.
  EXPECT_EQ(system.metrics1, color_Blend(inactive, window, 64));
  EXPECT_EQ(system.metrics2, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(system.metrics3, color_Average(inactive, window));
  EXPECT_EQ(system.metrics4, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(system.selectionText, GetSysColor(COLOR_HIGHLIGHTTEXT));
  EXPECT_EQ(system.selectionBack, GetSysColor(COLOR_HIGHLIGHT));
  // Classic colours: the blend and the average differ, as they must.
  EXPECT_EQ(system.metrics1, RGB(223, 223, 223));
  EXPECT_EQ(system.metrics3, RGB(191, 191, 191));
}

TEST(GridThemeStates, ImageStateTables) {
  // A false second argument gives 0 whatever the first one says, so the first counts only together
  // with the second.
  EXPECT_EQ(gridtheme_ButtonImageState(TRUE, TRUE), 2);
  EXPECT_EQ(gridtheme_ButtonImageState(FALSE, TRUE), 1);
  EXPECT_EQ(gridtheme_ButtonImageState(TRUE, FALSE), 0);
  EXPECT_EQ(gridtheme_ButtonImageState(FALSE, FALSE), 0);
  // Here both arguments count on their own: the first adds 3 and the second adds 4, which makes 7
  // together.
  EXPECT_EQ(gridtheme_CheckImageState(TRUE, TRUE), 7);
  EXPECT_EQ(gridtheme_CheckImageState(FALSE, TRUE), 4);
  EXPECT_EQ(gridtheme_CheckImageState(TRUE, FALSE), 3);
  EXPECT_EQ(gridtheme_CheckImageState(FALSE, FALSE), 0);
}

TEST(GridThemeButton, FaceColoursByState) {
  const CGridPalette palette = gridtheme_Palette(FALSE);
  struct Case {
    BOOL pressed, hot;
    COLORREF customFace;
    COLORREF face, frame;
  };
  // All bits set can't collide with a real choice, because RGB() leaves the top byte zero.
  const COLORREF unset = static_cast<COLORREF>(-1);
  // Hot decides first: pressed without hot looks like a button at rest. A custom face replaces the
  // face colour alone, and the frame stays the palette's.
  const Case cases[] = {
      {TRUE, TRUE, unset, RGB(255, 171, 63), RGB(251, 140, 60)},
      {FALSE, TRUE, unset, RGB(255, 231, 162), RGB(255, 189, 105)},
      {TRUE, FALSE, unset, palette.buttonFace, palette.buttonFrame},
      {FALSE, FALSE, RGB(1, 2, 3), RGB(1, 2, 3), palette.buttonFrame},
  };
  for (const Case& c : cases) {
    CInplaceButtonLook look;
    look.rect = RECT{0, 0, 16, 16};
    look.pressed = c.pressed;
    look.hot = c.hot;
    look.customFace = c.customFace;
    CRecordingCanvas canvas;
    gridtheme_DrawButtonFace(canvas, look, palette);
    // Exactly two calls, the face before the frame, since a face painted last would cover the
    // frame.
    ASSERT_EQ(canvas.Calls().size(), 2u);
    EXPECT_EQ(canvas.Calls()[0].colour, c.face);
    EXPECT_EQ(canvas.Calls()[1].colour, c.frame);
  }
}

TEST(GridThemeButton, GlyphsAndDisabledGrey) {
  // One look is shared by the three blocks below, so a field set in one carries into the next;
  // that is why the last block has to turn enabled back on.
  CInplaceButtonLook look;
  look.rect = RECT{0, 0, 20, 16};  // centre (10, 8)
  {
    CRecordingCanvas canvas;
    look.id = kGridEllipsisButton;
    gridtheme_DrawButtonGlyph(canvas, look);
    const auto dots = canvas.CallsOf(CRecordingCanvas::kFill);
    ASSERT_EQ(dots.size(), 3u);
    // The dots are 2 by 2 and start 4 apart at 5, 9 and 13. The middle one straddles the centre x
    // of 10, and all of them begin 3 below the centre y of 8.
    EXPECT_EQ(dots[0].rect, (RECT{5, 11, 7, 13}));
    EXPECT_EQ(dots[1].rect, (RECT{9, 11, 11, 13}));
    EXPECT_EQ(dots[2].rect, (RECT{13, 11, 15, 13}));
    EXPECT_EQ(dots[0].colour, GetSysColor(COLOR_BTNTEXT));
  }
  {
    CRecordingCanvas canvas;
    look.id = kGridComboButton;
    look.enabled = FALSE;
    gridtheme_DrawButtonGlyph(canvas, look);
    const auto rows = canvas.CallsOf(CRecordingCanvas::kLine);
    ASSERT_EQ(rows.size(), 4u);
    // The right end is exclusive, so the top row covers 7 pixels and the tip covers one. Four rows
    // run from y 7 to y 10.
    EXPECT_EQ(rows[0].rect, (RECT{7, 7, 14, 7}));   // corners 3 either side, a row above the centre
    EXPECT_EQ(rows[3].rect, (RECT{10, 10, 11, 10}));  // the tip two rows below
    for (const auto& row : rows) EXPECT_EQ(row.colour, GetSysColor(COLOR_GRAYTEXT));
  }
  {
    CRecordingCanvas canvas;
    look.id = 5;
    look.enabled = TRUE;
    look.caption = "Browse";
    look.focused = TRUE;
    gridtheme_DrawButtonGlyph(canvas, look);
    ASSERT_EQ(canvas.CallsOf(CRecordingCanvas::kText).size(), 1u);
    const auto frames = canvas.CallsOf(CRecordingCanvas::kFrame);
    ASSERT_EQ(frames.size(), 1u);
    // The focus frame is the button rectangle drawn in by 2 on each side.
    EXPECT_EQ(frames[0].rect, (RECT{2, 2, 18, 14}));
  }
}

TEST(TipLayout, TitleAboveWrappedTextInsideMargins) {
  CRecordingCanvas canvas(1000, 1000, 6);  // 6 pixels a byte, 7 in bold
  FontDesc bold;
  bold.weight = 700;
  const CTipLayout layout = tip_Layout(canvas, bold, "Help", FontDesc(), "one two three four five six seven eight",
                                       kTipMaxWidth, kTipMargin);
  // 176 pixels of line: 29 bytes.
  ASSERT_EQ(layout.textLines.size(), 2u);
  // This line has 27 bytes; adding " seven" would make 33, more than the 29 that fit, so the break
  // falls before that word.
  EXPECT_EQ(layout.textLines[0], "one two three four five six");
  EXPECT_EQ(layout.textLines[1], "seven eight");
  // The longest text line sets the width, as the bold title needs just 28 pixels. The 4 is the
  // margin of both sides together.
  EXPECT_EQ(layout.size.cx, 27 * 6 + 4);
  // One title line and two text lines, each 13 high, plus the margins.
  EXPECT_EQ(layout.size.cy, 3 * 13 + 4);

  // An empty title and an empty text take no line at all, so the margins are all that is left.
  const CTipLayout empty = tip_Layout(canvas, bold, "", FontDesc(), "", kTipMaxWidth, kTipMargin);
  EXPECT_TRUE(empty.textLines.empty());
  EXPECT_EQ(empty.size.cx, 4);
  EXPECT_EQ(empty.size.cy, 4);

  // A newline breaks the line even where the text would fit.
  const CTipLayout lines = tip_Layout(canvas, bold, "", FontDesc(), "a\nb", kTipMaxWidth, kTipMargin);
  EXPECT_EQ(lines.textLines, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
