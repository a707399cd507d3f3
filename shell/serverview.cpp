/*
 * Runs the top-level window of one server: toolbars, a tabbed column of panes on the left, and
 * teams above the map on the right. OpenForServer hands the work to sv_OpenForServer, which finds,
 * raises or creates windows through CServerWindowHost. CreateWindowFor builds the bars, then the
 * client area, then restores the geometry and starts the timer. Updates arrive as window messages,
 * so SetServer and Refresh may be called from other threads; they post to themselves and do the
 * work on the window thread. OnClose saves placement and settings, leaves the frame's registry and
 * destroys the window.
 */
#include "shell/serverview.h"

#include <ctime>

#include <wx/display.h>
#include <wx/icon.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "controls/caption.h"
#include "controls/hostviews.h"
#include "core/game.h"
#include "core/messages.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/views.h"
#include "core/records.h"
#include "core/settings.h"
#include "filters/serverwatch.h"
#include "launch/connect.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"
#include "query/pingframework.h"
#include "query/scheduler.h"
#include "query/stopflags.h"
#include "shell/app.h"
#include "shell/appicons.h"
#include "shell/commandids.h"
#include "shell/frameglobals.h"
#include "shell/frametables.h"
#include "shell/gameicons_wx.h"
#include "shell/mapview.h"
#include "shell/playerview.h"
#include "shell/ruleview.h"
#include "shell/serveradmin.h"
#include "shell/serverproperties.h"
#include "shell/teamview.h"

// Empty until it is set from elsewhere; CreateTabs leaves the Administration tab out while it is.
ViewFactory CServerView::s_adminPaneFactory;

namespace {

constexpr int kCaptionHeight = 20;
// Height the map row is given when it is shown again or the window is resized; the teams row gets
// the rest.
constexpr int kMapRowHeight = 149;
constexpr int kMapColumnWidth = 160;
constexpr int kStatusIconWidth = 24;
constexpr unsigned kStatusIcon = 128;

// The icon number serves twice: as the icon file to load and as the image id of the tab.
struct TabRow {
  int tab;
  const char* caption;
  unsigned icon;  // application icon file
};
// The order here is the order of the tabs; each row's tab value is also its index in m_tabPanes.
constexpr TabRow kTabs[] = {{SV_TAB_PLAYERS, "Players", 18},
                             {SV_TAB_RULES, "Rules/Settings", 19},
                             {SV_TAB_ADMIN, "Administration", 22},
                             {SV_TAB_PROPERTIES, "Properties", 45}};

HWND HandleOf(wxWindow* window) { return wnd_HandleOf(window); }

// Posts nothing when the window yields no handle.
void PostTo(wxWindow* window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  if (HWND handle = HandleOf(window)) PostMessage(handle, message, wParam, lParam);
}

// Opening a window through the frame's registry and the window layer.
class CServerWindowHost : public IServerWindowHost {
 public:
  HWND FindWindow(const char* addressKey) override {
    CMainFrame* frame = g_pMainFrame.load();
    return frame ? frame->FindServerWindow(addressKey) : 0;
  }
  void RaiseWindow(HWND window) override {
    // The cast gives null when the handle no longer belongs to a server window, and the request is
    // then dropped.
    auto* view = dynamic_cast<CServerView*>(wnd_FromHandle(window));
    if (!view) return;
    if (view->IsIconized()) view->Iconize(false);
    view->Show();
    view->Raise();
  }
  void PostSelectPane(HWND window, int paneIndex) override {
    // Going through intptr_t keeps the sign of a negative index; WindowProc casts back the same
    // way.
    PostMessage(window, WM_SV_SELECTPANE, static_cast<WPARAM>(static_cast<intptr_t>(paneIndex)), 0);
  }
  HWND CreateWindow(CServerRecord* server, int paneIndex) override {
    auto* view = new CServerView(server, paneIndex);
    if (!view->CreateWindowFor()) {
      // Calls the base version directly, since the panes that CServerView::Destroy hides may not
      // exist after a failed creation.
      view->wxFrame::Destroy();
      return 0;
    }
    view->Show();
    view->Raise();
    // Qualified because CServerView's own Refresh(int) hides the repaint function of the base
    // class.
    view->wxFrame::Refresh();
    return view->GetSafeHwnd();
  }
  void RegisterWindow(HWND window, const char* addressKey) override {
    if (CMainFrame* frame = g_pMainFrame.load()) frame->RegisterServerWindow(window, addressKey);
  }
  void RefreshWindow(HWND window) override {
    // The 1 forces a new title even when the map has not changed.
    if (auto* view = dynamic_cast<CServerView*>(wnd_FromHandle(window))) view->Refresh(1);
  }
};

wxBitmap ButtonBitmap(UINT command) {
  CCommandImageManager images;
  // Icon files are applied for the rows that list this command. The image manager is local, so the
  // result is copied into a bitmap before it goes away.
  for (const CCommandIconRow& row : frame_CommandIcons()) {
    for (UINT each : row.commands)
      if (each == command) app_ApplyIconFile(row.number, command, &images, 16, 16);
  }
  HICON icon = images.CopyCommandIcon(command);
  wxBitmap bitmap = icon ? wx_IconBitmap(icon) : wxBitmap();
  DestroyIcon(icon);
  if (bitmap.IsOk()) return bitmap;
  // Fallback when no icon was found: a fully transparent 16 by 16 image keeps the button valid.
  // InitAlpha starts out opaque, so each pixel's alpha is set to 0.
  wxImage empty(16, 16);
  empty.InitAlpha();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) empty.SetAlpha(x, y, 0);
  return wxBitmap(empty);
}

// A caption view in a thin view, hosting the view the factory makes.
CCaptionView* MakeCaptionView(CThinView* row, const char* caption, const ViewFactory& factory) {
  CCaptionView* made = nullptr;
  // The factory stores the new view in made through a reference, so it has to run before
  // CreateView returns. made stays null if the view could not be created.
  row->CreateView([&made](wxWindow* parent) -> wxWindow* {
    auto* view = new CCaptionView;
    if (!view->Create(parent, wxID_ANY)) {
      view->wxWindow::Destroy();
      return nullptr;
    }
    made = view;
    return view;
  });
  if (!made) return nullptr;
  made->SetCaptionHeight(kCaptionHeight);
  made->SetCaptionBorders(1);
  made->SetCaptionText(caption, nullptr);
  // The hosted view is made last, inside a caption view whose height, borders and text are already
  // set.
  made->CreateView(factory, caption, nullptr, TRUE);
  return made;
}

}  // namespace

// ---- opening ------------------------------------------------------------------------------

void CServerView::OpenForServer(CServerRecord* server, int pane) {
  // The host has no state and lives only for the duration of this call.
  CServerWindowHost host;
  sv_OpenForServer(&host, server, pane);
}

void CServerView::PostRefresh(HWND window, int forceTitle) {
  // Only posts a message, so the refresh itself happens later on the window's own thread.
  PostMessage(window, WM_SV_SERVERUPDATED, static_cast<WPARAM>(forceTitle), 0);
}

// Only the data is set here; the window itself is made by CreateWindowFor, which can report
// failure. A null server is allowed and leaves the address key empty.
CServerView::CServerView(CServerRecord* server, int initialPane) : m_initialPane(initialPane) {
  AttachWindow(this);
  m_server = server;
  if (server) {
    m_gameType = server->gameType.load();
    srv_GetAddressKey(server, &m_addressKey);
  }
}

CServerView::~CServerView() = default;

bool CServerView::CreateWindowFor() {
  const CServerWindowRect rect = sv_DefaultWindowRect(m_gameType, wxGetDisplaySize().GetWidth(),
                                                      wxGetDisplaySize().GetHeight());
  // Kept for CreateRightColumn, which works out the height of the teams row from it.
  m_creationHeight = rect.height;
  if (!wxFrame::Create(nullptr, wxID_ANY, "New server", wxPoint(rect.left, rect.top), wxSize(rect.width, rect.height),
                       wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN, "ServerView"))
    return false;
  // The order matters: CreateBars sets the sizer to which CreateClient adds the splitter.
  if (!CreateBars() || !CreateClient()) return false;
  ApplyGeometry();
  SetSmallIcon();
  // The handlers are bound after the panes and splitters exist, so events during construction do
  // not reach them.
  Bind(wxEVT_SIZE, &CServerView::OnFrameSize, this);
  Bind(wxEVT_CLOSE_WINDOW, &CServerView::OnCloseEvent, this);
  Bind(wxEVT_TOOL, &CServerView::OnToolCommand, this);
  Bind(wxEVT_UPDATE_UI, &CServerView::OnUpdateUi, this);
  SetTimer(kServerTimerId, kServerTimerFirstMs);
  return true;
}

// The placement of the server's window, else of the last closed one, unless
// "-resetgui" asked for the centred default.
void CServerView::ApplyGeometry() {
  if (g_resetGui.load()) return;
  WINDOWPLACEMENT placement;
  int maximize = 0;
  // Without a server the empty key asks for the placement of the last closed window. If none is
  // found, the default rectangle stays.
  if (!sv_RestorePlacement(g_pSettingsFramework, m_server ? m_addressKey : std::string(), &placement, &maximize))
    return;
  const int width = placement.normalRight - placement.normalLeft;
  const int height = placement.normalBottom - placement.normalTop;
  // A stored rectangle from 100 to 150 has a width of 50 and is ignored, so the window keeps its
  // default size.
  if (width < 100 || height < 100) return;  // a damaged placement
  SetSize(placement.normalLeft, placement.normalTop, width, height);
  // Maximized after the size is set, so that restoring the window returns it to the stored
  // rectangle.
  if (maximize) Maximize(true);
}

bool CServerView::CreateBars() {
  wxStatusBar* status = CreateStatusBar(2, wxSTB_DEFAULT_STYLE, wxID_ANY);
  if (!status) return false;
  const int widths[2] = {kStatusIconWidth, -1};
  status->SetStatusWidths(2, widths);
  status->SetStatusText(kServerIncompleteText, 1);
  // The new bar is visible, and ShowStatusBar does nothing when the state is unchanged. Recording
  // 1 first lets the next call hide the bar for a server that is not partial.
  m_statusBarShown = 1;
  ShowStatusBar(m_server && m_server->partial.load() == 1 ? 1 : 0);

  // The two bars side by side: "Filters" to the right of "Server Options".
  auto* strip = new wxPanel(this, wxID_ANY);
  m_optionsBar = new wxToolBar(strip, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_FLAT | wxTB_HORIZONTAL);
  m_optionsBar->SetName("Server Options");
  m_filtersBar = new wxToolBar(strip, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_FLAT | wxTB_HORIZONTAL);
  m_filtersBar->SetName("Filters");
  AddToolButtons(m_optionsBar, sv_ServerOptionsBar());
  AddToolButtons(m_filtersBar, sv_FiltersBar());
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(m_optionsBar, 0, wxEXPAND);
  row->Add(m_filtersBar, 0, wxEXPAND);
  strip->SetSizer(row);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(strip, 0, wxEXPAND);
  SetSizer(column);
  return true;
}

void CServerView::AddToolButtons(wxToolBar* bar, const std::vector<CServerToolButton>& buttons) {
  for (const CServerToolButton& button : buttons) {
    // A command of 0 stands for a separator.
    if (button.command == 0) {
      bar->AddSeparator();
      continue;
    }
    const std::string text = button.text;
    // The text holds the status bar help, a line break and the tooltip. "Long help\nTip" gives the
    // tooltip "Tip" and the help "Long help"; without a line break both get the whole text.
    const size_t newline = text.find('\n');
    const wxString tip = wx_FromBytes(text.substr(newline == std::string::npos ? 0 : newline + 1));
    const wxString help = wx_FromBytes(text.substr(0, newline));
    const wxItemKind kind = button.command == SV_ID_MAPSHOT ? wxITEM_CHECK : wxITEM_NORMAL;
    // Tools use translated ids; OnToolCommand and OnUpdateUi translate them back to commands.
    bar->AddTool(frame_CommandToWxId(button.command), tip, ButtonBitmap(button.command), tip, kind)
        ->SetLongHelp(help);
  }
  bar->Realize();
}

bool CServerView::CreateClient() {
  // The saved width needs an address key, so a window without a server takes the game's default.
  const int tabWidth = m_server ? sv_ReadTabWidth(g_pSettingsFramework, m_gameType, m_addressKey)
                                : sv_DefaultTabWidth(m_gameType);
  m_topSplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxSP_LIVE_UPDATE | wxSP_3DSASH);
  m_topSplitter->SetMinimumPaneSize(0);
  GetSizer()->Add(m_topSplitter, 1, wxEXPAND);
  // Both columns are children of the splitter and must exist before it is split.
  if (!CreateTabs(tabWidth) || !CreateRightColumn()) return false;
  m_topSplitter->SplitVertically(m_tabColumn, m_rightSplitter, tabWidth);

  m_mapshotVisible = m_server ? sv_ReadMapshotVisible(g_pSettingsFramework, m_addressKey) : 1;
  // The map row is created even when the setting hides it, so the toolbar button can bring it back
  // later.
  if (!m_mapshotVisible) ShowMapshotRow(0);
  Layout();
  return true;
}

bool CServerView::CreateTabs(int tabWidth) {
  m_tabColumn = new CThinView;
  if (!m_tabColumn->Create(m_topSplitter, wxID_ANY, wxDefaultPosition, wxSize(tabWidth, -1))) return false;
  m_tabColumn->CreateView([this](wxWindow* parent) -> wxWindow* {
    auto* tabs = new CTabViewXtEx;
    if (!tabs->Create(parent, wxID_ANY)) {
      tabs->wxWindow::Destroy();
      return nullptr;
    }
    // Set only after a successful Create, so a null m_tabView afterwards means the tab control
    // could not be made.
    m_tabView = tabs;
    return tabs;
  });
  if (!m_tabView) return false;
  m_tabView->SetTabPosition(0);
  m_tabView->SetTabAppearance(6);
  m_tabView->SetTabLayout(0);
  m_tabView->SetTabColor(4);

  // The game decides which tabs exist; the rest get no pane.
  const CServerTabs present = sv_TabsOf(m_gameType);
  for (const TabRow& row : kTabs) {
    if (!present.present[row.tab]) continue;
    ViewFactory factory;
    switch (row.tab) {
      case SV_TAB_PLAYERS: factory = playerview_Factory(); break;
      case SV_TAB_RULES: factory = ruleview_Factory(); break;
      case SV_TAB_ADMIN: factory = s_adminPaneFactory; break;
      default: factory = [](wxWindow* parent) -> wxWindow* { return new CServerPropertiesView(parent); };
    }
    if (!factory) continue;  // the Administration pane until the console has one
    // The image is registered under the same number that AddView receives, so it has to be loaded
    // before the tab is added.
    if (HICON icon = app_LoadIconFile(row.icon, 16, 16)) m_tabView->GetImageManager().SetIcon(row.icon, icon);
    m_tabPanes[row.tab] = m_tabView->AddView(factory, row.caption, static_cast<int>(row.icon), TRUE);
  }
  // A tab that was left out, or whose pane has another class, gives a null pointer here; later
  // code tests these pointers before using them.
  m_playersPane = dynamic_cast<CPlayerView*>(m_tabPanes[SV_TAB_PLAYERS]);
  m_rulesPane = dynamic_cast<CRuleView*>(m_tabPanes[SV_TAB_RULES]);
  m_adminPane = dynamic_cast<CServerAdminView*>(m_tabPanes[SV_TAB_ADMIN]);
  m_propertiesPane = dynamic_cast<CServerPropertiesView*>(m_tabPanes[SV_TAB_PROPERTIES]);
  SetAdminServer();
  if (m_playersPane) m_playersPane->SetServer(m_server, 1);
  if (m_rulesPane) m_rulesPane->SetServer(m_server);
  if (m_propertiesPane) m_propertiesPane->SetServer(m_server);
  // Posted rather than sent, so the panes pick up their colors once the message loop runs, after
  // the window is built.
  PostTo(m_playersPane, WM_SYSCOLORCHANGE);
  PostTo(m_rulesPane, WM_SYSCOLORCHANGE);
  // Comes last, because the pane must already be in m_tabPanes to be selected.
  SelectPane(m_initialPane);
  return true;
}

bool CServerView::CreateRightColumn() {
  m_rightSplitter = new wxSplitterWindow(m_topSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxSP_LIVE_UPDATE | wxSP_3DSASH);
  m_rightSplitter->SetMinimumPaneSize(0);
  m_teamsRow = new CThinView;
  m_mapRow = new CThinView;
  // A creation height of 600 gives the teams row 411; heights of 189 or less give 0 instead of a
  // negative size.
  m_rightRowHeight = std::max(0, m_creationHeight - 189);
  if (!m_teamsRow->Create(m_rightSplitter, wxID_ANY, wxDefaultPosition, wxSize(-1, m_rightRowHeight)) ||
      !m_mapRow->Create(m_rightSplitter, wxID_ANY, wxDefaultPosition, wxSize(kMapColumnWidth, kMapRowHeight)))
    return false;
  CCaptionView* teams = MakeCaptionView(m_teamsRow, "Teams", teamview_Factory());
  m_mapCaption = MakeCaptionView(m_mapRow, "Map", [](wxWindow* parent) -> wxWindow* { return new CMapView(parent); });
  if (!teams || !m_mapCaption) return false;
  // The thin view holds the caption view, which holds the real pane, so the pane is fetched from
  // the caption view.
  m_teamsPane = dynamic_cast<CTeamView*>(teams->GetView());
  m_mapPane = dynamic_cast<CMapView*>(m_mapCaption->GetView());
  if (m_teamsPane) {
    m_teamsPane->SetServer(m_server);
    PostTo(m_teamsPane, WM_SYSCOLORCHANGE);
  }
  m_rightSplitter->SplitHorizontally(m_teamsRow, m_mapRow, m_rightRowHeight);
  return true;
}

void CServerView::SetSmallIcon() {
  HICON icon = game_GetIcon(static_cast<DWORD>(m_gameType), 16);
  wxBitmap bitmap = icon ? wx_IconBitmap(icon) : wxBitmap();
  if (icon) DestroyIcon(icon);
  // Without a bitmap from the game's icon, the shared image list is tried at game type plus 4.
  // With 10 images, type 5 uses index 9, while type 6 would need index 10 and is skipped.
  if (!bitmap.IsOk() && g_gameIconList && m_gameType + 4 < g_gameIconList->GetImageCount())
    bitmap = g_gameIconList->GetBitmap(m_gameType + 4);
  // With neither source the frame keeps the icon it has.
  if (!bitmap.IsOk()) return;
  wxIcon small;
  small.CopyFromBitmap(bitmap);
  SetIcon(small);
}

// ---- panes --------------------------------------------------------------------------------

void CServerView::SelectPane(int paneIndex) {
  // The pane index is translated to a tab first; the request is ignored if this game has no such
  // tab.
  wxWindow* pane = m_tabPanes[sv_TabOfPane(paneIndex)];
  if (pane && m_tabView) m_tabView->SetActiveView(pane);
}

void CServerView::SetServer(CServerRecord* server) {
  // Windows may be touched only on their own thread, so a call from another one is posted and
  // arrives here again through WindowProc.
  if (!wnd_IsWindowThread()) {
    PostMessage(GetSafeHwnd(), WM_SV_SETSERVER, 0, reinterpret_cast<LPARAM>(server));
    return;
  }
  // The cached game type and address key are renewed before the panes are told, because
  // SetAdminServer reads the members. The map pane is not in this list: it receives the server
  // from Refresh.
  m_server = server;
  m_gameType = server ? server->gameType.load() : 0;
  m_addressKey.clear();
  if (server) srv_GetAddressKey(server, &m_addressKey);
  SetAdminServer();
  if (m_playersPane) m_playersPane->SetServer(server, 1);
  if (m_rulesPane) m_rulesPane->SetServer(server);
  if (m_propertiesPane) m_propertiesPane->SetServer(server);
  if (m_teamsPane) m_teamsPane->SetServer(server);
  if (m_tabView) Refresh(0);
}

void CServerView::SetAdminServer() {
  if (!m_adminPane) return;
  // The game type is passed before the server, both at creation and on a later change of server.
  m_adminPane->SetGameType(m_gameType);
  m_adminPane->SetServer(m_server);
}

void CServerView::Refresh(int forceTitle) {
  if (!wnd_IsWindowThread()) {
    PostRefresh(GetSafeHwnd(), forceTitle);
    return;
  }
  if (!m_server) return;
  // The panes are told by posted messages, so they redraw after this call returns. Panes that are
  // absent are passed over.
  PostTo(m_playersPane, WM_SV_SERVERUPDATED);
  PostTo(m_rulesPane, WM_SV_SERVERUPDATED);
  PostTo(m_mapPane, WM_SV_MAPSERVER, 0, reinterpret_cast<LPARAM>(m_server));
  PostTo(m_teamsPane, WM_SV_TEAMSUPDATED);
  std::string map;
  srv_GetMap(m_server, &map);
  // The plan compares the map with the one of the last refresh, so m_lastMap may be replaced only
  // afterwards.
  const CServerRefreshPlan plan = sv_PlanRefresh(forceTitle, map, m_lastMap, m_server->partial.load(), m_statusBarShown);
  if (plan.setTitle) UpdateTitle();
  m_lastMap = map;
  // A negative value means the status bar stays as it is.
  if (plan.showStatus >= 0) ShowStatusBar(plan.showStatus);
}

void CServerView::UpdateTitle() { SetTitle(wx_FromBytes(sv_TitleOf(m_server, nullptr))); }

void CServerView::NotifyAppearanceChanged() {
  PostTo(m_rulesPane, WM_SV_APPEARANCECHANGED);
  PostTo(m_playersPane, WM_SV_APPEARANCECHANGED);
}

void CServerView::ShowStatusBar(int show) {
  wxStatusBar* status = GetStatusBar();
  // Both sides are reduced to 0 or 1, so a show value of 5 does not count as a change when the bar
  // is already visible.
  if (!status || (show ? 1 : 0) == m_statusBarShown) return;
  m_statusBarShown = show ? 1 : 0;
  status->Show(m_statusBarShown != 0);
  // Showing or hiding the bar changes the client area, and the size event makes the frame lay
  // itself out again.
  SendSizeEvent();
}

void CServerView::ShowMapshotRow(int show) {
  // Recorded before the splitter is tested, because the toolbar check mark and the saved setting
  // follow this value.
  m_mapshotVisible = show ? 1 : 0;
  if (!m_rightSplitter) return;
  if (!show) {
    // Unsplitting only hides the map row; the window survives and can be split in again.
    if (m_rightSplitter->IsSplit()) m_rightSplitter->Unsplit(m_mapRow);
    return;
  }
  if (!m_rightSplitter->IsSplit()) {
    m_mapRow->Show();
    const int height = m_rightSplitter->GetClientSize().GetHeight();
    // With a height of 500 the teams row gets 351 and the map its 149. If there is no room for
    // that, 0 lets the splitter divide the space evenly.
    m_rightSplitter->SplitHorizontally(m_teamsRow, m_mapRow, height > kMapRowHeight ? height - kMapRowHeight : 0);
  }
}

// ---- timer, size and close ----------------------------------------------------------------

void CServerView::OnTimer() {
  // Each tick ends the running timer and starts a new one, because the interval can differ from
  // one tick to the next. If sv_TimerTick returns 0, no timer is started.
  KillTimer(kServerTimerId);
  CServerTimerServices services;
  // The globals are loaded when the service is called; with no scheduler it reports 0, and the
  // ping service below does the same.
  services.requery = [](CServerRecord* server) {
    CRefreshSchedulerList* schedulers = g_pRefreshSchedulers.load();
    return schedulers ? schedulers->AddServer(server, 1) : 0;
  };
  services.ping = [](CServerRecord* server) {
    CPingFramework* ping = g_pPingFramework.load();
    return ping ? ping->QueuePing(server, 0) : 0;
  };
  // Pointers to the stop flags are passed, so the tick reads their present values.
  services.paused = &g_paused;
  services.lanShutdown = &g_lanShutdown;
  if (const unsigned next = sv_TimerTick(services, m_server)) SetTimer(kServerTimerId, next);
}

void CServerView::OnFrameSize(wxSizeEvent& event) {
  event.Skip();
  // An iconized or hidden window has no useful client size, and moving the sashes then would lose
  // their positions.
  if (IsIconized() || !IsShown()) return;
  // Deferred so that the default layout started by Skip is finished and the splitters have their
  // new sizes.
  CallAfter([this] { LayoutOnResize(); });
}

// The map column keeps its size; the tabbed column takes what is left.
void CServerView::LayoutOnResize() {
  const wxSize client = GetClientSize();
  if (client.GetHeight() > 238 && m_rightSplitter && m_rightSplitter->IsSplit()) {
    const int height = m_rightSplitter->GetSize().GetHeight();
    // A splitter height of 600 puts the sash at 451 and leaves 149 below it for the map. In
    // windows too small for this the sash stays where it is.
    m_rightSplitter->SetSashPosition(std::max(0, height - kMapRowHeight));
  }
  if (client.GetWidth() > 260 && m_topSplitter && m_topSplitter->IsSplit()) {
    const int width = m_topSplitter->GetSize().GetWidth();
    // A splitter width of 900 puts the sash at 727, leaving 173 for the right column.
    m_topSplitter->SetSashPosition(std::max(0, width - 173));
  }
}

// The event is neither skipped nor vetoed; OnClose does all the closing, including the
// destruction.
void CServerView::OnCloseEvent(wxCloseEvent& /*event*/) { OnClose(); }

void CServerView::OnClose() {
  // Closing can start from the wxWidgets event as well as from WM_CLOSE; the guard keeps the
  // settings from being saved and the window from being destroyed twice.
  if (m_closing) return;
  m_closing = true;
  CSettingsFramework* settings = g_pSettingsFramework;
  WINDOWPLACEMENT placement;
  placement.showCmd = IsMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  const wxRect rect = GetRect();
  placement.normalLeft = rect.GetLeft();
  placement.normalTop = rect.GetTop();
  // wxRect's right and bottom edges are inclusive. A left of 100 and a width of 800 give 899, so 1
  // is added to make right minus left equal 800 again when the placement is restored.
  placement.normalRight = rect.GetRight() + 1;
  placement.normalBottom = rect.GetBottom() + 1;
  sv_SavePlacement(settings, m_server ? m_addressKey : std::string(), &placement);
  // Unregistered before it is destroyed, so that opening this server again does not find a window
  // that is going away.
  if (CMainFrame* frame = g_pMainFrame.load()) frame->UnregisterServerWindow(GetSafeHwnd());
  // The width is read while the pane still exists; 128 stands in when the game has no players tab.
  const int playersWidth = m_playersPane ? m_playersPane->GetSize().GetWidth() : 128;
  if (m_server) sv_WriteCloseSettings(settings, m_addressKey, m_mapshotVisible, playersWidth, std::time(nullptr));
  KillTimer(kServerTimerId);
  Hide();
  Destroy();
}

bool CServerView::Destroy() {
  // The panes go first (the Administration pane closes its console).
  for (wxWindow* pane : {static_cast<wxWindow*>(m_playersPane), static_cast<wxWindow*>(m_rulesPane),
                         static_cast<wxWindow*>(m_adminPane)}) {
    if (pane) pane->Hide();
  }
  // A top-level window is only queued for deletion here, so the members stay valid until the
  // calling handler has returned.
  return wxFrame::Destroy();
}

// ---- commands -----------------------------------------------------------------------------

bool CServerView::IsCommandEnabled(UINT command) const {
  switch (command) {
    case SV_ID_WATCH: return m_server && !watch_FindServerEntry(m_server);
    case SV_ID_STOP_WATCHING: return m_server && watch_FindServerEntry(m_server);
    case SV_ID_CREATE_FILTER:
      // Needs the rules pane in front with a row selected, because the filter is made from that
      // selection.
      return m_rulesPane && m_tabView && m_tabView->GetActiveView() == m_rulesPane && m_rulesPane->HasSelection();
    default: return true;
  }
}

void CServerView::RunCommand(UINT command) {
  // Showing or hiding the map is the one command that works without a server.
  if (!m_server && command != SV_ID_MAPSHOT) return;
  CMainFrame* frame = g_pMainFrame.load();
  const HWND frameWindow = frame ? frame->GetHwnd() : 0;
  const LPARAM server = reinterpret_cast<LPARAM>(m_server);
  switch (command) {
    case SV_ID_CONNECT:
    case SV_ID_CONNECT_PASSWORD:
      if (CSorvenixView* tree = g_pTreeView.load()) PostMessage(tree->GetHwnd(), WM_SV_CONNECT, 0, server);
      return;
    case SV_ID_CONNECT_DEMO: launch_ConnectToServer(g_pTreeView.load(), m_server, 1, nullptr, 0); return;
    case SV_ID_WATCH:
    case SV_ID_STOP_WATCHING:
    case SV_ID_ADMINISTER:
      // The main frame carries out these commands; this window passes the same command number on.
      if (frameWindow) PostMessage(frameWindow, WM_COMMAND, command, 0);
      return;
    case SV_ID_ADD_FRIEND: {
      CPlayerRecord* player = m_playersPane ? m_playersPane->GetSelectedPlayer() : nullptr;
      // Needs a selected player as well as a main frame to receive the message; otherwise nothing
      // happens.
      if (player && frameWindow)
        PostMessage(frameWindow, WM_SV_EDITPLAYERWATCH, static_cast<WPARAM>(m_gameType),
                    reinterpret_cast<LPARAM>(player));
      return;
    }
    case SV_ID_HIGHLIGHT:
      if (CContentsView* list = g_pContentsView.load()) PostMessage(list->GetHwnd(), WM_SV_SELECTSERVER, 0, server);
      return;
    case SV_ID_MAPSHOT: ShowMapshotRow(m_mapshotVisible ? 0 : 1); return;
    case SV_ID_CREATE_FILTER:
      // Tested again here because a command can also arrive as WM_COMMAND, without passing through
      // a disabled button.
      if (IsCommandEnabled(command)) PostTo(m_rulesPane, WM_COMMAND, SV_ID_RULES_CREATE_FILTER);
      return;
    default: return;
  }
}

void CServerView::OnToolCommand(wxCommandEvent& event) { RunCommand(frame_WxIdToCommand(event.GetId())); }

void CServerView::OnUpdateUi(wxUpdateUIEvent& event) {
  const UINT command = frame_WxIdToCommand(event.GetId());
  event.Enable(IsCommandEnabled(command));
  if (command == SV_ID_MAPSHOT) event.Check(m_mapshotVisible != 0);
}

LRESULT CServerView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      // Ticks of other timers are swallowed as well: the message counts as handled either way.
      if (wParam == kServerTimerId) OnTimer();
      return 0;
    // Refreshes and server changes posted from other threads arrive here on the window thread, so
    // the calls now do their work instead of posting again.
    case WM_SV_SERVERUPDATED: Refresh(static_cast<int>(wParam)); return 0;
    case WM_SV_SETSERVER: SetServer(reinterpret_cast<CServerRecord*>(lParam)); return 0;
    case WM_SV_APPEARANCECHANGED: NotifyAppearanceChanged(); return 0;
    case WM_SV_SELECTPANE: SelectPane(static_cast<int>(static_cast<intptr_t>(wParam))); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_COMMAND: RunCommand(static_cast<UINT>(wParam)); return 0;
    default: return CWndBase::WindowProc(message, wParam, lParam);
  }
}
