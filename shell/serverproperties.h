#pragma once
// CServerPropertiesView: the "Properties" tab of a server window.  A
// property grid (child 65) with the program's grid theme shows the server's
// comments, address, ports, LAN-query flag, region and stored passwords;
// the end of an edit goes to the rules in shell/serverpropertiesmodel,
// which change the record, the registries, the folder store and the
// passwords.  It never owns the server.  Window thread only.
#include <map>
#include <memory>
#include <string>

#include <wx/window.h>

#include "platform/wx/window.h"
#include "shell/serverpropertiesmodel.h"

class wxPropertyGridManager;
class wxPropertyGridEvent;
class wxPGProperty;
namespace XTPPropertyGridPaintThemes {
class CXTPPropertyGridWindowsTheme;
}

constexpr int SERVER_PROPERTIES_GRID_ID = 65;

class CServerPropertiesView : public wxWindow, public CWndBase {
 public:
  explicit CServerPropertiesView(wxWindow* parent);
  ~CServerPropertiesView() override;

  // Stores the server and rebuilds every item.
  void SetServer(CServerRecord* server);
  CServerRecord* GetServer() const { return m_server; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The grid (null when it could not be made) and an item by id, for tests.
  wxPropertyGridManager* GetGrid() const { return m_grid; }
  wxPGProperty* FindItem(int id) const;
  // Applies the end of an edit of the item as the grid does (the item shows
  // the new text first).
  void EndEdit(int id, const std::string& newText);

 private:
  void BuildItems();
  wxPGProperty* MakeProperty(const CServerPropertyItem& item);
  void ApplyTheme();
  CShownPasswords ShownPasswords() const;
  std::string ItemText(int id) const;
  void OnChanged(wxPropertyGridEvent& event);
  void OnSize(wxSizeEvent& event);

  CServerRecord* m_server = nullptr;
  wxPropertyGridManager* m_grid = nullptr;
  std::unique_ptr<XTPPropertyGridPaintThemes::CXTPPropertyGridWindowsTheme> m_theme;
  std::map<int, wxPGProperty*> m_items;
  std::map<int, std::string> m_shownText;  // each item's text before its current edit
  std::unique_ptr<IServerPropertiesHost> m_host;
};
