#pragma once
// The history browser in the main frame's History pane: the frame with its
// "History Filters" toolbar, the nav view (a month calendar under the list)
// and the list of one day's entries, each row with its sentence below.  The
// decisions are filters/historymodel; these windows mirror them and act on
// the history store (g_pHistoryFramework).  Window thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/panel.h>
#include <wx/vscroll.h>

#include "filters/history.h"
#include "filters/historymodel.h"
#include "platform/icon.h"
#include "platform/wx/window.h"

class CHistoryNavFrame;
class wxGenericCalendarCtrl;
class wxBookCtrlBase;
class wxCalendarEvent;
class wxHeaderCtrlSimple;
class wxMenu;
class wxToolBar;

// What the browser asks of the program above it.  Any hook may be null:
// its action then does nothing (or, for the icons, shows none).
struct CHistoryBrowserLinks {
  // The application icon file of a number at 16 x 16 (owned by the
  // caller), or null.
  HICON (*appIcon)(unsigned number) = nullptr;
  // The server list's move into the folder of the tree item code.
  void (*moveServerToFolder)(CServerRecord* server, DWORD folderCode) = nullptr;
  // The tree view's new folder of the game (selected, its label edited).
  void (*createFolder)(DWORD game, const char* name) = nullptr;
  // The server window of the server, on its default pane.
  void (*openServerWindow)(CServerRecord* server) = nullptr;
  // For the end-to-end tests: the browser's state as text (shown day, bold
  // days, the screen areas of the pane's tab group and, once painted, of
  // the list, one line per row) after each change.
  void (*publish)(const std::string& text) = nullptr;
};
void historybrowser_SetLinks(const CHistoryBrowserLinks& links);

// The History pane's content: the frame, made as a child of the pane.
CHistoryNavFrame* historybrowser_Create(wxWindow* parent);

// The list of the shown day.
class CHistoryListView : public wxVScrolledWindow {
 public:
  explicit CHistoryListView(wxWindow* parent);
  ~CHistoryListView() override;
  void SetFrame(CHistoryNavFrame* frame) { m_frame = frame; }
  // The captions' "When" column widens with the list's.
  void SetHeader(wxHeaderCtrlSimple* header) { m_header = header; }

  void SetDay(int year, int month, int day);
  // Every record again from the store's items of the shown day.
  void FillDay();
  // Adds or updates the item's row (nothing for a filtered type or another
  // day); populate 1 lays the list out again.
  void AddItemRecord(const HistoryItemHandle& item, int populate);

  const CHistoryRowModel& Model() const { return m_model; }
  int GetRowCount() const { return static_cast<int>(m_model.Rows().size()); }
  HistoryItemHandle GetRowItem(int row) const;
  int GetWhenWidth() const { return m_whenWidth; }
  // The clicked entry's game type (0 when none).
  int GetClickedGameType() const { return m_clickedGameType; }
  // Whether the list has been painted on the shown tab yet.
  bool HasPainted() const { return m_painted; }

  // The row actions, as the mouse runs them.
  void ClickRow(int row);
  void DoubleClickRow(int row);
  // Menu 813 for the row at the point (client coordinates).
  void OpenMenu(int row, const wxPoint& at);
  void RunCommand(UINT command);
  // The preview's text colour for the list's background.
  COLORREF GetPreviewColour() const;

 protected:
  // Shows the menu and returns the chosen wx id (wxID_NONE: dismissed).
  virtual int TrackMenu(wxMenu& menu, const wxPoint& at);

 private:
  wxCoord OnGetRowHeight(size_t row) const override;
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftDouble(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnSysColourChanged(wxSysColourChangedEvent& event);
  int RowAt(const wxPoint& point) const;
  void Populate();
  void Remember(int row);
  void ApplyBackground();
  std::vector<wxString> PreviewLines(const std::string& text) const;
  void DrawRow(wxDC& dc, size_t row, const wxRect& rect);
  void ConnectToClicked();
  void MoveClickedToFolder(UINT command);
  void LoadTypeIcons();

  CHistoryNavFrame* m_frame = nullptr;
  CHistoryRowModel m_model;
  std::map<const void*, HistoryItemHandle> m_items;
  std::map<int, wxBitmap> m_typeIcons;
  wxHeaderCtrlSimple* m_header = nullptr;
  int m_selected = -1;
  bool m_painted = false;
  int m_whenWidth = 60;
  wxColour m_background;
  wxColour m_previewColour;
  // The clicked entry.
  HistoryItemHandle m_clicked;
  int m_clickedGameType = 0;
  CServerRecord* m_clickedServer = nullptr;
  std::vector<CHistoryFolderCommand> m_folderCommands;
};

// The calendar under the list; the store's listener.
class CHistoryNavView : public wxPanel, public CWndBase {
 public:
  CHistoryNavView(wxWindow* parent, CHistoryNavFrame* frame);
  ~CHistoryNavView() override;
  CHistoryListView* GetList() const { return m_list; }
  wxGenericCalendarCtrl* GetCalendar() const { return m_calendar; }
  // The bold marks of the shown month, again from the store.
  void MarkBoldDays();
  // Whether the day of the shown month is drawn bold.
  bool IsDayBold(int day) const;
  // The state for the end-to-end tests (see CHistoryBrowserLinks::publish).
  std::string DescribeState() const;
  void Publish();
  // Whether the pane is the shown tab of its group (or in none).
  bool IsOnShownTab() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnSize(wxSizeEvent& event);
  void OnDayChanged(wxCalendarEvent& event);
  void OnMonthChanged(wxCalendarEvent& event);
  void Arrange();
  wxBookCtrlBase* TabGroup() const;

  wxHeaderCtrlSimple* m_header = nullptr;
  CHistoryListView* m_list = nullptr;
  wxGenericCalendarCtrl* m_calendar = nullptr;
  wxFont m_boldFont;
};

class CHistoryNavFrame : public wxPanel {
 public:
  explicit CHistoryNavFrame(wxWindow* parent);
  CHistoryNavView* GetNavView() const { return m_view; }
  wxToolBar* GetToolbar() const { return m_toolbar; }
  // store 1 also keeps the choice in the history store.
  void ShowToolbar(UINT toolbarId, int show, int store);
  int IsToolbarVisible(UINT toolbarId) const;
  // The show flag of a toolbar group (33347, 33348, 33350).
  int IsGroupShown(UINT command) const;
  // A toolbar button: the group shown or hidden.
  void ToggleGroup(UINT command);

 private:
  void OnTool(wxCommandEvent& event);

  wxToolBar* m_toolbar = nullptr;
  CHistoryNavView* m_view = nullptr;
  std::map<UINT, int> m_shown;
};
