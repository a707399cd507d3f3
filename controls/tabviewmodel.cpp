/*
 * Keeps the tabs in a vector where hiding sets a flag, so indices stay stable while visible
 * positions shift. The active view is held as a handle apart from the list, and a selection change
 * updates it and posts messages to the views.
 */
#include "controls/tabviewmodel.h"

#include "core/messages.h"

int CTabViewModel::AddTab(HWND view, const std::string& caption, int imageId) {
  Tab tab;
  tab.view = view;
  tab.caption = caption;
  tab.imageId = imageId;
  m_tabs.push_back(tab);
  if (!m_active) m_active = view;
  return GetCount() - 1;
}

int CTabViewModel::FindTab(HWND view) const {
  if (!view) return -1;
  for (int i = 0; i < GetCount(); ++i) {
    if (m_tabs[static_cast<size_t>(i)].view == view) return i;
  }
  return -1;
}

void CTabViewModel::OnSelChange(HWND newView) {
  if (!newView) return;
  // Posted before m_active is overwritten, while the old view is still known, so deactivation is
  // queued ahead of activation.
  if (m_active && m_active != newView) PostMessage(m_active, WM_SV_TABDEACTIVATE, 0, 0);
  if (newView != m_active) {
    m_active = newView;
    PostMessage(newView, WM_SV_TABACTIVATE, 0, 0);
  }
}

void CTabViewModel::OnTabActivate() {
  if (m_active) PostMessage(m_active, WM_SV_TABACTIVATE, 0, 0);
}

BOOL CTabViewModel::SetHidden(int index, BOOL hidden) {
  if (index < 0 || index >= GetCount()) return FALSE;
  m_tabs[static_cast<size_t>(index)].hidden = hidden ? TRUE : FALSE;
  return TRUE;
}

int CTabViewModel::VisiblePosition(int index) const {
  if (index < 0 || index >= GetCount() || m_tabs[static_cast<size_t>(index)].hidden) return -1;
  int position = 0;
  for (int i = 0; i < index; ++i) {
    if (!m_tabs[static_cast<size_t>(i)].hidden) ++position;
  }
  return position;
}

int CTabViewModel::IndexAtVisiblePosition(int position) const {
  if (position < 0) return -1;
  for (int i = 0; i < GetCount(); ++i) {
    if (m_tabs[static_cast<size_t>(i)].hidden) continue;
    // With tabs shown, hidden, shown, position 1 drops to 0 at index 0, skips index 1 and returns
    // 2.
    if (position-- == 0) return i;
  }
  return -1;
}

void CTabViewModel::ShowTabHeader(BOOL show, int headerHeight) {
  m_headerShown = show;
  if (show == 1) {
    m_applied = m_stored;
    return;
  }
  // A header 24 high gets bottom margin -20, so StripHeight returns 4.
  m_applied = CTabHeaderMargins{0, 0, 0, 4 - headerHeight};
}

RECT hostview_ThinFrameRect(int width, int height) {
  // Width 10 spans 1 to 9; widths of 2 or less give an empty span at 1.
  return RECT{1, 1, 1 + (width - 2 > 0 ? width - 2 : 0), 1 + (height - 2 > 0 ? height - 2 : 0)};
}
