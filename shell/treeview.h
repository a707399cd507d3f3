#pragma once
// The games-and-folders tree window: a wxTreeCtrl that mirrors CTreeModel
// (shell/treemodel.h) and forwards input to it, the command centre of the
// program (it wraps CJobControl, shell/jobcontrol.h) and the receiver of the
// start-up worker's steps, the catalogue update's messages and the job
// events.
//
// The abstract CSorvenixView of core/neighbours/views.h is what the core and the
// query engine reach through g_pTreeView; this window implements it under
// the name CSorvenixTreeView.
//
// Threads: window thread only.  Workers reach it by posting to its handle.
#include <wx/treectrl.h>

#include <map>
#include <memory>
#include <vector>

#include "core/neighbours/views.h"
#include "platform/wx/window.h"
#include "query/lanstate.h"
#include "shell/htmlexportworker.h"
#include "shell/jobcontrol.h"
#include "shell/menumodels.h"
#include "shell/netstartup.h"
#include "shell/readablewatch.h"
#include "shell/treemodel.h"
#include "shell/treestartup.h"

class wxImageList;

class CSorvenixTreeView : public wxTreeCtrl,
                          public CWndBase,
                          public CSorvenixView,
                          public ILanViewHost,
                          private ITreeModelObserver,
                          private ITreeStartupSink,
                          private IJobControlHost,
                          private INetStartupHost {
 public:
  // Creates the control (buttons, lines, lines at root, editable labels,
  // selection always shown) and stores itself in g_pTreeView and
  // g_pLanViewHost.
  explicit CSorvenixTreeView(wxWindow* parent);
  ~CSorvenixTreeView() override;

  // ---- CSorvenixView ----
  HWND GetHwnd() override { return GetSafeHwnd(); }
  void RefreshAll() override { m_jobs.RefreshAll(); }
  int SelectFolder(DWORD folderCode) override { return m_model.SelectByCode(folderCode, 1); }

  // ---- ILanViewHost ----
  void SetLanTimer(UINT timerId, UINT milliseconds) override;
  void ShowStopMessage(const char* text) override;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // ---- the tree's operations ----
  CTreeModel& Model() { return m_model; }
  CJobControl& Jobs() { return m_jobs; }
  void SelectTreeItem(TreeItem item, int mode) { m_model.SelectTreeItem(item, mode); }
  int SelectByCode(DWORD code, int mode) { return m_model.SelectByCode(code, mode); }
  TreeItem FindItemByData(DWORD code, TreeItem start = TREE_ROOT) const { return m_model.FindItemByData(code, start); }
  int IsItemExpanded(DWORD code) const { return m_model.IsItemExpanded(code); }
  int IsGameExpanded(DWORD game) const { return m_model.IsGameExpanded(game); }
  DWORD GetItemCode(TreeItem item) const { return m_model.GetItemCode(item); }
  int GetSelectedGame() const { return m_model.GetSelectedGame(); }
  TreeItem AddGameToTree(DWORD game) { return m_model.AddGameToTree(game); }
  void RemoveGameFromTree(DWORD game) { m_model.RemoveGameFromTree(game); }
  void RedrawItem(TreeItem item);
  void EnsureBranchVisible(TreeItem item) { m_model.EnsureBranchVisible(item); }
  void LoadFolderServers(DWORD slot);
  // The user folder under a screen point (null: none) that can take servers
  // of the game (0: any); it gets the drop highlight.  Otherwise the
  // highlight goes and TREE_ROOT is returned.
  TreeItem HitTestFolder(const wxPoint* screenPoint, int game);
  // Mode 1 (the options dialog closed): reloads the HTML export interval and
  // adds or removes the games whose activation changed.
  void ReadHtmlUpdateInterval(int mode);
  // ---- folders and dialogs (shell/treecommands.cpp) ----
  // Stores and inserts a new folder of the game; select 1 selects it, edit
  // 1 starts editing its label.  Its code, or -1 (game 0, null name).
  DWORD CreateFolder(DWORD game, const char* name, int select, int edit);
  // Starts editing the current item's label when it is a user folder (F2).
  void Rename();
  // Opens the add-server dialog for the current item (a user folder or a
  // game node).
  void OnNewServer();
  void ShowSettingsDialog(int page, int subItem);
  LRESULT OnShowSetupWizard();
  // The open add-server dialog (null: none).
  wxWindow* GetAddServerDialog() const { return m_addServer; }
  // The current item's context menu as a model, and the modification
  // table it made (what OnRClick shows).
  CMenuModel BuildContextMenu();
  // Runs a folder command of the tree (the context menu, the keys, the
  // main frame's forwarded commands); 1 when it was one.
  int OnFolderCommand(UINT command);

  // Starts the start-up worker (the network start-up's last step).
  void StartStartupThread() override;
  // The control item of a model node (invalid when none).
  wxTreeItemId ControlItem(TreeItem item) const;
  TreeItem ModelItem(const wxTreeItemId& id) const;

 protected:
  int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) override;

 private:
  // ITreeModelObserver
  void OnItemInserted(TreeItem item) override;
  void OnItemDeleting(TreeItem item) override;
  void OnItemChanged(TreeItem item) override;
  void OnChildrenSorted(TreeItem parent) override;
  void OnItemExpanded(TreeItem item) override;
  void OnSelectItem(TreeItem item) override;
  void OnEnsureVisible(TreeItem item) override;
  void OnCurrentItemChanged() override;

  // ITreeStartupSink
  void AttachImages(std::vector<HICON>* images) override;
  void LoadModificationIcons() override;
  void SetBusy(int busy) override { m_jobs.SetBusy(busy); }
  void ArmTimers() override { m_jobs.ArmTimers(); }
  HWND ServerList() override;

  // IJobControlHost
  CJobTreeItem GetCurrentItem() override;
  int SelectItemByCode(DWORD code) override { return m_model.SelectByCode(code, 1); }
  void SetViewTimer(UINT id, UINT milliseconds) override { SetTimer(id, milliseconds); }
  void KillViewTimer(UINT id) override { KillTimer(id); }
  void WatchLan() override;
  int HasStatusPane() override;
  void SetStatusEntry(const char* text, int seconds, int kind, COLORREF colour, int iconId,
                      const void* owner) override;
  void ShowProgress(int visible, int total, const char* text) override;
  void SetProgressPos(int position, const char* text) override;
  void SetProgressText(const char* text) override;
  void GetSelectedServers(std::vector<CServerRecord*>* servers) override;
  void MinimizeMainWindow() override;
  void RunHtmlExport(int php) override { html_StartExportFor(this, &m_export, php); }
  void ShowNoListingTip(int gameType) override;

  // INetStartupHost
  HWND GetTreeWindow() override { return GetSafeHwnd(); }
  CSorvenixView* GetTreeView() override { return this; }
  // The start-up splash (modeless, desktop parent), held until it reports.
  void ShowSplash() override;
  void StartVersionCheck() override;

  int IsCurrentUserFolder() const;
  void OnNewFolder();
  void OnDeleteFolder();
  void DetachSetServers(DWORD code);
  void OnFolderProperties();
  void OnQueryWhenRefreshing();
  void OnExportServers();
  void OnImportServers();
  void OnHideGame();
  // After games left or joined the tree: the frame's game and music filter
  // browsers show the active games only.
  void RefillFilterBrowsers();
  void OnToggleModification(UINT command);
  void OnInstallLocation();
  void OnRClick(wxTreeEvent& event);
  void OnKeyDown(wxTreeEvent& event);
  void OnBeginLabelEdit(wxTreeEvent& event);
  void OnEndLabelEdit(wxTreeEvent& event);
  void OnDialogDone(WPARAM kind, LPARAM result);
  void BindFolderEvents();
  // Writes "places" for the end-to-end tests: each visible user folder's
  // centre on the screen ("folder <code> x y") and the list's places.
  void PublishPlaces();
  void DestroyDialogs();

  void ApplyItem(TreeItem item, const wxTreeItemId& id);
  void ForgetSubtree(TreeItem item);
  void OnSelChanged(wxTreeEvent& event);
  void OnExpandedChanged(wxTreeEvent& event, int expanded);
  void OnDestroyWindow();
  void OnCommandId(UINT command);
  void OnModIconLoaded(DWORD entryId);

  CTreeModel m_model;
  CJobControl m_jobs;
  // The LAN sockets while the LAN is quiet (WatchLan).
  CReadableWatch m_lanWatch{[this] { m_jobs.OnLanReadable(); }};
  // Writes and uploads the exports; WM_SV_HTMLEXPORTDONE reports them.
  CHtmlExportWorker m_export;
  wxImageList* m_images = nullptr;  // owned by the control once assigned
  std::map<TreeItem, wxTreeItemId> m_items;
  wxFont m_italicFont;
  wxTreeItemId m_dropTarget;
  int m_saved = 0;
  std::vector<DWORD> m_modMenuTable;  // entry id of each "Modifications and Game types" position
  wxWindow* m_addServer = nullptr;
  wxWindow* m_folderDialog = nullptr;
  wxWindow* m_settingsDialog = nullptr;
  wxWindow* m_setupWizard = nullptr;
  wxWindow* m_splash = nullptr;
};

// Creates the tree view in the pane window (the main frame's "Games &
// Folders" pane).
wxWindow* treeview_Create(wxWindow* parent);
