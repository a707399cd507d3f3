// The splash placement and clicks, the tip wrap and "Again" settings, and
// the text output buffer.
#include "shell/smallwindows.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/settings.h"
#include "query/textoutput.h"
#include "tests/support/tempdir.h"

namespace {

// The offsets centre a 480 by 108 area, although the placed window is 483 by 111: (1000 - 480) / 2
// = 260 and (700 - 108) / 2 = 296. A main window of exactly 480 by 108 therefore gives offset 0,
// and a smaller one must not give a negative offset.
TEST(Splash, PlacementOnTheMainWindow) {
  const struct {
    CSplashRect main;
    int left, top;
  } cases[] = {
      {{100, 50, 1000, 700}, 100 + 260, 50 + 296},
      {{0, 0, 480, 108}, 0, 0},
      {{10, 20, 479, 107}, 10, 20},  // too small: its corner
      {{0, 0, 0, 0}, 0, 0},          // no main window
  };
  for (const auto& c : cases) {
    const CSplashRect placed = splash_Placement(c.main);
    EXPECT_EQ(placed.left, c.left) << c.main.width;
    EXPECT_EQ(placed.top, c.top) << c.main.height;
    EXPECT_EQ(placed.width, 483);
    EXPECT_EQ(placed.height, 111);
  }
}

// A click is a press followed by a release. The constructor's argument picks the mode, and only
// with 1 does the release after a press return 1.
TEST(Splash, OnlyTheAboutSplashEndsOnAClick) {
  CSplashClicks startup(0), about(1);
  EXPECT_EQ(about.OnButtonUp(), 0);  // a release without a press
  startup.OnButtonDown();
  about.OnButtonDown();
  EXPECT_EQ(startup.OnButtonUp(), 0);
  EXPECT_EQ(about.OnButtonUp(), 1);
}

// The comparisons are strict because right and bottom lie just outside a RECT: one ending at x 50
// and one starting at x 50 only touch.
bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
// An empty or inverted rectangle fails too, so a layout that squeezes a button to nothing is
// caught.
bool Inside(const RECT& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left < r.right && r.top < r.bottom;
}

TEST(NewVersionFace, TextFrameQuestionAndButtonsKeepTheirPlaces) {
  const int w = UPDATE_NEWVERSION_WIDTH, h = UPDATE_NEWVERSION_HEIGHT, caption = 30;
  const CNewVersionLayout l = update_NewVersionLayout(w, h, caption);
  EXPECT_EQ(l.description.left, 39);
  EXPECT_EQ(l.description.right, w - 21);
  EXPECT_EQ(l.ruleLeft, 40);
  EXPECT_EQ(l.ruleRight, w - 20);
  EXPECT_GT(l.ruleY, caption + 16);  // the header texts fit between caption and rule
  EXPECT_GT(l.description.top, l.ruleY);
  // The frame is round the text, the question 8 pixels under it, the check
  // box under the question.
  EXPECT_LT(l.frame.left, l.description.left);
  EXPECT_GT(l.frame.bottom, l.description.bottom);
  EXPECT_EQ(l.questionY, l.frame.bottom + 8);
  EXPECT_GE(l.checkBox.top, l.questionY + 16);
  for (const RECT& r : {l.frame, l.checkBox, l.yes, l.no}) EXPECT_TRUE(Inside(r, w, h));
  EXPECT_FALSE(Overlap(l.yes, l.no));
  EXPECT_FALSE(Overlap(l.checkBox, l.yes));
  EXPECT_FALSE(Overlap(l.frame, l.yes));
  EXPECT_LT(l.yes.left, l.no.left);
}

// Each character is 8 pixels wide.
int Measure(const std::string& text) { return static_cast<int>(text.size()) * 8; }

std::vector<std::string> Wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  for (const CTipLine& line : tip_WrapLines(text, width, Measure)) lines.push_back(text.substr(line.start, line.length));
  return lines;
}

TEST(TipWrap, Table) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(Wrap("", 100), Lines{});
  EXPECT_EQ(Wrap("one two three", 200), (Lines{"one two three"}));
  // "one two" is 56 pixels: a line must be narrower than the width.
  EXPECT_EQ(Wrap("one two three", 57), (Lines{"one two", "three"}));
  // "one two" measures exactly 56 here, which is not narrower than 56, so it breaks.
  EXPECT_EQ(Wrap("one two three", 56), (Lines{"one", "two", "three"}));
  // Two line breaks in a row keep an empty line between them.
  EXPECT_EQ(Wrap("a\n\nb c", 100), (Lines{"a", "", "b c"}));
  // Five characters take 40 pixels and six take 48, so the word is cut after every fifth.
  EXPECT_EQ(Wrap("abcdefghij xy", 41), (Lines{"abcde", "fghij", "xy"}));  // an over-wide word
  std::string many;
  for (int i = 0; i < 40; ++i) many += "w\n";
  // Forty lines go in, and the result stops at 32.
  EXPECT_EQ(Wrap(many, 100).size(), 32u);
  // These 37 characters measure 296 pixels, just under the 300 allowed.
  EXPECT_EQ(Wrap(tip_Text(TIP_LISTED), 300).front(), "Want other Sorvenix users to see your");
}

TEST(Tips, AgainIsKeptPerTipAndGame) {
  TempDir dir;
  CSettingsFramework settings;
  settings.SetPath(dir.File("Settings.xml").c_str());
  settings.StartLoad(0);
  // With nothing stored yet, a tip is shown.
  EXPECT_EQ(tip_ShouldShow(&settings, TIP_NO_LISTING, 21), 1);
  tip_StoreAgain(&settings, TIP_NO_LISTING, 21, 0);
  EXPECT_EQ(tip_ShouldShow(&settings, TIP_NO_LISTING, 21), 0);
  // Turning the tip off for game 21 must leave game 22 alone.
  EXPECT_EQ(tip_ShouldShow(&settings, TIP_NO_LISTING, 22), 1);
  EXPECT_EQ(tip_ShouldShow(&settings, TIP_LISTED, 0), 1);
}

// The defaults append a whole line at the end; a lineIndex of 0 or more adds the text to that
// line, counted from 0.
CTextOutputLine Line(const char* text, COLORREF color, int lineIndex = -1, int newLine = 1, int bold = 0) {
  CTextOutputLine line;
  line.text = text;
  line.color = color;
  line.lineIndex = lineIndex;
  line.newLine = newLine;
  line.bold = bold;
  return line;
}

TEST(TextOutput, LinesAppendAndAddToTheirLine) {
  CTextOutputBuffer buffer;
  buffer.Append(Line("Tracing route", 0xFF0000));
  buffer.Append(Line("1  10.0.0.1", 0x00FF00));
  buffer.Append(Line("  4 ms", 0x0000FF, 1, 0, 1));
  buffer.Append(Line("done", 0x000000, -1, 0));
  EXPECT_EQ(buffer.Text(), "Tracing route\r\n1  10.0.0.1  4 ms\r\ndone");
  const auto& runs = buffer.Runs();
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[1].text, "1  10.0.0.1");
  EXPECT_EQ(runs[2].text, "  4 ms");
  EXPECT_EQ(runs[2].color, 0x0000FFu);
  EXPECT_EQ(runs[2].bold, 1);
  EXPECT_EQ(runs[3].text, "\r\n");
  EXPECT_EQ(runs[3].color, 0x00FF00u);
  // A line index past the last line gives the end of the text.
  EXPECT_EQ(buffer.LineEnd(7), buffer.Text().size());
}

}  // namespace
