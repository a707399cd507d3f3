/*
 * Shows the rows of a CTeamRows model in a list control. SetServer or a WM_SV_TEAMSUPDATED message
 * leads to Rebuild, where the model recounts first and ShowRows then adds items for the new rows
 * and refills the cells. List items and model rows are tied by the row's address, kept as item
 * data. The sort is read from the settings in the constructor and written back in Destroy.
 */
#include "shell/teamview.h"

#include <cstdio>

#include "core/messages.h"
#include "core/records.h"
#include "core/settings.h"
#include "shell/app.h"
#include "shell/paneviews.h"

namespace {

constexpr COLORREF kTeamTextColour = 0xFFFFFF;

void SetNumber(CListCtrlEx* list, int row, int column, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  list->SetCell(row, column, text, -1, 0, value, -1);
}

}  // namespace

CTeamView::CTeamView() : m_sort(ruleview_ReadSort(g_pSettingsFramework, TEAMVIEW_SETTINGS_GROUP)) {}

CTeamView::~CTeamView() = default;

bool CTeamView::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  if (!CListViewEx::Create(parent, id, pos, size)) return false;
  SetName("Teams");
  SetBackgroundColor(pane_AppBackground());
  return true;
}

bool CTeamView::Destroy() {
  SaveSortSettings();
  if (CListCtrlEx* list = GetListCtrl()) list->DeleteAllItems();
  // Cleared after the list items, whose data are pointers to these rows.
  m_rows.Clear();
  return CListViewEx::Destroy();
}

// The third column is titled by the game, so the columns wait for the
// first server.
void CTeamView::SetupColumns() {
  CListCtrlEx* list = GetListCtrl();
  if (m_initialised || !list) return;
  m_initialised = 1;
  const DWORD gameType = m_server ? static_cast<DWORD>(m_server->gameType.load()) : 0;
  list->AddColumn(0, "Team", 53, 0, 0, 0);
  list->AddColumn(1, "Players", 58, 1, 0, 0);
  list->AddColumn(2, teamview_TotalTitle(gameType), 50, 2, 0, 0);
  list->SetSortColumn(m_sort.column, m_sort.ascending);
  list->SetNotifyWnd(GetSafeHwnd());
  list->SetReadOnly(1);
}

void CTeamView::SetServer(CServerRecord* server) {
  m_server = server;
  SetupColumns();
  Rebuild();
}

void CTeamView::Rebuild() {
  if (!m_server) return;
  SetupColumns();
  ShowRows(m_rows.Rebuild(m_server));
}

// The rows made by this rebuild are added at the end; every row's cells
// are set again.
void CTeamView::ShowRows(int made) {
  CListCtrlEx* list = GetListCtrl();
  if (!list) return;
  const auto& rows = m_rows.Rows();
  // With 5 rows of which 2 were just made, this starts at index 3.
  for (size_t i = rows.size() - static_cast<size_t>(made); i < rows.size(); ++i) {
    const int row = list->AddItem(rows[i]->teamName.c_str(), 1);
    if (row < 0) continue;
    list->SetItemData(row, reinterpret_cast<intptr_t>(rows[i].get()));
    list->SetItemBkColor(row, 1, rows[i]->background, 0);
    list->SetItemTextColor(row, 1, kTeamTextColour, 0);
  }
  for (const auto& team : rows) {
    // A sorted list may show the rows in another order than the model, so the item is looked up by
    // address. The address holds because rows sit behind unique_ptr and do not move when the
    // vector grows.
    const int row = list->FindItemByData(reinterpret_cast<intptr_t>(team.get()));
    if (row < 0) continue;
    list->SetCell(row, 0, team->teamName.c_str(), -1, 0, -1.0, -1);
    SetNumber(list, row, 1, team->players);
    SetNumber(list, row, 2, team->total);
  }
  list->Refresh();
}

void CTeamView::SaveSortSettings() {
  // Before the columns are set up there is no sort to read back; m_sort then returns to the
  // settings as it was loaded.
  if (CListCtrlEx* list = GetListCtrl(); list && m_initialised) {
    int ascending = 1;
    m_sort.column = list->GetSortColumn(&ascending);
    m_sort.ascending = ascending;
  }
  ruleview_SaveSort(g_pSettingsFramework, TEAMVIEW_SETTINGS_GROUP, m_sort);
}

LRESULT CTeamView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SV_TEAMSUPDATED: Rebuild(); return 0;
    case WM_SYSCOLORCHANGE: SetBackgroundColor(pane_AppBackground()); return 0;
    default: return CListViewEx::WindowProc(message, wParam, lParam);
  }
}

ViewFactory teamview_Factory() { return pane_Factory<CTeamView>(); }
