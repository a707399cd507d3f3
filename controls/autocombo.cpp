#include "controls/autocombo.h"

#include "core/messages.h"
#include "platform/wx/vkeys.h"
#include "platform/wx/window.h"

wxIMPLEMENT_DYNAMIC_CLASS(CAutoCompleteComboBox, wxComboBox);

CAutoCompleteComboBox::CAutoCompleteComboBox() = default;

CAutoCompleteComboBox::CAutoCompleteComboBox(wxWindow* parent, wxWindowID id, const wxString& value,
                                             const wxPoint& pos, const wxSize& size, long style) {
  Create(parent, id, value, pos, size, style);
}

bool CAutoCompleteComboBox::Create(wxWindow* parent, wxWindowID id, const wxString& value,
                                   const wxPoint& pos, const wxSize& size, long style) {
  style &= ~static_cast<long>(wxCB_READONLY | wxCB_SIMPLE);
  if (!wxComboBox::Create(parent, id, value, pos, size, 0, nullptr, style | wxCB_DROPDOWN | wxTE_PROCESS_ENTER))
    return false;
  Bind(wxEVT_CHAR_HOOK, &CAutoCompleteComboBox::OnCharHook, this);
  Bind(wxEVT_TEXT, &CAutoCompleteComboBox::OnEditUpdate, this);
  return true;
}

// The char hook sees every key of the focused entry before the toolkit's
// own handling, like the pre-translation of a key press.
void CAutoCompleteComboBox::OnCharHook(wxKeyEvent& event) {
  const int key = vk_FromWxKey(event.GetKeyCode());
  m_rules.OnKeyDown(key);
  if (!CAutoCompleteRules::IsEnter(key)) {
    event.Skip();
    return;
  }
  PostMessage(wnd_ParentHandle(this), WM_SV_COMBOENTER, 0, 0);
  SelectAll();
}

void CAutoCompleteComboBox::OnEditUpdate(wxCommandEvent& event) {
  event.Skip();
  if (m_completing) return;
  const unsigned serial = ++m_editSerial;
  if (!m_rules.IsCompleting()) return;
  // GTK is still inside the entry's change when this arrives; rewriting the
  // text there would let it move the caret over our selection afterwards.
  CallAfter([this, serial] { Complete(serial); });
}

// Only the latest edit is completed: keys typed faster than the completions
// run would otherwise complete an already completed text (losing the
// selected tail) or undo a Backspace.
void CAutoCompleteComboBox::Complete(unsigned serial) {
  if (serial != m_editSerial) return;
  const wxString typed = GetValue();
  std::vector<std::wstring> items;
  items.reserve(GetCount());
  for (unsigned int i = 0; i < GetCount(); ++i) items.push_back(GetString(i).ToStdWstring());
  const AutoCompletion completion = autocomplete_Complete(items, typed.ToStdWstring());
  if (completion.item < 0) return;
  m_completing = true;
  SetSelection(completion.item);
  ChangeValue(wxString(completion.shown));
  SetSelection(completion.selectionStart, static_cast<long>(GetLastPosition()));
  m_completing = false;
}
