#pragma once
// The rules of the tab view without a window: which view is active, which
// messages a tab change posts, the emulated hidden tabs and the folded tab
// strip.  CTabViewXtEx (controls/hostviews.h) mirrors it on its notebook.
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/windefs.h"
#include "platform/winmsg.h"

struct CTabHeaderMargins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
inline bool operator==(const CTabHeaderMargins& a, const CTabHeaderMargins& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class CTabViewModel {
 public:
  struct Tab {
    HWND view = 0;
    std::string caption;
    int imageId = -1;
    BOOL hidden = FALSE;
  };

  // Appends a tab; the first view added becomes the active view without
  // any message.  Returns its index.
  int AddTab(HWND view, const std::string& caption, int imageId);
  int GetCount() const { return static_cast<int>(m_tabs.size()); }
  const Tab& GetTab(int index) const { return m_tabs[static_cast<size_t>(index)]; }
  // -1 when no tab holds the view.
  int FindTab(HWND view) const;
  HWND GetActiveView() const { return m_active; }

  // The tab control selected the tab of newView: WM_SV_TABDEACTIVATE goes
  // to the old active view and WM_SV_TABACTIVATE to the new one.
  // Selecting the active view again posts nothing; 0 does nothing.
  void OnSelChange(HWND newView);
  // WM_SV_TABACTIVATE reached the tab view: passed on to the active view.
  void OnTabActivate();

  // Hidden tabs are not on the strip: a tab's position among the shown
  // ones, -1 when hidden (or no such tab).
  BOOL SetHidden(int index, BOOL hidden);
  int VisiblePosition(int index) const;
  int IndexAtVisiblePosition(int position) const;

  // Header: 1 applies the stored margins; 0 folds the strip to 4 pixels
  // (bottom margin 4 minus the header's height).
  void ShowTabHeader(BOOL show, int headerHeight);
  BOOL IsHeaderShown() const { return m_headerShown; }
  void SetStoredMargins(const CTabHeaderMargins& margins) { m_stored = margins; }
  const CTabHeaderMargins& GetAppliedMargins() const { return m_applied; }
  // The strip's height with the applied margins.
  int StripHeight(int headerHeight) const { return headerHeight + m_applied.top + m_applied.bottom; }

 private:
  std::vector<Tab> m_tabs;
  HWND m_active = 0;
  BOOL m_headerShown = TRUE;
  CTabHeaderMargins m_stored;
  CTabHeaderMargins m_applied;
};

// Where a thin view puts its frame: inside a one-pixel border, never
// negative.
RECT hostview_ThinFrameRect(int width, int height);
