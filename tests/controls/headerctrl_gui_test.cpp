// The header window under a real X server: clicks, right clicks and a
// column drag with simulated input, and a look at what it painted.
#include "controls/headerctrl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include "core/messages.h"
#include "tests/guisupport/gui.h"

namespace {

// The header's parent: records the notifications it receives.
class CParentWnd : public wxWindow, public CWndBase {
 public:
  explicit CParentWnd(wxWindow* parent) : wxWindow(parent, wxID_ANY) { AttachWindow(this); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      // For this message lParam carries a pointer to the sender's structure, so the code is copied
      // out during the call and the pointer is not kept.
      codes.push_back(reinterpret_cast<const NMHEADER*>(lParam)->hdr.code);
    } else if (message == WM_SV_HEADERRCLICK) {
      // Casting through a signed type lets an item of -1, meaning no item, come out as -1 again.
      rclicks.push_back({static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam)});
    }
    return 0;
  }
  std::vector<int> codes;
  std::vector<std::pair<int, int>> rclicks;
};

class HeaderCtrlTest : public testing::Test {
 protected:
  void SetUp() override {
    // The windows are held by plain pointers because wx destroys children together with their
    // parent; destroying the frame is enough to clean up.
    frame = new wxFrame(nullptr, wxID_ANY, "header", wxPoint(50, 50), wxSize(600, 200));
    parent = new CParentWnd(frame);
    parent->SetSize(0, 0, 600, 200);
    header = new CHeaderCtrlEx(parent, 77, wxPoint(0, 0), wxSize(500, 30));
    const char* titles[] = {"Name", "  Ping", "Players", "Map"};
    for (int i = 0; i < 4; ++i) {
      HDITEM item;
      item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM;
      // Equal widths make positions easy to work out: item i begins at 100 * i, and the last one
      // ends at 400.
      item.cxy = 100;
      item.text = titles[i];
      item.fmt = HDF_STRING | (i == 1 ? HDF_RIGHT : HDF_LEFT);
      // The ids 10 to 13 differ from the indices 0 to 3, so a test can tell whether it was given a
      // column id or an item index.
      item.lParam = 10 + i;
      header->InsertItem(i, item);
    }
    frame->Show();
    frame->Raise();
    // Simulated input goes to whatever is on the screen at that point, so no test may start before
    // the header is visible there.
    ASSERT_TRUE(gui_PumpUntil([&] { return header->IsShownOnScreen(); }));
    gui_Pump(150);
  }
  void TearDown() override {
    // A top-level window is deleted later by the event loop rather than at once, so events are
    // flushed before the next test creates its own frame.
    frame->Destroy();
    gui_Flush();
  }
  wxPoint Screen(int x, int y) { return header->ClientToScreen(wxPoint(x, y)); }
  void MoveTo(int x, int y) {
    // The simulator works in screen coordinates. The pump after each move lets the header handle
    // it before the next input arrives.
    sim.MouseMove(Screen(x, y));
    gui_Pump(30);
  }
  void ClickAt(int x, int y, int button = wxMOUSE_BTN_LEFT) {
    MoveTo(x, y);
    sim.MouseClick(button);
    gui_Pump(60);
  }

  wxUIActionSimulator sim;
  wxFrame* frame = nullptr;
  CParentWnd* parent = nullptr;
  CHeaderCtrlEx* header = nullptr;
};

TEST_F(HeaderCtrlTest, IsAlways24PixelsHigh) {
  EXPECT_EQ(header->GetSize().GetHeight(), 24);
  header->SetSize(0, 0, 500, 60);
  EXPECT_EQ(header->GetSize().GetHeight(), 24);
}

TEST_F(HeaderCtrlTest, ClicksSortAndNotifyTheParent) {
  // Each click 10 pixels from the last, so no two make a double click.
  ClickAt(130, 12);
  int ascending = -1;
  // x 130 lies in item 1, whose id is 11. The first click on a column sorts ascending, and each
  // further click on it turns the direction round.
  ASSERT_TRUE(gui_PumpUntil([&] { return header->GetSortColumn(&ascending) == 11; }));
  EXPECT_EQ(ascending, 1);
  ClickAt(140, 12);
  ASSERT_TRUE(gui_PumpUntil([&] { return header->GetSortColumn(&ascending) == 11 && ascending == 0; }));
  ClickAt(150, 12);
  ASSERT_TRUE(gui_PumpUntil([&] { return header->GetSortColumn(&ascending) == 11 && ascending == 1; }));
  EXPECT_EQ(parent->codes, (std::vector<int>{HDN_ITEMCLICK, HDN_ITEMCLICK, HDN_ITEMCLICK}));
  EXPECT_EQ(header->GetOrderArray(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_FALSE(header->HasCapture());
}

TEST_F(HeaderCtrlTest, RightClicksPostItemAndColumnId) {
  ClickAt(250, 12, wxMOUSE_BTN_RIGHT);
  ClickAt(450, 12, wxMOUSE_BTN_RIGHT);
  // The messages are posted, so they arrive some time after the clicks and have to be waited for.
  ASSERT_TRUE(gui_PumpUntil([&] { return parent->rclicks.size() == 2; }));
  EXPECT_EQ(parent->rclicks[0], std::make_pair(2, 12));
  // x 450 is past the last item's end at 400, so the item is -1 and the column id is 0.
  EXPECT_EQ(parent->rclicks[1], std::make_pair(-1, 0));
}

TEST_F(HeaderCtrlTest, DraggingAColumnReordersAndShowsTheDropArrow) {
  MoveTo(50, 12);
  sim.MouseDown();
  gui_Pump(50);
  // Small steps imitate a hand and carry the pointer from the middle of item 0 into the right half
  // of item 1, which puts the drop behind that item.
  for (int x = 60; x <= 160; x += 10) MoveTo(x, 12);
  ASSERT_TRUE(gui_PumpUntil([&] { return header->Model().IsDragging(); }));
  EXPECT_EQ(header->Model().GetDropPosition(), 2);  // the arrow between B and C
  // The drop arrow is a shaped popup that stands out of the header.
  bool arrowShown = false;
  for (wxWindow* child : header->GetChildren()) {
    if (auto* drop = dynamic_cast<CHcExDropWnd*>(child)) {
      arrowShown = drop->IsShown();
      EXPECT_EQ(drop->GetSize().GetHeight(), 44);
    }
  }
  EXPECT_TRUE(arrowShown);
  sim.MouseUp();
  ASSERT_TRUE(gui_PumpUntil([&] { return !header->Model().IsDragging(); }));
  EXPECT_EQ(header->GetOrderArray(), (std::vector<int>{1, 0, 2, 3}));
  // No item click is among the codes: releasing the button after a drag must not sort, which the
  // sort column of -1 confirms.
  EXPECT_EQ(parent->codes, (std::vector<int>{HDN_BEGINDRAG, HDN_ENDDRAG}));
  EXPECT_EQ(header->GetSortColumn(nullptr), -1);
  EXPECT_FALSE(header->HasCapture());
}

TEST_F(HeaderCtrlTest, DraggingADividerResizesTheColumn) {
  // x 99 is the last pixel of item 0, next to its divider. Ending at 139 moves the divider by 40,
  // so the width grows from 100 to 140.
  MoveTo(99, 12);
  sim.MouseDown();
  gui_Pump(40);
  MoveTo(120, 12);
  MoveTo(139, 12);
  sim.MouseUp();
  gui_Pump(60);
  HDITEM item;
  item.mask = HDI_WIDTH;
  header->GetItem(0, &item);
  EXPECT_EQ(item.cxy, 140);
  ASSERT_FALSE(parent->codes.empty());
  // Just the first and the last code are fixed, which leaves room for other notifications while
  // the divider moves.
  EXPECT_EQ(parent->codes.front(), HDN_BEGINTRACK);
  EXPECT_EQ(parent->codes.back(), HDN_ENDTRACK);
}

TEST_F(HeaderCtrlTest, HoverEndsSoonAfterTheMouseLeaves) {
  MoveTo(150, 12);
  ASSERT_TRUE(gui_PumpUntil([&] { return header->Model().GetHoverItem() == 1; }));
  // y 150 is well below the 24 pixel header, so the pointer is outside it although x still matches
  // item 1.
  sim.MouseMove(Screen(150, 150));
  EXPECT_TRUE(gui_PumpUntil([&] { return !header->Model().IsHovering(); }, 500));
}

TEST_F(HeaderCtrlTest, PaintsSomethingVisible) {
  // Takes the column id, not the index; the sort arrow adds to what is painted.
  header->SetSortColumn(11, 1);
  header->Refresh();
  header->Update();
  gui_Pump(100);
  const wxRect area = header->GetScreenRect();
  wxBitmap shot(area.GetWidth(), area.GetHeight());
  {
    wxScreenDC screen;
    // The inner scope ends the memory DC before the bitmap is converted, because a bitmap should
    // not be used elsewhere while a DC has it selected.
    wxMemoryDC memory(shot);
    memory.Blit(0, 0, area.GetWidth(), area.GetHeight(), &screen, area.GetX(), area.GetY());
  }
  const wxImage image = shot.ConvertToImage();
  // A picture is saved only when the variable names a folder; otherwise the test writes nothing.
  if (const char* folder = std::getenv("SV_SCREENSHOT_DIR")) image.SaveFile(wxString(folder) + "/header.png", wxBITMAP_TYPE_PNG);
  std::set<unsigned long> colours;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      colours.insert((static_cast<unsigned long>(image.GetRed(x, y)) << 16) |
                     (static_cast<unsigned long>(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y));
    }
  }
  // Gradients, borders, titles and the arrow: far more than a blank fill.
  EXPECT_GT(colours.size(), 20u);
  // The area right of the last item is the background colour.
  const COLORREF background = header->Model().GetColours().background;
  EXPECT_EQ(image.GetRed(460, 12), GetRValue(background));
  EXPECT_EQ(image.GetGreen(460, 12), GetGValue(background));
  EXPECT_EQ(image.GetBlue(460, 12), GetBValue(background));
  EXPECT_EQ(header->GetItemsRight(), 400);
}

}  // namespace
