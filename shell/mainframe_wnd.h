#pragma once
// CMainFrameWnd: the program's one top-level window.  It owns the menu bar,
// six toolbars, the status bar, the docking panes and the views in them, the
// client strip (the status view above the "Contents" caption view that hosts
// the server list) and the registry of open per-server windows.  Commands
// from the menus, toolbars, shortcuts and the tray arrive here; most are
// handed on to the tree view or the server list.  Closing it stops the
// program: open filter editors may still call the close off; only then are
// the stop flags raised and the layout saved.
//
// Bars and panes are managed by wxAuiManager.  Panes that the original
// arrangement tabs together share one docked pane holding a notebook,
// because the manager cannot tab panes itself.
//
// Threads: everything runs on the window thread except FindServerWindow,
// which the selected-server worker calls (the registry has its own lock),
// and PostMessage to the frame's handle.
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <wx/aui/framemanager.h>
#include <wx/bitmap.h>
#include <wx/frame.h>

#include "core/neighbours/mainframe.h"
#include "filters/filtereditormodel.h"  // IFrameFilterEditor
#include "platform/wx/window.h"
#include "shell/appicons.h"
#include "shell/commandstate.h"
#include "shell/customizemodel.h"
#include "shell/frametheme.h"
#include "shell/frameworkers.h"
#include "shell/layoutslots.h"
#include "shell/serverwindows.h"

struct CServerFilter;
struct CServerRecord;
class CCaptionView;
class CFilterBrowserView;
class CPlayerView;
class CRuleView;
class CListCtrlEx;
class wxAuiToolBar;
class wxMenu;
class wxMenuEvent;
class wxNotebook;
class wxTaskBarIcon;

// The progress the frame keeps for the taskbar button.
struct CTaskbarProgress {
  int shown = 0;
  uint64_t completed = 0;
  uint64_t total = 0;
};

// Tray icon ids of the frame's window.
constexpr int FRAME_TRAY_MAIN = 1;
constexpr int FRAME_TRAY_FRIENDS = 3;
// Timers 500 to 515 remove the tray icon numbered timer - 500.
constexpr UINT FRAME_TRAY_TIMER_FIRST = 500;
constexpr UINT FRAME_TRAY_TIMER_LAST = 515;

// Modeless dialogs the frame owns, by the kind they report with
// WM_SV_DIALOGDONE.
enum {
  FRAME_DIALOG_NEWVERSION = 4,
  FRAME_DIALOG_UPDATEOFFER = 5,
  FRAME_DIALOG_QUICKCONNECT = 13,
  FRAME_DIALOG_SAVELAYOUT = 14,
  FRAME_DIALOG_MANAGELAYOUTS = 15,
};

// Makers of the views that the frame hosts but other parts of the program
// own (the games-and-folders tree, the status pane).  Tests put stand-ins
// in their place so that a fake view keeps receiving the frame's messages.
using FrameViewCreator = wxWindow* (*)(wxWindow* parent);
extern FrameViewCreator g_frameCreateTreeView;
extern FrameViewCreator g_frameCreateStatusView;
extern FrameViewCreator g_frameCreateServerList;

class CMainFrameWnd : public wxFrame,
                      public CWndBase,
                      public CMainFrame,
                      private ILayoutHost,
                      private IThemeTarget {
 public:
  // Chooses the layout file and sets g_pMainFrame; no window yet.
  CMainFrameWnd();
  ~CMainFrameWnd() override;

  // Makes the window with everything in it; FALSE when a part that the
  // frame cannot do without failed (the caller then destroys it).
  bool Create();
  // Frees what the frame opened (sockets, catalogue, registries) once the
  // threads that use them were joined, then destroys the window.
  bool Destroy() override;

  // CMainFrame.
  HWND FindServerWindow(const char* addressKey) override;
  HWND GetHwnd() override { return GetSafeHwnd(); }
  void SetTaskbarProgress(uint64_t completed, uint64_t total) override;
  void ClearTaskbarProgress() override;
  // The server list's hand-overs to the frame's workers (any thread).
  void RecountServers(DWORD folderCode) override;
  void OnServerChanged(CServerRecord* server) override;
  void SetSelectedServer(CServerRecord* server) override;
  void RemoveFromSearchResults(CServerRecord* server) override;
  CServerRecord* GetSelectedServer() const;
  // GTK has no progress on taskbar buttons: the values are only kept.
  CTaskbarProgress GetTaskbarProgress() const;

  // The per-server window registry.
  void RegisterServerWindow(HWND window, const char* addressKey) override;
  void UnregisterServerWindow(HWND window) override;
  void RekeyServerWindow(const char* oldKey, const char* newKey) override;

  // Tells the panes and the open server windows that the appearance
  // settings changed.
  void BroadcastAppearanceChange();
  // Brings the window back from the tray or raises it.
  void ShowAndActivate();
  // Destroys and forgets the dialog of that kind; other kinds are ignored.
  void OnDialogDone(int kind, LPARAM result);
  // The open modeless dialog of a kind (null: none).  The frame destroys it
  // when it reports that it closed.
  void SetModelessDialog(int kind, wxWindow* dialog);
  wxWindow* GetModelessDialog(int kind) const;
  // The frame asks the editor to save when it closes; the editor stays
  // listed until the frame destroys it.
  void AddFilterEditor(IFrameFilterEditor* editor);
  // The editors open now, in the order they were opened.
  const std::vector<IFrameFilterEditor*>& GetFilterEditors() const { return m_filterEditors; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand(UINT command);

  // What the frame shows, for the views and for tests.
  const CCommandStateCache& GetCommandStates() const { return m_commandStates; }
  CCommandUi GetCommandUi(UINT command) const;
  wxAuiManager& GetPaneManager() { return m_paneManager; }
  wxAuiToolBar* GetToolbar(int resourceId) const;
  // The window of a pane (its host), null for an id that names no pane.
  wxWindow* GetPane(UINT paneId) const;
  // PANE_STATE_*.
  int GetPaneState(UINT paneId) const;
  wxWindow* GetFilterBrowser(UINT paneId) const;
  // Filters that WM_SV_EDITFILTER brought for editing.
  int GetFiltersTakenForEditing() const { return m_filtersToEdit; }
  CCaptionView* GetContentsCaption() const { return m_contentsCaption; }
  wxWindow* GetServerList() const { return m_serverList; }
  wxWindow* GetStatusStrip() const { return m_statusView; }
  const std::string& GetLayoutPath() const { return m_layoutPath; }
  int IsLayoutSaved() const { return m_layoutSaved; }
  int HasTrayIcon(int id) const;
  const CLayoutSlots& GetLayouts() const { return m_layouts; }
  CFrameThemes& GetThemes() { return m_themes; }
  // The customize dialog: opened modally on a page (CUSTOMIZE_*); after OK
  // the toolbars, shortcuts and options it holds are applied and the
  // layout file is written ("CommandBars", "Shortcuts", "Options").
  void OpenCustomize(int page);
  CCustomizeModel MakeCustomizeModel() const;
  void ApplyCustomize(const CCustomizeModel& model, bool stickyPanes);
  const std::vector<CAccelSpec>& GetShortcuts() const { return m_shortcuts; }
  // Saves the arrangement under the name in the first free slot; the slot,
  // or LAYOUT_SAVE_FULL / LAYOUT_SAVE_FAILED after the user was told.
  int SaveNewLayout(const std::string& name);
  // Applies a named layout (slots 0 to 74).
  int LoadNamedLayout(int slot);
  // The command the Pause/Resume controls carry now (33094 or 33095).
  UINT GetPauseControlCommand() const { return m_pauseCommand; }
  // Pause (33094) and Resume (33095).
  void PauseProgram();
  void ResumeProgram();
  // The colours the current theme gives the docking art (none: the
  // desktop's).
  const CThemeLook& GetAppliedLook() const { return m_look; }
  // The View menu's column chooser (null before the menus exist).
  wxMenu* GetColumnsMenu() const { return m_columnsMenu; }
  // Makes the menu the column chooser of the server list: a check item
  // 1000 + column id per column, sorted by title.
  void FillColumnsMenu(wxMenu* menu);

 private:
  struct CPaneSlot {
    UINT id = 0;
    wxWindow* host = nullptr;    // the pane's own window
    wxNotebook* group = nullptr; // the notebook it sits in, null for a pane of its own
    std::string auiName;         // the managed pane that holds it
    int order = 0;               // its place among the group's tabs
  };

  // Creation steps.
  bool CreateClient();
  bool CreateClientStrip();
  void CreateMenus();
  void CreateAccelerators();
  bool CreateToolbars();
  void CreatePanes();
  void CreatePane(UINT paneId);
  void FillPane(UINT paneId, wxWindow* host);
  void RestorePlacement();
  void ReadLayoutNames();
  // ILayoutHost.
  CFrameLayout CaptureLayout() override;
  WINDOWPLACEMENT CapturePlacement() override;
  void ApplySavedTheme() override;
  void ApplyPlacement(const WINDOWPLACEMENT& placement, int maximize) override;
  void ApplyLayout(const CFrameLayout& layout) override;
  // IThemeTarget.
  void ApplyLook(const CThemeLook& look) override;
  void PrepareCustom(const CInstalledTheme& theme) override;
  void OpenLayoutDialog(int kind);
  void RebuildLoadMenu();
  void RebuildCustomThemeMenu();
  void SetPauseControls(UINT command);
  void StartRegionLookup();
  void LoadLayout();
  void ApplyCommandBarsOnly(const std::string& perspective);
  void ApplyShortcuts(const std::string& stored);

  // Closing.
  bool RunCloseSequence();
  void SaveLayout();
  void SavePlacement();
  void OnClose(wxCloseEvent& event);

  // Commands and messages.
  void OnMenu(wxCommandEvent& event);
  void OnMenuOpen(wxMenuEvent& event);
  void ShowColumnsPopup(wxAuiToolBar* bar);
  void OnUpdateUi(wxUpdateUIEvent& event);
  void OnIdle(wxIdleEvent& event);
  void OnIconize(wxIconizeEvent& event);
  void OnMoveOrSize();
  void OnTrayNotify(int iconId, UINT mouseMessage);
  void OnTimer(UINT_PTR id);
  void OnFiltersReloaded();
  void OnEditFilter(CServerFilter* filter);
  void OnNewFilter(int gameType, const CServerFilter* templateFilter);
  void OnDeleteFilter(CServerFilter* filter);
  void ForgetFilterEditor(IFrameFilterEditor* editor);
  void CloseFilterEditors(const CServerFilter* filter);
  void RelayToFilterBrowser(UINT message, WPARAM wParam, LPARAM lParam);
  static UINT FilterPaneOf(const CServerFilter* filter);
  CFilterBrowserView* ActiveFilterBrowser() const;
  void TogglePane(UINT paneId);
  void ShowPane(CPaneSlot& slot);
  void HidePane(CPaneSlot& slot);
  CPaneSlot* FindSlot(UINT paneId);
  const CPaneSlot* FindSlot(UINT paneId) const;
  int AddTrayIcon(int id);
  void RemoveTrayIcon(int id);
  void UpdateIndicators();
  CCommandContext MakeCommandContext() const;

  void StartWorkers();
  void StopWorkers();
  void StartCommandIcons();
  void OnIconsReady();
  wxBitmap CommandBitmap(UINT command) const;
  HWND PaneHandle(UINT paneId) const;

  wxAuiManager m_paneManager;
  // The frame owns its workers: both are joined before what they use goes.
  std::unique_ptr<CStatusCounter> m_statusCounter;
  std::unique_ptr<CSelectedServerWorker> m_selectedServer;
  CCommandImageManager m_commandImages;
  std::thread m_iconLoader;
  CServerWindowRegistry m_serverWindows;
  CCommandStateCache m_commandStates;
  std::set<UINT> m_checkable;
  std::map<int, wxAuiToolBar*> m_toolbars;
  std::vector<CPaneSlot> m_panes;
  std::atomic<HWND> m_mapPane{0};  // the Mapshot pane's caption view
  CPlayerView* m_playersView = nullptr;  // the docked Players and Rules panes
  CRuleView* m_rulesView = nullptr;
  std::map<UINT, wxWindow*> m_filterBrowsers;
  std::map<int, wxWindow*> m_dialogs;
  std::vector<IFrameFilterEditor*> m_filterEditors;
  int m_filtersToEdit = 0;

  wxWindow* m_client = nullptr;
  wxWindow* m_statusView = nullptr;
  CCaptionView* m_contentsCaption = nullptr;
  wxWindow* m_serverList = nullptr;
  wxMenu* m_trayMenu = nullptr;
  wxMenu* m_columnsMenu = nullptr;  // owned by the menu bar
  wxTaskBarIcon* m_trayIcon = nullptr;
  std::string m_indicatorText[3];
  bool m_indicatorsStale = true;  // a key or an activation came since the last reading

  std::string m_layoutPath;
  std::string m_defaultLayout;
  CLayoutSlots m_layouts;
  CFrameThemes m_themes{this};
  CThemeLook m_look{};
  UINT m_pauseCommand = 0;
  int m_layoutSaved = 0;
  int m_paneCountAtStart = 0;
  int m_stickyPanes = 1;
  std::vector<CAccelSpec> m_shortcuts = frame_Accelerators();
  wxRect m_normalRect;
  bool m_created = false;
  bool m_destroying = false;

  std::atomic<int> m_taskbarShown{0};
  std::atomic<uint64_t> m_taskbarCompleted{0};
  std::atomic<uint64_t> m_taskbarTotal{0};
};
