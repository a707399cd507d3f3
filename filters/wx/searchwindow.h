#pragma once
// The server-search window: the criteria grid on the left
// (CSearchServersSearchDlg in a CWndView), the result list on the right (a
// CListViewEx in a CThinView).  Matching, rows, Location, order, copy texts
// and "Move to" are filters/serversearch; this file only shows them and
// passes the user's requests on.  Window thread only.
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/panel.h>

#include "controls/listmodel.h"
#include "platform/icon.h"
#include "filters/serversearch.h"
#include "platform/wx/window.h"

class CListCtrlEx;
class CListViewEx;
class CSearchServersWnd;
class CSplitterWndXtEx;
class CWndView;
class wxImageList;
class wxPropertyGrid;
class wxPropertyGridManager;
class wxPoint;

constexpr UINT WM_SV_SEARCH = WM_USER + 650;
constexpr UINT SEARCH_CMD_COPY = 57634;
constexpr UINT SEARCH_CMD_SELECT_ALL = 57642;
constexpr UINT SEARCH_CMD_SHOW_IN_LIST = 33081;

// What the shell lends the window: the server list's cells, the game
// images, the tree (folder creation, drop marking, scrolling), where the
// server list is, and the appearance settings.  Any member may be null.
struct CSearchWindowLinks {
  SearchCellTextFunction cellText = nullptr;
  ListDrawFunc drawCell = nullptr;
  wxImageList* gameIcons = nullptr;
  // "New Folder" for the game in the tree; its code, or (DWORD)-1.
  DWORD (*createFolder)(DWORD game) = nullptr;
  wxWindow* (*treeWindow)() = nullptr;
  // Marks and returns the folder under the screen point that takes
  // servers of the game (0: none); a null point clears the mark.
  DWORD (*hitTestFolder)(const wxPoint* screen, int game) = nullptr;
  void (*scrollTree)(int lines) = nullptr;
  HWND (*serverList)() = nullptr;
  int (*tooltipsEnabled)() = nullptr;
  // The application background colour, (COLORREF)-1 for the system's.
  COLORREF (*backgroundColor)() = nullptr;
  // 3 keeps the grid's own colours, anything else the program's theme.
  int (*currentTheme)() = nullptr;
  int (*countBots)() = nullptr;
  // The application icon file of a number (owned by the caller), or null.
  HICON (*appIcon)(int number) = nullptr;
  int resetGui = 0;
};
void searchwnd_SetLinks(const CSearchWindowLinks& links);
const CSearchWindowLinks& searchwnd_Links();

class CSearchServersSearchDlg : public wxPanel, public CWndBase {
 public:
  static constexpr int kGridId = 123;
  static constexpr int kSearchButtonId = 122;
  // Grid item ids.
  enum : int {
    kAddress = 1,
    kPassword = 100,
    kPunkBuster = 101,
    kMap = 102,
    kName = 103,
    kVersion = 104,
    kMinimumPlayers = 200,
    kMinimumFreeSlots = 201,
    kBots = 202,
  };
  CSearchServersSearchDlg() = default;
  bool Create(wxWindow* parent);
  // Also selects the address item.
  void SetSearchWindow(CSearchServersWnd* window);
  CSearchCriteria GetCriteria() const;
  wxPropertyGrid* GetGrid() const { return m_grid; }
  // The item of an id, for tests and the window.
  void SetItemText(int id, const char* text);
  void ApplyTheme();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void BuildGrid();
  std::string ItemText(int id) const;
  int ItemNumber(int id) const;

  wxPropertyGridManager* m_manager = nullptr;
  wxPropertyGrid* m_grid = nullptr;
  CSearchServersWnd* m_window = nullptr;
};

class CSearchServersWnd : public wxFrame, public CWndBase {
 public:
  CSearchServersWnd() = default;
  ~CSearchServersWnd() override;
  // 800 x 400 at (0, 0) with the language title; placement restored unless
  // -resetgui.
  bool Create(wxWindow* owner, const char* title);
  void SetMainFrame(HWND frame) { m_mainFrame = frame; }

  // Runs the search with the grid's criteria (WM_SV_SEARCH).
  void OnSearch();
  // Deletes the row(s) of the record.
  void RemoveServer(CServerRecord* server);
  void SavePlacement();
  void CopySelected();
  void SelectAll();
  // The result menu of a row; the chosen command is carried out.
  void OnResultMenu(int row, const wxPoint& at);
  // Carries out a result-menu command for the row (tests call it directly).
  void RunMenuCommand(UINT command, int row);

  CListCtrlEx* GetList() const;
  CSearchServersSearchDlg* GetSearchDialog() const { return m_dialog; }
  const std::vector<CSearchMoveEntry>& MoveToEntries() const { return m_moveTo; }
  int IsDragging() const { return m_dragging; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  // Shows the menu and returns the chosen command, 0 when dismissed.
  virtual UINT TrackMenu(wxMenu& menu, const wxPoint& at);

 private:
  void CreateClient();
  void SetupList();
  void RestorePlacement();
  void ApplyBackground();
  int AddRow(const CSearchRow& row);
  void SetLocation(int row, CServerRecord* server, DWORD code);
  void SelectedServers(std::vector<CServerRecord*>* servers) const;
  CServerRecord* ServerAt(int row) const;
  void ShowInFolder(int row);
  void MoveRow(int row, DWORD target);
  void OnDoubleClick(int row);
  void OnKeyDown(int vk);
  void OnCloseWindow(wxCloseEvent& event);
  // The drag onto the tree.
  void OnBeginDrag(int row, LPARAM point);
  void OnDragMotion(wxMouseEvent& event);
  void OnDragEnd(wxMouseEvent& event);
  void OnDragTimer();
  void EndDrag();

  HWND m_mainFrame = 0;
  CSplitterWndXtEx* m_splitter = nullptr;
  CWndView* m_dialogView = nullptr;
  CSearchServersSearchDlg* m_dialog = nullptr;
  CListViewEx* m_results = nullptr;
  std::vector<HICON> m_gameImages;
  std::vector<CSearchMoveEntry> m_moveTo;
  int m_dragging = 0;
  int m_dragGame = 0;
  DWORD m_dropFolder = 0;
  wxWindow* m_dragImage = nullptr;
};

// ---- what the main frame calls ------------------------------------------------------

// "Search...": creates the window or raises and shows the open one.
void searchwnd_Open(HWND mainFrame, wxWindow* owner);
// The open window, null when none.
CSearchServersWnd* searchwnd_Get();
HWND searchwnd_Handle();
// WM_SV_CHILDCLOSED from the window: the frame forgets it.  TRUE when the
// handle was the search window's.
BOOL searchwnd_OnChildClosed(HWND window);
// A server deleted from the list or with its folder loses its rows.
void searchwnd_RemoveServer(CServerRecord* server);
// The frame's close: the placement is saved and the window hidden.
void searchwnd_SaveAndHide();
