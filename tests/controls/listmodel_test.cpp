// The list's data without a window: records and cells, selection, owner-data
// filling, the comparison, fitting columns and type-ahead.
#include "controls/listmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// GoogleTest builds a new fixture object for each test, so each test below starts with an empty
// model.
struct ModelWithRows : ::testing::Test {
  CListModel model;
  // Appends n rows; each insertion at the current end must report that same index. A failed ASSERT
  // returns from this helper only, so the calling test carries on.
  void AddRows(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(model.InsertRow(i), i);
  }
};

// Columns run from 0 to 63 and, with two rows added, rows from 0 to 1. Each bad case breaks one
// limit by the smallest step: 64 and -1 for the column, 2 and -1 for the row.
TEST_F(ModelWithRows, CellOperationsRefuseColumn64AndOutOfRangeRows) {
  AddRows(2);
  struct Case {
    int row, column, expected;
  } cases[] = {{0, 63, 1}, {0, 64, 0}, {0, -1, 0}, {2, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    // The writes come first because the reads below depend on them: an accepted cell reads back
    // the check 1 and the text "x", while a refused one reads as 0 and "".
    EXPECT_EQ(model.SetCell(c.row, c.column, "x", -1, -1.0, -1), c.expected);
    EXPECT_EQ(model.SetSubItemData(c.row, c.column, 7), c.expected);
    EXPECT_EQ(model.SetCheck(c.row, c.column, 1), c.expected);
    EXPECT_EQ(model.GetCheck(c.row, c.column), c.expected);
    EXPECT_EQ(model.GetItemText(c.row, c.column), c.expected ? "x" : "");
  }
}

// The return value of SetCell says whether the cell differs afterwards, so repeating a call gives
// 0. A null text and an image of -1 mean "leave as it is".
TEST_F(ModelWithRows, SetCellReportsOnlyChanges) {
  AddRows(1);
  EXPECT_EQ(model.SetCell(0, 3, "abc", -1, 2.0, 4), 1);
  EXPECT_EQ(model.SetCell(0, 3, "abc", -1, 2.0, 4), 0);
  EXPECT_EQ(model.SetCell(0, 3, nullptr, -1, 2.0, -1), 0);  // keeps the text
  EXPECT_EQ(model.GetItemText(0, 3), "abc");
  EXPECT_EQ(model.SetCell(0, 3, "ABC", -1, 2.0, -1), 1);  // compared with case
  EXPECT_EQ(model.SetCell(0, 3, "ABC", -1, 3.0, -1), 1);
  // An empty text is a real value, unlike null: it replaces "ABC" and counts as a change.
  EXPECT_EQ(model.SetCell(0, 3, "", -1, 3.0, -1), 1);
  EXPECT_EQ(model.GetItemText(0, 3), "");
  // Image 4 came from the first call and survives the later ones, which all pass -1.
  EXPECT_EQ(model.StoredRecord(0)->image[3], 4);
}

TEST_F(ModelWithRows, ValuesArePointerSized) {
  AddRows(1);
  int anObject = 0;
  // A real address is used because on a 64-bit build it may not fit in an int; a narrower field on
  // the way would return a different number.
  const intptr_t pointer = reinterpret_cast<intptr_t>(&anObject);
  ASSERT_TRUE(model.SetItemData(0, pointer));
  ASSERT_TRUE(model.SetSubItemData(0, 63, pointer));
  EXPECT_EQ(model.GetItemData(0), pointer);
  EXPECT_EQ(model.GetSubItemData(0, 63), pointer);
  EXPECT_EQ(model.FindByData(pointer), 0);
  EXPECT_EQ(model.FindByData(pointer + 1), -1);
}

// A check also writes the number that the column sorts by: setting it stores 1.0, and SetCheckBox
// on the checked cell brings that back to 0.0.
TEST_F(ModelWithRows, ChecksSetTheirSortValue) {
  AddRows(1);
  model.SetCheck(0, 1, 1);
  EXPECT_EQ(model.StoredRecord(0)->sortValue[1], 1.0);
  EXPECT_EQ(model.GetCheck(0, 1), 1);
  model.SetCheckBox(0, 1, 1);
  EXPECT_EQ(model.StoredRecord(0)->sortValue[1], 0.0);
}

TEST_F(ModelWithRows, TooltipAndColoursReportChanges) {
  AddRows(1);
  EXPECT_EQ(model.SetSubItemToolTip(0, 2, "T", "body", 5), 1);
  // Only the value differs here, 6 instead of 5. It is stored, as the read below shows, but the
  // call still returns 0 because title and body stayed the same.
  EXPECT_EQ(model.SetSubItemToolTip(0, 2, "T", "body", 6), 0);
  std::string title, text;
  int value = 0;
  ASSERT_TRUE(model.GetSubItemToolTip(0, 2, &title, &text, &value));
  EXPECT_EQ(title, "T");
  EXPECT_EQ(text, "body");
  EXPECT_EQ(value, 6);
  EXPECT_EQ(model.SetItemBkColor(0, 1, RGB(1, 2, 3)), 1);
  EXPECT_EQ(model.SetItemBkColor(0, 1, RGB(1, 2, 3)), 0);
  // The colour is kept once per record, not per cell. This call for column 0 returns 0 and leaves
  // the RGB(1, 2, 3) set through column 1 in place.
  EXPECT_EQ(model.SetItemBkColor(0, 0, RGB(9, 9, 9)), 0);
  EXPECT_EQ(model.StoredRecord(0)->bkColor, RGB(1, 2, 3));
  EXPECT_EQ(model.ModifyItemStyle(0, 0, LIST_STYLE_BOLD), 1);
  EXPECT_EQ(model.ModifyItemStyle(0, 0, LIST_STYLE_BOLD), 0);
  EXPECT_EQ(model.GetItemStyle(0), LIST_STYLE_BOLD);
}

TEST_F(ModelWithRows, DeleteAllFreesEveryRowAndResetsState) {
  AddRows(3);
  for (int i = 0; i < 3; ++i) model.SetCell(i, 0, "row", -1, -1.0, -1);
  // Row 0 is selected, focused and hot before the deletion, so the checks for -1 and 0 below can
  // tell a reset from a state that was never set.
  model.SetState(0, LIST_STATE_SELECTED | LIST_STATE_FOCUSED, LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
  model.SetHotItem(0);
  model.DeleteAllRows();  // leak checkers confirm row 0's record went too
  EXPECT_EQ(model.GetItemCount(), 0);
  EXPECT_EQ(model.GetFocused(), -1);
  EXPECT_EQ(model.GetHotItem(), -1);
  EXPECT_EQ(model.GetSelectedCount(), 0);
}

TEST_F(ModelWithRows, SelectionFocusAndNotifications) {
  AddRows(5);
  std::vector<std::pair<int, unsigned>> changes;
  // Stores the complete new state of the row, not just the bits that changed, which is why the
  // expected list shows SELECTED and FOCUSED together.
  model.SetStateListener([&](int row, unsigned, unsigned now) { changes.push_back({row, now}); });
  model.SetState(1, LIST_STATE_SELECTED, LIST_STATE_SELECTED);
  model.SetFocused(1);
  // Moving the focus produces two notifications in a fixed order: row 1 loses it and keeps its
  // selection, then row 3 gains it.
  model.SetFocused(3);  // only one row holds the focus
  EXPECT_EQ(model.GetFocused(), 3);
  EXPECT_EQ(model.GetState(1), LIST_STATE_SELECTED);
  // The ends may come in either order; rows 2, 3 and 4 are reported upwards. The range is added to
  // row 1, which makes four selected rows.
  model.SelectRange(4, 2);
  EXPECT_EQ(model.GetSelectedCount(), 4);
  // The search starts after the given row, so -1 includes row 0 and passing the last result steps
  // through the selection.
  EXPECT_EQ(model.GetNextSelected(-1), 1);
  EXPECT_EQ(model.GetNextSelected(1), 2);
  // The argument is the row to spare. Rows 1, 2 and 4 go to state 0, and row 3 sends nothing
  // because its state does not change.
  model.ClearSelection(3);
  EXPECT_EQ(model.GetSelectedCount(), 1);
  EXPECT_EQ(model.GetNextSelected(-1), 3);
  const std::vector<std::pair<int, unsigned>> expected = {
      {1, LIST_STATE_SELECTED},
      {1, LIST_STATE_SELECTED | LIST_STATE_FOCUSED},
      {1, LIST_STATE_SELECTED},
      {3, LIST_STATE_FOCUSED},
      {2, LIST_STATE_SELECTED},
      {3, LIST_STATE_SELECTED | LIST_STATE_FOCUSED},
      {4, LIST_STATE_SELECTED},
      {1, 0},
      {2, 0},
      {4, 0},
  };
  EXPECT_EQ(changes, expected);
}

// The values 2, 10, 1 end up as 1, 2, 10. The row holding 10 moves from index 1 to 2, and its
// focus and selection must move with it rather than stay at index 1.
TEST_F(ModelWithRows, SortKeepsStatesWithTheirRows) {
  AddRows(3);
  const double values[] = {2, 10, 1};
  for (int i = 0; i < 3; ++i) model.SetCell(i, 0, "", -1, values[i], -1);
  model.SetState(1, LIST_STATE_SELECTED | LIST_STATE_FOCUSED, LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
  model.Sort(list_SortParam(0, 1));
  EXPECT_EQ(model.StoredRecord(0)->sortValue[0], 1);
  EXPECT_EQ(model.StoredRecord(1)->sortValue[0], 2);
  EXPECT_EQ(model.StoredRecord(2)->sortValue[0], 10);
  EXPECT_EQ(model.GetFocused(), 2);
  EXPECT_TRUE(model.IsSelected(2));
  EXPECT_FALSE(model.IsSelected(1));
}

TEST_F(ModelWithRows, FindTextIgnoresStartAndCase) {
  AddRows(3);
  model.SetCell(0, 2, "ABC", -1, -1.0, -1);
  model.SetCell(1, 2, "ab", -1, -1.0, -1);
  model.SetCell(2, 2, "b", -1, -1.0, -1);
  // With 1 as the last argument a beginning is enough, so "ab" finds "ABC" in row 0. With 0 the
  // whole text must match, which gives row 1.
  EXPECT_EQ(model.FindText("ab", 2, 1), 0);
  EXPECT_EQ(model.FindText("ab", 2, 0), 1);
  EXPECT_EQ(model.FindText("abcd", 2, 1), -1);
  // An empty search text finds nothing, although it could be taken as the beginning of any text.
  EXPECT_EQ(model.FindText("", 2, 1), -1);
  EXPECT_EQ(model.FindText("b", -1, 1), -1);  // no sort column
}

// Owner data: one fill per request, under the list mutex, temporary records.
struct FillLog {
  int calls = 0;
  // Starts at -2 because -1 is a value the model really passes, for a request that concerns the
  // row and not a column.
  int lastColumn = -2;
};
int FillRow(int row, int column, CListItemRecord* record, void* context) {
  // The context is the pointer handed to SetFillItemCallback, so the type here must match what the
  // test registers there.
  auto* log = static_cast<FillLog*>(context);
  ++log->calls;
  log->lastColumn = column;
  char text[32];
  std::snprintf(text, sizeof text, "row %d", row);
  list_SetRecordText(&record->text[0], text);
  record->rowValue = row * 2;
  return 1;
}

TEST(ListModelOwnerData, FillsOnlyWhatIsAsked) {
  CListModel model;
  model.SetOwnerData(1);
  model.SetVirtualCount(100000);
  FillLog log;
  EXPECT_EQ(model.GetItemText(5, 0), "");  // no callback yet
  model.SetFillItemCallback(FillRow, &log);
  // Row 99999 is the last of 100000. Reading its text asks for column 0 alone, while GetItemData
  // below asks with column -1 and gets 7 * 2 = 14.
  EXPECT_EQ(model.GetItemText(99999, 0), "row 99999");
  EXPECT_EQ(log.lastColumn, 0);
  EXPECT_EQ(model.GetItemData(7), 14);
  EXPECT_EQ(log.lastColumn, -1);
  // Two reads made two calls, so no other rows were filled ahead. The next read is one past the
  // end and must not reach the callback at all.
  EXPECT_EQ(log.calls, 2);
  EXPECT_EQ(model.GetItemText(100000, 0), "");
  EXPECT_EQ(log.calls, 2);
  EXPECT_EQ(model.InsertRow(0), -1);
  EXPECT_EQ(model.SetItemData(3, 1), 0);  // nothing stored per row
  // Selection is kept even though records are not. Shrinking to 10 rows must drop row 99999 from
  // it, or the count would include a row that no longer exists.
  model.SetState(99999, LIST_STATE_SELECTED, LIST_STATE_SELECTED);
  model.SetVirtualCount(10);
  EXPECT_EQ(model.GetSelectedCount(), 0);
}

// The comparison: a table of (first, second, ascending) -> sign.
struct Cell {
  double value;
  const char* text;
};
// Fills column 4 only, the column the tests sort by. The caller owns the record and must pass it
// to list_FreeItemRecord.
CListItemRecord* MakeRecord(Cell c) {
  CListItemRecord* r = list_NewItemRecord();
  r->sortValue[4] = c.value;
  if (c.text) list_SetRecordText(&r->text[4], c.text);
  return r;
}
// Reduces a comparison result to -1, 0 or 1, since only its sign has a meaning; -7 gives 0 - 1 =
// -1.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(ListCompare, Table) {
  struct Case {
    Cell a, b;
    // A value of -1 marks a cell without a number, which is then compared by text regardless of
    // case: "alpha" precedes "BETA", though 'B' has the lower character code.
    int ascending, expected;
  } cases[] = {
      {{2, ""}, {10, ""}, 1, -1},
      {{2, ""}, {10, ""}, 0, 1},
      {{3, ""}, {3, ""}, 1, 0},
      {{-1, "alpha"}, {-1, "BETA"}, 1, -1},
      {{-1, "alpha"}, {-1, "BETA"}, 0, 1},
      {{-1, "Same"}, {-1, "sAME"}, 1, 0},
      {{-1, nullptr}, {-1, "a"}, 1, -1},
      {{5, "zzz"}, {-1, "aaa"}, 1, -1},  // numbers before texts
      {{5, "zzz"}, {-1, "aaa"}, 0, 1},
      {{NAN, "b"}, {-1, "a"}, 1, 1},  // NaN counts as no value
  };
  for (const Case& c : cases) {
    CListItemRecord* a = MakeRecord(c.a);
    CListItemRecord* b = MakeRecord(c.b);
    EXPECT_EQ(Sign(list_CompareItems(a, b, list_SortParam(4, c.ascending))), c.expected)
        << c.a.value << "/" << (c.a.text ? c.a.text : "null") << " vs " << c.b.value;
    // Swapping the records must flip the sign. A comparison that breaks this rule gives std::sort
    // and its relatives undefined results.
    EXPECT_EQ(Sign(list_CompareItems(b, a, list_SortParam(4, c.ascending))), -c.expected);
    list_FreeItemRecord(a);
    list_FreeItemRecord(b);
  }
  EXPECT_EQ(list_CompareItems(nullptr, nullptr, list_SortParam(4, 1)), 0);
  EXPECT_EQ(list_CompareItems(nullptr, nullptr, list_SortParam(64, 1)), 0);
}

int ReverseById(const CListItemRecord* a, const CListItemRecord* b, int, int) {
  // Ignores column and direction and puts the larger rowValue first: for a = 1 and b = 2 it
  // returns 1, so a comes after b.
  return static_cast<int>(b->rowValue - a->rowValue);
}

TEST(ListCompare, RowCompareFunctionWhenBothShareIt) {
  CListItemRecord* a = MakeRecord({1, ""});
  CListItemRecord* b = MakeRecord({2, ""});
  a->rowValue = 1;
  b->rowValue = 2;
  a->compareFunc = ReverseById;
  // The sort values decide here, 1 before 2. Once both records share the function, the same pair
  // gives the opposite sign.
  EXPECT_LT(list_CompareItems(a, b, list_SortParam(4, 1)), 0);  // only one has it
  b->compareFunc = ReverseById;
  EXPECT_GT(list_CompareItems(a, b, list_SortParam(4, 1)), 0);
  list_FreeItemRecord(a);
  list_FreeItemRecord(b);
}

// Mixed numeric and text rows: every order of the same rows sorts the same.
TEST(ListCompare, MixedColumnSortsConsistently) {
  // Three cells have numbers and two have only text. The expected order is 1, 3, 5 ("c", "z", "e")
  // and then "a", "b".
  const Cell cells[] = {{5, "e"}, {-1, "b"}, {3, "z"}, {-1, "a"}, {1, "c"}};
  std::vector<int> order = {0, 1, 2, 3, 4};
  std::vector<std::string> first;
  // The order vector starts sorted, so next_permutation visits all 120 arrangements. The first
  // result becomes the reference for the others.
  do {
    CListModel model;
    for (int i : order) {
      const int row = model.InsertRow(-1);
      model.SetCell(row, 4, cells[i].text, -1, cells[i].value, -1);
    }
    model.Sort(list_SortParam(4, 1));
    std::vector<std::string> got;
    for (int r = 0; r < 5; ++r) got.push_back(model.GetItemText(r, 4));
    if (first.empty()) first = got;
    ASSERT_EQ(got, first);
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(first, (std::vector<std::string>{"c", "z", "e", "a", "b"}));
}

TEST(ListCompare, SortByKeysIsStable) {
  std::vector<CListSortKey> keys = {{-1, "b"}, {2, ""}, {-1, "B"}, {1, ""}, {-1, "a"}};
  std::vector<int> order = {0, 1, 2, 3, 4};
  list_SortByKeys(keys, order, 1);
  // The numbers 1 and 2 lead, then "a", then the equal "b" and "B" in their original order 0, 2.
  EXPECT_EQ(order, (std::vector<int>{3, 1, 4, 0, 2}));
  order = {0, 1, 2, 3, 4};
  list_SortByKeys(keys, order, 0);
  // Descending is not the ascending result reversed: the equal keys 0 and 2 still keep their
  // original order.
  EXPECT_EQ(order, (std::vector<int>{0, 2, 4, 1, 3}));
}

TEST(ListFitColumns, SharesTheFreeWidth) {
  CListColumnRecord fixedA{}, fixedB{}, fitA{}, fitB{};
  fixedA.id = 0;
  fixedA.width = 100;
  fixedB.id = 1;
  fixedB.width = 150;
  fitA.id = 2;
  fitA.width = 100;
  fitA.autoFit = 1;
  fitB.id = 3;
  fitB.width = 300;
  fitB.autoFit = 1;
  std::vector<CListColumnRecord*> records = {&fixedA, &fixedB, &fitA, &fitB};

  std::vector<CListColumn> one = {{0, 100, 0}, {1, 150, 0}, {2, 100, 0}};
  EXPECT_EQ(list_FitColumns(one, records, 500), 1);
  // The fixed columns take 100 + 150 of 500, and one pixel is left over: 500 - 250 - 1 = 249.
  EXPECT_EQ(one[2].width, 249);
  EXPECT_EQ(one[0].width, 100);

  // Both start at 50, yet the shares follow the record widths 100 and 300. They add up to 399,
  // again one pixel less than the 400 available.
  std::vector<CListColumn> two = {{2, 50, 0}, {3, 50, 0}};
  EXPECT_EQ(list_FitColumns(two, records, 400), 1);
  EXPECT_EQ(two[0].width, 100);
  EXPECT_EQ(two[1].width, 299);

  // Without a column marked autoFit the call returns 0 and changes no width; id 64 has no record
  // among the four.
  std::vector<CListColumn> none = {{0, 100, 0}, {64, 10, 0}};
  EXPECT_EQ(list_FitColumns(none, records, 400), 0);
  EXPECT_EQ(none[0].width, 100);
}

// A gap of 749 between 'e' and 'x' still joins, and 750 between 'x' and 'y' starts again. Refused
// characters leave the text alone. Across the clock wrap, unsigned subtraction gives 0x100 -
// 0xFFFFFF00 = 0x200, or 512, so 'b' joins.
TEST(ListTypeAhead, RestartsAfterAPause) {
  CListTypeAhead typeAhead;
  struct Step {
    int ch;
    uint32_t at;
    int joins;
    const char* text;
  } steps[] = {
      {'s', 1000, 1, "s"},   {'e', 1500, 1, "se"},   {'e', 2500, 1, "e"},   {'x', 3249, 1, "ex"},
      {'y', 3999, 1, "y"},   {0x7F, 4100, 0, "y"},   {'z', 4200, 1, "yz"},  {'{', 4300, 0, "yz"},
      {'a', 0xFFFFFF00u, 1, "a"}, {'b', 0x100, 1, "ab"},  // the clock wraps
  };
  for (const Step& s : steps) {
    EXPECT_EQ(typeAhead.OnChar(s.ch, 0, s.at), s.joins) << s.ch;
    EXPECT_EQ(typeAhead.text(), s.text);
  }
  EXPECT_EQ(typeAhead.OnChar('q', 1, 0x200), 0);  // extended keys never join
}

}  // namespace
