#pragma once
// CPlayerView: the players pane.  One row per player of one server (an
// owner-data list over the pane's rows), a column set per game type, the
// player's name in the game's colours, the two-colour swatch and a context
// menu.  Docked in the main frame (following the server list's selection)
// and as a server window's Players tab.  The rules it follows are in
// shell/playerviewmodel.
#include <atomic>
#include <string>

#include "controls/listview.h"
#include "controls/viewfactory.h"
#include "shell/playerviewmodel.h"

struct CPlayerRecord;
struct CServerRecord;
class wxMenu;

class CPlayerView : public CListViewEx {
 public:
  CPlayerView();
  ~CPlayerView() override;

  // Makes the view with an owner-data list (cell tooltips, full-row
  // selection, the fill callback and the bot icon).
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  // Shows a server (null: none); nothing when it is the one shown.  perServer
  // 1 (a server window): the settings are the server's own.  From another
  // thread it only posts the change to the window thread.
  void SetServer(CServerRecord* server, int perServer);
  // Re-reads the rows from the server, keeping the focused player.
  void RefreshRows();
  // The sort settings and the column layout.
  void SaveColumnSettings();
  void SaveSortSettings();
  // The player of the first selected row while the server still holds it.
  CPlayerRecord* GetSelectedPlayer();

  CServerRecord* GetServer() const { return m_server; }
  int IsPerServer() const { return m_perServer; }
  int IsAutomaticColour() const { return m_automaticColour; }
  CPlayerRows& Rows() { return m_rows; }
  // Runs a context-menu command (the colour selector's command takes the
  // colour as its argument; -1 opens the colour dialog).
  void RunCommand(UINT command, COLORREF colour = static_cast<COLORREF>(-1));

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowServer(CServerRecord* server, int perServer);
  void ApplyBackground(COLORREF background);
  void SortRows(int keepFocus);
  void SelectPlayer(CPlayerRecord* player);
  CPlayerRecord* FocusedPlayer();
  void OpenMenu(int row, LPARAM point);
  void ChooseColour(COLORREF colour);
  void AutomaticColour();
  void OnSysColorChange();
  void EnableTips();

  static int FillRow(int row, int column, CListItemRecord* record, void* context);
  static int DrawCell(ICanvas* canvas, CListItemRecord* record, int column, const RECT& rect, int selected,
                      void* context, int align);
  static int MeasureCell(ICanvas* canvas, int column, const char* text, int style, int* width, void* context);

  CServerRecord* m_server = nullptr;
  DWORD m_gameType = 0;
  std::string m_addressKey;
  int m_perServer = 0;
  int m_automaticColour = 1;
  int m_clickedRow = -1;
  int m_columnsCreated = 0;
  int m_shown = 0;  // a SetServer ran once (so a null server is "the one shown" only after it)
  CPlayerRows m_rows;
  HICON m_botIcon = nullptr;
  int m_botShared = -1;  // the bot icon among the list's icons
  wxMenu* m_menu = nullptr;
};

ViewFactory playerview_Factory();
