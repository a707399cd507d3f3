/*
 * Edits toolbars, keyboard shortcuts and the sticky-pane option on four notebook pages, with a
 * command list for browsing on one of them. The dialog works on a model of its own, which changes
 * as soon as a box is ticked or a key assigned; nothing here writes it back or undoes it on
 * Cancel. Each command list box has a vector of ids filled beside it, and a row number is turned
 * into a command through that vector. On the keyboard page a key press only sets a pending key,
 * which the Assign button then gives to the selected command.
 */
#include "shell/customizedlg.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/wx/vkeys.h"

namespace {

constexpr int kGap = 6;

wxString Text(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// The name of a command as the menus give it.
std::string CommandName(UINT command) {
  // Searches the full command list. A command without an entry is shown by its number, so 1234
  // becomes the text "1234".
  for (const CCustomizeCommand& entry : CCustomizeModel::CommandsOf("All Commands"))
    if (entry.command == command) return entry.text;
  return std::to_string(command);
}

}  // namespace

CCustomizeDlg::CCustomizeDlg(wxWindow* parent, CCustomizeModel model, int page, bool stickyPanes)
    : wxDialog(parent, wxID_ANY, "Customize", wxDefaultPosition, wxSize(520, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_model(std::move(model)) {
  m_book = new wxNotebook(this, wxID_ANY);
  m_book->AddPage(MakeToolbarsPage(), "Toolbars");
  m_book->AddPage(MakeCommandsPage(), "Commands");
  m_book->AddPage(MakeKeyboardPage(), "Keyboard");
  m_book->AddPage(MakeOptionsPage(stickyPanes), "Options");
  // A page outside 0 to 3 opens the first one; a request for 7, for example, shows Toolbars.
  m_book->SetSelection(page >= 0 && page < 4 ? page : 0);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_book, 1, wxEXPAND | wxALL, kGap);
  sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, kGap);
  SetSizer(sizer);
}

// Reads the check box itself, so it has to be called while the dialog still exists.
bool CCustomizeDlg::GetStickyPanes() const { return m_sticky->GetValue(); }

wxWindow* CCustomizeDlg::MakeToolbarsPage() {
  auto* page = new wxPanel(m_book);
  m_bars = new wxCheckListBox(page, wxID_ANY);
  // Row i of the list is toolbar i of the model. The handler below relies on this when it uses the
  // row from the event as the toolbar index, so the list must not be sorted or filtered.
  for (size_t i = 0; i < m_model.Toolbars().size(); ++i) {
    m_bars->Append(Text(m_model.Toolbars()[i].title));
    m_bars->Check(static_cast<unsigned>(i), m_model.Toolbars()[i].visible);
  }
  m_bars->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& event) {
    const unsigned index = static_cast<unsigned>(event.GetInt());
    m_model.SetToolbarVisible(index, m_bars->IsChecked(index));
  });
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(page, wxID_ANY, "Toolbars:"), 0, wxALL, kGap);
  sizer->Add(m_bars, 1, wxEXPAND | wxALL, kGap);
  page->SetSizer(sizer);
  return page;
}

// Clears and fills the list and the ids together, so row n always belongs to ids entry n. Changing
// one without the other would make a click act on the wrong command.
void CCustomizeDlg::FillCommands(wxListBox* list, const std::string& category, std::vector<UINT>* ids) {
  list->Clear();
  ids->clear();
  for (const CCustomizeCommand& entry : CCustomizeModel::CommandsOf(category)) {
    list->Append(Text(entry.text));
    ids->push_back(entry.command);
  }
}

wxWindow* CCustomizeDlg::MakeCommandsPage() {
  auto* page = new wxPanel(m_book);
  auto* categories = new wxListBox(page, wxID_ANY);
  for (const std::string& category : CCustomizeModel::Categories()) categories->Append(Text(category));
  m_commands = new wxListBox(page, wxID_ANY);
  categories->Bind(wxEVT_LISTBOX, [this, categories](wxCommandEvent&) {
    FillCommands(m_commands, categories->GetStringSelection().utf8_string(), &m_commandIds);
  });
  // Setting the selection from code sends no event, so the handler above does not run and the
  // first category's commands are filled in by hand.
  categories->SetSelection(0);
  FillCommands(m_commands, categories->GetString(0).utf8_string(), &m_commandIds);
  auto* grid = new wxFlexGridSizer(2, 2, kGap, kGap);
  grid->AddGrowableCol(1);
  // The labels in row 0 keep their height, and the lists in row 1 take the extra space.
  grid->AddGrowableRow(1);
  grid->Add(new wxStaticText(page, wxID_ANY, "Categories:"));
  grid->Add(new wxStaticText(page, wxID_ANY, "Commands:"));
  grid->Add(categories, 1, wxEXPAND);
  grid->Add(m_commands, 1, wxEXPAND);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid, 1, wxEXPAND | wxALL, kGap);
  page->SetSizer(sizer);
  return page;
}

wxWindow* CCustomizeDlg::MakeKeyboardPage() {
  auto* page = new wxPanel(m_book);
  m_keyCategories = new wxChoice(page, wxID_ANY);
  for (const std::string& category : CCustomizeModel::Categories()) m_keyCategories->Append(Text(category));
  m_keyCommands = new wxListBox(page, wxID_ANY);
  m_keys = new wxListBox(page, wxID_ANY);
  // The two style flags let Tab and Enter reach the field as key presses; otherwise they would
  // move the focus or press the default button and could not be chosen as shortcuts.
  m_newKey = new wxTextCtrl(page, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_TAB | wxTE_PROCESS_ENTER);
  m_assignedTo = new wxStaticText(page, wxID_ANY, "");
  auto* assign = new wxButton(page, wxID_ANY, "&Assign");
  auto* remove = new wxButton(page, wxID_ANY, "&Remove");
  auto* reset = new wxButton(page, wxID_ANY, "Reset A&ll");
  m_keyCategories->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    FillCommands(m_keyCommands, m_keyCategories->GetStringSelection().utf8_string(), &m_keyCommandIds);
    ShowKeys();
  });
  m_keyCommands->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ShowKeys(); });
  // OnKeyDown does not skip the event, so the field's own handling of the key, such as deleting
  // text, does not take place.
  m_newKey->Bind(wxEVT_KEY_DOWN, &CCustomizeDlg::OnKeyDown, this);
  m_newKey->Bind(wxEVT_CHAR, [](wxKeyEvent&) {});  // the field shows the key's name only
  assign->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AssignPendingKey(); });
  remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveSelectedKey(); });
  reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ResetKeys(); });
  const int all = m_keyCategories->FindString("All Commands");
  m_keyCategories->SetSelection(all);
  // As with the category list on the Commands page, setting the choice from code sends no event,
  // so the list is filled directly.
  FillCommands(m_keyCommands, "All Commands", &m_keyCommandIds);

  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(new wxStaticText(page, wxID_ANY, "Category:"));
  left->Add(m_keyCategories, 0, wxEXPAND | wxBOTTOM, kGap);
  left->Add(new wxStaticText(page, wxID_ANY, "Commands:"));
  left->Add(m_keyCommands, 1, wxEXPAND);
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(new wxStaticText(page, wxID_ANY, "Current keys:"));
  right->Add(m_keys, 1, wxEXPAND | wxBOTTOM, kGap);
  right->Add(new wxStaticText(page, wxID_ANY, "Press new shortcut key:"));
  right->Add(m_newKey, 0, wxEXPAND);
  right->Add(m_assignedTo, 0, wxEXPAND | wxBOTTOM, kGap);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(assign, 0, wxRIGHT, kGap);
  buttons->Add(remove, 0, wxRIGHT, kGap);
  buttons->Add(reset);
  right->Add(buttons);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(left, 1, wxEXPAND | wxALL, kGap);
  sizer->Add(right, 1, wxEXPAND | wxALL, kGap);
  page->SetSizer(sizer);
  return page;
}

wxWindow* CCustomizeDlg::MakeOptionsPage(bool stickyPanes) {
  auto* page = new wxPanel(m_book);
  m_sticky = new wxCheckBox(page, wxID_ANY, "&Sticky Panes");
  m_sticky->SetValue(stickyPanes);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_sticky, 0, wxALL, kGap);
  page->SetSizer(sizer);
  return page;
}

// Returns 0 when no row is selected or the row has no id. AssignPendingKey and RemoveSelectedKey
// take 0 as "no command" and do nothing.
UINT CCustomizeDlg::SelectedKeyboardCommand() const {
  const int row = m_keyCommands->GetSelection();
  return row >= 0 && static_cast<size_t>(row) < m_keyCommandIds.size() ? m_keyCommandIds[row] : 0;
}

// Looks only in the category now listed. When the command is not there the selection stays as it
// was. ShowKeys is called by hand because selecting from code sends no event.
void CCustomizeDlg::SelectKeyboardCommand(UINT command) {
  for (size_t i = 0; i < m_keyCommandIds.size(); ++i)
    if (m_keyCommandIds[i] == command) m_keyCommands->SetSelection(static_cast<int>(i));
  ShowKeys();
}

// The list holds copies of the key texts, so it has to be filled again after each change of
// command or shortcut.
void CCustomizeDlg::ShowKeys() {
  m_keys->Clear();
  for (const std::string& key : m_model.KeysOf(SelectedKeyboardCommand())) m_keys->Append(Text(key));
}

// The key pressed in the field becomes the pending key; the line below it
// tells which command has it now.
void CCustomizeDlg::OnKeyDown(wxKeyEvent& event) {
  const int key = vk_FromWxKey(event.GetKeyCode());
  // A modifier on its own is no shortcut, so it is passed over until another key comes with it.
  // Keys that have no virtual key code are ignored too.
  if (key == 0 || event.GetKeyCode() == WXK_SHIFT || event.GetKeyCode() == WXK_CONTROL ||
      event.GetKeyCode() == WXK_ALT)
    return;
  // The modifiers are collected as flags: Ctrl+Shift+K gives ACCEL_CTRL | ACCEL_SHIFT with K as
  // the key.
  int modifiers = 0;
  if (event.ControlDown()) modifiers |= ACCEL_CTRL;
  if (event.AltDown()) modifiers |= ACCEL_ALT;
  if (event.ShiftDown()) modifiers |= ACCEL_SHIFT;
  SetPendingKey(modifiers, key);
}

void CCustomizeDlg::SetPendingKey(int modifiers, int virtualKey) {
  m_pendingModifiers = modifiers;
  m_pendingKey = virtualKey;
  // ChangeValue sets the text without sending a text event.
  m_newKey->ChangeValue(Text(customize_KeyText(modifiers, virtualKey)));
  const UINT owner = m_model.CommandOfKey(modifiers, virtualKey);
  m_assignedTo->SetLabel(owner ? Text("Currently assigned to: " + CommandName(owner)) : wxString());
}

void CCustomizeDlg::AssignPendingKey() {
  const UINT command = SelectedKeyboardCommand();
  if (command == 0 || m_pendingKey == 0) return;
  // A negative result means the model refused the key, and the line below the field then gives the
  // reason. After a success the pending key is kept, so Assign can be used again with another
  // command.
  if (m_model.Assign(command, m_pendingModifiers, m_pendingKey) < 0) {
    m_assignedTo->SetLabel("A letter or digit needs Ctrl or Alt.");
    return;
  }
  m_assignedTo->SetLabel("");
  ShowKeys();
}

void CCustomizeDlg::RemoveSelectedKey() {
  const UINT command = SelectedKeyboardCommand();
  const int row = m_keys->GetSelection();
  if (command == 0 || row < 0) return;
  const std::string text = m_keys->GetString(static_cast<unsigned>(row)).utf8_string();
  // The list box holds only text, so the shortcut is found by forming the text of each of the
  // command's keys again and comparing it with the selected row.
  for (const CAccelSpec& accel : m_model.Shortcuts()) {
    if (accel.command != command || customize_KeyText(accel.modifiers, accel.virtualKey) != text) continue;
    m_model.Remove(command, accel.modifiers, accel.virtualKey);
    // Stops at the first match, so the loop does not go on over shortcuts that Remove has just
    // changed.
    break;
  }
  ShowKeys();
}

// Resets the shortcuts of every command in the dialog's model, not just those of the selected one.
void CCustomizeDlg::ResetKeys() {
  m_model.ResetShortcuts();
  ShowKeys();
}
