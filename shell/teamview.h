#pragma once
// CTeamView: the teams pane of a server window.  The server's players
// summed by team (name, players, frags or score), one coloured row per
// team; rows stay once made.  The rules it follows are in
// shell/teamviewmodel.
#include "controls/listview.h"
#include "controls/viewfactory.h"
#include "shell/ruleviewmodel.h"
#include "shell/teamviewmodel.h"

struct CServerRecord;

class CTeamView : public CListViewEx {
 public:
  CTeamView();
  ~CTeamView() override;

  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  bool Destroy() override;

  // Stores the server and rebuilds the rows (window thread).
  void SetServer(CServerRecord* server);
  void Rebuild();
  const CTeamRows& Rows() const { return m_rows; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void SetupColumns();
  void ShowRows(int made);
  void SaveSortSettings();

  CServerRecord* m_server = nullptr;
  CPaneSort m_sort;
  int m_initialised = 0;
  CTeamRows m_rows;
};

ViewFactory teamview_Factory();
