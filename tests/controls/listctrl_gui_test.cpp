// The list in a real window (under Xvfb): what it shows, the messages a
// sequence of clicks and keys produces and their order, in-place editing,
// and a 100,000-row owner-data list scrolled, sorted and edited.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <numeric>
#include <vector>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include "controls/editex.h"
#include "controls/listctrl.h"
#include "controls/listview.h"
#include "core/messages.h"
#include "platform/clock.h"
#include "platform/syscolors.h"
#include "tests/guisupport/gui.h"

namespace {

using Message = CRecordingTarget::Message;

// Keeps the list's own messages, in the order they arrived. The test is a range check, so it
// relies on the list's message numbers lying together between these two constants; a new list
// message outside them would be dropped here unnoticed.
std::vector<Message> ListMessages(const CRecordingTarget& target) {
  std::vector<Message> out;
  for (const Message& m : target.Messages())
    if (m.message >= WM_SV_LISTCHECKTOGGLED && m.message <= WM_SV_LISTCOLUMNSCHANGED) out.push_back(m);
  return out;
}

// Builds the text shown when an expectation fails: each message as its offset from WM_USER,
// followed by wParam and lParam. Both are printed as signed numbers, so a row of -1 is readable as
// such.
std::string Describe(const std::vector<Message>& messages) {
  std::string text;
  for (const Message& m : messages) {
    char line[64];
    std::snprintf(line, sizeof line, "%u(%ld,%ld) ", m.message - WM_USER, static_cast<long>(m.wParam),
                  static_cast<long>(m.lParam));
    text += line;
  }
  return text;
}

// What the window shows on the screen.  Reads of the screen are cached by
// the toolkit after the first one, so later shots read the window's own
// drawable (fromWindow).
wxImage Snapshot(wxWindow* window, bool fromWindow = false) {
  // Refresh only marks the window as dirty and Update paints it at once; the pump then gives the
  // display time to show the result before the pixels are copied.
  window->Refresh();
  window->Update();
  gui_Pump(300);
  const wxRect area = window->GetScreenRect();
  wxBitmap shot(area.width, area.height);
  {
    // The memory DC lives in its own block so that it releases the bitmap before the bitmap is
    // converted to an image.
    wxMemoryDC memory(shot);
    if (fromWindow) {
      wxClientDC client(window);
      memory.Blit(0, 0, area.width, area.height, &client, 0, 0);
    } else {
      wxScreenDC screen;
      memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
  }
  return shot.ConvertToImage();
}

// Pixels in the rectangle that differ from the colour.
int PixelsNotOf(const wxImage& image, const wxRect& rect, COLORREF colour) {
  int count = 0;
  for (int y = rect.y; y < rect.GetBottom() && y < image.GetHeight(); ++y)
    for (int x = rect.x; x < rect.GetRight() && x < image.GetWidth(); ++x)
      if (RGB(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) != colour) ++count;
  return count;
}

// Fixture for a list inside a view inside a frame, with a recording target as the list's owner. A
// test calls Create first, since m_list is null until then, and Show before it sends mouse or key
// input. Rows may be filled in before or after Show.
class ListGui : public testing::Test {
 protected:
  void SetUp() override {
    m_frame = new wxFrame(nullptr, wxID_ANY, "list", wxPoint(30, 30), wxSize(500, 400));
    // The view is built in two steps: this object has no window yet, which leaves room to choose
    // virtual mode before Create makes the window and the list in it.
    m_view = new CListViewEx;
  }
  void Create(bool ownerData) {
    EXPECT_EQ(m_view->GetListCtrl(), nullptr);
    if (ownerData) m_view->EnableVirtualMode();
    ASSERT_TRUE(m_view->Create(m_frame, wxID_ANY, wxPoint(0, 0), m_frame->GetClientSize()));
    m_list = m_view->GetListCtrl();
    ASSERT_NE(m_list, nullptr);
    m_view->EnableVirtualMode();  // too late: changes nothing
    EXPECT_EQ(m_list->IsOwnerData(), ownerData ? 1 : 0);
    EXPECT_EQ(m_list->GetSize(), m_view->GetClientSize());
    // From here on the list reports to m_owner, whose recorded messages the tests read back
    // through ListMessages.
    m_list->SetNotifyWnd(m_owner.Handle());
    m_list->AddColumn(-1, "Name", 150, 0, 0, 0);
    m_list->AddColumn(-1, "Value", 100, 1, HDF_RIGHT, 0);
  }
  void Show() {
    m_frame->Show();
    m_frame->Raise();
    gui_PumpUntil([this] { return m_frame->IsShownOnScreen(); });
    // The client size is read again once the frame is on the screen, as it may differ from the
    // size the view was created with.
    m_view->SetSize(m_frame->GetClientSize());
    gui_Pump(50);
  }
  void TearDown() override {
    // Puts the normal clock back. It is done here and not at the end of the test that replaces it,
    // because a failed ASSERT leaves a test early while TearDown still runs.
    clock_SetSource(nullptr);
    m_view->Destroy();  // a child window: the object goes with it
    m_frame->Destroy();
    gui_Flush();
  }
  // Expects an empty list, because the index of each added row must equal i. Column 1 gets (i * 7)
  // % 5 both as text and as sort value, so the first five rows hold 0, 2, 4, 1, 3: distinct values
  // that are not yet sorted.
  void FillRows(int n) {
    for (int i = 0; i < n; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "row %d", i);
      ASSERT_EQ(m_list->AddItem(text, 1), i);
      std::snprintf(text, sizeof text, "%d", (i * 7) % 5);
      m_list->SetCell(i, 1, text, -1, 1, (i * 7) % 5, -1);
    }
  }
  // Screen point in the middle of a cell.
  wxPoint CellPoint(int row, int column) {
    // The rectangle is in the list's client coordinates, while the simulator moves the pointer in
    // screen coordinates, hence the conversion. The row has to be scrolled into view for a click
    // there to reach it.
    RECT rect;
    EXPECT_TRUE(m_list->GetCellRect(row, column, &rect));
    return m_list->ClientToScreen(wxPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
  }
  void Click(wxPoint screen, int modifier = 0) {
    wxUIActionSimulator sim;
    sim.MouseMove(screen);
    // The list handles the move before the button goes down, so the click is judged at the new
    // position. A modifier stays pressed around the click and is released before the next input.
    gui_Pump(30);
    if (modifier) sim.KeyDown(modifier);
    sim.MouseClick();
    if (modifier) sim.KeyUp(modifier);
    gui_Pump(80);
  }
  bool WaitFor(size_t count) {
    // Counts everything recorded since the last Clear, not just what is new, so successive waits
    // in a test use running totals. It returns false after two seconds.
    return gui_PumpUntil([&] { return ListMessages(m_owner).size() >= count; }, 2000);
  }

  wxFrame* m_frame = nullptr;
  CListViewEx* m_view = nullptr;
  CListCtrlEx* m_list = nullptr;
  CRecordingTarget m_owner;
};

TEST_F(ListGui, EmptyListShowsItsTextAndAFilledListShowsRows) {
  Create(false);
  Show();
  const COLORREF background = m_list->GetBackgroundColor();
  const wxSize size = m_list->GetClientSize();
  // The header takes the top 24 pixels; this band is 20 pixels high and centred in what remains,
  // where the empty-list text is expected.
  const wxRect middle(0, 24 + (size.y - 24) / 2 - 10, size.x, 20);
  wxImage empty = Snapshot(m_list);
  EXPECT_GT(PixelsNotOf(empty, middle, background), 30) << "the empty-list text is missing";

  FillRows(20);
  m_list->SelectItem(3, 1, 1);
  wxImage filled = Snapshot(m_list, true);
  // Row texts in the rows' band, and the selected row's highlight.
  EXPECT_GT(PixelsNotOf(filled, wxRect(0, 24, 250, 14 * 10), background), 300);
  // Rows are 14 pixels high, so this is the middle of row 3: 24 + 42 + 7 = 73.
  const int selectedY = 24 + 3 * 14 + 7;
  int highlighted = 0;
  // The scan covers 238 pixels, inside the 250 that the two columns take up together. Text alone
  // could not colour more than 200 of them; a highlight across the row does.
  for (int x = 2; x < 240; ++x)
    if (RGB(filled.GetRed(x, selectedY), filled.GetGreen(x, selectedY), filled.GetBlue(x, selectedY)) != background)
      ++highlighted;
  EXPECT_GT(highlighted, 200);
}

TEST_F(ListGui, ClicksProduceTheirMessagesInOrder) {
  Create(false);
  FillRows(6);
  m_list->SetCheck(2, 1, 0);
  Show();

  Click(CellPoint(1, 0));
  ASSERT_TRUE(WaitFor(2));
  Click(CellPoint(2, 1));  // the check box cell
  // Two messages from the first click and three from this one, as the check box adds its own.
  ASSERT_TRUE(WaitFor(5));
  // Leaves time for a surplus message to arrive, which the size comparison below would then catch.
  gui_Pump(50);
  const std::vector<Message> got = ListMessages(m_owner);
  // A click is reported last, after the changes it caused: an owner that handles the click message
  // already sees the new check state and selection.
  const std::vector<std::pair<UINT, long>> expected = {
      {WM_SV_LISTSELCHANGED, 1}, {WM_SV_LISTCLICK, 1},     {WM_SV_LISTCHECKTOGGLED, 2},
      {WM_SV_LISTSELCHANGED, 2}, {WM_SV_LISTCLICK, 2}};
  ASSERT_EQ(got.size(), expected.size()) << Describe(got);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message, expected[i].first) << Describe(got);
    EXPECT_EQ(static_cast<long>(got[i].wParam), expected[i].second) << Describe(got);
  }
  EXPECT_EQ(got[1].lParam, 0);  // column id
  EXPECT_EQ(got[2].lParam, 1);  // checked
  EXPECT_EQ(got[4].lParam, 1);
  EXPECT_EQ(m_list->GetCheck(2, 1), 1);

  // Ctrl adds a row, Shift selects from the anchor.
  Click(CellPoint(4, 0), WXK_CONTROL);
  std::vector<DWORD> rows;
  m_list->GetSelectedItems(rows);
  EXPECT_EQ(rows, (std::vector<DWORD>{2, 4}));
  // The Ctrl click moved the anchor to row 4, so Shift on row 1 selects 1 to 4. With the anchor
  // still on row 2 it would have been 1 and 2.
  Click(CellPoint(1, 0), WXK_SHIFT);
  rows.clear();
  m_list->GetSelectedItems(rows);
  EXPECT_EQ(rows, (std::vector<DWORD>{1, 2, 3, 4}));
  EXPECT_EQ(m_list->GetFocusedItem(), 1);

  // A click below the rows clears the selection: the owner hears -1.
  m_owner.Clear();
  // Six rows end at 24 + 6 * 14 = 108, so y = 164 is in the empty area.
  Click(m_list->ClientToScreen(wxPoint(50, 24 + 14 * 10)));
  gui_PumpUntil([&] {
    const auto m = ListMessages(m_owner);
    return !m.empty() && m.back().message == WM_SV_LISTSELCHANGED && static_cast<long>(m.back().wParam) == -1;
  });
  EXPECT_EQ(m_list->GetFirstSelectedItem(), -1);
  for (const Message& m : ListMessages(m_owner)) EXPECT_NE(m.message, WM_SV_LISTCLICK);

  // Double click and right click.
  m_owner.Clear();
  wxUIActionSimulator sim;
  sim.MouseMove(CellPoint(3, 1));
  gui_Pump(30);
  sim.MouseDblClick();
  gui_PumpUntil([&] {
    for (const Message& m : ListMessages(m_owner))
      if (m.message == WM_SV_LISTDBLCLK) return true;
    return false;
  });
  // The flag is needed because the checks inside the loop would pass unseen if no double click had
  // been recorded.
  bool sawDouble = false;
  for (const Message& m : ListMessages(m_owner))
    if (m.message == WM_SV_LISTDBLCLK) {
      sawDouble = true;
      EXPECT_EQ(m.wParam, 3u);
      EXPECT_EQ(m.lParam, 1);
    }
  EXPECT_TRUE(sawDouble) << Describe(ListMessages(m_owner));

  m_owner.Clear();
  sim.MouseMove(CellPoint(5, 0));
  gui_Pump(30);
  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(gui_PumpUntil([&] {
    for (const Message& m : ListMessages(m_owner))
      if (m.message == WM_SV_LISTRCLICK) return true;
    return false;
  }));
  // The right button selects the row under it as well, so a menu opened by the owner acts on that
  // row.
  EXPECT_EQ(m_list->GetFirstSelectedItem(), 5);
  for (const Message& m : ListMessages(m_owner)) {
    if (m.message != WM_SV_LISTRCLICK) continue;
    EXPECT_EQ(m.wParam, 5u);
    // Unlike the left click, which carries the column id in lParam, the right click packs the
    // pointer's client position there.
    const wxPoint client = m_list->ScreenToClient(CellPoint(5, 0));
    EXPECT_EQ(GET_X_LPARAM(m.lParam), client.x);
    EXPECT_EQ(GET_Y_LPARAM(m.lParam), client.y);
  }
}

TEST_F(ListGui, ReadOnlyListIgnoresClicks) {
  Create(false);
  FillRows(4);
  // Gives the row a check box, so that the click would have something to toggle if the list were
  // not read-only.
  m_list->SetCheck(1, 0, 0);
  m_list->SetReadOnly(1);
  Show();
  Click(CellPoint(1, 0));
  gui_Pump(100);
  EXPECT_TRUE(ListMessages(m_owner).empty()) << Describe(ListMessages(m_owner));
  EXPECT_EQ(m_list->GetFirstSelectedItem(), -1);
  EXPECT_EQ(m_list->GetCheck(1, 0), 0);
}

TEST_F(ListGui, KeysMoveTheSelectionAndTypeAheadFinds) {
  Create(false);
  FillRows(30);
  m_list->SetCell(12, 0, "Server east", -1, 1, -1.0, -1);
  m_list->SetCell(14, 0, "secret", -1, 1, -1.0, -1);
  // Names column 0 as the sort column without moving rows: the two texts above are still found at
  // rows 12 and 14 below.
  m_list->SetSortColumn(0, 1);
  Show();
  m_list->SetFocus();
  m_list->SelectItem(0, 1, 1);
  gui_Pump(50);
  wxUIActionSimulator sim;
  sim.Char(WXK_DOWN);
  gui_PumpUntil([&] { return m_list->GetFirstSelectedItem() == 1; });
  EXPECT_EQ(m_list->GetFirstSelectedItem(), 1);
  // With this setting Page Down moves a single row, from 1 to 2, instead of a page.
  m_list->SetPageKeysAsArrows(1);
  sim.Char(WXK_PAGEDOWN);
  gui_PumpUntil([&] { return m_list->GetFirstSelectedItem() == 2; });
  EXPECT_EQ(m_list->GetFirstSelectedItem(), 2);
  sim.Char(WXK_END);
  gui_PumpUntil([&] { return m_list->GetFirstSelectedItem() == 29; });
  EXPECT_EQ(m_list->GetFocusedItem(), 29);
  EXPECT_GT(m_list->GetTopIndex(), 0);  // scrolled into view
  bool sawKey = false;
  for (const Message& m : ListMessages(m_owner))
    if (m.message == WM_SV_LISTKEYDOWN && m.wParam == VK_DOWN) sawKey = true;
  EXPECT_TRUE(sawKey);

  // The lambda captures nothing, so the time it returns has to live in static storage. Advancing
  // it by hand makes the pauses between keys exact, however slow the machine is.
  static uint32_t now = 5000;
  clock_SetSource([] { return now; });
  sim.Char('s');
  // The key must be handled before the clock moves on, or 's' would be stamped with the later
  // time.
  gui_Pump(50);
  now += 300;
  sim.Char('e');
  // The focus is on row 29 here, so the search has to go round to the top to reach row 12. It also
  // ignores case, as 's' matches "Server".
  gui_PumpUntil([&] { return m_list->GetFirstSelectedItem() == 12; });
  EXPECT_EQ(m_list->GetFirstSelectedItem(), 12);  // "se": Server east
  // A pause of 1000 starts a new search text, whereas 300 was short enough to extend the old one.
  // The next keys therefore spell "sec", which skips "Server east" and stops at "secret".
  now += 1000;
  sim.Char('s');
  gui_Pump(50);
  now += 100;
  sim.Char('e');
  now += 100;
  sim.Char('c');
  gui_PumpUntil([&] { return m_list->GetFirstSelectedItem() == 14; });
  EXPECT_EQ(m_list->GetFirstSelectedItem(), 14);
}

TEST_F(ListGui, InPlaceEditAcceptsAndCancels) {
  Create(false);
  FillRows(5);
  m_list->SetCell(2, 1, "7", -1, 1, 7.0, -1);
  Show();
  wxUIActionSimulator sim;

  m_list->EditSubItem(2, 1);
  ASSERT_TRUE(m_list->IsEditing());
  // The editor must hold the focus before keys are sent, as they go to whichever window has it.
  gui_PumpUntil([&] { return wxWindow::FindFocus() == m_list->GetEditor(); });
  // The typed text replaces the old "7" instead of being added to it: the cell must read "abc"
  // afterwards.
  sim.Text("abc");
  gui_Pump(50);
  sim.Char(WXK_RETURN);
  ASSERT_TRUE(gui_PumpUntil([&] { return !m_list->IsEditing(); }));
  EXPECT_EQ(m_list->GetItemText(2, 1), "abc");
  EXPECT_EQ(m_list->Model().StoredRecord(2)->sortValue[1], -1.0);  // sorts by text now
  ASSERT_TRUE(WaitFor(1));
  const auto messages = ListMessages(m_owner);
  bool done = false;
  for (const Message& m : messages)
    if (m.message == WM_SV_LISTEDITDONE) {
      done = true;
      EXPECT_EQ(m.wParam, 2u);
      EXPECT_EQ(m.lParam, 1);
    }
  EXPECT_TRUE(done) << Describe(messages);

  m_owner.Clear();
  m_list->EditSubItem(3, 0);
  ASSERT_TRUE(m_list->IsEditing());
  gui_PumpUntil([&] { return wxWindow::FindFocus() == m_list->GetEditor(); });
  sim.Text("zzz");
  gui_Pump(50);
  sim.Char(WXK_ESCAPE);
  ASSERT_TRUE(gui_PumpUntil([&] { return !m_list->IsEditing(); }));
  EXPECT_EQ(m_list->GetItemText(3, 0), "row 3");
  // Waits before checking that nothing came, so a late message would still be noticed.
  gui_Pump(50);
  for (const Message& m : ListMessages(m_owner)) EXPECT_NE(m.message, WM_SV_LISTEDITDONE);
}

TEST_F(ListGui, ColumnMenuCommandsRemoveRestoreAndSort) {
  Create(false);
  FillRows(5);
  Show();
  m_list->RunColumnCommand(LIST_CMD_REMOVECOLUMN, 1, 1);
  EXPECT_FALSE(m_list->IsColumnShown(1));
  m_list->RunColumnCommand(LIST_CMD_COLUMNBASE + 1, -1, 0);  // the record of column 1
  EXPECT_TRUE(m_list->IsColumnShown(1));
  m_owner.Clear();
  m_list->RunColumnCommand(LIST_CMD_SORTDESCENDING, 1, 1);
  // Starts at 1 so that the 0 expected below can only come from the call.
  int ascending = 1;
  EXPECT_EQ(m_list->GetSortColumn(&ascending), 1);
  EXPECT_EQ(ascending, 0);
  for (int row = 1; row < 5; ++row)
    EXPECT_GE(m_list->Model().StoredRecord(row - 1)->sortValue[1], m_list->Model().StoredRecord(row)->sortValue[1]);
  const auto got = ListMessages(m_owner);
  // Taken from the end, because the order of the last two is what matters: the click on the column
  // first, then the change of the columns. They are read without pumping, so both must be recorded
  // by the time RunColumnCommand returns.
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[got.size() - 2].message, WM_SV_LISTCOLUMNCLICK);
  EXPECT_EQ(got.back().message, WM_SV_LISTCOLUMNSCHANGED);
}

// ------------------------------------------------------------ owner data

struct OwnerRows {
  std::vector<int> order;         // display row -> data index
  // Names and values are indexed by data index and stay in place; a sort rearranges order alone.
  std::vector<std::string> names;
  std::vector<int> values;
  int fills = 0;
  // The start values are such that the first fill replaces both. Without a fill they would satisfy
  // the range checks by themselves, so a test has to look at fills too.
  int minRowFilled = INT_MAX;
  int maxRowFilled = -1;
  void ResetCounts() {
    fills = 0;
    minRowFilled = INT_MAX;
    maxRowFilled = -1;
  }
};

// Supplies one display row on request: looks up its data index through order and writes both
// cells, the sort value and the index into the record. It also notes which rows were asked for,
// which is how the tests learn what was painted. The row must be within order.
int FillOwnerRow(int row, int, CListItemRecord* record, void* context) {
  auto* data = static_cast<OwnerRows*>(context);
  ++data->fills;
  data->minRowFilled = std::min(data->minRowFilled, row);
  data->maxRowFilled = std::max(data->maxRowFilled, row);
  const int index = data->order[static_cast<size_t>(row)];
  list_SetRecordText(&record->text[0], data->names[static_cast<size_t>(index)].c_str());
  char text[16];
  std::snprintf(text, sizeof text, "%d", data->values[static_cast<size_t>(index)]);
  list_SetRecordText(&record->text[1], text);
  record->sortValue[1] = data->values[static_cast<size_t>(index)];
  record->rowValue = index;
  return 1;
}

// A refresh that changes the row count draws only the rows of the page that
// came or went; rows added below the page draw nothing, and the scroll bar
// follows them.
TEST_F(ListGui, ChangingTheRowCountRedrawsOnlyTheRowsThatCameOrWent) {
  Create(true);
  OwnerRows data;
  for (int i = 0; i < 1000; ++i) {
    data.order.push_back(i);
    data.names.push_back("server " + std::to_string(i));
    data.values.push_back(i);
  }
  m_list->SetFillItemCallback(FillOwnerRow, &data);
  // The callback is set before the count, so that rows have a source as soon as they exist.
  m_list->SetVirtualItemCount(5);
  Show();
  m_list->Update();
  const int page = m_list->GetCountPerPage();
  // The counts 5, 9 and 3 used next must all fit on the page, otherwise the rows that come and go
  // would not be visible.
  ASSERT_GT(page, 12);

  data.ResetCounts();
  m_list->SetVirtualItemCount(9);
  m_list->Update();
  EXPECT_GT(data.fills, 0);
  EXPECT_GE(data.minRowFilled, 5);
  EXPECT_LE(data.maxRowFilled, 8);

  data.ResetCounts();
  m_list->SetVirtualItemCount(3);
  m_list->Update();
  EXPECT_EQ(data.fills, 0) << "only the rows that went are drawn, as empty space";
  EXPECT_EQ(m_list->GetItemCount(), 3);

  // Fills the page completely, including a row cut off at the bottom. That paint is finished
  // before the counters are reset, so the growth to 1000 is measured alone.
  m_list->SetVirtualItemCount(page + 2);
  m_list->Update();
  data.ResetCounts();
  m_list->SetVirtualItemCount(1000);
  m_list->Update();
  EXPECT_EQ(data.fills, 0) << "rows below the page were drawn";
  EXPECT_EQ(m_list->GetTopIndex(), 0);

  // A burst of additions below the page (a refresh's pulls): the scroll bar
  // may lag behind them, but ends at the last count.
  m_list->SetVirtualItemCount(400);
  // Going down from 1000 to 400 must reach the scroll bar at once; the wait below is for growing
  // counts.
  EXPECT_EQ(m_list->GetScrollRange(wxVERTICAL), 400);
  for (int count = 500; count <= 1000; count += 100) m_list->SetVirtualItemCount(count);
  EXPECT_TRUE(gui_PumpUntil([&] { return m_list->GetScrollRange(wxVERTICAL) == 1000; }))
      << "range " << m_list->GetScrollRange(wxVERTICAL);
  EXPECT_EQ(m_list->GetTopIndex(), 0);
}

TEST_F(ListGui, OwnerDataListOf100000RowsScrollsSortsAndEdits) {
  Create(true);
  ASSERT_TRUE(m_list->IsOwnerData());
  OwnerRows data;
  const int n = 100000;
  data.order.resize(n);
  std::iota(data.order.begin(), data.order.end(), 0);
  for (int i = 0; i < n; ++i) {
    char name[32];
    // 7919 shares no factor with 100000, so the products modulo n give each number once: the names
    // are distinct but out of order.
    std::snprintf(name, sizeof name, "server %05d", (i * 7919) % n);
    data.names.push_back(name);
    data.values.push_back((i * 31) % 997);
  }
  m_list->SetFillItemCallback(FillOwnerRow, &data);
  m_list->SetVirtualItemCount(n);
  Show();
  m_list->Update();
  const int page = m_list->GetCountPerPage();
  EXPECT_GT(data.fills, 0);
  // Rows 0 to page - 1 fit completely; the margin allows for one cut off at the bottom.
  EXPECT_LE(data.maxRowFilled, page + 1) << "rows that are not shown were filled";

  // Scroll: End goes to the last row and only the rows shown are filled.
  m_list->SetFocus();
  m_list->SelectItem(0, 1, 1);
  data.fills = 0;
  wxUIActionSimulator sim;
  sim.Char(WXK_END);
  ASSERT_TRUE(gui_PumpUntil([&] { return m_list->GetFocusedItem() == n - 1; }));
  m_list->Update();
  EXPECT_EQ(m_list->GetTopIndex(), n - page);
  // Repaints of the shown page (how many depends on the toolkit and on how
  // busy the machine is), never a walk over the 100,000 rows.
  EXPECT_LT(data.fills, n / 10);

  // Sort: a click on the header of column 1 asks the owner to sort.
  m_owner.Clear();
  RECT headerItem;
  // The rectangle is relative to the header control, not to the list, so the header converts it to
  // screen coordinates.
  m_list->GetHeaderCtrlEx()->GetItemRect(1, &headerItem);
  Click(m_list->GetHeaderCtrlEx()->ClientToScreen(
      wxPoint((headerItem.left + headerItem.right) / 2, (headerItem.top + headerItem.bottom) / 2)));
  ASSERT_TRUE(gui_PumpUntil([&] {
    for (const Message& m : ListMessages(m_owner))
      if (m.message == WM_SV_LISTSORT) return true;
    return false;
  }));
  LPARAM param = 0;
  std::vector<UINT> codes;
  for (const Message& m : ListMessages(m_owner)) {
    codes.push_back(m.message);
    if (m.message == WM_SV_LISTSORT) param = m.lParam;
  }
  EXPECT_EQ(param, list_SortParam(1, 1));
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[0], WM_SV_LISTCOLUMNCLICK);
  // With owner data the list asks for a sort but leaves the rows to the owner, so the test does
  // that part itself. Keys are indexed by data index, and order is what gets rearranged.
  std::vector<CListSortKey> keys(n);
  for (int i = 0; i < n; ++i) keys[i].value = data.values[i];
  list_SortByKeys(keys, data.order, 1);
  // The list has to fetch the visible rows again, since it cannot know that order has changed.
  m_list->RedrawVisibleItems();
  m_list->Update();
  // 31 and 997 share no factor, so over 100,000 rows the values take on everything from 0 to 996,
  // and these are the two ends.
  EXPECT_EQ(m_list->GetItemText(0, 1), "0");
  EXPECT_EQ(m_list->GetItemText(n - 1, 1), "996");

  // Edit a cell: the owner stores the text when the list reports it.
  m_list->EditSubItem(n - 1, 0);
  ASSERT_TRUE(m_list->IsEditing());
  gui_PumpUntil([&] { return wxWindow::FindFocus() == m_list->GetEditor(); });
  sim.Text("edited");
  gui_Pump(50);
  sim.Char(WXK_RETURN);
  ASSERT_TRUE(gui_PumpUntil([&] { return !m_list->IsEditing(); }));
  ASSERT_TRUE(gui_PumpUntil([&] {
    for (const Message& m : ListMessages(m_owner))
      if (m.message == WM_SV_LISTEDITDONE) return true;
    return false;
  }));
  for (const Message& m : ListMessages(m_owner))
    if (m.message == WM_SV_LISTEDITDONE) {
      EXPECT_EQ(static_cast<int>(m.wParam), n - 1);
      // wParam is a display row; after the sort it has to go through order to find the name that
      // was edited.
      data.names[static_cast<size_t>(data.order[m.wParam])] = "edited";
    }
  m_list->RedrawVisibleItems();
  EXPECT_EQ(m_list->GetItemText(n - 1, 0), "edited");
}

}  // namespace
