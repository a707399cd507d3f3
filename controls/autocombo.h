#pragma once
// An editable drop-down combo box that completes the typed text from its own
// items (the remote-console command line).  Enter posts WM_SV_COMBOENTER to
// the nearest program window above it and selects the whole text.  After
// Backspace or Delete the next change is not completed, so the user can
// remove a completed tail.
#include <wx/combobox.h>

#include "controls/inputrules.h"

class CAutoCompleteComboBox : public wxComboBox {
 public:
  CAutoCompleteComboBox();
  CAutoCompleteComboBox(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                        long style = 0);
  bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

 private:
  void OnCharHook(wxKeyEvent& event);
  void OnEditUpdate(wxCommandEvent& event);
  void Complete(unsigned serial);

  CAutoCompleteRules m_rules;
  bool m_completing = false;  // our own change of the text is no user edit
  unsigned m_editSerial = 0;

  wxDECLARE_DYNAMIC_CLASS_NO_COPY(CAutoCompleteComboBox);
};
