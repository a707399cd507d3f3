#pragma once
// The server list: the centre pane that shows the servers of the folder
// picked in the tree, over an owner-data CListCtrlEx.
//
// The window class is CContentsListView; it implements the abstract
// CContentsView of core/neighbours/views.h (the interface the core and the other
// panes reach through g_pContentsView).  Its rows live in a
// CServerListModel: the drain and re-filter threads and the query callbacks
// change the server sets and post WM_SV_ROWSPENDING; this window then pulls
// the changes on its own thread.  Cells, icons, tooltips and the sort order
// come from shell/servercells, the column settings from shell/servercolumns.
#include <string>
#include <vector>

#include "controls/listview.h"
#include "shell/clipboardwatch.h"
#include "core/neighbours/views.h"
#include "shell/menumodels.h"
#include "shell/serveractions.h"
#include "shell/serverlistmodel.h"

class CTextOutput;
class wxMenu;
class wxMouseEvent;

struct CServerRecord;

class CContentsListView : public CListViewEx, public CContentsView {
 public:
  CContentsListView();
  ~CContentsListView() override;

  // Creates the window and its list, the columns from the settings store,
  // the cell icons, and starts the drain and re-filter threads.
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  // Shows the current folder (All Servers at first), reads the ping values.
  void OnInitialUpdate();
  // Stops the threads before the window goes.
  bool Destroy() override;

  // CContentsView.
  HWND GetHwnd() override { return GetSafeHwnd(); }
  void ApplyServerUpdate(CServerRecord* server, int updateRows) override;
  void OnInternetServer(CServerRecord* server) override;

  CServerRecord* GetSelectedServer() const { return m_selectedServer; }
  void GetSelectedServers(std::vector<CServerRecord*>* servers) override;
  void SortRows();
  // Selects the server's row alone with the focus; makeCurrent 1 scrolls it
  // into view and makes it the selected server.  0 when it has no row.
  int SelectServerRow(CServerRecord* server, int makeCurrent);
  void DeselectAll();
  void SelectAll();
  void UpdateCommandStates();
  void ToggleColumn(int id) override;
  int IsColumnShown(int id) override;
  void FillColumnsMenu(std::vector<CColumnsMenuEntry>* entries) override;
  void ApplyTooltipSetting();
  void SaveColumns();

  // ---- server-list actions (shell/contentsactions.cpp) ----
  void CopySelectedToClipboard();
  void PasteFromClipboard();
  // 1 when the servers format or text is on the clipboard, as last heard:
  // never asks, so a menu may call it while it opens.
  int HasServersOnClipboard() override;
  CClipboardWatch& ClipboardWatch() { return m_clipboard; }
  // target -1: the drop target of the drag.
  void MoveServersToFolder(const std::vector<CServerRecord*>& servers, DWORD target);
  void MoveSelectedToFolder(DWORD target);
  void MoveServerToFolder(CServerRecord* server, DWORD target);
  // The context menu for the focused row's server (what a right click shows).
  CMenuModel BuildContextMenu();
  // Runs one of the list's commands; 1 when it was one.
  int OnListCommand(UINT command);
  int IsDragging() const { return m_dragging; }
  // For the end-to-end tests: "list x y" (the list's centre) and "row0 x y"
  // (the first row), screen coordinates, one line each.
  void DescribePlaces(std::string* out);
  // The trace-route window (null: none).
  wxWindow* GetTraceWindow() const;

  // The server-available pop-ups the view owns (freed on their close
  // report).  Returns the slot, -1 when none is free.
  int AddPopup(wxWindow* popup);

  CServerListModel& Model() { return m_model; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  class Rows;
  static int FillRow(int row, int column, CListItemRecord* record, void* context);
  void ShowFolder(WPARAM wParam, DWORD folderCode);
  void OnSelectServer(WPARAM raise, CServerRecord* server, DWORD folder);
  void OnFolderColorsChanged(int gameType, DWORD folder);
  void OnServerAdded(WPARAM kind, CServerRecord* server);
  void OnDialogDone(WPARAM kind, LPARAM result);
  void OnListSort();
  void PullRows();
  void PublishRows();
  void AddCellIcons();
  void AddGameImages();
  void FollowRow(int row);
  void OnDelete();
  void OnDoubleClick(int row);
  void OnKeyDown(int vk);
  void OnRClick(int row, LPARAM point);
  void OnTraceRoute();
  void OnStopWatching();
  // "Watch server..." (shell/contentswatch.cpp).
  void OnWatchServer();
  void AfterRowsLeft(DWORD shown);
  void OnBeginDrag(int row, LPARAM point);
  void OnDragMotion(wxMouseEvent& event);
  void OnDragEnd(wxMouseEvent& event);
  void OnDragTimer();
  void EndDrag();
  void BindActionEvents();
  void OnClipboardChanged();

  CServerListModel m_model;
  CServerListThreads m_threads{&m_model};
  Rows* m_rows = nullptr;
  int m_focusedRow = -1;
  CServerRecord* m_selectedServer = nullptr;
  CServerRecord* m_pendingServer = nullptr;
  CPopupSlots m_popups;
  std::vector<HICON> m_gameImages;  // the game icon list as the list control takes images
  wxWindow* m_watchDialog = nullptr;
  std::vector<CMoveToEntry> m_moveTo;  // the "Move to" commands of the open menu
  wxMenu* m_openMenu = nullptr;
  int m_busy = 0;
  CTextOutput* m_traceWindow = nullptr;
  // The drag onto the tree.
  int m_dragging = 0;
  int m_dragGame = 0;
  DWORD m_dropFolder = 0;  // the folder code under the cursor, 0 none
  wxWindow* m_dragImage = nullptr;
  CClipboardWatch m_clipboard{[this] { OnClipboardChanged(); }};
};
