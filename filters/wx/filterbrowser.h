#pragma once
// CFilterBrowserView: the content of the "Game Filters" and "Music Filters"
// panes.  A wxDataViewCtrl mirrors the rows of CFilterBrowserModel
// (filters/filterbrowsermodel.h) inside a flat one-pixel frame; the check
// column switches a filter's Active state and asks the server list to
// filter again, the context menu (763) and a double click ask the main
// window to create, edit or delete filters.  Each browser keeps its own
// images.  Window thread only.
#include <map>
#include <memory>
#include <string>

#include <wx/bitmap.h>
#include <wx/panel.h>

#include "filters/filterbrowsermodel.h"
#include "platform/wx/window.h"

class wxDataViewCtrl;
class wxDataViewEvent;
class wxMenu;
class CFilterBrowserRowsAdapter;

// The images of the browser's rows and check boxes, keyed as the model's
// FBIMAGE_* numbers.
class CFilterBrowserImages {
 public:
  void Load(const std::string& installFolder);
  // Invalid when the image is missing.
  wxBitmap Get(int image) const;

 private:
  std::map<int, wxBitmap> m_images;
};

class CFilterBrowserView : public wxPanel, public CWndBase {
 public:
  // notify: the window that receives the browser's requests (the main
  // window); the browser fills itself when WM_SV_PANECREATED arrives.
  CFilterBrowserView(wxWindow* parent, HWND notify, const std::string& installFolder);
  ~CFilterBrowserView() override;

  // Rebuilds the rows for the kind (0 game filters, 1 music filters).
  void Fill(int kind);
  // The filter of the focused row; null for a group or folder row or none.
  CServerFilter* GetSelectedFilter() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // For the frame's tests and the pane's own use.
  CFilterBrowserModel* GetModel() const { return m_model.get(); }
  wxDataViewCtrl* GetControl() const { return m_control; }
  const CFilterBrowserImages& GetImages() const { return m_images; }
  // The check box of the filter's row, as a click on it does.
  void ToggleCheck(CFilterBrowserRow* row);
  // A double click on the row (column 0).
  void ActivateRow(CFilterBrowserRow* row);
  // The context menu's state for a right click on the row (null: none) and
  // one of its commands.
  void SetContextRow(CFilterBrowserRow* row);
  void OnContextCommand(UINT command);
  // Menu 763 with the enablement of the current context; its items carry
  // MenuItemId(command).
  std::unique_ptr<wxMenu> MakeContextMenu() const;
  static int MenuItemId(UINT command);
  // The colours the rows are painted with.
  wxColour GetRowBackground() const;
  // The row's item in the control.
  void SelectRow(CFilterBrowserRow* row);

 private:
  void ApplyColours();
  void ApplyExpandStates();
  void OnActivated(wxDataViewEvent& event);
  void OnContextMenu(wxDataViewEvent& event);
  void OnExpandedOrCollapsed(wxDataViewEvent& event);
  void OnMenuCommand(wxCommandEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);

  HWND m_notify;
  const std::string m_installFolder;
  std::unique_ptr<CFilterBrowserModel> m_model;
  CFilterBrowserRowsAdapter* m_adapter = nullptr;  // reference counted by the control
  wxDataViewCtrl* m_control = nullptr;
  CFilterBrowserImages m_images;
  int m_colourListener = 0;
  bool m_applyingStates = false;
};

// The server list, told to filter again.
void filterbrowser_RequestRefilter();
