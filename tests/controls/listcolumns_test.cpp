// The list's columns over a bare header model: adding with clamped widths,
// remove and restore, fitting, hit tests by x and "Best fit" widths.
#include "controls/listcolumns.h"

#include <gtest/gtest.h>

#include "platform/recordingcanvas.h"

namespace {

// The header comes before the columns because they are built on its address: members are
// constructed in this order and destroyed in reverse, so the header outlives them.
struct ColumnsFixture : ::testing::Test {
  CHeaderModel header;
  CListColumns columns{&header};
  // Reads the ids in display order, so a test can check both which columns are shown and where
  // they stand.
  std::vector<int> ShownIds() {
    std::vector<int> ids;
    for (const CListPaintColumn& c : columns.DisplayColumns()) ids.push_back(c.id);
    return ids;
  }
};

TEST_F(ColumnsFixture, WidthsAreClampedAndIdsTravelAsItemData) {
  EXPECT_EQ(columns.AddColumn(-1, "Narrow", 5, 3, HDF_RIGHT, 0), 0);
  EXPECT_EQ(columns.AddColumn(-1, "Wide", 5000, 63, 0, 0), 1);
  EXPECT_EQ(columns.GetColumnWidthById(3), 16);
  EXPECT_EQ(columns.GetColumnWidthById(63), 1024);
  HDITEM item;
  // The header is asked by position, 0 here, and the column's id 3 comes back in lParam: position
  // and id are separate numbers.
  columns.GetHeaderItem(0, &item, HDI_FORMAT | HDI_LPARAM | HDI_TEXT);
  EXPECT_EQ(item.lParam, 3);
  EXPECT_EQ(item.fmt, HDF_RIGHT | HDF_STRING);
  EXPECT_EQ(item.text, "Narrow");
  EXPECT_EQ(columns.GetColumnCount(), 2);
  EXPECT_EQ(columns.FindColumnInfo(3)->width, 16);
  EXPECT_EQ(columns.FindColumnInfo(7), nullptr);
}

TEST_F(ColumnsFixture, RemoveAndRestoreKeepTheColumnsSettings) {
  columns.AddColumn(-1, "A", 100, 0, 0, 0);
  columns.AddColumn(-1, "B", 120, 1, HDF_CENTER, 0);
  columns.AddColumn(-1, "C", 80, 2, 0, 0);
  columns.ShowColumnTitle(1, 0);
  columns.SetColumnParam(1, 42);
  columns.SetColumnHasIcon(1, 1);
  columns.SetColumnFormat(1, LIST_FORMAT_ICON);
  columns.SetColumnWidthById(1, 200);

  EXPECT_EQ(columns.RemoveColumn(1), 1);
  EXPECT_EQ(columns.RemoveColumn(1), -1);
  EXPECT_FALSE(columns.IsColumnShown(1));
  EXPECT_EQ(ShownIds(), (std::vector<int>{0, 2}));
  // A column that is not shown refuses the title change, so the flag cleared above must still be 0
  // after the restore.
  EXPECT_EQ(columns.ShowColumnTitle(1, 1), -1);

  // The result 1 is not the new position: with -1 the column goes to the end, behind 0 and 2,
  // which is position 2.
  EXPECT_EQ(columns.RestoreColumn(1, -1), 1);
  EXPECT_EQ(columns.RestoreColumn(1, -1), -1);  // already shown
  EXPECT_EQ(columns.RestoreColumn(9, -1), -1);  // never added
  EXPECT_EQ(ShownIds(), (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(columns.GetColumnWidthById(1), 120);  // the width it was added with
  HDITEM item;
  columns.GetHeaderItem(2, &item, HDI_FORMAT);
  EXPECT_EQ(item.fmt, HDF_CENTER);  // no title
  const CListColumnRecord* r = columns.FindColumnInfo(1);
  EXPECT_EQ(r->titleShown, 0);
  EXPECT_EQ(r->value, 42);
  EXPECT_EQ(header.GetColumnParam(1), 42);
  EXPECT_EQ(columns.GetColumnFormat(1), LIST_FORMAT_ICON);
  EXPECT_EQ(columns.Records().size(), 3u);
}

TEST_F(ColumnsFixture, FitColumnsGivesTheAutoFitColumnTheRest) {
  columns.AddColumn(-1, "A", 100, 0, 0, 0);
  columns.AddColumn(-1, "Fit", 50, 1, 0, 1);
  columns.AddColumn(-1, "B", 150, 2, 0, 0);
  EXPECT_EQ(columns.FitColumns(500), 1);
  // 500 less the fixed 100 and 150 leaves 250, and one more pixel is held back, so the total is
  // 499.
  EXPECT_EQ(columns.GetColumnWidthById(1), 249);
  EXPECT_EQ(columns.TotalWidth(), 499);
}

TEST_F(ColumnsFixture, ColumnUnderX) {
  columns.AddColumn(-1, "A", 100, 5, 0, 0);
  columns.AddColumn(-1, "B", 50, 7, 0, 0);
  struct Case {
    int x, inclusive, exclusive;
  } cases[] = {{-1, -1, -1}, {0, 5, 5}, {99, 5, 5}, {100, 7, 7}, {150, 7, -1}, {151, -1, -1}};
  // The two hit tests differ at the right edge of the last column: B spans 100 to 150, and x = 150
  // still counts as B for the inclusive one. The inner border at 100 belongs to B in both.
  for (const Case& c : cases) {
    EXPECT_EQ(columns.ColumnIdFromX(c.x), c.inclusive) << c.x;
    EXPECT_EQ(columns.ColumnIdFromXExclusive(c.x), c.exclusive) << c.x;
  }
  int left = 0, right = 0;
  ASSERT_TRUE(columns.GetColumnSpan(7, &left, &right));
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 150);
  columns.MoveColumn(7, 5);
  EXPECT_EQ(ShownIds(), (std::vector<int>{7, 5}));
  EXPECT_EQ(columns.ColumnIdFromX(10), 7);
}

TEST(ListBestFit, Widths) {
  CListModel model;
  CRecordingCanvas canvas(1000, 1000, 6);
  FontDesc font;
  FontDesc bold;
  bold.weight = 700;
  CListColumnRecord plain{};
  CListColumnRecord iconOnly{};
  iconOnly.iconColumn = 1;
  iconOnly.displayFormat = LIST_FORMAT_ICON;
  CListColumnRecord iconText{};
  iconText.iconColumn = 1;
  iconText.displayFormat = LIST_FORMAT_ICON | LIST_FORMAT_TEXT;

  EXPECT_EQ(list_ColumnContentWidth(model, 0, canvas, font, bold), -1);
  EXPECT_EQ(list_BestFitWidth(&plain, -1, 7), 13);  // an empty list
  // The content width of 100 plays no part when the format shows just the icon.
  EXPECT_EQ(list_BestFitWidth(&iconOnly, 100, 7), 18);

  model.InsertRow(-1);
  model.InsertRow(-1);
  model.SetCell(0, 2, "abcd", -1, -1.0, -1);
  model.SetCell(1, 2, "abc", -1, -1.0, -1);
  model.ModifyItemStyle(1, 0, LIST_STYLE_BOLD);
  // A plain character is 6 pixels wide and a bold one 7: "abcd" takes 24 and bold "abc" 21, so the
  // plain row wins until row 0 turns bold too and needs 28.
  EXPECT_EQ(list_ColumnContentWidth(model, 2, canvas, font, bold), 24);
  model.ModifyItemStyle(0, 0, LIST_STYLE_BOLD);
  EXPECT_EQ(list_ColumnContentWidth(model, 2, canvas, font, bold), 28);
  EXPECT_EQ(list_BestFitWidth(&iconText, 28, 7), 28 + 14 + 18);
  EXPECT_EQ(list_MeasureCellText(model, 5, 2, canvas, font, bold), -1);
}

}  // namespace
