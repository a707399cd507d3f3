/*
 * Shows one server's rules in a two-column list and lets the user copy the selected ones or make a
 * filter of them. SetServer stores the pointer under m_lock and refreshes the rows; a call from
 * another thread comes back through WindowProc as a posted WM_SV_SERVERUPDATED. RefreshRows leaves
 * the row decisions to ruleview_Refresh, which reaches the list through a small adapter. A menu
 * choice goes from OpenMenu through RunCommand to the clipboard or to CreateFilter. The sort is
 * read at construction, applied in Create and saved in Destroy.
 */
#include "shell/ruleview.h"

#include <memory>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>

#include "core/messages.h"
#include "core/neighbours/mainframe.h"
#include "core/records.h"
#include "core/settings.h"
#include "filters/filtercreate.h"
#include "platform/wx/wxstring.h"
#include "shell/app.h"
#include "shell/paneviews.h"
#include "shell/commandids.h"
#include "shell/menuwx.h"

namespace {

constexpr int kTooltipSwitch = 3;  // the rules entry of g_enableTooltips

// The list's rows as the refresh sees them.
class CListRuleRows : public IRuleRows {
 public:
  explicit CListRuleRows(CListCtrlEx* list) : m_list(list) {}
  void DeleteAllRows() override { m_list->DeleteAllItems(); }
  int GetRowCount() override { return m_list->GetItemCount(); }
  std::string GetText(int row, int column) override { return m_list->GetItemText(row, column); }
  void AddRow(const std::string& key, const std::string& value) override {
    const int row = m_list->AddItem(key.c_str(), 1);
    // A negative index means no row was made, so there is no cell to set.
    if (row < 0) return;
    m_list->SetCell(row, 1, value.c_str(), -1, 0, -1.0, -1);
  }
  void SetTexts(int row, const std::string& key, const std::string& value) override {
    m_list->SetCell(row, 0, key.c_str(), -1, 0, -1.0, -1);
    m_list->SetCell(row, 1, value.c_str(), -1, 0, -1.0, -1);
  }

 private:
  CListCtrlEx* m_list;
};

}  // namespace

CRuleView::CRuleView() : m_sort(ruleview_ReadSort(g_pSettingsFramework, RULEVIEW_SETTINGS_GROUP)) {}

// A pane deleted with its parent window is not sent Destroy: its list is
// still there while this runs.
CRuleView::~CRuleView() {
  if (GetListCtrl()) SaveSortSettings();
}

bool CRuleView::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  if (!CListViewEx::Create(parent, id, pos, size)) return false;
  SetName("Rules");
  CListCtrlEx* list = GetListCtrl();
  // Without a list the view still counts as created, which is why the methods below test
  // GetListCtrl() for null.
  if (!list) return true;
  list->EnableCellToolTips(g_enableTooltips[kTooltipSwitch].load());
  list->AddColumn(0, "Setting", 120, 0, 0, 0);
  list->AddColumn(1, "Value", 188, 1, 0, 1);
  list->SetSortColumn(m_sort.column, m_sort.ascending);
  list->SetNotifyWnd(GetSafeHwnd());
  SetBackgroundColor(pane_AppBackground());
  return true;
}

bool CRuleView::Destroy() {
  // Comes before the base Destroy, while the list can still be asked for its sort column.
  SaveSortSettings();
  return CListViewEx::Destroy();
}

void CRuleView::SetServer(CServerRecord* server) {
  if (!wnd_IsWindowThread()) {
    // Nothing is stored on the calling thread: wParam 1 makes WindowProc call SetServer again on
    // the window thread, and until then GetServer still returns the old server.
    PostMessage(GetSafeHwnd(), WM_SV_SERVERUPDATED, 1, reinterpret_cast<LPARAM>(server));
    return;
  }
  int changed = 0;
  {
    // The inner block releases the lock before RefreshRows, which calls GetServer; taking the same
    // std::mutex twice on one thread would deadlock.
    std::lock_guard<std::mutex> hold(m_lock);
    // Showing the same server again gives 0, so its rows are updated in place instead of being
    // deleted and added anew.
    changed = server != m_server ? 1 : 0;
    m_server = server;
  }
  RefreshRows(changed);
}

CServerRecord* CRuleView::GetServer() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_server;
}

void CRuleView::RefreshRows(int changed) {
  CListCtrlEx* list = GetListCtrl();
  CServerRecord* server = GetServer();
  if (!list) return;
  // Another server, or none: its rows go whatever it has.
  if (!server) {
    if (changed) list->DeleteAllItems();
    return;
  }
  // Drawing stays locked over the whole update, the sort included; each LockDrawing(1) needs its
  // LockDrawing(0), so an early return must not be put between them.
  list->LockDrawing(1);
  CListRuleRows rows(list);
  if (ruleview_Refresh(rows, server, changed)) list->Sort(0);
  list->LockDrawing(0);
}

void CRuleView::SaveSortSettings() {
  // Without a list m_sort keeps the values it last held, and those are written back unchanged.
  if (CListCtrlEx* list = GetListCtrl()) {
    int ascending = 1;
    m_sort.column = list->GetSortColumn(&ascending);
    m_sort.ascending = ascending;
  }
  ruleview_SaveSort(g_pSettingsFramework, RULEVIEW_SETTINGS_GROUP, m_sort);
}

BOOL CRuleView::HasSelection() const {
  CListCtrlEx* list = GetListCtrl();
  return list && list->GetFirstSelectedItem() >= 0 ? TRUE : FALSE;
}

std::string CRuleView::CopyText(UINT command) const {
  CListCtrlEx* list = GetListCtrl();
  if (!list) return {};
  std::vector<CRuleCells> rows;
  // Walks the selection from the first selected row to the next until the index turns negative, so
  // the rows come out in list order.
  for (int row = list->GetFirstSelectedItem(); row >= 0; row = list->Model().GetNextSelected(row))
    rows.push_back({list->GetItemText(row, 0), list->GetItemText(row, 1)});
  return ruleview_CopyText(command, rows);
}

void CRuleView::RunCommand(UINT command) {
  // Handled apart from the Copy commands, because ruleview_CopyText returns an empty text for it
  // and the command would end at the next test.
  if (command == RULE_CMD_CREATEFILTER) {
    CreateFilter();
    return;
  }
  const std::string text = CopyText(command);
  if (text.empty() || !wxTheClipboard->Open()) return;
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  wxTheClipboard->SetData(new wxTextDataObject(wx_FromBytes(text)));
  wxTheClipboard->Close();
}

// The selected rules, in list order, become a new filter for the editor.
void CRuleView::CreateFilter() {
  CListCtrlEx* list = GetListCtrl();
  CServerRecord* server = GetServer();
  CMainFrame* frame = g_pMainFrame.load();
  if (!list || !server || !frame) return;
  std::vector<CFilterRuleText> rules;
  for (int row = list->GetFirstSelectedItem(); row >= 0; row = list->Model().GetNextSelected(row))
    rules.emplace_back(list->GetItemText(row, 0), list->GetItemText(row, 1));
  filter_PostCreateFilter(frame->GetHwnd(), server->gameType.load(), rules);
}

void CRuleView::OpenMenu(int row, LPARAM point) {
  CListCtrlEx* list = GetListCtrl();
  if (!list || row < 0) return;
  std::unique_ptr<wxMenu> menu(menu_ToWxMenu(ruleview_ContextMenu()));
  // m_menu is set only while the popup is open. The call below returns once the user has chosen or
  // dismissed the menu, and the pointer is cleared before the unique_ptr frees the menu.
  m_menu = menu.get();
  const int chosen = list->GetPopupMenuSelectionFromUser(*menu, wxPoint(GET_X_LPARAM(point), GET_Y_LPARAM(point)));
  m_menu = nullptr;
  // wxID_NONE means the menu was dismissed; any other id is turned back into the command number
  // RunCommand knows.
  if (chosen != wxID_NONE) RunCommand(frame_WxIdToCommand(chosen));
}

void CRuleView::OnSysColorChange() { SetBackgroundColor(pane_AppBackground()); }

LRESULT CRuleView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SV_SERVERUPDATED:
      // Bit 0 tells two uses apart: set, lParam is the server to show (null for none), as
      // SetServer posts it; clear, the shown server stays and its rows are brought up to date.
      if (wParam & 1)
        SetServer(reinterpret_cast<CServerRecord*>(lParam));
      else
        RefreshRows(0);
      return 0;
    case WM_SV_LISTRCLICK: OpenMenu(static_cast<int>(static_cast<intptr_t>(wParam)), lParam); return 0;
    case WM_SV_APPEARANCECHANGED:
      if (CListCtrlEx* list = GetListCtrl()) list->EnableCellToolTips(g_enableTooltips[kTooltipSwitch].load());
      return 0;
    case WM_SYSCOLORCHANGE: OnSysColorChange(); return 0;
    case WM_COMMAND:
      // The command id is in the low 16 bits of wParam, so the high bits are masked off. Other
      // commands, the Copy ones included, go on to the base class.
      if ((wParam & 0xFFFF) == RULE_CMD_CREATEFILTER) {
        CreateFilter();
        return 0;
      }
      break;
    default: break;
  }
  return CListViewEx::WindowProc(message, wParam, lParam);
}

ViewFactory ruleview_Factory() { return pane_Factory<CRuleView>(); }
