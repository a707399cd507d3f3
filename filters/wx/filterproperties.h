#pragma once
// CFilterPropertiesView: the "Properties" tab of a filter editor.  A
// property grid (child 65) with the program's grid theme shows every field
// of the editor's working copy except its rules and its Active state; the
// folder item picks the folder the filter is installed in with a browse
// button only.  The editor asks the view to write the items into the
// working copy (ApplyToFilter), which game and folder are chosen, and to
// show a recomputed folder after Save As.  The rules (items, game list,
// folder cleaning, the browse result) are in filters/filterpropertiesmodel.h.
// The view never owns the filter.  Window thread only.
#include <map>
#include <memory>
#include <string>

#include <wx/variant.h>
#include <wx/window.h>

#include "platform/types.h"
#include "platform/wx/window.h"

struct CServerFilter;
struct CFilterPropertyValues;
class CCustomItemFileBox;
class wxPropertyGrid;
class wxPropertyGridManager;
class wxPropertyGridEvent;
class wxPGProperty;
namespace XTPPropertyGridPaintThemes {
class CXTPPropertyGridWindowsTheme;
}

constexpr int FILTER_PROPERTIES_GRID_ID = 65;

// Item ids of the grid.
enum {
  FILTERPROP_AUTHOR = 1,
  FILTERPROP_WEBSITE = 2,
  FILTERPROP_EMAIL = 3,
  FILTERPROP_COMMENTS = 4,
  FILTERPROP_DESCRIPTION = 16,
  FILTERPROP_VERSION = 17,
  FILTERPROP_GAME = 32,
  FILTERPROP_COMMANDLINE = 33,
  FILTERPROP_FOLDER = 48,
  FILTERPROP_BACKGROUND = 64,
  FILTERPROP_TEXTCOLOR = 65,
};

class CFilterPropertiesView : public wxWindow, public CWndBase {
 public:
  // A borderless child of the parent; the grid fills it.  Until SetFilter
  // the grid shows placeholder values only.
  explicit CFilterPropertiesView(wxWindow* parent);
  ~CFilterPropertiesView() override;

  // The filter becomes the shown one (not owned), the grid is rebuilt and
  // the modified flag cleared.
  void SetFilter(CServerFilter* filter);
  CServerFilter* GetFilter() const { return m_filter; }
  // Writes the items into the shown filter, stores its colours and asks the
  // server list to redraw; nothing without a filter.
  void ApplyToFilter();
  // The game chosen in the game item, 0 when there is no such item.
  int GetGame() const;
  // The folder item's value, cleaned as ApplyToFilter cleans the directory.
  void GetFolder(std::string& folder) const;
  // For the folder item (48): shows the shown filter's directory again;
  // other ids do nothing.
  void RefreshFolder(int itemId);
  // 1 after the user changed an item since the last build or apply.
  void SetModified(BOOL value) { m_modified = value; }
  BOOL IsModified() const { return m_modified; }

  // The grid and its items, for the editor's focus and for tests.
  wxPropertyGrid* GetGrid() const { return m_grid; }
  wxPGProperty* FindItem(int id) const;
  // The folder item's base folder (system form, no trailing separator);
  // empty without a filter.
  std::string GetBaseFolder() const;
  // Sets an item's value as the user would (a changed value counts).
  void ChangeItem(int id, const wxVariant& value);
  // What the browse button does once the dialog returned the path.
  void TakeBrowseResult(const std::string& chosenPath);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void BuildItems();
  void BuildFilterItems(const CFilterPropertyValues& values);
  wxPGProperty* AddItem(int id, wxPGProperty* property);
  void ApplyTheme();
  void SetFolderBase(DWORD game);
  std::string ItemText(int id) const;
  COLORREF ItemColour(int id, COLORREF fallback) const;
  CFilterPropertyValues CurrentValues() const;
  void OnChanged(wxPropertyGridEvent& event);
  void OnItemChanged(wxPGProperty* item);
  void OnSize(wxSizeEvent& event);
  void OnSetFocus(wxFocusEvent& event);

  CServerFilter* m_filter = nullptr;
  wxPropertyGridManager* m_manager = nullptr;
  wxPropertyGrid* m_grid = nullptr;
  CCustomItemFileBox* m_folderItem = nullptr;  // owned by the grid
  std::unique_ptr<XTPPropertyGridPaintThemes::CXTPPropertyGridWindowsTheme> m_theme;
  std::map<int, wxPGProperty*> m_items;
  int m_colourListener = 0;
  BOOL m_created = FALSE;
  BOOL m_modified = FALSE;
};
