/*
 * Keeps a list of colours in a read-only combo box by storing each colour directly in the item's
 * client data. Drawing and selecting both read that data back and leave the decision about which
 * entry is the "more" entry to the colorcombo_ functions. Choosing that entry runs the colour
 * dialog, whose result goes through AddColor before it is selected and the notify window is told.
 */
#include "controls/colorcombo.h"

#include <wx/colordlg.h>
#include <wx/settings.h>

#include "core/messages.h"
#include "platform/wx/wxcanvas.h"

CColorComboEx::CColorComboEx(HWND notifyWnd) : m_notifyWnd(notifyWnd) {}

bool CColorComboEx::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           long style) {
  if (!wxOwnerDrawnComboBox::Create(parent, id, wxEmptyString, pos, size, 0, nullptr, style | wxCB_READONLY))
    return false;
  Bind(wxEVT_COMBOBOX, &CColorComboEx::OnSelEndOk, this);
  return true;
}

void CColorComboEx::EnableMoreColors(int flag) {
  m_moreColors = flag;
  Refresh();
}

intptr_t CColorComboEx::GetItemData(int index) const {
  // An index outside the list, wxNOT_FOUND included, yields the same value as the "more" entry, so
  // a caller that must tell them apart has to check the index first.
  if (index < 0 || static_cast<unsigned int>(index) >= GetCount()) return COLORCOMBO_MORE;
  return reinterpret_cast<intptr_t>(GetClientData(static_cast<unsigned int>(index)));
}

std::vector<intptr_t> CColorComboEx::ItemData() const {
  std::vector<intptr_t> data;
  data.reserve(GetCount());
  for (unsigned int i = 0; i < GetCount(); ++i) data.push_back(GetItemData(static_cast<int>(i)));
  return data;
}

int CColorComboEx::AddColor(COLORREF colour, int allowDuplicates) {
  if (!allowDuplicates) {
    const int found = colorcombo_FindColor(ItemData(), colour);
    if (found >= 0) return found;
  }
  // The pointer is the colour itself, not an address: nothing is allocated, and it must not be
  // dereferenced or freed.
  return Append(wxEmptyString, reinterpret_cast<void*>(static_cast<intptr_t>(colour)));
}

int CColorComboEx::RunColorDialog(COLORREF* colour) {
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(wx_Colour(COLORCOMBO_DIALOG_START));
  wxColourDialog dialog(this, &data);
  // On cancel *colour stays as the caller set it.
  if (dialog.ShowModal() != wxID_OK) return 0;
  *colour = wx_ColorRef(dialog.GetColourData().GetColour());
  return 1;
}

void CColorComboEx::OnSelEndOk(wxCommandEvent& event) {
  // Skipped first, so other handlers of the combo box event still run, whichever way this one
  // returns.
  event.Skip();
  const int selection = GetSelection();
  const std::vector<intptr_t> data = ItemData();
  if (selection == wxNOT_FOUND || !colorcombo_IsMoreEntry(data, selection, m_moreColors)) return;
  COLORREF colour = 0;
  if (RunColorDialog(&colour)) {
    // Duplicates are refused here: a colour that is already listed just has its item selected.
    // SetSelection sends no wxEVT_COMBOBOX, so this handler is not entered again.
    SetSelection(AddColor(colour, 0));
    PostMessage(m_notifyWnd, WM_SV_COLORCOMBOSELECT, 0, reinterpret_cast<LPARAM>(this));
    return;
  }
  // The "more" entry is still selected after a cancel, so the selection is moved as
  // colorcombo_SelectionAfterCancel decides.
  SetSelection(colorcombo_SelectionAfterCancel(data, selection));
}

void CColorComboEx::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
  if (item == wxNOT_FOUND) return;
  CWxCanvas canvas(dc);
  const RECT itemRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
  const int selected = (flags & wxODCB_PAINTING_SELECTED) ? 1 : 0;
  colorcombo_DrawItem(&canvas, itemRect, GetItemData(item), m_moreColors, selected);
}

// Behind the swatches the plain window colour: the selection is shown by the
// focus frame, not by a highlight.
void CColorComboEx::OnDrawBackground(wxDC& dc, const wxRect& rect, int, int) const {
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
  dc.DrawRectangle(rect);
}

wxCoord CColorComboEx::OnMeasureItem(size_t) const { return GetCharHeight() + 6; }
