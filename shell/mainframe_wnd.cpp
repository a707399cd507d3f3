/*
 * Builds the main window around a docking manager and routes commands and messages to the views,
 * dialogs and services that carry them out. Create makes the client area, menus, toolbars and
 * panes, records the default arrangement, loads the saved one, and then binds the handlers and
 * starts the workers. Menu events, WM_COMMAND messages and the tray menu's commands meet in
 * OnCommand, which posts them to the tree or the server list or acts itself. Closing runs
 * RunCloseSequence, which the user can call off, and then Destroy, which stops the workers before
 * it frees the data they use.
 */
#include "shell/mainframe_wnd.h"

#include <cstdio>

#include <wx/accel.h>
#include <wx/aui/auibar.h>
#include <wx/aui/dockart.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/taskbar.h>
#include <wx/utils.h>

#include "controls/caption.h"
#include "controls/hostviews.h"
#include "controls/listctrl.h"
#include "controls/tipbutton.h"
#include "core/messages.h"
#include "core/modcatalog.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/fileutil.h"
#include "filters/filterapply.h"
#include "filters/filterlist.h"
#include "filters/serverfilter.h"
#include "filters/filterstore.h"
#include "filters/playerwatch.h"
#include "filters/history.h"
#include "filters/wx/friendsframe.h"
#include "filters/wx/historyview.h"
#include "filters/wx/searchwindow.h"
#include "core/neighbours/events.h"
#include "core/neighbours/friends.h"
#include "core/neighbours/views.h"
#include "core/serverregistry.h"
#include "core/settings.h"
#include "filters/wx/filterbrowser.h"
#include "filters/wx/filtereditor.h"
#include "filters/wx/regionbrowser.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/wx/vkeys.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"
#include "query/ftpupload.h"
#include "query/lanbroadcast.h"
#include "query/pingframework.h"
#include "query/masterclient.h"
#include "query/queryworker.h"
#include "query/refreshjob.h"
#include "query/scheduler.h"
#include "query/stopflags.h"
#include "shell/app.h"
#include "shell/appicons.h"
#include "shell/appwindow.h"
#include "shell/commandids.h"
#include "shell/commandservice.h"
#include "shell/contentsview.h"
#include "shell/frameglobals.h"
#include "shell/framelayout.h"
#include "shell/frametables.h"
#include "shell/framelinks.h"
#include "shell/gamegraphics.h"
#include "shell/gameicons_wx.h"
#include "shell/customizedlg.h"
#include "shell/customizemodel.h"
#include "shell/layoutdialogs.h"
#include "shell/mapview.h"
#include "shell/playerview.h"
#include "shell/regionlookup.h"
#include "shell/ruleview.h"
#include "shell/searchlinks.h"
#include "shell/serverview.h"
#include "shell/statusview.h"
#include "shell/treeview.h"
#include "shell/updates.h"
#include "shell/versioncheck.h"

namespace {

constexpr const char* kFrameGroup = "Settings\\Frame";
constexpr const char* kWindowGroup = "Settings\\Window";
constexpr int kEventApplicationShutdown = 2;
constexpr int kEventApplicationPaused = 3;
constexpr int kEventApplicationResumed = 4;
constexpr int kStatusStripHeight = 22;
constexpr int kClientGap = 4;
constexpr int kClientBorder = 2;

// Publishes the list in g_pContentsView, where the frame looks it up for each command it hands on.
// A list whose Create failed is deleted and the global stays as it was.
wxWindow* CreateServerList(wxWindow* parent) {
  auto* list = new CContentsListView;
  if (!list->Create(parent, wxID_ANY)) {
    delete list;
    return nullptr;
  }
  list->SetName("ContentsView");
  g_pContentsView.store(list);
  return list;
}

// The view is returned whatever its class; g_pStatusView is set only when it really is a
// CStatusPaneView. A null view fails the cast and passes through as null.
wxWindow* CreateStatusPane(wxWindow* parent) {
  wxWindow* view = CStatusPaneView::CreateInHost(parent);
  if (auto* status = dynamic_cast<CStatusPaneView*>(view)) g_pStatusView.store(status);
  return view;
}

// The frame's tray icon: its clicks become WM_SV_TRAYNOTIFY to the frame.
class CFrameTrayIcon : public wxTaskBarIcon {
 public:
  // The handlers post instead of calling the frame, so the frame acts after the icon's own event
  // handler has returned. That matters because the frame's answer can be to destroy this icon.
  CFrameTrayIcon(HWND frame, int id) : m_frame(frame), m_id(id) {
    Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) {
      PostMessage(m_frame, WM_SV_TRAYNOTIFY, static_cast<WPARAM>(m_id), WM_LBUTTONDBLCLK);
    });
    Bind(wxEVT_TASKBAR_RIGHT_DOWN, [this](wxTaskBarIconEvent&) {
      PostMessage(m_frame, WM_SV_TRAYNOTIFY, static_cast<WPARAM>(m_id), WM_RBUTTONDOWN);
    });
    // The tray menu's commands are the frame's commands.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
      PostMessage(m_frame, WM_COMMAND, frame_WxIdToCommand(event.GetId()), 0);
    });
  }

 private:
  HWND m_frame;
  int m_id;
};

// Commands handed on unchanged to the tree view.
bool IsTreeCommand(UINT command) {
  switch (command) {
    case ID_NEW_FOLDER:
    case ID_FOLDER_PROPERTIES:
    case ID_DELETE_FOLDER:
    case ID_REFRESH_FOLDER:
    case ID_IMPORT:
    case ID_EXPORT:
    case ID_STOP:
    case ID_QUERY_WHEN_REFRESHING:
    case ID_FIND_INTERNET_GAMES:
    case ID_PING_FOLDER:
    case ID_ADD_GAMES:
    case ID_REFRESH_SELECTED:
    case ID_INSTALL_LOCATION:
    case ID_HIDE_GAME:
    // The exception to the rule above: OnCommand hands this one on as ID_HIDE_GAME.
    case ID_HIDE_MODIFICATION:
      return true;
    default:
      return false;
  }
}

// Commands handed on unchanged to the server list.
bool IsServerListCommand(UINT command) {
  // Both ends of the range belong to the list; the switch adds the commands that are named one by
  // one.
  if (command >= ID_SERVERLIST_RANGE_FIRST && command <= ID_SERVERLIST_RANGE_LAST) return true;
  switch (command) {
    case ID_NEW_SERVER:
    case ID_DELETE:
    case ID_OPEN_SERVER_WINDOW:
    case ID_SPECTATE:
    case ID_REMOTE_ADMIN:
    case ID_PING_SELECTED:
    case ID_TRACEROUTE:
    case ID_WATCH_SERVER:
    case ID_OPEN_CONTAINING_FOLDER:
    case ID_STOP_WATCHING:
    case ID_MOVE_TO_NEW_FOLDER:
    // The Edit menu and its keys act on the servers of the list.
    case ID_EDIT_COPY:
    case ID_EDIT_PASTE:
    case ID_EDIT_SELECT_ALL:
      return true;
    default:
      return false;
  }
}

// The two ids without a pane count as pane commands too. They end in TogglePane, which returns at
// once, and so do not reach the later tests of OnCommand.
bool IsPaneCommand(UINT command) {
  return frame_FindPane(command) != nullptr || command == ID_PANE_NONE_244 || command == ID_PANE_NONE_250;
}

// The column chooser's entries: command 1000 + column id.
bool IsColumnCommand(UINT command) { return command >= ID_COLUMN_FIRST && command <= ID_COLUMN_FIRST + 99; }

// The menu text of each command, without its mnemonic.
std::map<UINT, std::string> CommandTexts() {
  std::map<UINT, std::string> texts;
  for (const CMenuSpec& item : frame_MenuBar()) {
    // Pop-ups, separators and items without text give no entry. When a command stands in several
    // menus, the last text in the table wins.
    if ((item.kind != MENU_ITEM && item.kind != MENU_CHECK) || !item.text) continue;
    texts[item.id] = customize_MenuText(item.text);
  }
  return texts;
}

// Asks the fixed menu table, not m_checkable, so column and theme entries added while the program
// runs do not count here.
bool IsCheckableCommand(UINT command) {
  for (const CMenuSpec& item : frame_MenuBar()) {
    if (item.kind == MENU_CHECK && item.id == command) return true;
  }
  return false;
}

// Reads one menu up to its MENU_END and leaves *at behind that end, so the caller goes on with
// what follows. For File, Open, Sub, X, END, Exit, END the caller starts at 1: Open is read, Sub
// at 2 recurses from 3 and comes back with 5, then Exit and the last END leave *at at 7.
wxMenu* BuildMenu(const std::vector<CMenuSpec>& items, size_t* at) {
  auto* menu = new wxMenu;
  while (*at < items.size()) {
    const CMenuSpec& item = items[(*at)++];
    switch (item.kind) {
      case MENU_ITEM:
        menu->Append(frame_CommandToWxId(item.id), wx_FromBytes(item.text));
        break;
      case MENU_CHECK:
        menu->AppendCheckItem(frame_CommandToWxId(item.id), wx_FromBytes(item.text));
        break;
      case MENU_SEPARATOR:
        menu->AppendSeparator();
        break;
      case MENU_POPUP: {
        wxMenu* sub = BuildMenu(items, at);
        // A pop-up with a command id can be found by it (the column chooser).
        if (item.id)
          menu->Append(frame_CommandToWxId(item.id), wx_FromBytes(item.text), sub);
        else
          menu->AppendSubMenu(sub, wx_FromBytes(item.text));
        break;
      }
      // Ends this level only; the caller's level continues after it.
      case MENU_END:
        return menu;
    }
  }
  // A table that runs out without MENU_END still gives the menu read so far.
  return menu;
}

// Translates the bits one by one, since the table's flags and the toolkit's are separate sets.
// Shift with Ctrl gives wxACCEL_SHIFT | wxACCEL_CTRL, and 0 stays wxACCEL_NORMAL.
int WxModifiers(int modifiers) {
  int flags = wxACCEL_NORMAL;
  if (modifiers & ACCEL_SHIFT) flags |= wxACCEL_SHIFT;
  if (modifiers & ACCEL_CTRL) flags |= wxACCEL_CTRL;
  if (modifiers & ACCEL_ALT) flags |= wxACCEL_ALT;
  return flags;
}

// A direction other than left or right docks at the bottom.
int AuiDirection(int direction) {
  switch (direction) {
    case PANE_DOCK_LEFT: return wxAUI_DOCK_LEFT;
    case PANE_DOCK_RIGHT: return wxAUI_DOCK_RIGHT;
    default: return wxAUI_DOCK_BOTTOM;
  }
}

// Relies on CreateToolbars naming its panes "toolbar" plus a number and on the docking manager
// writing the name first in an entry. Change either and the toolbars drop out of the saved command
// bars.
bool IsToolbarEntry(const wxString& entry) { return entry.StartsWith("name=toolbar"); }

// Whether other panes are tabbed into this one: then its docked pane holds
// a notebook from the start.
bool HeadsGroup(UINT paneId) {
  for (const CPaneSpec& pane : frame_Panes()) {
    if (pane.tabbedInto == paneId) return true;
  }
  return false;
}

}  // namespace

// The frame makes these three views through the pointers, so a replacement must be set before
// Create to take effect.
FrameViewCreator g_frameCreateTreeView = treeview_Create;
FrameViewCreator g_frameCreateStatusView = CreateStatusPane;
FrameViewCreator g_frameCreateServerList = CreateServerList;

// ---- construction ------------------------------------------------------------------------

CMainFrameWnd::CMainFrameWnd() {
  // The place to read from; SaveLayout later changes m_layoutPath to the place to write to.
  m_layoutPath = frame_LayoutReadPath(g_configFolder, g_appFolder);
  g_pMainFrame.store(this);
}

// Repeats part of Destroy, because app_CreateMainFrame deletes a frame that never got its window
// without going through Destroy.
CMainFrameWnd::~CMainFrameWnd() {
  StopWorkers();
  RemoveTrayIcon(FRAME_TRAY_MAIN);
  // The tray menu hangs in no menu bar and PopupMenu does not take it over, so the frame owns it.
  delete m_trayMenu;
  CMainFrame* self = this;
  // Clears the global only while it still points to this frame; a frame stored after this one
  // stays in place.
  g_pMainFrame.compare_exchange_strong(self, nullptr);
}

// Gives up at the first part that fails. m_created is then still false, which keeps OnCommand,
// OnUpdateUi and OnMenuOpen idle until app_CreateMainFrame has taken the frame down.
bool CMainFrameWnd::Create() {
  if (!wxFrame::Create(nullptr, wxID_ANY, wx_FromBytes(APP_PRODUCT_NAME), wxDefaultPosition,
                       wxSize(1024, 720), wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN))
    return false;
  AttachWindow(this);
  // Has to come before the first AddPane, which CreateClientStrip makes for the client area.
  m_paneManager.SetManagedWindow(this);
  if (!CreateClient()) return false;

  wxStatusBar* status = CreateStatusBar(5);
  if (!status) return false;
  // The two fields with -1 share the width that is left. The three of 48 pixels are fields 2, 3
  // and 4, where UpdateIndicators writes the lock keys.
  const int widths[5] = {-1, -1, 48, 48, 48};
  status->SetStatusWidths(5, widths);

  CreateMenus();
  CreateAccelerators();
  if (!g_resetGui) RestorePlacement();
  frame_ReadDisplaySettings();
  ReadLayoutNames();
  // Before the toolbars: on a first run the images are then complete when CreateToolbars asks for
  // them. Otherwise the buttons may start with empty pictures, which OnIconsReady replaces.
  StartCommandIcons();
  if (!CreateToolbars()) return false;

  if (CSettingsFramework* settings = g_pSettingsFramework)
    m_stickyPanes = settings->GetBool(kFrameGroup, "StickyPanes", 1, 1);
  CreatePanes();
  frame_ReadMapshotSettings();

  if (CSettingsFramework* settings = g_pSettingsFramework) {
    // The old value is kept before the store is brought up to date, because LoadLayout decides by
    // it. After a change of the pane format the panes keep their default places in this run, and
    // the next run finds the new number.
    m_paneCountAtStart = settings->GetInt(kFrameGroup, "PaneCount", 0, 1);
    if (m_paneCountAtStart != FRAME_PANE_LAYOUT_VERSION)
      settings->SetInt(kFrameGroup, "PaneCount", FRAME_PANE_LAYOUT_VERSION);
  }
  m_themes.SetInstalled(theme_InstalledList());
  m_themes.ApplySaved();
  m_paneManager.Update();
  // Taken before LoadLayout, so that ID_RESET_PANE_LAYOUT leads back to the built-in arrangement
  // and not to the one the user saved.
  m_defaultLayout = m_paneManager.SavePerspective().utf8_string();
  if (!g_resetGui) LoadLayout();
  // The Resume path puts the Pause texts in place; nothing is paused.
  SetPauseControls(ID_PAUSE);

  // Bound after the parts exist: size, menu and update events raised while they were being built
  // did not reach these handlers.
  Bind(wxEVT_MENU, &CMainFrameWnd::OnMenu, this);
  Bind(wxEVT_MENU_OPEN, &CMainFrameWnd::OnMenuOpen, this);
  Bind(wxEVT_UPDATE_UI, &CMainFrameWnd::OnUpdateUi, this);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrameWnd::OnClose, this);
  Bind(wxEVT_ICONIZE, &CMainFrameWnd::OnIconize, this);
  Bind(wxEVT_IDLE, &CMainFrameWnd::OnIdle, this);
  // The lock keys change with a key press (every one reaches the frame as a
  // char hook first) or while another window had the keyboard.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    m_indicatorsStale = true;
    event.Skip();
  });
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
    m_indicatorsStale = true;
    event.Skip();
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    OnMoveOrSize();
    event.Skip();
  });
  Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
    OnMoveOrSize();
    event.Skip();
  });
  // Opens the command handlers. The workers come last because StartWorkers reads the views that
  // the panes have set up.
  m_created = true;
  StartWorkers();
  return true;
}

bool CMainFrameWnd::CreateClient() {
  srv_InitRegistries();
  gfx_LoadGameGraphics();
  const std::string catalogue = path_Join(g_appFolder, "Data\\server-side-filters.xml");
  const std::string icons = path_Join(g_appFolder, "Graphics\\Icons\\Modifications");
  // The tree pane is made later in Create, so the pointer can be null here; the handle passed on
  // is then 0.
  CSorvenixView* tree = g_pTreeView.load();
  modcat_Load(catalogue.c_str(), icons.c_str(), tree ? tree->GetHwnd() : 0, g_pSettingsFramework);
  watch_LoadPlayerList("start");

  if (!CreateClientStrip()) return false;

  frame_ReadClientSettings();
  if (CSettingsFramework* settings = g_pSettingsFramework)
    filter_SetEnabled(settings->GetBool("Settings\\Filters", "FilteringEnabled", 1, 1));
  filter_ReloadAll(path_Join(g_appFolder, "Filters\\").c_str(), GetSafeHwnd());
  ftp_LoadWininet();
  // An empty address is passed as null, not as an empty string.
  lan_OpenBroadcastSockets(g_bindLocalIpAddress.empty() ? nullptr : g_bindLocalIpAddress.c_str());

  size_t at = 1;  // the tray menu is the pop-up that the table opens with
  m_trayMenu = BuildMenu(frame_TrayMenu(), &at);
  return true;
}

// The status strip of fixed height above the "Contents" caption view, with
// a fixed gap between them; neither can be resized by the user.
bool CMainFrameWnd::CreateClientStrip() {
  m_client = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN, "ClientArea");
  auto* statusRow = new CThinView;
  auto* contentsRow = new CThinView;
  if (!statusRow->Create(m_client, wxID_ANY) || !contentsRow->Create(m_client, wxID_ANY)) return false;

  // The lambda reads the creator pointer when the view is made.
  m_statusView = statusRow->CreateView([](wxWindow* parent) -> wxWindow* {
    return g_frameCreateStatusView(parent);
  });
  contentsRow->SetInitialUpdate(FALSE);
  wxWindow* contents = contentsRow->CreateView([this](wxWindow* parent) -> wxWindow* {
    auto* caption = new CCaptionView;
    if (!caption->Create(parent, wxID_ANY)) {
      caption->wxWindow::Destroy();
      return nullptr;
    }
    caption->SetName("Contents");
    m_contentsCaption = caption;
    return caption;
  });
  // m_contentsCaption is set inside the callback above, so it can be checked only now. A null view
  // makes Create fail.
  if (!m_statusView || !contents || !m_contentsCaption) return false;

  CCaptionView* caption = m_contentsCaption;
  caption->SetCaptionPosition(0);
  caption->SetCaptionBorders(1);
  caption->SetCaptionHeight(19);
  caption->SetCaptionColorScheme(2, 5, 16, 2, 5, 24);
  caption->CreateCaptionFont(14, "Arial", FALSE);
  caption->SetCaptionText("Contents", nullptr);
  caption->CreateView(
      [this](wxWindow* parent) -> wxWindow* {
        // Kept by the frame as well as by the caption view, since Destroy releases the list by
        // itself ahead of the other child windows.
        m_serverList = g_frameCreateServerList(parent);
        return m_serverList;
      },
      "ContentsView", nullptr, TRUE);

  // Proportion 0 holds the strip at its height while the contents row takes the rest. With 2
  // pixels of border above, 22 for the strip and 4 for the gap, the contents row starts 28 pixels
  // down.
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  statusRow->SetMinSize(wxSize(-1, kStatusStripHeight));
  sizer->Add(statusRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kClientBorder);
  sizer->AddSpacer(kClientGap);
  sizer->Add(contentsRow, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kClientBorder);
  m_client->SetSizer(sizer);
  // The centre pane gets the space that the docked panes leave, and has neither a dock side nor a
  // border of its own.
  m_paneManager.AddPane(m_client, wxAuiPaneInfo().Name("client").CenterPane().PaneBorder(false));
  return true;
}

// Each pop-up at the top level becomes a menu of the bar. BuildMenu moves the index past that
// menu's end, so the loop meets the next pop-up and not the items inside the last one.
void CMainFrameWnd::CreateMenus() {
  auto* bar = new wxMenuBar;
  const std::vector<CMenuSpec>& items = frame_MenuBar();
  size_t at = 0;
  while (at < items.size()) {
    const CMenuSpec& item = items[at++];
    if (item.kind != MENU_POPUP) continue;
    bar->Append(BuildMenu(items, &at), wx_FromBytes(item.text));
  }
  SetMenuBar(bar);
  // OnUpdateUi consults this set before it checks an item; the column and theme menus add their
  // entries when they are filled.
  for (const CMenuSpec& item : items) {
    if (item.kind == MENU_CHECK) m_checkable.insert(item.id);
  }
  // Finding the submenu works because BuildMenu gives a pop-up with a command id an item with that
  // id. OnMenu compares the source of a column command with this pointer.
  if (wxMenuItem* columns = bar->FindItem(frame_CommandToWxId(ID_COLUMNS))) m_columnsMenu = columns->GetSubMenu();
}

// Builds the whole table from m_shortcuts and puts it in place of the old one, so it must run
// after each change of m_shortcuts.
void CMainFrameWnd::CreateAccelerators() {
  std::vector<wxAcceleratorEntry> entries;
  for (const CAccelSpec& accel : m_shortcuts) {
    const int key = vk_ToWxKey(accel.virtualKey);
    // A key the toolkit cannot name gets no accelerator, but it stays in m_shortcuts and is saved
    // again with the layout.
    if (key == 0) continue;
    entries.emplace_back(WxModifiers(accel.modifiers), key, frame_CommandToWxId(accel.command));
  }
  wxAcceleratorTable table(static_cast<int>(entries.size()), entries.data());
  SetAcceleratorTable(table);
}

// Makes one docked bar for each entry of the toolbar table, taking labels from the menu texts. A
// button whose command is in no menu gets an empty label.
bool CMainFrameWnd::CreateToolbars() {
  const std::map<UINT, std::string> texts = CommandTexts();
  int position = 0;
  for (const CToolbarSpec& toolbar : frame_Toolbars()) {
    auto* bar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORZ_LAYOUT);
    bar->SetName(wx_FromBytes(toolbar.title));
    for (UINT id : toolbar.buttons) {
      // An id of 0 in the table stands for a separator.
      if (id == 0) {
        bar->AddSeparator();
        continue;
      }
      auto text = texts.find(id);
      const wxString label = text == texts.end() ? wxString() : wx_FromBytes(text->second.c_str());
      const wxItemKind kind = IsCheckableCommand(id) ? wxITEM_CHECK : wxITEM_NORMAL;
      bar->AddTool(frame_CommandToWxId(id), label, CommandBitmap(id), label, kind);
    }
    // The toolkit lays out the tools here; it must follow the last AddTool.
    bar->Realize();
    char name[32];
    // The name identifies the bar in a stored arrangement, so it is made from the resource id,
    // which does not depend on the order of the table.
    std::snprintf(name, sizeof name, "toolbar%d", toolbar.resourceId);
    // The bars are laid out horizontally, so docking at the left and right sides is turned off.
    // The position counts up along one row.
    m_paneManager.AddPane(bar, wxAuiPaneInfo()
                                   .Name(name)
                                   .Caption(wx_FromBytes(toolbar.title))
                                   .ToolbarPane()
                                   .Top()
                                   .Row(0)
                                   .Position(position++)
                                   .LeftDockable(false)
                                   .RightDockable(false));
    m_toolbars[toolbar.resourceId] = bar;
  }
  // The map holds one bar for an id. Two table entries with the same id would leave it smaller
  // than the table and fail the start.
  return m_toolbars.size() == frame_Toolbars().size();
}

void CMainFrameWnd::CreatePanes() {
  // The table's order counts: a tabbed pane needs the pane it belongs to made before it, otherwise
  // CreatePane returns without making it.
  for (const CPaneSpec& pane : frame_Panes()) CreatePane(pane.id);
  // The first tab of each group is the one shown.
  for (CPaneSlot& slot : m_panes) {
    if (slot.group && slot.order == 0) slot.group->SetSelection(0);
  }
  CSorvenixView* tree = g_pTreeView.load();
  // Posted, so the tree handles it when messages are next taken from the queue, not in the middle
  // of Create.
  if (tree) PostMessage(tree->GetHwnd(), WM_SV_PANECREATED, 0, 0);
}

// Makes the host window of a pane, docks it or adds it as a tab, and has FillPane put the view in.
// An unknown id, or a pane that already has a slot, changes nothing.
void CMainFrameWnd::CreatePane(UINT paneId) {
  const CPaneSpec* pane = frame_FindPane(paneId);
  if (!pane || FindSlot(paneId)) return;
  CPaneSlot slot;
  slot.id = paneId;
  const wxString title = wx_FromBytes(pane->title);
  if (pane->tabbedInto) {
    const CPaneSlot* head = FindSlot(pane->tabbedInto);
    if (!head || !head->group) return;
    // All tabs of a group share the notebook and the docking name of the first pane; showing or
    // hiding that name acts on the group as a whole.
    slot.group = head->group;
    slot.auiName = head->auiName;
    // The place among the tabs, counted before this page is added: the first pane has 0, the next
    // 1, then 2. It stays with the slot when tabs are removed, and ShowPane uses it to put them
    // back.
    slot.order = static_cast<int>(slot.group->GetPageCount());
    slot.host = new wxPanel(slot.group, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN, title);
    slot.group->AddPage(slot.host, title);
  } else {
    char name[32];
    std::snprintf(name, sizeof name, "pane%u", paneId);
    slot.auiName = name;
    wxWindow* docked = nullptr;
    // The notebook has to exist before the panes tabbed into it are made, so the first pane of a
    // group is docked inside one from the start.
    if (HeadsGroup(paneId)) {
      slot.group = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxSize(pane->width, pane->height),
                                  wxNB_BOTTOM, name);
      slot.host = new wxPanel(slot.group, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN, title);
      slot.group->AddPage(slot.host, title);
      docked = slot.group;
    } else {
      slot.host = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(pane->width, pane->height),
                              wxCLIP_CHILDREN, title);
      docked = slot.host;
    }
    m_paneManager.AddPane(docked, wxAuiPaneInfo()
                                      .Name(name)
                                      .Caption(title)
                                      .Direction(AuiDirection(pane->direction))
                                      .Layer(0)
                                      .Row(0)
                                      .Position(pane->dockPosition)
                                      .BestSize(pane->width, pane->height)
                                      .CloseButton(true)
                                      .MaximizeButton(false));
  }
  // FillPane adds the view to this sizer, so it has to be set first.
  slot.host->SetSizer(new wxBoxSizer(wxVERTICAL));
  // Stored before the view is made. If the view fails, the pane stays with an empty host and later
  // calls of CreatePane leave it alone. Adding to the vector can move the slots, so pointers from
  // FindSlot taken earlier must not be used afterwards.
  m_panes.push_back(slot);
  FillPane(paneId, slot.host);
}

// Makes the view that belongs to the pane and stretches it over the host. A null view leaves the
// host empty.
void CMainFrameWnd::FillPane(UINT paneId, wxWindow* host) {
  wxWindow* view = nullptr;
  switch (paneId) {
    case ID_PANE_GAMESFOLDERS:
      view = g_frameCreateTreeView(host);
      break;
    case ID_PANE_REGIONFILTERS:
      view = regionbrowser_Create(host, g_appFolder);
      break;
    case ID_PANE_HISTORY:
      searchlinks_Install();
      view = historybrowser_Create(host);
      // CreatePane fills a pane once, so the start-up entry is written once for a frame; without a
      // history framework it is left out.
      if (CHistoryFramework* history = g_pHistoryFramework.load())
        history->AddItem(0, HISTORY_APPLICATION_STARTUP, 0, nullptr, nullptr, 0, nullptr);
      break;
    case ID_PANE_PLAYERS:
      // The cast gives null for a view of another class. The pane then stays empty, and the
      // workers and the close sequence have no player view to use.
      m_playersView = dynamic_cast<CPlayerView*>(playerview_Factory()(host));
      view = m_playersView;
      break;
    case ID_PANE_RULES:
      m_rulesView = dynamic_cast<CRuleView*>(ruleview_Factory()(host));
      view = m_rulesView;
      break;
    case ID_PANE_FRIENDS:
      view = friendsframe_CreateDockedPane(host);
      break;
    case ID_PANE_MAPSHOT: {
      auto* caption = new CCaptionView;
      if (!caption->Create(host, 1)) {
        caption->wxWindow::Destroy();
        return;
      }
      caption->SetName("CaptionMapView");
      caption->SetCaptionHeight(20);
      caption->SetCaptionBorders(1);
      caption->CreateView([](wxWindow* parent) -> wxWindow* { return new CMapView(parent); },
                          "MapView", nullptr, TRUE);
      // Set last, when the map view inside the caption has been made; StartWorkers passes this
      // handle to the selected-server worker.
      m_mapPane.store(caption->GetSafeHwnd());
      view = caption;
      break;
    }
    default:
      return;  // the filter browsers come once the filters are loaded
  }
  if (!view) return;
  host->GetSizer()->Add(view, 1, wxEXPAND);
  host->Layout();
}

void CMainFrameWnd::RestorePlacement() {
  CSettingsFramework* settings = g_pSettingsFramework;
  if (!settings) return;
  WINDOWPLACEMENT placement;
  int maximize = 0;
  if (!settings->RestoreWindowPlacement(kWindowGroup, "Application", &placement, &maximize)) return;
  // Right and bottom lie one past the window: left 100 and right 1124 give a width of 1024.
  const int width = placement.normalRight - placement.normalLeft;
  const int height = placement.normalBottom - placement.normalTop;
  // A placement too small to use is a damaged one.
  if (width < 200 || height < 150) return;
  // Size first, then maximise, so that leaving the maximised state later returns to this
  // rectangle.
  SetSize(placement.normalLeft, placement.normalTop, width, height);
  // Recorded by hand, since OnMoveOrSize ignores a frame that is not shown yet.
  m_normalRect = GetRect();
  if (maximize) Maximize(true);
}

void CMainFrameWnd::ReadLayoutNames() { m_layouts.Read(g_pSettingsFramework); }

// The saved arrangement: the panes only when it was written in the pane
// format of this version; the toolbars always.
void CMainFrameWnd::LoadLayout() {
  CFrameLayout layout;
  if (frame_ReadLayoutFile(m_layoutPath, &layout) != 0) return;
  // The shortcuts do not depend on the pane format, so they are taken before the format is
  // checked.
  ApplyShortcuts(layout.shortcuts);
  // Both conditions are needed: an old format may name panes differently, and an empty text holds
  // no arrangement to load.
  if (m_paneCountAtStart == FRAME_PANE_LAYOUT_VERSION && !layout.dockingPanes.empty()) {
    m_paneManager.LoadPerspective(wxString::FromUTF8(layout.dockingPanes.c_str()), true);
    return;
  }
  ApplyCommandBarsOnly(layout.commandBars);
}

// Picks the toolbar entries out of a stored arrangement and applies them one by one, which leaves
// the panes where they are. Entries for bars that do not exist are skipped.
void CMainFrameWnd::ApplyCommandBarsOnly(const std::string& perspective) {
  const wxArrayString entries = wxSplit(wxString::FromUTF8(perspective.c_str()), '|', '\\');
  for (const wxString& entry : entries) {
    if (!IsToolbarEntry(entry)) continue;
    // From "name=toolbar7;caption=Main" the first cut leaves "toolbar7;caption=Main" and the
    // second "toolbar7".
    const wxString name = entry.AfterFirst('=').BeforeFirst(';');
    wxAuiPaneInfo& pane = m_paneManager.GetPane(name);
    if (!pane.IsOk()) continue;
    // Works on a copy: the stored text knows no window pointers, so the live window and floating
    // frame are put back before the copy replaces the pane's record.
    wxAuiPaneInfo loaded = pane;
    m_paneManager.LoadPaneInfo(entry, loaded);
    loaded.window = pane.window;
    loaded.frame = pane.frame;
    pane = loaded;
  }
  m_paneManager.Update();
}

// ---- closing ------------------------------------------------------------------------------

void CMainFrameWnd::OnClose(wxCloseEvent& event) {
  // When the close cannot be vetoed, the frame is destroyed even though an editor called the close
  // off; Destroy then takes the remaining editors down without asking.
  if (!RunCloseSequence()) {
    if (event.CanVeto()) {
      event.Veto();
      return;
    }
  }
  Destroy();
}

// False when the user called the close off: then nothing has changed.
bool CMainFrameWnd::RunCloseSequence() {
  while (!m_filterEditors.empty()) {
    IFrameFilterEditor* editor = m_filterEditors.front();
    if (!editor->PromptSaveChanges()) return false;
    // The editor leaves the list before it is destroyed, so the loop moves on, and a later report
    // of its closing finds nothing to remove.
    m_filterEditors.erase(m_filterEditors.begin());
    editor->DestroyEditor();
  }
  // The stop flags go up only when no editor has objected, since the program must keep working
  // after a close that was called off.
  g_lanShutdown.store(1);
  g_shutdown.store(1);
  searchwnd_SaveAndHide();
  // The views write their settings now, while their windows still exist; Destroy comes after this
  // sequence.
  if (auto* list = dynamic_cast<CContentsListView*>(m_serverList)) list->SaveColumns();
  if (m_playersView) m_playersView->SaveColumnSettings();
  if (m_rulesView) m_rulesView->SaveSortSettings();
  if (m_contentsCaption) m_contentsCaption->DetachView();
  if (CPingFramework* ping = g_pPingFramework.load()) ping->RequestStop();
  if (CHistoryFramework* history = g_pHistoryFramework.load())
    history->AddItem(0, HISTORY_APPLICATION_SHUTDOWN, 0, nullptr, nullptr, 0, nullptr);
  if (CEventsFramework* events = g_pEventsFramework.load()) events->FireEvent(kEventApplicationShutdown);
  // Sent, not posted, so each server window has handled its close before the sequence goes on.
  m_serverWindows.ForEach([](HWND window) { SendMessage(window, WM_CLOSE, 0, 0); });
  // Before Hide below, because SavePlacement can take a fresh rectangle only from a frame that is
  // shown. The flag keeps a second pass from writing again.
  if (!m_layoutSaved) {
    SaveLayout();
    SavePlacement();
    m_layoutSaved = 1;
  }
  // A frame that is already hidden here may be sitting in the tray, and its icon must not outlive
  // it.
  if (!IsShown()) RemoveTrayIcon(FRAME_TRAY_MAIN);
  Hide();
  return true;
}

// Always into the settings folder; the copy shipped in the install folder's
// Data stays as it is, for every user and every later first start.
void CMainFrameWnd::SaveLayout() {
  m_layoutPath = frame_LayoutWritePath(g_configFolder);
  frame_WriteLayoutFile(m_layoutPath, CaptureLayout());
}

// Stores the last normal rectangle even when the frame is maximised, with the maximised state
// beside it in showCmd. If no normal rectangle was recorded, the current one serves.
void CMainFrameWnd::SavePlacement() {
  CSettingsFramework* settings = g_pSettingsFramework;
  if (!settings) return;
  OnMoveOrSize();
  WINDOWPLACEMENT placement;
  placement.showCmd = IsMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  const wxRect rect = m_normalRect.IsEmpty() ? GetRect() : m_normalRect;
  // With left 100 and width 1024, right becomes 1124; RestorePlacement subtracts the two and gets
  // 1024 back.
  placement.normalLeft = rect.GetLeft();
  placement.normalTop = rect.GetTop();
  placement.normalRight = rect.GetLeft() + rect.GetWidth();
  placement.normalBottom = rect.GetTop() + rect.GetHeight();
  settings->SaveWindowPlacement(kWindowGroup, "Application", &placement);
}

// Takes the frame apart once; a further call goes straight to the base class. The order is the
// point: editors, workers and the server list go before the filters, and the registries go last,
// after the queries have been joined. Freeing a registry earlier would pull records from under a
// running worker.
bool CMainFrameWnd::Destroy() {
  if (m_destroying) return wxFrame::Destroy();
  m_destroying = true;
  friendsframe_Destroy();
  for (IFrameFilterEditor* editor : m_filterEditors) editor->DestroyEditor();
  m_filterEditors.clear();
  // The workers hold handles and pointers of the pane views, so they stop while those views still
  // exist.
  StopWorkers();
  RemoveTrayIcon(FRAME_TRAY_MAIN);
  if (m_contentsCaption) m_contentsCaption->DetachView();
  if (m_serverList) {
    // Waits for workers still handing servers to the list.
    if (auto* self = dynamic_cast<CContentsView*>(m_serverList)) view_ReleaseContentsView(self);
    m_serverList->Destroy();
    m_serverList = nullptr;
  }
  // Changed filters are written before the shut-down of the filter list.
  filter_SaveModified();
  filter_Shutdown();
  // The registries and the catalogue go only once no worker can reach them.
  g_lanShutdown.store(1);
  g_shutdown.store(1);
  // Waits for the query threads. The two flags above have to be set before, or the wait could last
  // until the queries end by themselves.
  query_JoinAll();
  srv_FreeRegistries();
  ftp_UnloadWininet();
  lan_CloseBroadcastSockets();
  modcat_FreeAll();
  watch_FreeAllPlayerEntries();
  gfx_FreeGameGraphics();
  // The docking manager must let go of the frame before the frame's window is destroyed.
  m_paneManager.UnInit();
  return wxFrame::Destroy();
}

// ---- the frame's workers -------------------------------------------------------------------

HWND CMainFrameWnd::PaneHandle(UINT paneId) const {
  const CPaneSlot* slot = FindSlot(paneId);
  auto* window = slot ? dynamic_cast<CWndBase*>(slot->host) : nullptr;
  return window ? window->GetSafeHwnd() : 0;
}

void CMainFrameWnd::StartWorkers() {
  CCaptionView* caption = m_contentsCaption;
  // The lambda keeps the caption pointer itself, so the counter must be stopped before the caption
  // goes; Destroy sees to that through StopWorkers.
  m_statusCounter = std::make_unique<CStatusCounter>([caption](const std::string& text) {
    // The caption view takes its text from any thread.
    if (caption) caption->SetCaptionText(text.c_str(), nullptr);
  });
  m_statusCounter->Start();

  CSelectedServerTargets targets;
  targets.players = m_playersView ? m_playersView->GetSafeHwnd() : PaneHandle(ID_PANE_PLAYERS);
  targets.rules = m_rulesView ? m_rulesView->GetSafeHwnd() : PaneHandle(ID_PANE_RULES);
  // The Mapshot pane's caption view hands the server to its map view.
  targets.map = m_mapPane.load() ? m_mapPane.load() : PaneHandle(ID_PANE_MAPSHOT);
  targets.refreshSelected = &g_refreshSelectedServer;
  // Looks the server's window up by address key. A server without an open window has nothing to
  // refresh.
  targets.refreshServerWindow = [this](CServerRecord* record) {
    std::string key;
    srv_GetText(record, SRV_TEXT_ADDRESSKEY, &key);
    if (HWND window = m_serverWindows.Find(key.c_str())) CServerView::PostRefresh(window, 0);
  };
  // Without a tree view the worker gets no requery function at all; with one, a missing scheduler
  // list or record gives 0.
  if (g_pTreeView.load()) {
    targets.requery = [](CServerRecord* record) {
      CRefreshSchedulerList* schedulers = g_pRefreshSchedulers.load();
      return schedulers && record ? schedulers->AddServer(record, 1) : 0;
    };
  }
  m_selectedServer = std::make_unique<CSelectedServerWorker>(std::move(targets));
  m_selectedServer->Start();
}

// Can run more than once, and does when Destroy is followed by the destructor: the thread is
// joined only while it is joinable, since joining it twice would throw.
void CMainFrameWnd::StopWorkers() {
  if (m_statusCounter) m_statusCounter->Stop();
  if (m_selectedServer) m_selectedServer->Stop();
  // The loader writes into m_commandImages, a member, so it has to be finished before the frame's
  // memory goes.
  if (m_iconLoader.joinable()) m_iconLoader.join();
}

// On a first run the icons are there before the window first shows; later
// a thread decodes them and the window thread makes the bitmaps when it
// hears they are ready.
void CMainFrameWnd::StartCommandIcons() {
  if (g_firstRun.load()) {
    frame_AssignCommandIcons(&m_commandImages);
    return;
  }
  // The handle is fetched here so that the thread needs no call on the window to find out where to
  // post.
  const HWND frame = GetSafeHwnd();
  try {
    m_iconLoader = std::thread([this, frame] {
      frame_AssignCommandIcons(&m_commandImages);
      PostMessage(frame, WM_SV_ICONSREADY, 0, 0);
    });
  } catch (...) {
    frame_AssignCommandIcons(&m_commandImages);
  }
}

// Returns a picture in any case. CopyCommandIcon hands out a copy, which is destroyed here as soon
// as the bitmap has been made from it.
wxBitmap CMainFrameWnd::CommandBitmap(UINT command) const {
  HICON icon = m_commandImages.CopyCommandIcon(command);
  wxBitmap bitmap = icon ? wx_IconBitmap(icon) : wxBitmap();
  DestroyIcon(icon);
  if (bitmap.IsOk()) return bitmap;
  // No icon file: an empty picture of the size, so the buttons keep their places.
  wxImage empty(16, 16);
  // A new alpha channel starts opaque, so all 256 pixels are set to transparent by hand.
  empty.InitAlpha();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) empty.SetAlpha(x, y, 0);
  return wxBitmap(empty);
}

// Runs on the window thread after the loader's message and swaps the pictures of buttons and panes
// for the decoded ones.
void CMainFrameWnd::OnIconsReady() {
  // The loader may finish while the frame goes: the docking manager is
  // released then and must not be updated.
  if (m_destroying) return;
  for (auto& [resourceId, bar] : m_toolbars) {
    for (size_t i = 0; i < bar->GetToolCount(); ++i) {
      wxAuiToolBarItem* tool = bar->FindToolByIndex(static_cast<int>(i));
      // Separators carry no command and no picture.
      if (!tool || tool->GetKind() == wxITEM_SEPARATOR) continue;
      bar->SetToolBitmap(tool->GetId(), CommandBitmap(frame_WxIdToCommand(tool->GetId())));
    }
    bar->Realize();
    bar->Refresh();
  }
  for (CPaneSlot& slot : m_panes) {
    wxAuiPaneInfo& pane = m_paneManager.GetPane(wxString::FromUTF8(slot.auiName.c_str()));
    // Panes with a notebook are left out: their tabs share one docking name, and no single tab's
    // icon would fit it.
    if (pane.IsOk() && !slot.group) pane.Icon(CommandBitmap(slot.id));
  }
  m_paneManager.Update();
}

// Hands the folder's server set to the counter thread, whose result arrives in the caption text.
// Before the workers start there is no counter, and the call does nothing.
void CMainFrameWnd::RecountServers(DWORD folderCode) {
  CViewFramework* store = g_pViewFramework;
  if (!m_statusCounter || !store) return;
  m_statusCounter->Queue(store->FindSet(folderCode));
}

// The worker decides whether the changed server is the selected one. Before StartWorkers the
// change is dropped.
void CMainFrameWnd::OnServerChanged(CServerRecord* server) {
  if (m_selectedServer) m_selectedServer->RequeueIfSelected(server);
}

void CMainFrameWnd::SetSelectedServer(CServerRecord* server) {
  if (m_selectedServer) m_selectedServer->QueueSelectedServer(server);
}

CServerRecord* CMainFrameWnd::GetSelectedServer() const {
  return m_selectedServer ? m_selectedServer->GetSelectedServer() : nullptr;
}

// ---- the per-server window registry -----------------------------------------------------

HWND CMainFrameWnd::FindServerWindow(const char* addressKey) { return m_serverWindows.Find(addressKey); }

void CMainFrameWnd::RegisterServerWindow(HWND window, const char* addressKey) {
  m_serverWindows.Register(window, addressKey);
}

void CMainFrameWnd::UnregisterServerWindow(HWND window) { m_serverWindows.Unregister(window); }

void CMainFrameWnd::RekeyServerWindow(const char* oldKey, const char* newKey) {
  m_serverWindows.Rekey(oldKey, newKey);
}

// ---- taskbar progress -----------------------------------------------------------------

void CMainFrameWnd::SetTaskbarProgress(uint64_t completed, uint64_t total) {
  // The counts are stored before the shown flag, and GetTaskbarProgress reads the flag first. A
  // reader that sees the flag raised by this call therefore does not get counts from before it.
  m_taskbarCompleted.store(completed);
  m_taskbarTotal.store(total);
  m_taskbarShown.store(1);
}

void CMainFrameWnd::ClearTaskbarProgress() { m_taskbarShown.store(0); }

CTaskbarProgress CMainFrameWnd::GetTaskbarProgress() const {
  CTaskbarProgress progress;
  progress.shown = m_taskbarShown.load();
  progress.completed = m_taskbarCompleted.load();
  progress.total = m_taskbarTotal.load();
  return progress;
}

// ---- dialogs and editors ----------------------------------------------------------------

void CMainFrameWnd::SetModelessDialog(int kind, wxWindow* dialog) {
  // One dialog is remembered for a kind, and null forgets it. The map does not destroy anything:
  // whoever removes an entry also takes the dialog down.
  if (dialog)
    m_dialogs[kind] = dialog;
  else
    m_dialogs.erase(kind);
}

wxWindow* CMainFrameWnd::GetModelessDialog(int kind) const {
  auto it = m_dialogs.find(kind);
  return it == m_dialogs.end() ? nullptr : it->second;
}

// Called when a modeless dialog reports that it is done, with 0 for OK. What is needed from the
// dialog is read first, then its entry is removed and the dialog destroyed.
void CMainFrameWnd::OnDialogDone(int kind, LPARAM result) {
  switch (kind) {
    case FRAME_DIALOG_UPDATEOFFER:
      // The exchange takes the pointer out of the global in one step, so a second report finds
      // null and does not delete the same dialog again.
      if (CUpdatesAvailable* offer = g_pUpdatesAvailable.exchange(nullptr)) {
        offer->DestroyWindow();
        delete offer;
      }
      break;
    case FRAME_DIALOG_SAVELAYOUT: {
      auto* dialog = dynamic_cast<CLayoutSaveDlg*>(GetModelessDialog(kind));
      // The name is copied while the dialog still exists. SaveNewLayout runs after it has gone, so
      // a message box from the save does not appear over the old dialog.
      const std::string name = dialog ? dialog->GetLayoutName() : std::string();
      m_dialogs.erase(kind);
      if (dialog) dialog->Destroy();
      if (dialog && result == 0) SaveNewLayout(name);
      break;
    }
    case FRAME_DIALOG_MANAGELAYOUTS: {
      auto* dialog = dynamic_cast<CLayoutManageDlg*>(GetModelessDialog(kind));
      // The rows come from the list control, so they must be read before Destroy. Cancel skips
      // this and leaves the slots alone.
      if (dialog && result == 0) m_layouts.ApplyManagerRows(dialog->GetRows(), g_pSettingsFramework, g_configFolder);
      m_dialogs.erase(kind);
      if (dialog) dialog->Destroy();
      break;
    }
    case FRAME_DIALOG_NEWVERSION:
    case FRAME_DIALOG_QUICKCONNECT: {
      wxWindow* dialog = GetModelessDialog(kind);
      m_dialogs.erase(kind);
      if (dialog) dialog->Destroy();
      break;
    }
    default:
      break;
  }
}

// New editors go to the end, so the close sequence asks them in the order in which they were
// opened.
void CMainFrameWnd::AddFilterEditor(IFrameFilterEditor* editor) {
  if (editor) m_filterEditors.push_back(editor);
}

// An editor that is not in the list changes nothing. The pointer is only compared, so this also
// works for an editor that is already going away.
void CMainFrameWnd::ForgetFilterEditor(IFrameFilterEditor* editor) {
  m_filterEditors.erase(std::remove(m_filterEditors.begin(), m_filterEditors.end(), editor), m_filterEditors.end());
}

// Every open editor of the filter goes, without asking: the filter is deleted.
void CMainFrameWnd::CloseFilterEditors(const CServerFilter* filter) {
  // Collected first, because ForgetFilterEditor changes m_filterEditors and would upset a loop
  // running over it.
  std::vector<IFrameFilterEditor*> closing;
  for (IFrameFilterEditor* editor : m_filterEditors) {
    if (editor->GetSourceFilter() == filter) closing.push_back(editor);
  }
  for (IFrameFilterEditor* editor : closing) {
    ForgetFilterEditor(editor);
    editor->DestroyEditor();
  }
}

// ---- messages and commands ---------------------------------------------------------------

LRESULT CMainFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam));
      return 0;
    case WM_TIMER:
      OnTimer(wParam);
      return 0;
    case WM_SV_TRAYNOTIFY:
      OnTrayNotify(static_cast<int>(wParam), static_cast<UINT>(lParam));
      return 0;
    // Takes the same way as the Exit command, so open filter editors can still call it off.
    case WM_SV_QUIT:
      OnCommand(ID_EXIT);
      return 0;
    // Treated as a double click on the tray icon: the window is shown and raised, and the icon is
    // removed shortly afterwards.
    case WM_SV_ACTIVATEINSTANCE:
      OnTrayNotify(FRAME_TRAY_MAIN, WM_LBUTTONDBLCLK);
      return 0;
    case WM_SV_DIALOGDONE:
      OnDialogDone(static_cast<int>(wParam), lParam);
      return 0;
    case WM_SV_VERSIONINFO:
      // A null result must not reach SetModelessDialog, because null would make the frame forget a
      // dialog that is still open.
      if (wxWindow* dialog = update_OnVersionInfo(GetSafeHwnd(), this, reinterpret_cast<CVersionInfo*>(lParam),
                                                  GetModelessDialog(FRAME_DIALOG_NEWVERSION) != nullptr))
        SetModelessDialog(FRAME_DIALOG_NEWVERSION, dialog);
      return 0;
    case WM_SV_COMMANDSTATE:
      m_commandStates.OnCommandState(wParam, lParam);
      return 0;
    case WM_SV_COMMANDCHECK:
      m_commandStates.OnCommandCheck(wParam, lParam);
      return 0;
    case WM_SV_FILTERSRELOADED:
      OnFiltersReloaded();
      return 0;
    case WM_SV_EDITFILTER:
      OnEditFilter(reinterpret_cast<CServerFilter*>(lParam));
      return 0;
    case WM_SV_FILTERADDED:
    case WM_SV_FILTERREMOVED:
    case WM_SV_FILTERREPLACED:
      RelayToFilterBrowser(message, wParam, lParam);
      return 0;
    case WM_SV_NEWFILTER:
      OnNewFilter(static_cast<int>(wParam), reinterpret_cast<const CServerFilter*>(lParam));
      return 0;
    case WM_SV_DELETEFILTER:
      OnDeleteFilter(reinterpret_cast<CServerFilter*>(lParam));
      return 0;
    case WM_SV_ICONSREADY:
      OnIconsReady();
      return 0;
    case WM_SYSCOLORCHANGE:
      if (HWND search = searchwnd_Handle()) PostMessage(search, WM_SYSCOLORCHANGE, 0, 0);
      m_serverWindows.ForEach([](HWND window) { PostMessage(window, WM_SYSCOLORCHANGE, 0, 0); });
      return 0;
    case WM_SV_CHILDCLOSED:
      // A wParam of 0 is offered to the search window and 1 means a filter editor. What neither
      // takes falls through to the friends window and then to the base class.
      if (wParam == 0 && searchwnd_OnChildClosed(static_cast<HWND>(lParam))) return 0;
      if (wParam == 1) {
        ForgetFilterEditor(reinterpret_cast<IFrameFilterEditor*>(lParam));
        return 0;
      }
      [[fallthrough]];
    default:
      if (friendsframe_OnMessage(GetSafeHwnd(), message, wParam, lParam)) return 0;
      return CWndBase::WindowProc(message, wParam, lParam);
  }
}

void CMainFrameWnd::OnMenu(wxCommandEvent& event) {
  const UINT command = frame_WxIdToCommand(event.GetId());
  // Menu commands of child windows that they did not handle bubble up
  // here; only the frame's own commands are taken, and the column
  // commands only from the View menu's chooser.
  wxObject* source = event.GetEventObject();
  // Two commands are admitted by name besides the range that starts at ID_PANE_GAMESFOLDERS. Other
  // ids are skipped so that the toolkit can go on looking for a handler.
  const bool ownCommand =
      command >= ID_PANE_GAMESFOLDERS || command == ID_HIDE_GAME || command == ID_HIDE_MODIFICATION;
  const bool taken = IsColumnCommand(command) ? source && source == m_columnsMenu : ownCommand;
  if (!taken) {
    event.Skip();
    return;
  }
  // The toolbar's Columns button opens the chooser under itself.
  if (command == ID_COLUMNS) {
    // The cast gives null when the command comes from a menu; it then goes on to OnCommand.
    if (auto* bar = wxDynamicCast(source, wxAuiToolBar)) {
      ShowColumnsPopup(bar);
      return;
    }
  }
  OnCommand(command);
}

// The chooser is filled as the pop-up that holds it opens, so it is whole
// before it is shown.
void CMainFrameWnd::OnMenuOpen(wxMenuEvent& event) {
  // Skipped at once, so the toolkit's own handling goes on whichever way this returns.
  event.Skip();
  wxMenu* menu = event.GetMenu();
  if (!m_created || !menu || !m_columnsMenu) return;
  // FindChildItem looks only at the direct items of the menu that opens, so a submenu is refilled
  // when its parent opens and not for other menus.
  if (menu->FindChildItem(frame_CommandToWxId(ID_COLUMNS))) FillColumnsMenu(m_columnsMenu);
  if (menu->FindChildItem(frame_CommandToWxId(ID_LAYOUT_LOAD))) RebuildLoadMenu();
  if (menu->FindChildItem(frame_CommandToWxId(ID_THEME_CUSTOM))) RebuildCustomThemeMenu();
}

// Empties the menu and fills it from the server list's columns; without a list it stays empty. It
// serves both the View menu's chooser and the pop-up under the toolbar.
void CMainFrameWnd::FillColumnsMenu(wxMenu* menu) {
  if (!menu) return;
  std::vector<CContentsView::CColumnsMenuEntry> entries;
  if (CContentsView* list = g_pContentsView.load()) list->FillColumnsMenu(&entries);
  while (menu->GetMenuItemCount() > 0) menu->Destroy(menu->FindItemByPosition(0));
  for (const CContentsView::CColumnsMenuEntry& entry : entries) {
    const UINT command = ID_COLUMN_FIRST + static_cast<UINT>(entry.id);
    // Ids from 0 to 99 fit the command range. A column with id 100 would get ID_COLUMN_FIRST +
    // 100, which OnCommand would not take as a column, so it is left out.
    if (!IsColumnCommand(command)) continue;
    menu->AppendCheckItem(frame_CommandToWxId(command), wx_FromBytes(entry.title.c_str()));
    menu->Check(frame_CommandToWxId(command), entry.shown != 0);
    // Without this entry OnUpdateUi would not set the item's check mark.
    m_checkable.insert(command);
  }
}

void CMainFrameWnd::ShowColumnsPopup(wxAuiToolBar* bar) {
  wxMenu popup;
  // The choice comes back as a return value and goes directly to OnCommand. OnMenu would refuse
  // it, since this pop-up is not m_columnsMenu.
  FillColumnsMenu(&popup);
  if (popup.GetMenuItemCount() == 0) return;
  const wxRect tool = bar->GetToolRect(frame_CommandToWxId(ID_COLUMNS));
  const int chosen = bar->GetPopupMenuSelectionFromUser(popup, tool.GetBottomLeft());
  if (chosen != wxID_NONE) OnCommand(frame_WxIdToCommand(chosen));
}

// Tries the groups of commands in turn and ends with the switch; the first group that knows a
// command takes it. Commands that arrive before the frame is complete or while it is being
// destroyed are dropped.
void CMainFrameWnd::OnCommand(UINT command) {
  if (!m_created || m_destroying) return;
  CSorvenixView* tree = g_pTreeView.load();
  if (command == ID_REFRESH_ALL) {
    if (tree) tree->RefreshAll();
    return;
  }
  if (IsTreeCommand(command)) {
    const UINT handed = command == ID_HIDE_MODIFICATION ? ID_HIDE_GAME : command;
    // Posted like the list commands below, so the view acts after this handler has returned;
    // without a tree the command is dropped.
    if (tree) PostMessage(tree->GetHwnd(), WM_COMMAND, handed, 0);
    return;
  }
  if (IsServerListCommand(command)) {
    if (CContentsView* list = g_pContentsView.load()) PostMessage(list->GetHwnd(), WM_COMMAND, command, 0);
    return;
  }
  if (command == ID_SERVER_PROPERTIES) {
    if (CContentsView* list = g_pContentsView.load()) PostMessage(list->GetHwnd(), WM_SV_SHOWSERVERPROPERTIES, 0, 0);
    return;
  }
  if (IsPaneCommand(command)) {
    TogglePane(command);
    return;
  }
  if (IsColumnCommand(command)) {
    if (CContentsView* list = g_pContentsView.load()) list->ToggleColumn(static_cast<int>(command - ID_COLUMN_FIRST));
    return;
  }
  if (command >= ID_LAYOUT_FIRST && command <= ID_LAYOUT_LAST) {
    // The command carries the slot: ID_LAYOUT_FIRST + 3 loads slot 3.
    LoadNamedLayout(static_cast<int>(command - ID_LAYOUT_FIRST));
    return;
  }
  // Theme commands are recognised by m_themes, which says whether it took this one.
  if (m_themes.OnCommand(command)) return;
  CSettingsFramework* settings = g_pSettingsFramework;
  const std::string page = frame_MakerPageUrl(command, settings);
  // An empty address means that the command is not a maker page, and the search goes on.
  if (!page.empty()) {
    app_OpenWithDesktop(page);
    return;
  }
  switch (command) {
    case ID_FRIENDS_WINDOW:
      searchlinks_Install();
      friendsframe_ShowWindow();
      break;
    case ID_SEARCH:
      searchlinks_Install();
      searchwnd_Open(GetSafeHwnd(), this);
      break;
    case ID_EXIT:
      // The close sets the stop flags itself, once no editor called it off.
      Close(false);
      break;
    case ID_CHECK_NEW_VERSION:
      update_StartVersionCheck(1);
      break;
    case ID_APP_ABOUT:
      CSorvenixApp::OnAppAbout(this);
      break;
    case ID_SHOW_WINDOW:
      // Goes the way of a double click on the tray icon, which also arranges for the icon to be
      // removed.
      PostMessage(GetSafeHwnd(), WM_SV_TRAYNOTIFY, FRAME_TRAY_MAIN, WM_LBUTTONDBLCLK);
      break;
    case ID_INCLUDE_INTERNET_GAMES:
      // A switch of two states, stored at once so that it survives a program that does not close
      // in the normal way.
      g_includeInternetGames = g_includeInternetGames ? 0 : 1;
      if (settings) settings->SetBool("Settings\\Refreshing", "IncludeInternetGames", g_includeInternetGames);
      break;
    case ID_AUTO_REFRESH:
      g_autoRefresh = g_autoRefresh ? 0 : 1;
      if (settings) settings->SetBool("Settings\\Refreshing", "AutoRefresh", g_autoRefresh);
      break;
    case ID_RESET_PANE_LAYOUT:
      // Restores docking only; shortcuts and the saved layout file are not touched here.
      m_paneManager.LoadPerspective(wxString::FromUTF8(m_defaultLayout.c_str()), true);
      break;
    case ID_STOP_REGION_FILTERING:
      regionbrowser_ToggleFiltering();
      break;
    case ID_PAUSE:
      // The control carries Resume while the program is paused.
      if (m_pauseCommand == ID_RESUME) ResumeProgram();
      else PauseProgram();
      break;
    case ID_RESUME:
      ResumeProgram();
      break;
    case ID_LAYOUT_SAVE:
      OpenLayoutDialog(LAYOUT_DIALOG_SAVE);
      break;
    case ID_QUICKSTART_GUIDE:
      app_OpenWithDesktop(frame_QuickStartUrl(g_appFolder));
      break;
    case ID_ORGANIZE_FILTERS:
      app_OpenWithDesktop(frame_FiltersFolder(g_appFolder));
      break;
    case ID_REGION_LOOKUP:
      StartRegionLookup();
      break;
    case ID_EDIT_FILTER:
    case ID_DELETE_FILTER:
      // Works on the filter pane that has the keyboard focus. The request is posted, so the editor
      // or the question opens after the command has ended.
      if (CFilterBrowserView* browser = ActiveFilterBrowser()) {
        if (CServerFilter* filter = browser->GetSelectedFilter())
          PostMessage(GetSafeHwnd(), command == ID_EDIT_FILTER ? WM_SV_EDITFILTER : WM_SV_DELETEFILTER, 0,
                      reinterpret_cast<LPARAM>(filter));
      }
      break;
    case ID_STOP_FILTERING:
      filter_SetEnabled(filter_IsEnabled() ? 0 : 1);
      // The list is told to filter again, because the servers it shows were chosen under the old
      // state.
      if (CContentsView* list = g_pContentsView.load()) PostMessage(list->GetHwnd(), WM_SV_REFILTER, 0, 0);
      if (settings) settings->SetBool("Settings\\Filters", "FilteringEnabled", filter_IsEnabled());
      break;
    case ID_STICKY_PANES:
      m_stickyPanes = m_stickyPanes ? 0 : 1;
      if (settings) settings->SetBool(kFrameGroup, "StickyPanes", m_stickyPanes);
      break;
    case ID_LAYOUT_MANAGE:
      OpenLayoutDialog(LAYOUT_DIALOG_MANAGE);
      break;
    case ID_CUSTOMIZE:
    case ID_CUSTOMIZE_TOOLBARS:
    case ID_CUSTOMIZE_MENUS:
    case ID_CUSTOMIZE_KEYBOARD:
      OpenCustomize(customize_PageOfCommand(command));
      break;
    default:
      break;
  }
}

// The timer number carries the icon: FRAME_TRAY_TIMER_FIRST + FRAME_TRAY_MAIN removes the main
// icon. Killing the timer first makes it fire once, and numbers outside the range are ignored.
void CMainFrameWnd::OnTimer(UINT_PTR id) {
  if (id < FRAME_TRAY_TIMER_FIRST || id > FRAME_TRAY_TIMER_LAST) return;
  KillTimer(id);
  RemoveTrayIcon(static_cast<int>(id - FRAME_TRAY_TIMER_FIRST));
}

void CMainFrameWnd::OnTrayNotify(int iconId, UINT mouseMessage) {
  if (iconId == FRAME_TRAY_MAIN && mouseMessage == WM_LBUTTONDBLCLK) {
    ShowAndActivate();
    // The icon goes a moment later, so the tray can finish its click.
    SetTimer(FRAME_TRAY_TIMER_FIRST + FRAME_TRAY_MAIN, 256);
    return;
  }
  // The menu belongs to the icon's pop-up call, so both must exist; after the icon has been
  // removed a late click does nothing.
  if (iconId == FRAME_TRAY_MAIN && mouseMessage == WM_RBUTTONDOWN && m_trayIcon && m_trayMenu) {
    m_trayIcon->PopupMenu(m_trayMenu);
  }
}

void CMainFrameWnd::ShowAndActivate() {
  // A frame sent to the tray is both minimised and hidden, so both states have to be undone before
  // it can be raised.
  if (IsIconized()) Iconize(false);
  if (!IsShown()) Show(true);
  Raise();
}

void CMainFrameWnd::OnIconize(wxIconizeEvent& event) {
  event.Skip();
  // Restoring raises this event too and must not hide the frame. Only the value 1 turns the tray
  // on.
  if (!event.IsIconized() || g_minimizeToTray.load() != 1) return;
  // Without a tray there is no way back from a hidden window.
  if (AddTrayIcon(FRAME_TRAY_MAIN)) Hide();
}

void CMainFrameWnd::OnMoveOrSize() {
  // Remembers the frame's rectangle only in its normal state. Otherwise the size of the maximised
  // window would be stored as the normal size, and restoring it would change nothing to the eye.
  if (!IsIconized() && !IsMaximized() && IsShown()) m_normalRect = GetRect();
}

// Returns 1 when the icon is there, whether new or from before, and 0 when it cannot be shown.
// OnIconize hides the frame only on 1.
int CMainFrameWnd::AddTrayIcon(int id) {
  if (id != FRAME_TRAY_MAIN) return 0;
  if (m_trayIcon) return 1;
  if (!wxTaskBarIcon::IsAvailable()) return 0;
  auto* icon = new CFrameTrayIcon(GetSafeHwnd(), id);
  // The application's own icon resource.
  HICON own = app_LoadResourceIcon(128, 16, 16);
  wxIcon picture;
  if (own) picture.CopyFromBitmap(wx_IconBitmap(own));
  DestroyIcon(own);
  if (!icon->SetIcon(picture, wx_FromBytes(APP_PRODUCT_NAME))) {
    // An icon the tray refused is released here and m_trayIcon stays null, so a later try starts
    // afresh.
    icon->Destroy();
    return 0;
  }
  m_trayIcon = icon;
  return 1;
}

void CMainFrameWnd::RemoveTrayIcon(int id) {
  if (id != FRAME_TRAY_MAIN || !m_trayIcon) return;
  // Taken out of the tray first, then given up for destruction. The null pointer makes later calls
  // harmless no-ops, which Destroy and the destructor count on.
  m_trayIcon->RemoveIcon();
  m_trayIcon->Destroy();
  m_trayIcon = nullptr;
}

int CMainFrameWnd::HasTrayIcon(int id) const { return id == FRAME_TRAY_MAIN && m_trayIcon ? 1 : 0; }

// A reload freed every filter: browsers made before fill themselves again.
void CMainFrameWnd::OnFiltersReloaded() {
  const UINT panes[2] = {ID_PANE_GAMEFILTERS, ID_PANE_MUSICFILTERS};
  // The index doubles as the kind in the message: 0 for the game filters, 1 for the music filters,
  // in the order of the array.
  for (WPARAM kind = 0; kind < 2; ++kind) {
    const UINT paneId = panes[kind];
    CPaneSlot* slot = FindSlot(paneId);
    if (!slot) continue;
    auto* browser = dynamic_cast<CFilterBrowserView*>(GetFilterBrowser(paneId));
    // The first reload finds no browser and puts one into the host that CreatePane left empty;
    // later reloads find it and only tell it to fill itself.
    if (!browser) {
      browser = new CFilterBrowserView(slot->host, GetSafeHwnd(), g_appFolder);
      slot->host->GetSizer()->Add(browser, 1, wxEXPAND);
      slot->host->Layout();
      m_filterBrowsers[paneId] = browser;
    }
    PostMessage(browser->GetSafeHwnd(), WM_SV_PANECREATED, kind, 0);
  }
}

// The editors' filter messages go to the browser of the filter's kind.
void CMainFrameWnd::RelayToFilterBrowser(UINT message, WPARAM wParam, LPARAM lParam) {
  const auto* filter = reinterpret_cast<const CServerFilter*>(lParam);
  // FilterPaneOf reads the filter, so null has to be turned away here. A browser that has not been
  // made yet gets no message.
  if (!filter) return;
  if (auto* browser = dynamic_cast<CWndBase*>(GetFilterBrowser(FilterPaneOf(filter))))
    PostMessage(browser->GetSafeHwnd(), message, wParam, lParam);
}

UINT CMainFrameWnd::FilterPaneOf(const CServerFilter* filter) {
  return filter->gameType == FILTER_MUSIC_GAMETYPE ? ID_PANE_MUSICFILTERS : ID_PANE_GAMEFILTERS;
}

// Gives the editor a filter with a starting name and version. From the template only the game type
// is taken, and without a template the type comes from the message.
void CMainFrameWnd::OnNewFilter(int gameType, const CServerFilter* templateFilter) {
  CServerFilter* filter = filter_NewFilter();
  if (!filter) return;
  filter_SetText(filter->description, "A new filter");
  filter->version = 1.0f;
  filter->gameType = templateFilter ? templateFilter->gameType : gameType;
  OnEditFilter(filter);
}

void CMainFrameWnd::OnDeleteFilter(CServerFilter* filter) {
  // The request was posted, so the filter may have left the list in the meantime. It is looked up
  // there before anything in it is read.
  if (!filter || filter_IndexOf(filter) < 0) return;
  if (app_MessageBox(GetSafeHwnd(), "Deleting this filter will also delete it from disk.  Would you like to delete it?",
                     "Delete Filter", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return;
  // Editors point at the filter, so they close before it is removed.
  CloseFilterEditors(filter);
  // The browser's row goes at once, before the filter leaves the list.
  if (auto* browser = dynamic_cast<CWndBase*>(GetFilterBrowser(FilterPaneOf(filter))))
    browser->Dispatch(WM_SV_FILTERREMOVED, 0, reinterpret_cast<LPARAM>(filter));
  // Copied now, because the file is deleted after the filter has been removed. An empty path means
  // that there is no file to delete.
  const std::string path = filter->path;
  filter_RemoveFilter(filter);
  filter_UpdateNeedsPing(filter_KindOf(filter));
  if (!path.empty()) util_DeleteToRecycleBin(path_ToNative(path).c_str());
  if (CContentsView* list = g_pContentsView.load()) PostMessage(list->GetHwnd(), WM_SV_REFILTER, 0, 0);
}

// The filter pane that holds the focus, null when none does.
CFilterBrowserView* CMainFrameWnd::ActiveFilterBrowser() const {
  wxWindow* focus = wxWindow::FindFocus();
  for (const auto& [pane, window] : m_filterBrowsers) {
    // The focus usually sits in a control inside the browser, so the search climbs from the
    // focused window through its parents. Without a focused window the loop does not run.
    for (wxWindow* at = focus; at; at = at->GetParent()) {
      if (at == window) return dynamic_cast<CFilterBrowserView*>(window);
    }
  }
  return nullptr;
}

// Each request opens an editor of its own.  A filter that is not listed (a
// new one) waits on the removed-filters list, which frees it at the next
// reload or at shut-down; the editor only points at it.
void CMainFrameWnd::OnEditFilter(CServerFilter* filter) {
  if (!filter) return;
  ++m_filtersToEdit;
  if (filter_IndexOf(filter) < 0) filter_AddRemovedFilter(filter);
  auto* editor = new CFilterEditorFrameWnd;
  CFilterEditorContext context;
  context.mainWindow = GetSafeHwnd();
  context.resetGui = g_resetGui.load();
  context.currentTheme = g_currentTheme.load();
  context.installFolder = g_appFolder;
  // A failed editor is destroyed before it enters m_filterEditors, so the close sequence does not
  // meet it.
  if (!editor->Create(context)) {
    editor->Destroy();
    return;
  }
  editor->SetFilter(filter);
  editor->Show();
  // From now on the close sequence asks this editor about unsaved changes, and CloseFilterEditors
  // can find it.
  AddFilterEditor(editor);
}

wxWindow* CMainFrameWnd::GetFilterBrowser(UINT paneId) const {
  auto it = m_filterBrowsers.find(paneId);
  return it == m_filterBrowsers.end() ? nullptr : it->second;
}

// ---- panes ------------------------------------------------------------------------------

CMainFrameWnd::CPaneSlot* CMainFrameWnd::FindSlot(UINT paneId) {
  for (CPaneSlot& slot : m_panes) {
    if (slot.id == paneId) return &slot;
  }
  return nullptr;
}

const CMainFrameWnd::CPaneSlot* CMainFrameWnd::FindSlot(UINT paneId) const {
  for (const CPaneSlot& slot : m_panes) {
    if (slot.id == paneId) return &slot;
  }
  return nullptr;
}

wxWindow* CMainFrameWnd::GetPane(UINT paneId) const {
  const CPaneSlot* slot = FindSlot(paneId);
  return slot ? slot->host : nullptr;
}

// A pane is shown when its docked pane is shown and, for a tab, its page is in the notebook. A tab
// behind another one therefore counts as shown. Without a slot the answer is PANE_STATE_NONE.
int CMainFrameWnd::GetPaneState(UINT paneId) const {
  const CPaneSlot* slot = FindSlot(paneId);
  if (!slot) return PANE_STATE_NONE;
  // The cast is needed because the manager's GetPane is not const; nothing is changed through it
  // here.
  const wxAuiPaneInfo& info = const_cast<wxAuiManager&>(m_paneManager).GetPane(slot->auiName);
  if (!info.IsOk() || !info.IsShown()) return PANE_STATE_HIDDEN;
  if (slot->group && slot->group->FindPage(slot->host) == wxNOT_FOUND) return PANE_STATE_HIDDEN;
  return PANE_STATE_SHOWN;
}

void CMainFrameWnd::TogglePane(UINT paneId) {
  if (!frame_FindPane(paneId)) return;  // 244 and 250 name no pane
  CPaneSlot* slot = FindSlot(paneId);
  // A pane without a slot is made, which also docks it visibly, so no ShowPane has to follow.
  if (!slot) {
    CreatePane(paneId);
    m_paneManager.Update();
    return;
  }
  if (GetPaneState(paneId) == PANE_STATE_SHOWN)
    HidePane(*slot);
  else
    ShowPane(*slot);
  m_paneManager.Update();
}

// Changes the notebook and the pane's record only; the docking manager acts on it at its next
// update, which the caller has to bring about.
void CMainFrameWnd::ShowPane(CPaneSlot& slot) {
  if (slot.group && slot.group->FindPage(slot.host) == wxNOT_FOUND) {
    // Back at its place among the tabs that are shown.
    size_t at = 0;
    // Counts the visible tabs that belong before this one. With tabs 0, 1 and 2 and tab 1 hidden,
    // showing it counts tab 0 and inserts at 1; if tab 0 is hidden as well, it goes in at 0.
    for (const CPaneSlot& other : m_panes) {
      if (other.group == slot.group && other.order < slot.order && slot.group->FindPage(other.host) != wxNOT_FOUND)
        ++at;
    }
    // The notebook shows no page whose window is hidden.
    slot.host->Show();
    slot.group->InsertPage(at, slot.host, wx_FromBytes(frame_FindPane(slot.id)->title));
  }
  // Brings the tab to the front, whether it was just inserted or had been lying behind another.
  if (slot.group) slot.group->SetSelection(static_cast<size_t>(slot.group->FindPage(slot.host)));
  m_paneManager.GetPane(slot.auiName).Show(true);
  slot.host->SetFocus();
}

// As with ShowPane, the caller updates the docking manager afterwards.
void CMainFrameWnd::HidePane(CPaneSlot& slot) {
  if (!slot.group) {
    m_paneManager.GetPane(slot.auiName).Show(false);
    return;
  }
  const int page = slot.group->FindPage(slot.host);
  // RemovePage takes the tab away but keeps its window, so the view and its contents are there
  // when the pane is shown again.
  if (page != wxNOT_FOUND) slot.group->RemovePage(static_cast<size_t>(page));
  slot.host->Hide();
  // The docked pane goes with its last tab; while others remain, it stays.
  if (slot.group->GetPageCount() == 0) m_paneManager.GetPane(slot.auiName).Show(false);
}

wxAuiToolBar* CMainFrameWnd::GetToolbar(int resourceId) const {
  auto it = m_toolbars.find(resourceId);
  return it == m_toolbars.end() ? nullptr : it->second;
}

// ---- command states ---------------------------------------------------------------------

CCommandContext CMainFrameWnd::MakeCommandContext() const {
  // Gathers the program's state for one decision about menus and buttons. It is made anew for each
  // command, so it must stay cheap.
  CCommandContext context;
  CContentsView* list = g_pContentsView.load();
  context.hasServerList = list ? 1 : 0;
  // Kept by the list, never asked here: a menu opening calls this.
  context.serversOnClipboard = list ? list->HasServersOnClipboard() : 0;
  context.spectateOnConnect = g_spectateOnConnect.load();
  context.busy = g_busy.load();
  context.includeInternetGames = g_includeInternetGames.load();
  context.autoRefresh = g_autoRefresh.load();
  context.stickyPanes = m_stickyPanes;
  context.filteringEnabled = filter_IsEnabled();
  CFilterBrowserView* filterPane = ActiveFilterBrowser();
  // Follows the keyboard focus, so the filter commands are live only while a filter pane has it
  // and a filter is selected.
  context.filterPaneHasSelection = filterPane && filterPane->GetSelectedFilter() ? 1 : 0;
  context.regionBrowserExists = g_pRegionBrowser ? 1 : 0;
  context.regionFilteringEnabled = regionbrowser_IsFilteringEnabled();
  context.currentTheme = g_currentTheme.load();
  context.playerWatchDisabled = g_playerWatchDisabled.load();
  // Asked only when a command needs it. The function holds the frame's pointer, so the context
  // must not outlive the frame.
  context.paneState = [this](UINT pane) { return GetPaneState(pane); };
  context.columnShown = [](int id) {
    CContentsView* list = g_pContentsView.load();
    return list ? list->IsColumnShown(id) : 0;
  };
  return context;
}

CCommandUi CMainFrameWnd::GetCommandUi(UINT command) const {
  return frame_GetCommandUi(command, MakeCommandContext(), m_commandStates);
}

void CMainFrameWnd::OnUpdateUi(wxUpdateUIEvent& event) {
  const UINT command = frame_WxIdToCommand(event.GetId());
  // The same limits as in OnMenu: ids that are not the frame's are left to other handlers.
  if (!m_created || (command < ID_PANE_GAMESFOLDERS && !IsColumnCommand(command))) {
    event.Skip();
    return;
  }
  const CCommandUi ui = GetCommandUi(command);
  if (!ui.handled) {
    event.Skip();
    return;
  }
  event.Enable(ui.enabled != 0);
  // Only items made as check items may be checked.
  if (ui.checked != CMDUI_CHECK_KEEP && m_checkable.count(command)) event.Check(ui.checked != 0);
}

// ---- named layouts ---------------------------------------------------------------------

CFrameLayout CMainFrameWnd::CaptureLayout() {
  CFrameLayout layout;
  // The whole arrangement goes into dockingPanes, and commandBars repeats the toolbar entries
  // alone. LoadLayout falls back on that part when the pane format has changed.
  layout.dockingPanes = m_paneManager.SavePerspective().utf8_string();
  const wxArrayString entries = wxSplit(wxString::FromUTF8(layout.dockingPanes.c_str()), '|', '\\');
  for (const wxString& entry : entries) {
    if (!IsToolbarEntry(entry)) continue;
    // Every kept entry is closed with a bar: two toolbars give
    // "name=toolbar1;...|name=toolbar2;...|".
    layout.commandBars += entry.utf8_string();
    layout.commandBars += '|';
  }
  layout.shortcuts = customize_FormatShortcuts(m_shortcuts);
  layout.options = "stickypanes=" + std::to_string(m_stickyPanes);
  return layout;
}

WINDOWPLACEMENT CMainFrameWnd::CapturePlacement() {
  WINDOWPLACEMENT placement{};
  const wxRect rect = m_normalRect.IsEmpty() ? GetRect() : m_normalRect;
  placement.showCmd = IsMaximized() ? 3 : 1;
  placement.normalLeft = rect.GetLeft();
  placement.normalTop = rect.GetTop();
  // GetRight names the last pixel inside, so 1 is added: left 100 and width 1024 give 1123, stored
  // as 1124. ApplyPlacement and SavePlacement reckon in the same way.
  placement.normalRight = rect.GetRight() + 1;
  placement.normalBottom = rect.GetBottom() + 1;
  return placement;
}

void CMainFrameWnd::ApplySavedTheme() { m_themes.ApplySaved(); }

// Moves a running frame to a stored rectangle. One narrower than 200 or lower than 150 is ignored,
// and the frame stays where it is.
void CMainFrameWnd::ApplyPlacement(const WINDOWPLACEMENT& placement, int maximize) {
  const int width = placement.normalRight - placement.normalLeft;
  const int height = placement.normalBottom - placement.normalTop;
  if (width < 200 || height < 150) return;
  // Leaves the maximised state first, so that the new size is set on the normal window.
  if (IsMaximized()) Maximize(false);
  SetSize(placement.normalLeft, placement.normalTop, width, height);
  // Recorded before maximising, because OnMoveOrSize ignores a maximised frame.
  m_normalRect = GetRect();
  if (maximize) Maximize(true);
}

// Every pane is made present first, so that the arrangement finds them all.
void CMainFrameWnd::ApplyLayout(const CFrameLayout& layout) {
  for (UINT pane : {ID_PANE_FRIENDS, ID_PANE_HISTORY, ID_PANE_PLAYERS, ID_PANE_RULES, ID_PANE_NONE_250,
                    ID_PANE_MAPSHOT, ID_PANE_GAMESFOLDERS, ID_PANE_NONE_244, ID_PANE_REGIONFILTERS,
                    ID_PANE_GAMEFILTERS, ID_PANE_MUSICFILTERS}) {
    // The list holds the two ids that name no pane; they are passed over here.
    if (!frame_FindPane(pane)) continue;
    CPaneSlot* slot = FindSlot(pane);
    if (!slot) {
      CreatePane(pane);
      // Looked up again, since CreatePane has changed the vector. It is still null when the pane
      // could not be made.
      slot = FindSlot(pane);
    }
    if (slot && GetPaneState(pane) != PANE_STATE_SHOWN) ShowPane(*slot);
  }
  ApplyShortcuts(layout.shortcuts);
  // The arrangement comes after the panes have been shown and may hide some of them again. Without
  // one, only the toolbars are placed; both ways update the docking manager, which ShowPane left
  // to its caller.
  if (!layout.dockingPanes.empty())
    m_paneManager.LoadPerspective(wxString::FromUTF8(layout.dockingPanes.c_str()), true);
  else
    ApplyCommandBarsOnly(layout.commandBars);
}

// A stored table replaces the shortcuts; one without a usable entry leaves
// them as they are.
void CMainFrameWnd::ApplyShortcuts(const std::string& stored) {
  if (customize_ParseShortcuts(stored, &m_shortcuts) == 0) CreateAccelerators();
}

// ---- customize ---------------------------------------------------------------------------

CCustomizeModel CMainFrameWnd::MakeCustomizeModel() const {
  std::vector<CCustomizeToolbar> bars;
  for (const CToolbarSpec& toolbar : frame_Toolbars()) {
    // Visibility is asked of the docking manager, which knows the current state; a bar that was
    // not made counts as hidden.
    auto found = m_toolbars.find(toolbar.resourceId);
    const bool shown = found != m_toolbars.end() &&
                       const_cast<wxAuiManager&>(m_paneManager).GetPane(found->second).IsShown();
    bars.push_back({toolbar.title, toolbar.resourceId, shown});
  }
  return CCustomizeModel(std::move(bars), m_shortcuts);
}

void CMainFrameWnd::OpenCustomize(int page) {
  // The dialog works on its own model, so Cancel leaves the frame's toolbars and shortcuts
  // untouched.
  CCustomizeDlg dialog(this, MakeCustomizeModel(), page, m_stickyPanes != 0);
  if (dialog.ShowModal() != wxID_OK) return;
  ApplyCustomize(dialog.GetModel(), dialog.GetStickyPanes());
}

// Takes over what the dialog changed. The new shortcuts work only after CreateAccelerators has
// rebuilt the table from them.
void CMainFrameWnd::ApplyCustomize(const CCustomizeModel& model, bool stickyPanes) {
  for (const CCustomizeToolbar& bar : model.Toolbars()) {
    auto found = m_toolbars.find(bar.resourceId);
    if (found != m_toolbars.end()) m_paneManager.GetPane(found->second).Show(bar.visible);
  }
  m_paneManager.Update();
  m_shortcuts = model.Shortcuts();
  CreateAccelerators();
  m_stickyPanes = stickyPanes ? 1 : 0;
  if (CSettingsFramework* settings = g_pSettingsFramework) settings->SetBool(kFrameGroup, "StickyPanes", m_stickyPanes);
  // Written now and not only at the close. m_layoutSaved stays as it is, so the close sequence
  // still writes the final state.
  SaveLayout();
}

// Tells the user why a save failed and returns the slot, or the negative code that SaveNew gave.
int CMainFrameWnd::SaveNewLayout(const std::string& name) {
  const int slot = m_layouts.SaveNew(name, g_pSettingsFramework, g_configFolder, this);
  if (slot == LAYOUT_SAVE_FULL)
    app_MessageBox(GetSafeHwnd(), "All 75 layouts are in use.  Delete one under Layout, Manage Layouts first.",
                   "Save Layout", MB_OK | MB_ICONEXCLAMATION);
  else if (slot == LAYOUT_SAVE_FAILED)
    app_MessageBox(GetSafeHwnd(), "The layout could not be written to the settings folder.", "Save Layout",
                   MB_OK | MB_ICONEXCLAMATION);
  return slot;
}

int CMainFrameWnd::LoadNamedLayout(int slot) {
  return m_layouts.Load(slot, g_pSettingsFramework, g_configFolder, this);
}

void CMainFrameWnd::OpenLayoutDialog(int kind) {
  // A second request brings the open dialog to the front, so no two dialogs of one kind exist and
  // OnDialogDone can find the right one by kind.
  if (wxWindow* open = GetModelessDialog(kind)) {
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(open)) top->Iconize(false);
    open->Raise();
    return;
  }
  CFlatDialog* dialog = nullptr;
  if (kind == LAYOUT_DIALOG_SAVE) {
    auto* save = new CLayoutSaveDlg(GetSafeHwnd());
    // Only a dialog that really opened is remembered; one that failed is destroyed at once.
    if (save->Open(this)) dialog = save;
    else save->Destroy();
  } else {
    auto* manage = new CLayoutManageDlg(GetSafeHwnd(), m_layouts);
    if (manage->Open(this)) dialog = manage;
    else manage->Destroy();
  }
  // Filed under the kind that the dialog later reports, which is how OnDialogDone finds it.
  if (dialog) SetModelessDialog(kind, dialog);
}

// The Load menu shows the named slots, sorted by name.
void CMainFrameWnd::RebuildLoadMenu() {
  wxMenuBar* bar = GetMenuBar();
  wxMenuItem* load = bar ? bar->FindItem(frame_CommandToWxId(ID_LAYOUT_LOAD)) : nullptr;
  wxMenu* menu = load ? load->GetSubMenu() : nullptr;
  // Without the submenu there is nothing to fill; otherwise the old items go first, so names do
  // not appear twice.
  if (!menu) return;
  while (menu->GetMenuItemCount() > 0) menu->Destroy(menu->FindItemByPosition(0));
  // A slot may have an empty name, but the toolkit does not accept an empty label for such an
  // item, so a single space stands in.
  for (const auto& [command, name] : m_layouts.MenuItems())
    menu->Append(frame_CommandToWxId(command), wx_FromBytes(name.empty() ? " " : name.c_str()));
}

void CMainFrameWnd::RebuildCustomThemeMenu() {
  wxMenuBar* bar = GetMenuBar();
  wxMenuItem* custom = bar ? bar->FindItem(frame_CommandToWxId(ID_THEME_CUSTOM)) : nullptr;
  wxMenu* menu = custom ? custom->GetSubMenu() : nullptr;
  if (!menu) return;
  while (menu->GetMenuItemCount() > 0) menu->Destroy(menu->FindItemByPosition(0));
  const std::vector<CThemeMenuEntry>& entries = m_themes.RebuildMenu();
  // Keyed by position in the entry list, because an entry names its parent by that position.
  std::map<int, wxMenu*> popups;
  for (size_t i = 0; i < entries.size(); ++i) {
    const CThemeMenuEntry& entry = entries[i];
    // Entries with a negative theme number get no menu item.
    if (entry.theme < 0) continue;
    const wxString caption = wx_FromBytes(entry.caption.c_str());
    if (entry.popup) {
      popups[static_cast<int>(i)] = new wxMenu;
      menu->AppendSubMenu(popups[static_cast<int>(i)], caption);
      continue;
    }
    // An entry with parent 0 goes into the pop-up made from entry 0. With parent -1, or a parent
    // that has not become a pop-up by now, it goes into the menu itself, so pop-ups have to
    // precede their entries.
    wxMenu* into = entry.parent >= 0 && popups.count(entry.parent) ? popups[entry.parent] : menu;
    into->AppendCheckItem(frame_CommandToWxId(entry.command), caption);
    // Lets OnUpdateUi mark the current theme among these items.
    m_checkable.insert(entry.command);
  }
}

// ---- themes ----------------------------------------------------------------------------

namespace {

// A COLORREF holds red in its lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
wxColour Colour(COLORREF value) { return wxColour(GetRValue(value), GetGValue(value), GetBValue(value)); }

}  // namespace

// GTK draws no skins: a theme is a colour set for the docking art, the
// toolbars and the status bar.  Default gives the desktop's colours back.
void CMainFrameWnd::ApplyLook(const CThemeLook& look) {
  m_look = look;
  // GTK's own tooltips take no margins or width; our drawn tips do.
  tip_SetMetrics(look.tooltipMaxWidth, look.tooltipMargin);
  // A new art object starts with the desktop's colours, so nothing of the last theme remains when
  // the new one brings no colours of its own.
  auto* art = new wxAuiDefaultDockArt;
  art->SetFont(wxAUI_DOCKART_CAPTION_FONT,
               wxFont(wxFontInfo(wxSize(0, 14)).FaceName("Arial").Bold().AntiAliased(true)));
  if (look.ownColours) {
    const CThemeColours& c = look.colours;
    art->SetColour(wxAUI_DOCKART_BACKGROUND_COLOUR, Colour(c.background));
    art->SetColour(wxAUI_DOCKART_SASH_COLOUR, Colour(c.sash));
    art->SetColour(wxAUI_DOCKART_BORDER_COLOUR, Colour(c.border));
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR, Colour(c.activeCaption));
    // One gradient colour serves the captions of active and inactive panes alike.
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_GRADIENT_COLOUR, Colour(c.gradient));
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_TEXT_COLOUR, Colour(c.activeCaptionText));
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_COLOUR, Colour(c.inactiveCaption));
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_GRADIENT_COLOUR, Colour(c.gradient));
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_TEXT_COLOUR, Colour(c.inactiveCaptionText));
    art->SetMetric(wxAUI_DOCKART_GRADIENT_TYPE, wxAUI_GRADIENT_HORIZONTAL);
  }
  // The manager takes the object over and deletes the one it had.
  m_paneManager.SetArtProvider(art);
  // The null colour takes a colour set earlier away again, which is how the bars return to the
  // desktop's look.
  const wxColour bars = look.ownColours ? Colour(look.colours.background) : wxNullColour;
  for (auto& [resourceId, bar] : m_toolbars) {
    bar->SetBackgroundColour(bars);
    bar->Refresh();
  }
  if (wxStatusBar* status = GetStatusBar()) {
    status->SetBackgroundColour(bars);
    status->Refresh();
  }
  SetBackgroundColour(bars);
  // While Create is still running, the update is left to Create, which makes it before it records
  // the default arrangement.
  if (m_created) m_paneManager.Update();
  Refresh(true);
}

// The pack's files are extracted for the skin reader of extracted packs; a
// failed extraction leaves the unskinned look with the other values set.
void CMainFrameWnd::PrepareCustom(const CInstalledTheme& theme) { theme_PrepareInstalled(theme); }

// ---- appearance -------------------------------------------------------------------------

// The appearance settings changed: the panes and every open server window
// read them again (the server list's tooltips with its own settings).
void CMainFrameWnd::BroadcastAppearanceChange() {
  for (UINT pane : {ID_PANE_PLAYERS, ID_PANE_RULES, ID_PANE_FRIENDS})
    if (HWND window = PaneHandle(pane)) PostMessage(window, WM_SV_APPEARANCECHANGED, 0, 0);
  // The search window and the floating friends window are told only while they have a handle. The
  // messages are posted, so this does not wait for them to redraw.
  if (HWND search = searchwnd_Handle()) PostMessage(search, WM_SV_APPEARANCECHANGED, 0, 0);
  if (HWND friends = friendsframe_FloatingHandle()) PostMessage(friends, WM_SV_APPEARANCECHANGED, 0, 0);
  m_serverWindows.ForEach([](HWND window) { PostMessage(window, WM_SV_APPEARANCECHANGED, 0, 0); });
}

void CMainFrameWnd::RemoveFromSearchResults(CServerRecord* server) { searchwnd_RemoveServer(server); }

// ---- region lookup ----------------------------------------------------------------------

// The selected servers' regions are asked of the master server; each answer
// reaches the server list like a query's.
void CMainFrameWnd::StartRegionLookup() {
  CContentsView* list = g_pContentsView.load();
  if (!list) return;
  std::vector<CServerRecord*> servers;
  // The list itself goes along as the callback's context, so each answer finds its way back to it.
  list->GetSelectedServers(&servers);
  frame_StartRegionLookup(servers, &CContentsView::OnServerQueried, list);
}

// ---- pause -----------------------------------------------------------------------------

// Every Pause/Resume control carries the command and the texts of its
// state.  The ids of the menus and toolbars stay; the frame reads the
// control as the command it carries.
void CMainFrameWnd::SetPauseControls(UINT command) {
  // OnCommand looks at this when the Pause control is used: with ID_RESUME in it, the same control
  // resumes the program.
  m_pauseCommand = command;
  const bool resume = command == ID_RESUME;
  const wxString caption = resume ? "Resume Program" : FRAME_PAUSE_CAPTION;
  const wxString help = resume ? "Resume normal program operation and permit querying and/or pinging."
                               : "Pause all querying and pinging.";
  // The controls are found by the id of ID_PAUSE in both states, because their own id does not
  // change.
  const int id = frame_CommandToWxId(ID_PAUSE);
  if (wxMenuBar* bar = GetMenuBar()) {
    if (wxMenuItem* item = bar->FindItem(id)) {
      item->SetItemLabel(caption);
      item->SetHelp(help);
    }
  }
  if (m_trayMenu) {
    if (wxMenuItem* item = m_trayMenu->FindItem(id)) item->SetItemLabel(caption);
  }
  for (auto& [resourceId, bar] : m_toolbars) {
    // Toolbars without the control are passed over. Where it is found, Realize follows the
    // changes, since the new caption can need another width.
    if (!bar->FindTool(id)) continue;
    bar->SetToolLabel(id, caption);
    bar->SetToolShortHelp(id, caption);
    bar->SetToolLongHelp(id, help);
    bar->SetToolBitmap(id, CommandBitmap(command));
    bar->Realize();
  }
}

void CMainFrameWnd::PauseProgram() {
  // The check guards only the message to the tree. The controls, the event, the friends and both
  // schedulers are dealt with on each call.
  if (g_paused.load() == 0) {
    if (CSorvenixView* tree = g_pTreeView.load()) PostMessage(tree->GetHwnd(), WM_SV_PAUSE, 0, 0);
  }
  SetPauseControls(ID_RESUME);
  if (CEventsFramework* events = g_pEventsFramework.load()) events->FireEvent(kEventApplicationPaused);
  if (CFriendFramework* friends = g_pFriendFramework.load()) friends->Pause();
  if (CRefreshSchedulerList* schedulers = g_pRefreshSchedulers.load()) {
    schedulers->PauseScheduler(0);
    schedulers->PauseScheduler(1);
  }
}

void CMainFrameWnd::ResumeProgram() {
  // When the program is not paused, only the controls are put back to Pause; no event is fired and
  // no scheduler is touched.
  if (g_paused.load() == 1) {
    if (CSorvenixView* tree = g_pTreeView.load()) PostMessage(tree->GetHwnd(), WM_SV_RESUME, 0, 0);
    if (CEventsFramework* events = g_pEventsFramework.load()) events->FireEvent(kEventApplicationResumed);
    if (CFriendFramework* friends = g_pFriendFramework.load()) friends->Resume();
    if (CRefreshSchedulerList* schedulers = g_pRefreshSchedulers.load()) {
      schedulers->ResumeScheduler(0);
      schedulers->ResumeScheduler(1);
    }
  }
  SetPauseControls(ID_PAUSE);
}

void CMainFrameWnd::OnIdle(wxIdleEvent& event) {
  event.Skip();
  // Reading the lock keys asks the X server several times; an idle pass
  // after a timer tick leaves them alone.
  if (!m_indicatorsStale) return;
  // Cleared until the next key press or activation marks the indicators as stale again.
  m_indicatorsStale = false;
  UpdateIndicators();
}

void CMainFrameWnd::UpdateIndicators() {
  wxStatusBar* status = GetStatusBar();
  if (!status) return;
  static const struct {
    wxKeyCode key;
    const char* text;
  } kIndicators[3] = {{WXK_CAPITAL, "CAP"}, {WXK_NUMLOCK, "NUM"}, {WXK_SCROLL, "SCRL"}};
  // Field 2 + i belongs to key i: CAP in 2, NUM in 3, SCRL in 4. The last text is remembered, so
  // the status bar is written to only when a key has changed, and an empty text clears the field.
  for (int i = 0; i < 3; ++i) {
    const std::string text = wxGetKeyState(kIndicators[i].key) ? kIndicators[i].text : "";
    if (text == m_indicatorText[i]) continue;
    m_indicatorText[i] = text;
    status->SetStatusText(wx_FromBytes(text.c_str()), 2 + i);
  }
}

// ---- the application's factory ------------------------------------------------------------

BOOL app_CreateMainFrame() {
  auto* frame = new CMainFrameWnd;
  if (!frame->Create()) {
    // A frame that got its window is taken down through Destroy, which also releases what
    // CreateClient loaded. Without a window there is nothing for the toolkit to destroy, and the
    // object is deleted directly.
    if (frame->GetHandle())
      frame->Destroy();
    else
      delete frame;
    return FALSE;
  }
  // Shown only after Create has succeeded, so the user does not see the parts being put together.
  frame->Show(true);
  return TRUE;
}
