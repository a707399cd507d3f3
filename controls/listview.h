#pragma once
// CListViewEx: a view that holds one CListCtrlEx filling its client area.
// The list panes derive from it, reach their list through GetListCtrl and
// set themselves as its notify window.
#include <wx/window.h>

#include "controls/listctrl.h"
#include "platform/wx/window.h"

class CListViewEx : public wxWindow, public CWndBase {
 public:
  CListViewEx() = default;
  ~CListViewEx() override;

  // Creates the view and its list (the list is missing when that failed;
  // the view still exists).
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  bool Destroy() override;

  // The list while it exists and has a window; null before creation and
  // after Destroy.
  CListCtrlEx* GetListCtrl() const;
  // Only before Create: the list becomes an owner-data list.
  void EnableVirtualMode();
  COLORREF GetBackgroundColor() const;
  void SetBackgroundColor(COLORREF colour);  // (COLORREF)-1: the system colour

 private:
  void OnSize(wxSizeEvent& event);

  CListCtrlEx* m_list = nullptr;
  int m_ownerData = 0;
};
