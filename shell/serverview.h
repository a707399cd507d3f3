#pragma once
// CServerView: the window of one server.  Tabs with its Players,
// Rules/Settings, Administration (when the game has a remote console) and
// Properties panes; beside them the Teams pane above the map's picture.  At
// most one window per address key: the main frame keeps the registry, and
// OpenForServer is the one way to open or raise a window.  While open it
// asks for a query and a ping of its server every 10 s and refreshes its
// panes when the record changes.  The window never owns the record.
//
// Threads: everything runs on the window thread except Refresh and
// SetServer called elsewhere, which only post to the window
// (WM_SV_SERVERUPDATED with the title flag, WM_SV_SETSERVER).  The rules
// are in shell/serverviewmodel.
#include <memory>
#include <string>

#include <wx/frame.h>

#include "controls/viewfactory.h"
#include "platform/wx/window.h"
#include "shell/serverviewmodel.h"

struct CServerRecord;
class CTabViewXtEx;
class CThinView;
class CCaptionView;
class CMapView;
class CPlayerView;
class CRuleView;
class CTeamView;
class CServerPropertiesView;
class CServerAdminView;
class wxSplitterWindow;
class wxToolBar;
class wxStatusBar;

class CServerView : public wxFrame, public CWndBase {
 public:
  // Panes of OpenForServer: -1 its default, 1 Administration, 2 Properties.
  enum { PANE_DEFAULT = SV_PANE_DEFAULT, PANE_ADMINISTRATION = SV_PANE_ADMINISTRATION, PANE_PROPERTIES = SV_PANE_PROPERTIES };

  // Opens (or raises) the server's window on the pane.  Window thread.
  static void OpenForServer(CServerRecord* server, int pane);
  // Asks the window of the handle to refresh; any thread.
  static void PostRefresh(HWND window, int forceTitle);
  // The Administration pane's maker (shell/serveradmin, installed at
  // start-up); while null no Administration tab is made.
  static ViewFactory s_adminPaneFactory;

  CServerView(CServerRecord* server, int initialPane);
  ~CServerView() override;

  // Makes the window (hidden): frame, bars, panes.  false when it could
  // not be made; the object is then destroyed by the caller.
  bool CreateWindowFor();

  // Window thread: hands the server to the panes and refreshes; elsewhere
  // it posts.
  void SetServer(CServerRecord* server);
  // Window thread: posts the panes their updates, the title when forced or
  // the map changed, the status bar; elsewhere it posts.
  void Refresh(int forceTitle);
  using wxFrame::Refresh;
  // Tells the players and rules panes that the appearance settings changed.
  void NotifyAppearanceChanged();
  // The WM_CLOSE handler (also called by the main frame's close).
  void OnClose();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool Destroy() override;

  // For tests.
  CServerRecord* GetServer() const { return m_server; }
  const std::string& GetAddressKey() const { return m_addressKey; }
  CTabViewXtEx* GetTabView() const { return m_tabView; }
  wxWindow* GetTabPane(int tab) const { return m_tabPanes[tab]; }
  CServerPropertiesView* GetPropertiesPane() const { return m_propertiesPane; }
  CPlayerView* GetPlayersPane() const { return m_playersPane; }
  CRuleView* GetRulesPane() const { return m_rulesPane; }
  CServerAdminView* GetAdminPane() const { return m_adminPane; }
  int IsMapshotVisible() const { return m_mapshotVisible; }
  int IsStatusBarShown() const { return m_statusBarShown; }
  void RunCommand(UINT command);
  bool IsCommandEnabled(UINT command) const;

 private:
  void ApplyGeometry();
  bool CreateBars();
  bool CreateClient();
  bool CreateTabs(int tabWidth);
  bool CreateRightColumn();
  void AddToolButtons(wxToolBar* bar, const std::vector<CServerToolButton>& buttons);
  void SelectPane(int paneIndex);
  void SetAdminServer();
  void ShowStatusBar(int show);
  void ShowMapshotRow(int show);
  void SetSmallIcon();
  void OnTimer();
  void UpdateTitle();
  void LayoutOnResize();
  void OnFrameSize(wxSizeEvent& event);
  void OnCloseEvent(wxCloseEvent& event);
  void OnToolCommand(wxCommandEvent& event);
  void OnUpdateUi(wxUpdateUIEvent& event);

  CServerRecord* m_server = nullptr;
  int m_gameType = 0;
  std::string m_addressKey;
  int m_initialPane = SV_PANE_DEFAULT;
  CTabViewXtEx* m_tabView = nullptr;
  wxWindow* m_tabPanes[SV_TAB_COUNT] = {};
  CPlayerView* m_playersPane = nullptr;
  CRuleView* m_rulesPane = nullptr;
  CServerAdminView* m_adminPane = nullptr;
  CServerPropertiesView* m_propertiesPane = nullptr;
  CTeamView* m_teamsPane = nullptr;
  CMapView* m_mapPane = nullptr;
  CCaptionView* m_mapCaption = nullptr;
  wxSplitterWindow* m_topSplitter = nullptr;
  wxSplitterWindow* m_rightSplitter = nullptr;
  CThinView* m_tabColumn = nullptr;
  CThinView* m_teamsRow = nullptr;
  CThinView* m_mapRow = nullptr;
  wxToolBar* m_optionsBar = nullptr;
  wxToolBar* m_filtersBar = nullptr;
  int m_statusBarShown = 1;
  std::string m_lastMap;
  int m_mapshotVisible = 1;
  int m_rightRowHeight = 0;
  int m_creationHeight = 300;
  bool m_closing = false;
};
