#include "controls/customspin.h"

#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>

#include "controls/inputrules.h"
#include "platform/wx/wxstring.h"

CCustomItemSpin::CCustomItemSpin(const wxString& caption) : wxIntProperty(caption, wxPG_LABEL, 0L) {
  // The spin editor is not registered by default; registering twice is harmless.
  wxPropertyGrid::RegisterAdditionalEditors();
  SetEditor(wxPGEditor_SpinCtrl);
}

void CCustomItemSpin::SetRange(int16_t lower, int16_t upper) {
  m_lower = lower;
  m_upper = upper;
}

bool CCustomItemSpin::StringToValue(wxVariant& variant, const wxString& text, int) const {
  const long number = spin_ParseText(wx_ToBytes(text).c_str(), m_lower, m_upper);
  const bool changed = variant.IsNull() || variant.GetType() != "long" || variant.GetLong() != number;
  variant = number;
  return changed;
}

bool CCustomItemSpin::IntToValue(wxVariant& variant, int number, int) const {
  const long bounded = spin_Clamp(number, m_lower, m_upper);
  const bool changed = variant.IsNull() || variant.GetType() != "long" || variant.GetLong() != bounded;
  variant = bounded;
  return changed;
}

// Any number is taken: it is brought into the range instead of refused.
bool CCustomItemSpin::ValidateValue(wxVariant& value, wxPGValidationInfo&) const {
  long long number = 0;
  if (value.GetType() == "long") number = value.GetLong();
  else if (value.GetType() == "longlong") number = value.GetLongLong().GetValue();
  else if (!value.IsNull()) number = spin_ParseText(wx_ToBytes(value.GetString()).c_str(), m_lower, m_upper);
  value = static_cast<long>(spin_Clamp(number, m_lower, m_upper));
  return true;
}

// The number the item has for a step: the typed text while it is being
// edited (a click on the button commits it first), else the stored value.
int CCustomItemSpin::CurrentNumber() const {
  wxPropertyGrid* grid = GetGrid();
  if (grid && grid->GetSelection() == this) {
    if (auto* edit = wxDynamicCast(grid->GetEditorControl(), wxTextCtrl))
      return spin_ParseText(wx_ToBytes(edit->GetValue()).c_str(), m_lower, m_upper);
  }
  const wxVariant value = GetValue();
  const long long number = value.GetType() == "long" ? value.GetLong() : 0;
  return spin_Clamp(number, m_lower, m_upper);
}

wxVariant CCustomItemSpin::AddSpinStepValue(long stepScale) const {
  const int delta = static_cast<int>(stepScale > 100000 ? 100000 : (stepScale < -100000 ? -100000 : stepScale));
  return wxVariant(static_cast<long>(spin_Step(CurrentNumber(), delta, m_lower, m_upper)));
}
