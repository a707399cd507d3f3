// Row painting of the list on a recording canvas: colours, placement of
// check boxes, icons, texts and strike lines, clipping, the empty list.
#include "controls/listdraw.h"

#include <gtest/gtest.h>

#include "platform/recordingcanvas.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kHighlight = RGB(0, 120, 215);

// Fixed colours keep the expected values independent of the system's theme. Sort column shading is
// off, so a plain row gives a single fill, which some tests count.
CListPaint BasicPaint() {
  CListPaint p;
  p.background = kWhite;
  p.windowText = RGB(0, 0, 0);
  p.highlight = kHighlight;
  p.highlightText = kWhite;
  p.shadeSortColumn = 0;
  return p;
}

// Frees the record at the end of the test, together with an icon handed over to it. It must not be
// copied, as both copies would free the same record.
struct RecordHolder {
  CListItemRecord* r = list_NewItemRecord();
  ~RecordHolder() { list_FreeItemRecord(r); }
};

TEST(ListRowColors, Table) {
  RecordHolder coloured;
  // The colours count only with their flags set, so each is stored as a pair.
  coloured.r->textColorUsed = 1;
  coloured.r->textColor = RGB(0, 0, 255);
  coloured.r->bkColorUsed = 1;
  coloured.r->bkColor = RGB(200, 200, 200);
  struct Case {
    const char* name;
    int hasFocus, dim, show;
    const CListItemRecord* record;
    int hot;
    unsigned state;
    COLORREF fill, text;
    int drawnSelected;
  } cases[] = {
      {"plain", 1, 1, 1, nullptr, 0, 0, kWhite, RGB(0, 0, 0), 0},
      {"record colours", 1, 1, 1, coloured.r, 0, 0, RGB(200, 200, 200), RGB(0, 0, 255), 0},
      {"selected, focus", 1, 1, 1, nullptr, 0, LIST_STATE_SELECTED, kHighlight, kWhite, 1},
      {"selected, no focus, dim", 0, 1, 1, nullptr, 0, LIST_STATE_SELECTED, RGB(163, 206, 241), RGB(95, 95, 95), 1},
      {"selected, no focus, no dim", 0, 0, 1, nullptr, 0, LIST_STATE_SELECTED, kHighlight, kWhite, 1},
      {"selection hidden", 1, 1, 0, nullptr, 0, LIST_STATE_SELECTED, kWhite, RGB(0, 0, 0), 0},
      {"hot, not selected", 1, 1, 1, nullptr, 1, 0, RGB(144, 104, 146), kWhite, 0},
      // blend(highlight text, blue, 80) over the record's own background
      {"selected, record colours", 1, 1, 1, coloured.r, 0, LIST_STATE_SELECTED, kHighlight, RGB(204, 204, 255), 1},
  };
  // Each case starts from fresh paint settings. In the last one 80 percent of white over blue
  // gives 255 * 0.8 = 204 for red and green, while blue stays at 255. A hidden selection falls
  // back to the plain colours although the state bit is set.
  for (const Case& c : cases) {
    CListPaint p = BasicPaint();
    p.hasFocus = c.hasFocus;
    p.dimUnfocused = c.dim;
    p.showSelection = c.show;
    const CListRowColors got = list_RowColors(p, c.record, c.hot, c.state);
    EXPECT_EQ(got.fill, c.fill) << c.name;
    EXPECT_EQ(got.text, c.text) << c.name;
    EXPECT_EQ(got.drawnSelected, c.drawnSelected) << c.name;
  }
}

TEST(ListPlacement, IconX) {
  struct Case {
    // w is the text's width, s the icon's slot, m the margin, L and W the cell's left edge and
    // width. R is the right edge less the margin: 100 + 80 - 7 = 173 in the first case.
    int align, w, s, m, L, W, R, expected;
  } cases[] = {
      {0, 30, 18, 7, 100, 80, 173, 107},   // left: L + m
      {0, 30, 18, 7, 100, 20, 113, 104},   // left, narrow: L + W - s + 2
      {1, 30, 18, 7, 100, 80, 173, 125},   // right: R - w - s
      {1, 0, 18, 7, 100, 20, 113, 100},    // right, narrow: + (2 - m), not left of L
      {2, 30, 18, 7, 100, 80, 173, 116},   // centre: L + (W - w - s) / 2
      {2, 30, 18, 7, 100, 40, 133, 100},   // centre, narrow: R - m - w - s + 2 -> clamped to L
      {2, 10, 18, 7, 100, 26, 119, 100},   // centre, narrow
  };
  for (const Case& c : cases)
    EXPECT_EQ(list_IconX(c.align, c.w, c.s, c.m, c.L, c.W, c.R), c.expected)
        << c.align << " " << c.w << " " << c.W;
}

TEST(ListPlacement, CheckX) {
  EXPECT_EQ(list_CheckX(0, 107, 173, 16, 80, 7), 107);
  EXPECT_EQ(list_CheckX(1, 107, 173, 16, 80, 7), 157);
  // From the right edge the box would start at 110 - 16 = 94, left of the cell's content, so it is
  // held at 107.
  EXPECT_EQ(list_CheckX(1, 107, 110, 16, 10, 7), 107);
  // Centred between 107 and 173: 107 + (66 - 16) / 2 = 132.
  EXPECT_EQ(list_CheckX(2, 107, 173, 16, 80, 7), 132);
}

// Draws one row 14 pixels high, from y = 24 to 38, over three columns: left-aligned at 0 to 100,
// right-aligned at 100 to 180 and centred at 180 to 300. The canvas counts 6 pixels a character,
// which makes the expected positions computable.
struct DrawFixture : ::testing::Test {
  CRecordingCanvas canvas{1000, 1000, 6};
  CListPaint paint = BasicPaint();
  RecordHolder rec;
  RECT row{0, 24, 400, 38};
  void SetUp() override {
    paint.boldFont.weight = 700;
    paint.columns = {{0, 100, 0, 0, 1}, {1, 80, 1, 0, 1}, {2, 120, 2, 0, 1}};
  }
  void Draw(int hot = 0, unsigned state = 0) { list_DrawRow(canvas, paint, rec.r, 0, row, hot, state); }
};

TEST_F(DrawFixture, TextsAreLaidOutInTheirCellsByAlignment) {
  list_SetRecordText(&rec.r->text[0], "left");
  list_SetRecordText(&rec.r->text[1], "right");
  list_SetRecordText(&rec.r->text[2], "mid");
  Draw();
  const auto texts = canvas.CallsOf(CRecordingCanvas::kText);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].rect.left, 7);                 // margin
  EXPECT_EQ(texts[1].rect.right, 100 + 80 - 7);     // right edge less the margin
  EXPECT_EQ(texts[2].rect.left, 180 + 7 + (106 - 18) / 2);  // centred in 187..293
  EXPECT_EQ(texts[0].colour, RGB(1, 1, 1));         // black is drawn as (1,1,1)
  const auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
  ASSERT_FALSE(fills.empty());
  // The background comes first and spans the whole row up to 400, beyond the last column at 300.
  EXPECT_EQ(fills[0].rect, row);
}

TEST_F(DrawFixture, LongTextGetsAnEllipsisAndBoldRowsUseTheBoldFont) {
  // 28 characters need at least 168 pixels, but the cell has 86 between its margins, from 7 to 93.
  list_SetRecordText(&rec.r->text[0], "a much longer text than fits");
  rec.r->style = LIST_STYLE_BOLD;
  Draw();
  const auto texts = canvas.CallsOf(CRecordingCanvas::kText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].font.weight, 700);
  EXPECT_EQ(texts[0].text.substr(texts[0].text.size() - 3), "...");
  EXPECT_LE(texts[0].rect.right, 93);
  EXPECT_EQ(canvas.GetFont().weight, 400);  // restored
}

TEST_F(DrawFixture, StrikeLineFollowsAlignment) {
  list_SetRecordText(&rec.r->text[0], "abc");  // 18 pixels
  list_SetRecordText(&rec.r->text[1], "abc");
  list_SetRecordText(&rec.r->text[2], "abc");
  rec.r->style = LIST_STYLE_STRIKE;
  Draw();
  const auto lines = canvas.CallsOf(CRecordingCanvas::kLine);
  ASSERT_EQ(lines.size(), 3u);
  // One pixel below the middle of the row: 31 + 1 = 32.
  const int y = (24 + 38) / 2 + 1;
  EXPECT_EQ(lines[0].rect, (RECT{6, y, 25, y}));                      // left - 1 .. left + w
  EXPECT_EQ(lines[1].rect, (RECT{173 - 18 - 1, y, 173, y}));          // right - w - 1 .. right
  // The text starts at 187 + 44 = 231, so the line runs from 230 to 249, one pixel ahead of the
  // text as in the other columns.
  const int start = 187 + (293 - 18 - 187) / 2 - 1;
  EXPECT_EQ(lines[2].rect, (RECT{start, y, start + 19, y}));
}

TEST_F(DrawFixture, CheckBoxAndIconComeBeforeTheText) {
  paint.checkIcons[0] = icon_Create(16, 16, nullptr);
  HICON icon = icon_Create(16, 16, nullptr);
  rec.r->hasCheck[0] = 1;
  rec.r->checkState[0] = 1;
  rec.r->icon[0] = icon;  // the record owns it now
  list_SetRecordText(&rec.r->text[0], "x");
  Draw();
  const auto icons = canvas.CallsOf(CRecordingCanvas::kIcon);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0].icon, paint.checkIcons[0]);
  // The 16-pixel box is taller than the row and reaches from 25 to 41, past the row's bottom at
  // 38.
  EXPECT_EQ(icons[0].rect, (RECT{7, 25, 23, 41}));
  EXPECT_EQ(icons[1].icon, icon);
  EXPECT_EQ(icons[1].rect.left, 23);
  const auto texts = canvas.CallsOf(CRecordingCanvas::kText);
  ASSERT_EQ(texts.size(), 1u);
  // The icon takes a slot of 18 for its 16 pixels, which leaves a gap of 2 before the text at 41.
  EXPECT_EQ(texts[0].rect.left, 7 + 16 + 18);
  // The check image belongs to the paint settings, not to the record, so it is not freed with the
  // record.
  DestroyIcon(paint.checkIcons[0]);
}

TEST_F(DrawFixture, IconColumnFormatHidesTextOrIcon) {
  HICON icon = icon_Create(16, 16, nullptr);
  rec.r->icon[0] = icon;
  list_SetRecordText(&rec.r->text[0], "text");
  // Both settings are needed: the format is set on a column that is also marked as an icon column.
  paint.columns[0].iconColumn = 1;
  paint.columns[0].displayFormat = LIST_FORMAT_ICON;
  Draw();
  EXPECT_TRUE(canvas.CallsOf(CRecordingCanvas::kText).empty());
  EXPECT_EQ(canvas.CallsOf(CRecordingCanvas::kIcon).size(), 1u);
  canvas.Clear();
  paint.columns[0].displayFormat = LIST_FORMAT_TEXT;
  Draw();
  EXPECT_EQ(canvas.CallsOf(CRecordingCanvas::kText).size(), 1u);
  EXPECT_TRUE(canvas.CallsOf(CRecordingCanvas::kIcon).empty());
}

TEST_F(DrawFixture, CellsStopAtTheClipBoxAndSkipColumn64) {
  for (int c = 0; c < 3; ++c) list_SetRecordText(&rec.r->text[c], "t");
  // Column 1, from 100 to 180, is cut by the clip edge at 150 but still drawn.
  canvas.IntersectClip(RECT{0, 0, 150, 1000});
  Draw();
  EXPECT_EQ(canvas.CallsOf(CRecordingCanvas::kText).size(), 2u);  // column 2 starts at 180
  canvas.ResetClip();
  canvas.Clear();
  // Columns 0 and 2 remain; the cell with id 64 is passed over without ending the row.
  paint.columns[1].id = 64;
  Draw();
  EXPECT_EQ(canvas.CallsOf(CRecordingCanvas::kText).size(), 2u);
}

TEST_F(DrawFixture, SortColumnShadingGridAndFocus) {
  paint.shadeSortColumn = 1;
  paint.sortColumn = 1;
  paint.gridLines = 1;
  paint.hasFocus = 1;
  Draw(0, LIST_STATE_FOCUSED);
  const auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
  // The row's own fill comes first and the shading of the sort column over it, so the order of the
  // two matters.
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[1].rect, (RECT{100, 24, 180, 38}));
  EXPECT_EQ(fills[1].colour, RGB(247, 247, 247));  // a light fill is darkened
  const auto frames = canvas.CallsOf(CRecordingCanvas::kFrame);
  // The first frame is the grid line and the second the focus, drawn later so that it stays
  // visible on top.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].rect, row);  // row 0 keeps its top
  EXPECT_EQ(frames[1].colour, kHighlight);
}

TEST_F(DrawFixture, NoRecordPaintsOnlyTheBackground) {
  // A missing record is allowed: the row still gets its background, so nothing old remains on the
  // screen there.
  list_DrawRow(canvas, paint, nullptr, 3, row, 0, 0);
  EXPECT_EQ(canvas.CallsOf(CRecordingCanvas::kFill).size(), 1u);
  EXPECT_TRUE(canvas.CallsOf(CRecordingCanvas::kText).empty());
}

// A nonzero result tells the list that the cell has been drawn; column 1 returns 0 and gets its
// normal text.
int DrawsItself(ICanvas*, CListItemRecord*, int column, const RECT&, int, void*, int) { return column == 0; }

TEST_F(DrawFixture, DrawCallbackReplacesTheText) {
  for (int c = 0; c < 2; ++c) list_SetRecordText(&rec.r->text[c], "t");
  rec.r->drawFunc = DrawsItself;
  Draw();
  const auto texts = canvas.CallsOf(CRecordingCanvas::kText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_GE(texts[0].rect.left, 100);
}

TEST(ListEmptyArea, EmptyListShowsTheTextCentredBelowTheHeader) {
  CRecordingCanvas canvas(400, 300, 6);
  CListPaint paint = BasicPaint();
  paint.grayText = RGB(109, 109, 109);
  FontDesc editorFont{"Arial", 14};
  list_DrawEmptyArea(canvas, paint, RECT{0, 0, 400, 300}, 24, 14, 0, 250, editorFont);
  const auto texts = canvas.CallsOf(CRecordingCanvas::kText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, LIST_EMPTY_TEXT);
  EXPECT_EQ(texts[0].colour, paint.grayText);
  EXPECT_EQ(texts[0].font, editorFont);
  const int width = static_cast<int>(std::string(LIST_EMPTY_TEXT).size()) * 6;
  EXPECT_EQ(texts[0].rect.left, (400 - width) / 2);
  // The header's 24 pixels are left out: the text, 14 high, is centred in the remaining 276 and
  // starts at 155.
  EXPECT_EQ(texts[0].rect.top, 24 + (276 - 14) / 2);

  canvas.Clear();
  list_DrawEmptyArea(canvas, paint, RECT{0, 0, 400, 300}, 24, 14, 3, 250, editorFont);
  EXPECT_TRUE(canvas.CallsOf(CRecordingCanvas::kText).empty());
  const auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
  // With rows present, two areas are left to clear: below the three rows, from 24 + 42 = 66 down,
  // and beside them, right of the columns' 250 pixels. Neither touches the rows, so they are not
  // painted over.
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].rect, (RECT{0, 24 + 42, 400, 300}));
  EXPECT_EQ(fills[1].rect, (RECT{250, 24, 400, 24 + 42}));
}

}  // namespace
