#pragma once
// CWatchServer: the "Watch server..." dialog (template 614).  The user picks
// the conditions in a property grid (players, free slots, a map change, a
// list of maps) and the action; "Watch" adds an equal watch for every server
// of the dialog.  Modeless with its owner (the server list), which destroys
// it on WM_SV_DIALOGDONE kind 12; results 0 (watched) and 1 (closed).  The
// rules live in filters/watchdialogmodel.  Window thread only.
#include <memory>
#include <vector>

#include <wx/bitmap.h>

#include "controls/flatdialog.h"
#include "filters/watchdialogmodel.h"

class wxButton;
class wxComboBox;
class wxPGProperty;
class wxPropertyGrid;
class wxPropertyGridEvent;
class wxPropertyGridManager;
class wxStaticText;
struct CServerRecord;
namespace XTPPropertyGridPaintThemes {
class CXTPPropertyGridWindowsTheme;
}

constexpr int DIALOG_KIND_WATCH_SERVER = 12;
// "Settings\Window\WatchServer" "Action": the action combo's last entry.
constexpr const char* WATCHDLG_SETTINGS_GROUP = "Settings\\Window\\WatchServer";

class CWatchServer : public CFlatDialog {
 public:
  enum {
    IDC_DESCRIPTION = 1542,
    IDC_GRID_PLACE = 1482,
    IDC_GRID = 123,
    IDC_ACTION_LABEL = 1543,
    IDC_ACTION = 1095,
    IDC_WATCH = 6,
    IDC_CANCEL = 7,
  };
  explicit CWatchServer(HWND owner);
  ~CWatchServer() override;

  // Before the window is made.
  void AddServer(CServerRecord* server);
  // The grid's images: a chosen value, ".disabled", the delete button.
  void SetImages(const wxBitmap& chosen, const wxBitmap& disabled, const wxBitmap& remove);
  // The program's theme number: 3 keeps the grid's own colours.
  void SetTheme(int theme) { m_theme = theme; }
  // The caption icon (owned by the dialog from here).
  void SetIcon(HICON icon) { m_captionIcon = icon; }
  // Creates the window under the parent (the main window) and shows it.
  bool CreateAndShow(wxWindow* parent);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // For the tests: the grid, its items and the controls.
  wxPropertyGrid* GetGrid() const;
  wxPGProperty* GetItem(int item) const;
  // The map item with that id (null: none).
  wxPGProperty* GetMapItem(int id) const;
  const CWatchMapItems& MapItems() const { return m_maps; }
  wxButton* GetWatchButton() const { return m_watch; }
  wxComboBox* GetActionCombo() const { return m_action; }
  // What the grid events do, callable by the tests.
  void OnItemChanged(wxPGProperty* property);
  void RemoveMapItem(int id);

 private:
  void BuildGrid(const wxRect& rect);
  wxPGProperty* AppendChoiceItem(wxPGProperty* category, int item, unsigned stringId);
  wxPGProperty* AppendMapItem(int id);
  void ApplyTheme();
  void UpdateWatchButton();
  void ReadValues(int values[4]) const;
  void OnWatch();
  void OnGridChanged(wxPropertyGridEvent& event);

  std::vector<CServerRecord*> m_servers;
  CWatchMapItems m_maps;
  int m_theme = 0;
  HICON m_captionIcon = nullptr;
  wxBitmap m_images[3];
  wxPropertyGridManager* m_grid = nullptr;
  wxPGProperty* m_items[4] = {};
  wxPGProperty* m_mapsCategory = nullptr;
  wxString m_mapCaption;
  wxString m_mapHelp;
  wxButton* m_watch = nullptr;
  wxComboBox* m_action = nullptr;
  std::unique_ptr<XTPPropertyGridPaintThemes::CXTPPropertyGridWindowsTheme> m_gridTheme;
};
