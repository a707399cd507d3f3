#pragma once
// A number item of the property grid with a spin button (the grid's spin
// editor).  Range 0 to 100 until SetRange.  Typed text is read as a decimal
// number (0 when there is none) and brought into the range; a click on the
// button commits the typed text, then adds one step and bounds the result.
// The spin button itself is the toolkit's: it is created when the item is
// selected and hidden when it is left, as the editor of a selected item.
#include <cstdint>

#include <wx/propgrid/props.h>

class CCustomItemSpin : public wxIntProperty {
 public:
  explicit CCustomItemSpin(const wxString& caption);

  void SetRange(int16_t lower, int16_t upper);
  int GetLower() const { return m_lower; }
  int GetUpper() const { return m_upper; }

  bool StringToValue(wxVariant& variant, const wxString& text, int argFlags = 0) const override;
  bool IntToValue(wxVariant& variant, int number, int argFlags = 0) const override;
  bool ValidateValue(wxVariant& value, wxPGValidationInfo& validationInfo) const override;
  wxVariant AddSpinStepValue(long stepScale) const override;
  wxValidator* DoGetValidator() const override { return nullptr; }

 private:
  int CurrentNumber() const;

  int16_t m_lower = 0;
  int16_t m_upper = 100;
};
