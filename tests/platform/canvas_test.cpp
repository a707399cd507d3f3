// The headless window-side pieces: text layout on the recording canvas,
// packed coordinates, icons, system colours and the resource table.
#include <gtest/gtest.h>

#include <string>

#include "platform/canvas.h"
#include "platform/icon.h"
#include "platform/recordingcanvas.h"
#include "platform/resources.h"
#include "platform/syscolors.h"
#include "platform/windefs.h"

namespace {

// Each row gives the text, rectangle and format, then what must be recorded. "centred" is 4 * 6 =
// 24 pixels wide, so x is (100 - 24) / 2 = 38 and y is (23 - 13) / 2 = 5. "right bottom" starts at
// 100 - 12 = 88 and 20 - 13 = 7. In "cut", the dots take 18 of the 30 pixels, which leaves 12 for
// two letters.
TEST(CanvasTest, DrawTextLayoutTable) {
  struct Case {
    const char* name;
    std::string text;
    RECT rect;
    UINT format;
    std::string shown;
    int x, y;
    bool clipped;  // only text that reaches out of the rectangle is clipped
  };
  // 6 pixels a byte, 13 pixels a line.
  const Case cases[] = {
      {"left top", "abc", {10, 0, 100, 20}, DT_LEFT, "abc", 10, 0, false},
      {"centred", "abcd", {0, 0, 100, 23}, DT_CENTER | DT_VCENTER | DT_SINGLELINE, "abcd", 38, 5, false},
      {"right bottom", "ab", {0, 0, 100, 20}, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, "ab", 88, 7, false},
      {"fits exactly", "abcde", {0, 0, 30, 20}, DT_END_ELLIPSIS, "abcde", 0, 0, false},
      {"cut", "abcdefgh", {0, 0, 30, 20}, DT_END_ELLIPSIS, "ab...", 0, 0, false},
      {"no room for any", "abcdefgh", {0, 0, 10, 20}, DT_END_ELLIPSIS, "...", 0, 0, true},
      {"no ellipsis asked", "abcdefgh", {0, 0, 30, 20}, DT_LEFT, "abcdefgh", 0, 0, true},
      {"cut right aligned", "abcdefgh", {0, 0, 30, 20}, DT_RIGHT | DT_END_ELLIPSIS, "ab...", 0, 0, false},
      {"taller than the row", "ab", {0, 0, 100, 10}, DT_LEFT, "ab", 0, 0, true},
  };
  for (const Case& c : cases) {
    CRecordingCanvas canvas;
    std::string shown;
    const int height = canvas.DrawText(c.text, c.rect, c.format, &shown);
    // The height returned is that of the text line, even where the rectangle is lower, as in the
    // row of height 10.
    EXPECT_EQ(height, CRecordingCanvas::kDefaultLineHeight) << c.name;
    EXPECT_EQ(shown, c.shown) << c.name;
    const auto texts = canvas.CallsOf(CRecordingCanvas::kText);
    ASSERT_EQ(texts.size(), 1u) << c.name;
    EXPECT_EQ(texts[0].text, c.shown) << c.name;
    EXPECT_EQ(texts[0].rect.left, c.x) << c.name;
    EXPECT_EQ(texts[0].rect.top, c.y) << c.name;
    // The clip is the whole rectangle, not the part the text covers. An empty clip means that none
    // was set.
    if (c.clipped) EXPECT_EQ(texts[0].clip, c.rect) << c.name;
    else EXPECT_TRUE(IsRectEmpty(texts[0].clip)) << c.name;
  }
}

TEST(CanvasTest, EmptyTextDrawsNothingAndNoClipWhenAsked) {
  CRecordingCanvas canvas;
  // Starts with a value so that the test can tell a cleared string from one left untouched.
  std::string shown = "old";
  EXPECT_EQ(canvas.DrawText("", RECT{0, 0, 10, 10}, DT_LEFT, &shown), 0);
  EXPECT_EQ(shown, "");
  EXPECT_TRUE(canvas.Calls().empty());
  // A line of 13 pixels overruns the 10 pixel rectangle and would be clipped without DT_NOCLIP.
  canvas.DrawText("x", RECT{0, 0, 10, 10}, DT_NOCLIP);
  EXPECT_TRUE(IsRectEmpty(canvas.CallsOf(CRecordingCanvas::kText)[0].clip));
}

TEST(CanvasTest, EllipsisNeverSplitsUtf8ButCutsOtherBytesAnywhere) {
  CRecordingCanvas canvas(1000, 1000, 1);  // one pixel a byte
  // "\xC3\xA9" is one character in two bytes; 7 pixels leave room for 4
  // bytes, which would split the second one.
  EXPECT_EQ(canvas_EllipsizeEnd(canvas, "a\xC3\xA9\xC3\xA9zzzz", 7), "a\xC3\xA9...");
  // The dots take 3 pixels and leave 5, just enough for "a" and two whole characters of two bytes.
  EXPECT_EQ(canvas_EllipsizeEnd(canvas, "a\xC3\xA9\xC3\xA9zzzz", 8), "a\xC3\xA9\xC3\xA9...");
  // Not UTF-8 (Windows-1252 bytes of a game name): cut by bytes.
  EXPECT_EQ(canvas_EllipsizeEnd(canvas, "a\xE9\xE9\xE9zzzz", 7), "a\xE9\xE9\xE9...");
  // The text is 8 bytes wide and fits exactly, so nothing is cut.
  EXPECT_EQ(canvas_EllipsizeEnd(canvas, "a\xE9\xE9\xE9zzzz", 8), "a\xE9\xE9\xE9zzzz");
}

// The default font measures 4 * 6 = 24 pixels. Weight 700 adds one pixel a byte, which makes 28,
// and the font height of 14 becomes the line height.
TEST(CanvasTest, BoldMeasuresWiderAndFontHeightSetsLineHeight) {
  CRecordingCanvas canvas;
  EXPECT_EQ(canvas.GetTextExtent("abcd").cx, 24);
  canvas.SelectFont(FontDesc{"Arial", 14, 700});
  EXPECT_EQ(canvas.GetTextExtent("abcd"), (SIZE{28, 14}));
  // SelectFont hands back the font it replaces, so a caller can restore it after drawing.
  const FontDesc previous = canvas.SelectFont(FontDesc{});
  EXPECT_EQ(previous.weight, 700);
}

TEST(CanvasTest, ClipBoxNarrowsAndResets) {
  CRecordingCanvas canvas(200, 100);
  EXPECT_EQ(canvas.GetClipBox(), (RECT{0, 0, 200, 100}));
  canvas.IntersectClip(RECT{50, 10, 300, 50});
  // Clips add up: the first leaves {50, 10, 200, 50} of the canvas, and this one cuts the right
  // edge to 120 and the top to 20.
  canvas.IntersectClip(RECT{0, 20, 120, 90});
  EXPECT_EQ(canvas.GetClipBox(), (RECT{50, 20, 120, 50}));
  // This lies right of the remaining box, so nothing is left. Only ResetClip can widen the clip
  // again.
  canvas.IntersectClip(RECT{150, 0, 160, 10});
  EXPECT_TRUE(IsRectEmpty(canvas.GetClipBox()));
  canvas.ResetClip();
  EXPECT_EQ(canvas.GetClipBox(), (RECT{0, 0, 200, 100}));
}

TEST(CanvasTest, GradientPaintsThroughTheFillTarget) {
  CRecordingCanvas canvas;
  // Calls through the interface that the gradient code draws on, to prove that the canvas records
  // those fills too.
  IFillTarget* target = &canvas;
  target->FillRect(1, 2, 3, 4, RGB(1, 2, 3));
  const auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect, (RECT{1, 2, 3, 4}));
  EXPECT_EQ(fills[0].colour, RGB(1, 2, 3));
  // Each channel becomes 255 minus itself, so 100 turns into 155.
  EXPECT_EQ(color_Invert(RGB(0, 100, 255)), RGB(255, 155, 0));
}

// Coordinates left of or above the origin are negative, and each half of the packed value has just
// 16 bits. -1920 must come back as itself and not as 63616.
TEST(WinDefsTest, PackedCoordinatesAreSignExtended) {
  const struct {
    int x, y;
  } cases[] = {{0, 0}, {10, 20}, {-1, -1}, {-1920, 5}, {32767, -32768}, {65, -300}};
  for (const auto& c : cases) {
    const LPARAM packed = MAKELPARAM(c.x, c.y);
    EXPECT_EQ(GET_X_LPARAM(packed), c.x);
    EXPECT_EQ(GET_Y_LPARAM(packed), c.y);
  }
  EXPECT_EQ(LOWORD(MAKELPARAM(-1, 0)), 0xFFFF);  // the unsigned view is not a coordinate
  EXPECT_EQ(IntersectRects(RECT{0, 0, 10, 10}, RECT{5, 5, 20, 20}), (RECT{5, 5, 10, 10}));
  // Rectangles that share just an edge have no common area, and the result is all zeros rather
  // than a rectangle of no width.
  EXPECT_EQ(IntersectRects(RECT{0, 0, 10, 10}, RECT{10, 0, 20, 20}), RECT{});
  EXPECT_TRUE(PtInRect(RECT{0, 0, 10, 10}, POINT{9, 9}));
  // The right and bottom edges lie outside: x = 10 is no longer in a rectangle that ends at 10.
  EXPECT_FALSE(PtInRect(RECT{0, 0, 10, 10}, POINT{10, 9}));
}

TEST(IconTest, CreateCopyDestroy) {
  const uint32_t pixels[4] = {0xFF000000u, 0xFFFFFFFFu, 0x80FF0000u, 0};
  HICON icon = icon_Create(2, 2, pixels);
  ASSERT_NE(icon, nullptr);
  HICON copy = CopyIcon(icon);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, icon);
  SIZE size;
  EXPECT_TRUE(icon_GetSize(copy, &size));
  EXPECT_EQ(size, (SIZE{2, 2}));
  EXPECT_EQ(icon_Image(copy)->argb[2], 0x80FF0000u);
  // The source is destroyed before the copy is read again, so pixels shared between the two would
  // show here.
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_EQ(icon_Image(copy)->argb[1], 0xFFFFFFFFu);  // the copy owns its pixels
  EXPECT_TRUE(DestroyIcon(copy));
  // The null handle is accepted by these calls and reported as a failure.
  EXPECT_FALSE(DestroyIcon(nullptr));
  EXPECT_EQ(CopyIcon(nullptr), nullptr);
  EXPECT_FALSE(icon_GetSize(nullptr, &size));
  // A side of 0 and a side of 2000 are both refused, and no icon is made that would need
  // destroying.
  EXPECT_EQ(icon_Create(0, 16, nullptr), nullptr);
  EXPECT_EQ(icon_Create(16, 2000, nullptr), nullptr);
}

TEST(SysColorTest, SourceMixAndListeners) {
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  // An index without a colour gives 0, also when it is negative.
  EXPECT_EQ(GetSysColor(31), 0u);
  EXPECT_EQ(GetSysColor(-1), 0u);
  // The source replaces the built-in colours until it is set back to null, which later tests in
  // this process rely on.
  syscolor_SetSource([](int index) { return index == COLOR_WINDOW ? RGB(1, 2, 3) | 0xFF000000u : 0u; });
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(1, 2, 3));  // the top byte never leaks out
  syscolor_SetSource(nullptr);
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));

  // (48 * 255 + 52 * 0 + 50) / 100 = 122
  EXPECT_EQ(syscolor_Mix(RGB(255, 0, 100), RGB(0, 255, 100), 48), RGB(122, 133, 100));

  int calls = 0;
  int second = 0;
  // The listener captures the variable and not its value, because the second id is known only
  // after the next registration.
  int first = syscolor_AddListener([&] {
    ++calls;
    syscolor_RemoveListener(second);  // removing another listener while notifying
  });
  second = syscolor_AddListener([&] { ++calls; });
  syscolor_NotifyChanged();
  // The second listener was removed by the first within the same round and must not be called any
  // more, so the count is 1 and not 2.
  EXPECT_EQ(calls, 1);
  // Both listeners refer to locals of this test, so neither may stay registered after it returns.
  syscolor_RemoveListener(first);
  syscolor_NotifyChanged();
  EXPECT_EQ(calls, 1);
}

TEST(ResourceTest, TableAndPaths) {
  res_SetRoot("/opt/sv/resources");
  EXPECT_EQ(res_RelativePath(ResourceKind::kCursor, IDC_NODROP), "cursors/nodrop.png");
  EXPECT_EQ(res_Path(ResourceKind::kCursor, IDC_NODROP), "/opt/sv/resources/cursors/nodrop.png");
  // The kind is part of the key: the same id under another kind is not found and gives an empty
  // path, not the bare root.
  EXPECT_EQ(res_Path(ResourceKind::kIcon, IDC_NODROP), "");
  res_Register(ResourceKind::kIcon, 7, "icons/seven.png");
  // A second registration replaces the first, and a null path removes the entry.
  res_Register(ResourceKind::kIcon, 7, "icons/seven2.png");
  EXPECT_EQ(res_RelativePath(ResourceKind::kIcon, 7), "icons/seven2.png");
  res_Register(ResourceKind::kIcon, 7, nullptr);
  EXPECT_EQ(res_RelativePath(ResourceKind::kIcon, 7), "");
  // An empty root selects a default, so the root itself is not empty afterwards.
  res_SetRoot("");
  EXPECT_FALSE(res_Root().empty());
}

}  // namespace
