// The header's behaviour without a window: order arrays, hit tests, the
// click / drag / divider state machine against a recording site, and the
// painting rules on a recording canvas.
#include "controls/headermodel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/recordingcanvas.h"
#include "platform/syscolors.h"

namespace {

// One recorded call on the site. What a and b hold depends on the call: code and item for notify,
// item and column id for rclick, item and left edge for dragimage, x and y for arrow. Calls
// without arguments leave both at 0.
struct SiteEvent {
  std::string what;
  int a = 0;
  int b = 0;
};

// Takes the window's place. Notifications, timers, drag images and arrows go into one list in call
// order, so a test can check what came first or last. Capture and the drag cursor are kept as
// plain state instead.
class CFakeSite : public IHeaderSite {
 public:
  // Returns the answer a test stored for this code, or 0 when there is none; a non-zero answer is
  // how the tests refuse a drag. Each call adds one entry to events and one to buttons, so
  // buttons[i] belongs to the i-th notification, not to events[i].
  LRESULT Notify(int code, int item, int button, const HDITEM*) override {
    events.push_back({"notify", code, item});
    buttons.push_back(button);
    auto it = answers.find(code);
    return it == answers.end() ? 0 : it->second;
  }
  void PostRClick(int item, int columnId) override { events.push_back({"rclick", item, columnId}); }
  void Invalidate() override {}
  void InvalidateRect(const RECT&) override {}
  void InvalidateParent() override { events.push_back({"invalidateparent"}); }
  void StartHoverTimer() override { events.push_back({"starttimer"}); }
  void KillHoverTimer() override { events.push_back({"killtimer"}); }
  void SetCapture() override { capture = true; }
  void ReleaseCapture() override { capture = false; }
  BOOL HoldsCapture() override { return capture; }
  void CreateDragImage(const RECT& rect, int item) override { events.push_back({"dragimage", item, rect.left}); }
  void MoveDragImage(POINT) override {}
  void DestroyDragImage() override { events.push_back({"enddragimage"}); }
  void ShowDropArrow(POINT centre) override { events.push_back({"arrow", centre.x, centre.y}); }
  void HideDropArrow() override { events.push_back({"noarrow"}); }
  void SetDragCursor(BOOL noDrop) override { noDropCursor = noDrop; }
  void HoverChanged(int) override {}

  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const auto& e : events) {
      if (e.what == "notify") codes.push_back(e.a);
    }
    return codes;
  }
  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& e : events) n += e.what == what;
    return n;
  }

  std::vector<SiteEvent> events;
  std::vector<int> buttons;
  std::map<int, LRESULT> answers;
  bool capture = false;
  BOOL noDropCursor = FALSE;
};

// Columns A B C D, 100 pixels each, column ids 10..13.
class HeaderModelTest : public testing::Test {
 protected:
  // Tests also call this in mid-test to start again, so it replaces the site and the model whole.
  // Assigning to site keeps its address, so the pointer the model is given stays valid.
  void SetUp() override {
    site = CFakeSite();
    model = CHeaderModel(&site);
    model.SetClientSize(600, CHeaderModel::kHeight);
    model.SetDragThreshold(4, 4);
    const char* titles[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
      HDITEM item;
      item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM;
      item.cxy = 100;
      item.text = titles[i];
      item.fmt = HDF_STRING;
      // Ids start at 10 so that no id equals an index: item 2 has id 12.
      item.lParam = 10 + i;
      model.InsertItem(i, item);
    }
    site.events.clear();
  }
  // Presses at fromX, moves 20 pixels right to pass the threshold and start the drag, then moves
  // to toX and releases there. The first step has a drop position of its own: from 50 it reaches
  // 70, the right half of A. The points have y 10, inside the header.
  void Drag(int fromX, int toX) {
    model.OnLButtonDown({fromX, 10});
    model.OnMouseMove({fromX + 20, 10}, TRUE);
    model.OnMouseMove({toX, 10}, TRUE);
    model.OnLButtonUp({toX, 10});
  }
  void Click(int x) {
    model.OnLButtonDown({x, 10});
    model.OnLButtonUp({x, 10});
  }
  CFakeSite site;
  CHeaderModel model{&site};
};

// The half of the item under the cursor picks the side of the drop. Moving A from 50 to 160 ends
// in B, which spans 100 to 200; 160 is past its middle at 150, so A goes after B and the order is
// B A C D. At 210, in the left half of C, the place is the same.
TEST_F(HeaderModelTest, DragReorderPlacesColumnWhereTheArrowWas) {
  struct Case {
    const char* name;
    int fromX, toX;
    std::vector<int> order;
  };
  const Case cases[] = {
      {"A between B and C", 50, 160, {1, 0, 2, 3}},   // right half of B: before C
      {"A between B and C (left half of C)", 50, 210, {1, 0, 2, 3}},
      {"A after D", 50, 380, {1, 2, 3, 0}},
      {"D between A and B", 350, 130, {0, 3, 1, 2}},  // left half of B: before B
      {"A onto itself", 50, 30, {0, 1, 2, 3}},
      {"A just before B", 50, 70, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    // Each case needs the order A B C D; without this it would start from the order the last drag
    // left.
    SetUp();
    Drag(c.fromX, c.toX);
    EXPECT_EQ(model.GetOrderArray(), c.order) << c.name;
    EXPECT_FALSE(model.IsDragging()) << c.name;
    EXPECT_FALSE(site.capture) << c.name;
  }
}

TEST_F(HeaderModelTest, DragNotifiesAndCleansUp) {
  Drag(50, 160);
  EXPECT_EQ(site.Codes(), (std::vector<int>{HDN_BEGINDRAG, HDN_ENDDRAG}));
  EXPECT_EQ(site.buttons, (std::vector<int>{1, 0}));
  EXPECT_EQ(site.Count("dragimage"), 1);
  EXPECT_EQ(site.Count("enddragimage"), 1);
  // The arrow went to B's left edge minus 1 first (right half of A), then
  // to C's, half-way down.
  std::vector<int> arrows;
  for (const auto& e : site.events) {
    if (e.what == "arrow") {
      arrows.push_back(e.a);
      EXPECT_EQ(e.b, 12);
    }
  }
  // The moves were to 70 and 160: position 1 gives 100 - 1 = 99, position 2 gives 200 - 1 = 199.
  // The release at 160 records no third arrow.
  EXPECT_EQ(arrows, (std::vector<int>{99, 199}));
  EXPECT_EQ(site.events.back().what, "noarrow");
  // A sort change is not part of a drag.
  EXPECT_EQ(model.GetSortColumn(nullptr), -1);
}

TEST_F(HeaderModelTest, RefusedDragsChangeNothing) {
  // The drag runs as usual; the non-zero answer at its end makes the model keep the old order.
  // Without it the drop at 380 would give {1, 2, 3, 0}.
  site.answers[HDN_ENDDRAG] = 1;
  Drag(50, 380);
  EXPECT_EQ(model.GetOrderArray(), (std::vector<int>{0, 1, 2, 3}));

  SetUp();
  site.answers.clear();
  site.answers[HDN_BEGINDRAG] = 1;
  Drag(50, 380);
  EXPECT_EQ(model.GetOrderArray(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(site.Count("dragimage"), 0);
  EXPECT_EQ(model.GetSortColumn(nullptr), -1);  // not a click either
}

TEST_F(HeaderModelTest, DropOutsideEveryItemKeepsOrderAndShowsNoDrop) {
  model.OnLButtonDown({50, 10});
  model.OnMouseMove({80, 10}, TRUE);
  model.OnMouseMove({260, 10}, TRUE);  // right half of C: before D
  EXPECT_EQ(model.GetDropPosition(), 3);
  EXPECT_FALSE(site.noDropCursor);
  model.OnMouseMove({250, 60}, TRUE);  // below the header
  EXPECT_TRUE(site.noDropCursor);
  // -1 means no drop position. The release then leaves the order alone, though x 250 by itself
  // would lie over C.
  EXPECT_EQ(model.GetDropPosition(), -1);
  model.OnLButtonUp({250, 60});
  EXPECT_EQ(model.GetOrderArray(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(HeaderModelTest, CancelModeEndsDragWithoutReorder) {
  model.OnLButtonDown({50, 10});
  model.OnMouseMove({80, 10}, TRUE);
  model.OnMouseMove({380, 10}, TRUE);
  ASSERT_TRUE(model.IsDragging());
  model.OnCancelMode();
  EXPECT_FALSE(model.IsDragging());
  EXPECT_EQ(model.GetPressedItem(), -1);
  EXPECT_EQ(model.GetOrderArray(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(site.Count("enddragimage"), 1);
  EXPECT_FALSE(site.capture);
}

TEST_F(HeaderModelTest, ClicksWithinTheDragRectangleSortAscendingThenToggle) {
  Click(150);
  int ascending = -1;
  // The result is the column id, not the index: item 1 has id 11.
  EXPECT_EQ(model.GetSortColumn(&ascending), 11);
  EXPECT_EQ(ascending, 1);
  model.OnLButtonDown({150, 10});
  model.OnMouseMove({153, 12}, TRUE);  // within 4 pixels: still a click
  model.OnLButtonUp({153, 12});
  EXPECT_EQ(model.GetSortColumn(&ascending), 11);
  EXPECT_EQ(ascending, 0);
  Click(150);
  EXPECT_EQ(model.GetSortColumn(&ascending), 11);
  EXPECT_EQ(ascending, 1);
  Click(250);  // another column starts ascending
  EXPECT_EQ(model.GetSortColumn(&ascending), 12);
  EXPECT_EQ(ascending, 1);
  // The parentheses build four copies of HDN_ITEMCLICK, one for each click; braces would build a
  // list of two numbers.
  EXPECT_EQ(site.Codes(), (std::vector<int>(4, HDN_ITEMCLICK)));
  EXPECT_EQ(model.GetOrderArray(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(HeaderModelTest, ReleaseOverAnotherItemIsNoClick) {
  model.OnLButtonDown({150, 10});
  model.OnLButtonUp({250, 10});  // no move in between: no drag either
  EXPECT_EQ(model.GetSortColumn(nullptr), -1);
  EXPECT_TRUE(site.Codes().empty());
}

TEST_F(HeaderModelTest, DividerTrackingChangesWidthAndEndsWithEndTrack) {
  model.OnLButtonDown({99, 10});  // right edge of A
  EXPECT_TRUE(model.IsTracking());
  // The width follows the distance from the press: 139 - 99 = 40, so 100 + 40 = 140.
  model.OnMouseMove({139, 10}, TRUE);
  HDITEM item;
  item.mask = HDI_WIDTH;
  model.GetItem(0, &item);
  EXPECT_EQ(item.cxy, 140);
  // 100 - 599 would be negative; the width stops at 0.
  model.OnMouseMove({-500, 10}, TRUE);
  model.GetItem(0, &item);
  EXPECT_EQ(item.cxy, 0);
  model.OnLButtonUp({-500, 10});
  const auto codes = site.Codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), HDN_BEGINTRACK);
  EXPECT_EQ(codes.back(), HDN_ENDTRACK);
  EXPECT_EQ(model.GetSortColumn(nullptr), -1);
  EXPECT_FALSE(model.IsTracking());
}

TEST_F(HeaderModelTest, RightClickPostsItemAndColumnIdOrMinusOneAndZero) {
  model.OnRButtonDown({250, 10});
  model.OnRButtonDown({500, 10});  // right of the items
  ASSERT_EQ(site.Count("rclick"), 2);
  std::vector<SiteEvent> clicks;
  for (const auto& e : site.events) {
    if (e.what == "rclick") clicks.push_back(e);
  }
  EXPECT_EQ(clicks[0].a, 2);
  EXPECT_EQ(clicks[0].b, 12);
  EXPECT_EQ(clicks[1].a, -1);
  // An id of 0 can belong to a real column, so it is the item of -1 that tells that the click
  // missed.
  EXPECT_EQ(clicks[1].b, 0);
}

TEST_F(HeaderModelTest, HitTestTable) {
  // Zero width puts two edges at 100: the right edge of A and that of the hidden column. The order
  // becomes A, hidden, B, C, D, with the new item at index 4 but shown at position 1.
  HDITEM hidden;
  hidden.mask = HDI_WIDTH | HDI_LPARAM | HDI_ORDER;
  hidden.cxy = 0;
  hidden.lParam = 20;
  hidden.iOrder = 1;  // a zero-width column right of A
  model.InsertItem(4, hidden);
  struct Case {
    int x, y;
    UINT flags;
    int item;
  };
  // A divider zone reaches 4 pixels to each side of an edge, as 95 and 96 or 103 and 104 show. At
  // 100 the left half resizes A and the right half opens the hidden item 4. At 200 the divider is
  // still that of B, although C starts there, and D can be grabbed at 403, past its edge at 400.
  const Case cases[] = {
      {10, 10, HHT_ONHEADER, 0},   {95, 10, HHT_ONHEADER, 0},    {96, 10, HHT_ONDIVIDER, 0},
      {99, 10, HHT_ONDIVIDER, 0},  {100, 10, HHT_ONDIVOPEN, 4},  {103, 10, HHT_ONDIVOPEN, 4},
      {104, 10, HHT_ONHEADER, 1},  {199, 10, HHT_ONDIVIDER, 1},  {200, 10, HHT_ONDIVIDER, 1},
      {403, 10, HHT_ONDIVIDER, 3}, {450, 10, HHT_NOWHERE, -1},  {50, -1, HHT_ABOVE, -1},
      {50, 24, HHT_BELOW, -1},     {-1, 10, HHT_TOLEFT, -1},    {600, 10, HHT_TORIGHT, -1},
  };
  for (const Case& c : cases) {
    HDHITTESTINFO info;
    info.pt = {c.x, c.y};
    EXPECT_EQ(model.HitTest(&info), c.item) << c.x << "," << c.y;
    EXPECT_EQ(info.flags, c.flags) << c.x << "," << c.y;
    EXPECT_EQ(info.iItem, c.item) << c.x << "," << c.y;
  }
}

TEST_F(HeaderModelTest, HitTestItemAndFindByIdFollowTheDisplayOrder) {
  ASSERT_TRUE(model.SetOrderArray({3, 2, 1, 0}));
  EXPECT_EQ(model.HitTestItem(10, 5), 3);
  EXPECT_EQ(model.HitTestItem(399, 23), 0);
  EXPECT_EQ(model.HitTestItem(400, 5), -1);  // right edge excluded
  EXPECT_EQ(model.HitTestItem(10, 24), -1);  // bottom edge excluded
  EXPECT_EQ(model.FindItemById(12), 2);
  EXPECT_EQ(model.FindItemById(-1), -1);
  EXPECT_EQ(model.FindItemById(99), -1);
  RECT rect;
  ASSERT_TRUE(model.GetItemRect(0, &rect));
  EXPECT_EQ(rect, (RECT{300, 0, 400, 24}));
  model.SetScrollOffset(50);
  ASSERT_TRUE(model.GetItemRect(3, &rect));
  EXPECT_EQ(rect, (RECT{-50, 0, 50, 24}));
}

TEST_F(HeaderModelTest, OrderArrayEdits) {
  // A new order must be a permutation of all four indices. These are refused for being short, for
  // a repeated 1 and for an index out of range, and the old order stays whole.
  EXPECT_FALSE(model.SetOrderArray({0, 1, 2}));
  EXPECT_FALSE(model.SetOrderArray({0, 1, 1, 2}));
  EXPECT_FALSE(model.SetOrderArray({0, 1, 2, 4}));
  EXPECT_EQ(model.GetOrderArray(), (std::vector<int>{0, 1, 2, 3}));

  // MoveItem: the column takes the target's display position.
  model.MoveItem(10, 12);
  // C stood at position 2, so A ends there; B and C close the gap to the left, and A lands after
  // its target.
  EXPECT_EQ(model.GetOrderArray(), (std::vector<int>{1, 2, 0, 3}));
  model.MoveItem(13, 11);
  EXPECT_EQ(model.GetOrderArray(), (std::vector<int>{3, 1, 2, 0}));
  model.MoveItem(13, 77);  // target not shown
  EXPECT_EQ(model.GetOrderArray(), (std::vector<int>{3, 1, 2, 0}));

  // Deleting shifts the indices above it; inserting shows at the index.
  ASSERT_TRUE(model.DeleteItem(1));
  // Taking 1 out of {3, 1, 2, 0} leaves {3, 2, 0}; indices above 1 then go down by one.
  EXPECT_EQ(model.GetOrderArray(), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(site.Count("invalidateparent"), 1);
  HDITEM item;
  item.mask = HDI_WIDTH | HDI_LPARAM;
  item.cxy = 50;
  item.lParam = 30;
  // The mask has no HDI_ORDER, so the index also serves as display position. {2, 1, 0} first
  // becomes {3, 2, 0}, because indices from 1 up move by one, and the new 1 goes in at position 1.
  EXPECT_EQ(model.InsertItem(1, item), 1);
  EXPECT_EQ(model.GetOrderArray(), (std::vector<int>{3, 1, 2, 0}));
  EXPECT_FALSE(model.DeleteItem(4));

  HDITEM got;
  // Success is compared with TRUE exactly, because the failures below return 4, which would also
  // pass as true.
  EXPECT_EQ(model.GetItemAtOrder(1, &got, HDI_LPARAM | HDI_ORDER), TRUE);
  EXPECT_EQ(got.lParam, 30);
  EXPECT_EQ(got.iOrder, 1);
  EXPECT_EQ(model.GetItemAtOrder(4, &got, HDI_LPARAM), 4);
  EXPECT_EQ(model.GetItemAtOrder(0, nullptr, HDI_LPARAM), 4);
}

TEST_F(HeaderModelTest, AlignmentBitsAndColumnValues) {
  model.SetItemAlignment(1, 2);
  EXPECT_EQ(model.GetItemAlignment(1), 2);
  HDITEM item;
  item.mask = HDI_FORMAT;
  model.GetItem(1, &item);
  EXPECT_EQ(item.fmt, HDF_STRING | HDF_CENTER);
  model.SetItemAlignment(1, 1);
  EXPECT_EQ(model.GetItemAlignment(1), 1);
  EXPECT_EQ(model.GetItemAlignment(9), 0);
  model.SetColumnParam(63, 5);
  model.SetColumnParam(64, 6);
  EXPECT_EQ(model.GetColumnParam(63), 5);
  EXPECT_EQ(model.GetColumnParam(64), 0);
}

TEST_F(HeaderModelTest, HoverStartsTimerAndEndsWhenCursorLeaves) {
  model.OnMouseMove({50, 10}, FALSE);
  EXPECT_TRUE(model.IsHovering());
  EXPECT_EQ(model.GetHoverItem(), 0);
  model.OnMouseMove({150, 10}, FALSE);
  EXPECT_EQ(model.GetHoverItem(), 1);
  EXPECT_EQ(site.Count("starttimer"), 1);
  model.OnHoverTimer(TRUE);
  EXPECT_TRUE(model.IsHovering());
  model.OnHoverTimer(FALSE);
  EXPECT_FALSE(model.IsHovering());
  EXPECT_EQ(model.GetHoverItem(), -1);
  EXPECT_EQ(site.Count("killtimer"), 1);
  model.OnMouseMove({150, 10}, FALSE);
  model.OnLButtonDown({150, 10});
  EXPECT_FALSE(model.IsHovering());
}

TEST_F(HeaderModelTest, ToolTipTextDropsLeadingBlanksAndFitsItsBuffer) {
  HDITEM item;
  item.mask = HDI_TEXT;
  item.text = "  Ping";
  model.SetItem(2, item);
  EXPECT_EQ(model.GetToolTipText(2), "Sort by: Ping");
  item.text = std::string(200, 'x');
  model.SetItem(2, item);
  // The 9 characters of the prefix and the 200 of the title are cut to 79, which leaves room for a
  // closing zero in 80.
  EXPECT_EQ(model.GetToolTipText(2).size(), 79u);
  EXPECT_EQ(model.GetToolTipText(7), "");
}

TEST_F(HeaderModelTest, HotDividerPositions) {
  // With FALSE the second argument is the divider index, with TRUE a point packed into it. The
  // arrow at the end sits on 400 itself, while between items it sits one pixel before the edge.
  EXPECT_EQ(model.OnSetHotDivider(FALSE, 4), 4);  // count: right edge of the last item
  EXPECT_EQ(site.events.back().what, "arrow");
  EXPECT_EQ(site.events.back().a, 400);
  EXPECT_EQ(model.OnSetHotDivider(TRUE, MAKELPARAM(250, 5)), 2);
  EXPECT_EQ(site.events.back().a, 199);
  model.OnSetHotDivider(FALSE, 5);
  EXPECT_EQ(site.events.back().what, "noarrow");
  EXPECT_EQ(model.GetDropPosition(), -1);
}

// ---- painting ------------------------------------------------------------

class HeaderPaintTest : public testing::Test {
 protected:
  // The colour source is shared by the whole program, and the model member is built before this
  // runs. A test that installs its own source must therefore also remove it.
  void SetUp() override { syscolor_SetSource(nullptr); }
  HDITEM Item(const std::string& text, int fmt, int id) {
    HDITEM item;
    item.mask = HDI_ALL;
    item.text = text;
    item.fmt = fmt | HDF_STRING;
    item.lParam = id;
    return item;
  }
  std::vector<CRecordingCanvas::Call> Texts() { return canvas.CallsOf(CRecordingCanvas::kText); }
  std::vector<CRecordingCanvas::Call> Icons() { return canvas.CallsOf(CRecordingCanvas::kIcon); }
  // Rows of the sort arrow: the one-pixel-high fills.
  std::vector<RECT> ArrowRows() {
    std::vector<RECT> rows;
    for (const auto& call : canvas.CallsOf(CRecordingCanvas::kFill)) {
      // Gradient rows are one pixel high too, and the top row of a normal item has the arrow's
      // colour, so the width decides: arrow rows are odd and at most 9 wide, gradient rows span
      // the whole item.
      if (call.rect.Height() == 1 && call.colour == model.GetColours().sortArrow &&
          call.rect.Width() <= 9 && call.rect.Width() % 2 == 1) {
        rows.push_back(call.rect);
      }
    }
    return rows;
  }
  CHeaderModel model;
  CRecordingCanvas canvas{1000, 100, 6};
};

TEST_F(HeaderPaintTest, PlacementByAlignment) {
  HICON icon = icon_Create(16, 16, nullptr);
  model.SetColumnIcon(5, icon);
  // An icon takes 16 pixels plus a gap of 6, the sort arrow 13. Right with icon needs 24 + 16 + 6
  // = 46: the icon starts at 100 - 46 - 6 = 48 and the text at 48 + 22 = 70. Centred, the icon
  // starts at (100 - 46) / 2 = 27 and the text at 27 + 22 = 49.
  struct Case {
    const char* name;
    int fmt;
    int id;
    int sorted;
    int iconX;  // -1: no icon
    int textX;
  };
  // Item 0..100, margin 6, 6 pixels per character; "Name" is 24 wide.
  const Case cases[] = {
      {"left", HDF_LEFT, 1, 0, -1, 6},
      {"left with icon", HDF_LEFT, 5, 0, 6, 28},
      {"right", HDF_RIGHT, 1, 0, -1, 70},                  // 100 - 24 - 6
      {"right sorted", HDF_RIGHT, 1, 1, -1, 57},           // 100 - 37 - 6
      {"right with icon", HDF_RIGHT, 5, 0, 48, 70},        // needed 46
      {"centre", HDF_CENTER, 1, 0, -1, 38},                // (100 - 24) / 2
      {"centre with icon", HDF_CENTER, 5, 0, 27, 49},      // o = 27
  };
  for (const Case& c : cases) {
    canvas.Clear();
    model.DrawHeaderItem(canvas, RECT{0, 0, 100, 24}, Item("Name", c.fmt, c.id), c.sorted, 1, 0);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u) << c.name;
    EXPECT_EQ(texts[0].rect.left, c.textX) << c.name;
    EXPECT_EQ(texts[0].text, "Name") << c.name;
    EXPECT_EQ(texts[0].font.face, "Arial") << c.name;
    EXPECT_EQ(texts[0].font.height, 14) << c.name;
    const auto icons = Icons();
    if (c.iconX < 0) {
      EXPECT_TRUE(icons.empty()) << c.name;
    } else {
      ASSERT_EQ(icons.size(), 1u) << c.name;
      EXPECT_EQ(icons[0].rect, (RECT{c.iconX, 4, c.iconX + 16, 20})) << c.name;
    }
  }
  // Alignment 3 draws the background and lines only.
  canvas.Clear();
  model.DrawHeaderItem(canvas, RECT{0, 0, 100, 24}, Item("Name", 3, 5), 1, 1, 0);
  EXPECT_TRUE(Texts().empty());
  EXPECT_TRUE(Icons().empty());
  DestroyIcon(icon);
}

TEST_F(HeaderPaintTest, LongTitleIsCutAndArrowStaysInside) {
  model.DrawHeaderItem(canvas, RECT{200, 0, 260, 24}, Item("A very long column title", HDF_LEFT, 1), 1, 1, 0);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text.substr(texts[0].text.size() - 3), "...");
  EXPECT_LE(texts[0].rect.right, 260 - 13);  // the arrow's room is kept free
  const auto rows = ArrowRows();
  ASSERT_EQ(rows.size(), 5u);
  for (const RECT& row : rows) {
    EXPECT_GE(row.left, 200);
    EXPECT_LE(row.right, 260);
  }
}

TEST_F(HeaderPaintTest, SortArrowShape) {
  model.DrawSortArrow(canvas, RECT{10, 0, 19, 24}, 1);
  auto rows = ArrowRows();
  ASSERT_EQ(rows.size(), 5u);
  const int widths[] = {1, 3, 5, 7, 9};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rows[i].Width(), widths[i]);
    EXPECT_EQ(rows[i].top, 9 + i);  // top + (24 - 5) / 2
    // The right edge is exclusive, hence the - 1: the tip from 14 to 15 gives 14, and so does the
    // base from 10 to 19.
    EXPECT_EQ((rows[i].left + rows[i].right - 1) / 2, 14);  // centred on left + 4
  }
  canvas.Clear();
  model.DrawSortArrow(canvas, RECT{10, 0, 19, 24}, 0);
  rows = ArrowRows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].Width(), 9);
  EXPECT_EQ(rows[4].Width(), 1);
  canvas.Clear();
  model.DrawSortArrow(canvas, RECT{10, 10, 19, 5}, 0);
  EXPECT_TRUE(canvas.Calls().empty());
}

TEST_F(HeaderPaintTest, SortArrowFollowsShortTitle) {
  model.DrawHeaderItem(canvas, RECT{0, 0, 200, 24}, Item("Ping", HDF_LEFT, 1), 1, 1, 0);
  const auto rows = ArrowRows();
  ASSERT_EQ(rows.size(), 5u);
  // In an ascending arrow the last row is the widest, so its left edge is that of the whole arrow:
  // 34.
  EXPECT_EQ(rows[4].left, 6 + 24 + 4);  // x + w + 4
}

TEST_F(HeaderPaintTest, PaintItemsColoursHotSortedAndRightEdge) {
  model.SetClientSize(500, 24);
  for (int i = 0; i < 3; ++i) model.InsertItem(i, Item("C", HDF_LEFT, i));
  HDITEM width;
  width.mask = HDI_WIDTH;
  width.cxy = 80;
  for (int i = 0; i < 3; ++i) model.SetItem(i, width);
  model.SetSortColumn(1, 0);
  model.OnMouseMove({200, 5}, FALSE);  // hover over item 2
  model.PaintItems(canvas);
  EXPECT_EQ(model.GetItemsRight(), 240);
  const auto& colours = model.GetColours();
  const auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills[0].rect, (RECT{0, 0, 500, 24}));
  EXPECT_EQ(fills[0].colour, colours.background);
  // Each item's gradient starts with its top colour in its first row.
  auto firstRowColour = [&](int left) {
    for (const auto& f : fills) {
      if (f.rect.left == left && f.rect.top == 0 && f.rect.Height() == 1 && f.rect.Width() == 80) return f.colour;
    }
    // Has bits set above the three colour bytes, so it equals no RGB colour, and a missing row
    // fails the comparison.
    return COLORREF(0xFFFFFFFF);
  };
  EXPECT_EQ(firstRowColour(0), colours.normalTop);
  EXPECT_EQ(firstRowColour(160), colours.hotTop);
  EXPECT_EQ(ArrowRows().size(), 5u);  // only the sort column has an arrow
  EXPECT_EQ(ArrowRows()[0].Width(), 9);  // descending
}

TEST_F(HeaderPaintTest, DraggedItemIsDrawnInInvertedColours) {
  model.SetClientSize(500, 24);
  for (int i = 0; i < 2; ++i) {
    HDITEM item = Item("C", HDF_LEFT, i);
    item.cxy = 100;
    model.InsertItem(i, item);
  }
  model.OnLButtonDown({50, 10});
  model.OnMouseMove({90, 10}, TRUE);
  ASSERT_TRUE(model.IsDragging());
  model.PaintItems(canvas);
  const auto& colours = model.GetColours();
  bool invertedTop = false;
  for (const auto& f : canvas.CallsOf(CRecordingCanvas::kFill)) {
    if (f.rect.left == 0 && f.rect.top == 0 && f.rect.Height() == 1 && f.rect.Width() == 100) {
      // An assignment, not an or: if the row were filled twice, the last fill would count, as it
      // does on screen.
      invertedTop = f.colour == color_Invert(colours.normalTop);
    }
  }
  EXPECT_TRUE(invertedTop);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].colour, color_Invert(colours.text));
  EXPECT_EQ(texts[1].colour, colours.text);
}

TEST_F(HeaderPaintTest, ColoursFollowTheSystemColours) {
  const auto& c = model.GetColours();
  EXPECT_EQ(c.text, color_Lighten(syscolor_Classic(COLOR_WINDOWTEXT), 16));
  EXPECT_EQ(c.normalTop, syscolor_Classic(COLOR_BTNSHADOW));
  EXPECT_EQ(c.hotTop, syscolor_Mix(syscolor_Classic(COLOR_WINDOW), syscolor_Classic(COLOR_ACTIVECAPTION), 48));
  // Replaces one colour and passes the rest through, so only what derives from COLOR_BTNSHADOW
  // should change.
  syscolor_SetSource([](int index) { return index == COLOR_BTNSHADOW ? RGB(1, 2, 3) : syscolor_Classic(index); });
  model.OnSysColorChange();
  EXPECT_EQ(model.GetColours().normalTop, RGB(1, 2, 3));
  EXPECT_EQ(model.GetColours().sortArrow, RGB(1, 2, 3));
  EXPECT_NE(model.GetColours().hotTop, RGB(1, 2, 3));
  syscolor_SetSource(nullptr);
}

}  // namespace
