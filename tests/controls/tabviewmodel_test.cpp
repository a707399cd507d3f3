// The tab view's rules without a window: activation order, hidden tabs and
// the folded tab strip; the thin view's frame placement.
#include "controls/tabviewmodel.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/messages.h"

namespace {

// Also checks that each message carried zero in both parameters, so a test that compares the
// returned codes has covered the whole messages, in the order they were posted.
std::vector<UINT> Codes(const CRecordingTarget& target) {
  std::vector<UINT> codes;
  for (const auto& m : target.Messages()) {
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.lParam, 0);
    codes.push_back(m.message);
  }
  return codes;
}

TEST(TabViewModel, ActivationOrder) {
  CRecordingTarget first;
  CRecordingTarget second;
  CRecordingTarget third;
  CTabViewModel model;
  model.AddTab(first.Handle(), "Players", 1);
  model.AddTab(second.Handle(), "Rules", 2);
  EXPECT_EQ(model.GetActiveView(), first.Handle());
  EXPECT_TRUE(first.Messages().empty());  // the first view becomes active silently

  model.OnSelChange(second.Handle());
  EXPECT_EQ(Codes(first), (std::vector<UINT>{WM_SV_TABDEACTIVATE}));
  EXPECT_EQ(Codes(second), (std::vector<UINT>{WM_SV_TABACTIVATE}));

  // Cleared so that any later message must come from the two calls below, neither of which may
  // post: one names the active tab, the other is 0.
  first.Clear();
  second.Clear();
  model.OnSelChange(second.Handle());  // the tab that is already active
  model.OnSelChange(0);
  EXPECT_TRUE(first.Messages().empty());
  EXPECT_TRUE(second.Messages().empty());

  // Only the first tab added becomes active by being added, so the second stays active here.
  model.AddTab(third.Handle(), "Log", 3);
  EXPECT_EQ(model.GetActiveView(), second.Handle());
  model.OnSelChange(third.Handle());
  model.OnSelChange(first.Handle());
  EXPECT_EQ(Codes(second), (std::vector<UINT>{WM_SV_TABDEACTIVATE}));
  // The third target was never cleared, so its list holds both switches in order: activated when
  // chosen, deactivated when the first tab took over.
  EXPECT_EQ(Codes(third), (std::vector<UINT>{WM_SV_TABACTIVATE, WM_SV_TABDEACTIVATE}));
  EXPECT_EQ(Codes(first), (std::vector<UINT>{WM_SV_TABACTIVATE}));

  first.Clear();
  model.OnTabActivate();  // the tab view was told to activate: its active view hears it
  EXPECT_EQ(Codes(first), (std::vector<UINT>{WM_SV_TABACTIVATE}));
}

TEST(TabViewModel, ActivationToAGoneViewIsDropped) {
  CTabViewModel model;
  HWND gone;
  {
    // The target dies with this block while the model still holds its handle as the active view,
    // so the switch below has to deactivate a window that no longer exists.
    CRecordingTarget old;
    gone = old.Handle();
    model.AddTab(gone, "a", 0);
  }
  CRecordingTarget next;
  model.AddTab(next.Handle(), "b", 0);
  model.OnSelChange(next.Handle());
  EXPECT_EQ(Codes(next), (std::vector<UINT>{WM_SV_TABACTIVATE}));
  EXPECT_EQ(model.GetActiveView(), next.Handle());
}

TEST(TabViewModel, HiddenTabsKeepTheirPlace) {
  CTabViewModel model;
  // Handles 1 to 4 land at indexes 0 to 3. SetHidden and VisiblePosition take an index, while
  // FindTab takes a handle.
  for (HWND h = 1; h <= 4; ++h) model.AddTab(h, "t", 0);
  EXPECT_TRUE(model.SetHidden(1, TRUE));
  EXPECT_TRUE(model.SetHidden(2, TRUE));
  EXPECT_FALSE(model.SetHidden(9, TRUE));
  // With indexes 1 and 2 hidden, index 3 moves up to visible position 1; a hidden tab has position
  // -1.
  const int expected[] = {0, -1, -1, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(model.VisiblePosition(i), expected[i]) << i;
  EXPECT_EQ(model.IndexAtVisiblePosition(1), 3);
  EXPECT_EQ(model.IndexAtVisiblePosition(2), -1);
  model.SetHidden(2, FALSE);
  EXPECT_EQ(model.VisiblePosition(2), 1);  // shown again between its neighbours
  EXPECT_EQ(model.VisiblePosition(3), 2);
  EXPECT_EQ(model.FindTab(3), 2);
  EXPECT_EQ(model.FindTab(0), -1);
}

TEST(TabViewModel, FoldedHeaderAndBack) {
  CTabViewModel model;
  model.ShowTabHeader(0, 26);
  // Folding leaves 4 pixels: the last margin is 4 - 26 = -22, and 26 - 22 = 4.
  EXPECT_EQ(model.GetAppliedMargins(), (CTabHeaderMargins{0, 0, 0, 4 - 26}));
  EXPECT_EQ(model.StripHeight(26), 4);
  model.ShowTabHeader(1, 26);
  EXPECT_EQ(model.GetAppliedMargins(), CTabHeaderMargins());
  EXPECT_EQ(model.StripHeight(26), 26);
  model.SetStoredMargins(CTabHeaderMargins{1, 2, 3, 4});
  model.ShowTabHeader(1, 26);
  // Stored margins are used once the header is shown again: 26 + 2 + 4 = 32.
  EXPECT_EQ(model.StripHeight(26), 32);
}

TEST(ThinView, FramePlacement) {
  struct Case {
    int w, h;
    RECT expected;
  };
  const Case cases[] = {
      {100, 50, {1, 1, 99, 49}},
      {2, 2, {1, 1, 1, 1}},
      {1, 0, {1, 1, 1, 1}},  // smaller than the border: size 0
  };
  // The frame is inset by 1 on each side. For 1x0 the far edges would come out at 0 and -1, so
  // they are held at 1 and the rectangle never inverts.
  for (const Case& c : cases) EXPECT_EQ(hostview_ThinFrameRect(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

}  // namespace
