#pragma once
// CRuleView: the rules pane.  The server's rules (key and value) in the
// columns Setting and Value; rows follow the server's rules until another
// server is shown.  Docked in the main frame (following the server list's
// selection) and as a server window's Rules/Settings tab.  The rules it
// follows are in shell/ruleviewmodel.
#include <mutex>

#include "controls/listview.h"
#include "controls/viewfactory.h"
#include "shell/ruleviewmodel.h"

struct CServerRecord;
class wxMenu;

class CRuleView : public CListViewEx {
 public:
  CRuleView();
  ~CRuleView() override;

  // Makes the view, its two columns and its sort.
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  bool Destroy() override;

  // Shows a server (null: none) and refreshes the rows, all of them anew
  // when the server changed.  From another thread it only posts the change
  // to the window thread.
  void SetServer(CServerRecord* server);
  void RefreshRows(int changed);
  void SaveSortSettings();
  BOOL HasSelection() const;
  CServerRecord* GetServer();
  // Runs a context-menu command on the selected rows.
  void RunCommand(UINT command);
  // The text a Copy command puts on the clipboard (empty: nothing is copied).
  std::string CopyText(UINT command) const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OpenMenu(int row, LPARAM point);
  void CreateFilter();
  void OnSysColorChange();

  std::mutex m_lock;  // the server pointer
  CServerRecord* m_server = nullptr;
  CPaneSort m_sort;
  wxMenu* m_menu = nullptr;
};

ViewFactory ruleview_Factory();
