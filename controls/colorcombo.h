#pragma once
// A read-only combo box of colour swatches.  Each item's client data is its
// colour (COLORREF); while more colours are enabled the item whose data is
// COLORCOMBO_MORE (-1) shows "More..." and opens the colour dialog.  A colour
// taken from the dialog is found or added, selected, and announced with
// WM_SV_COLORCOMBOSELECT (lParam this combo box) to the notify window.
#include <cstdint>
#include <vector>

#include <wx/odcombo.h>

#include "controls/inputrules.h"
#include "platform/winmsg.h"

class CColorComboEx : public wxOwnerDrawnComboBox {
 public:
  explicit CColorComboEx(HWND notifyWnd = 0);
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0);

  void EnableMoreColors(int flag);
  // Without allowDuplicates an item that already has the colour is returned;
  // otherwise an item with an empty text and the colour is appended.
  int AddColor(COLORREF colour, int allowDuplicates);
  intptr_t GetItemData(int index) const;

 protected:
  // The colour dialog: full, any colour, starting at white.  1 and the
  // colour when confirmed, 0 when cancelled.
  virtual int RunColorDialog(COLORREF* colour);

  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
  void OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const override;
  wxCoord OnMeasureItem(size_t item) const override;

 private:
  std::vector<intptr_t> ItemData() const;
  void OnSelEndOk(wxCommandEvent& event);

  HWND m_notifyWnd;
  int m_moreColors = 1;
};
