/*
 * Runs two dialogs: one asks for the name of a new layout, the other lists the saved layouts for
 * renaming and deleting. Open creates and shows the window, and OnInitDialog builds the controls
 * with English text, which captions from the language file then replace where there are any.
 * Nothing here writes a layout: edits stay in the controls, and the caller collects them through
 * GetLayoutName or GetRows.
 */
#include "shell/layoutdialogs.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/language.h"
#include "platform/wx/wxstring.h"
#include "shell/appicons.h"

namespace {

constexpr int kNameField = 1031;
constexpr int kExplanation = 1248;
constexpr int kNameLabel = 1583;
constexpr int kList = 1586;
constexpr int kRename = 1584;
constexpr int kDelete = 1003;
constexpr const char* kTitle = "Save Layout";  // string 32786, both dialogs
// Added to every y position below, so that controls start under the caption: the name field at 56
// lands at y 86.
constexpr int kCaptionHeight = 30;

// Puts the language file's caption on a control when it has one.
void TextById(wxWindow* window, unsigned id) {
  std::string caption;
  // An empty caption counts as a missing one, so the control keeps its English text.
  if (window && lang_GetCaptionById(id, &caption) && !caption.empty()) window->SetLabel(wx_FromBytes(caption.c_str()));
}

// The title and the explanation from the language file, when present.
void TitleById(CFlatDialog* dialog, wxWindow* explanation, unsigned id) {
  std::string title, description;
  // Without an entry for the id, both the title and the explanation stay as OnInitDialog set them.
  if (!lang_GetTitleById(id, &title, &description)) return;
  if (!title.empty()) dialog->SetCaptionText(title.c_str(), nullptr);
  if (explanation && !description.empty()) explanation->SetLabel(wx_FromBytes(description.c_str()));
}

void UseCaptionIcon(CFlatDialog* dialog) {
  if (HICON icon = app_LoadIconFile(96, 32, 32)) dialog->SetCaptionIcon(icon, 32, 32, 0);
}

}  // namespace

// ---- save -----------------------------------------------------------------------------

bool CLayoutSaveDlg::Open(wxWindow* parent) {
  SetMinimizeButton(FALSE);
  SetDialogKind(LAYOUT_DIALOG_SAVE);
  // False means the window could not be created; true says only that it is shown, not that a name
  // was accepted.
  if (!Create(parent, wxID_ANY, kTitle, wxSize(425, 175))) return false;
  Show();
  return true;
}

BOOL CLayoutSaveDlg::OnInitDialog() {
  CFlatDialog::OnInitDialog();
  UseCaptionIcon(this);
  SetCaptionText(kTitle, nullptr);
  // The controls are children of the dialog, and wxWidgets deletes them with it, so nothing here
  // frees them.
  auto* explanation = new wxStaticText(this, kExplanation,
                                       "Save the current application layout so you can reload it whenever you "
                                       "like.  The layout will include the pane layout, window size and position, "
                                       "and theme.",
                                       wxPoint(12, kCaptionHeight + 10), wxSize(400, 40));
  auto* label = new wxStaticText(this, kNameLabel, "Layout name:", wxPoint(12, kCaptionHeight + 60), wxSize(90, 22),
                                 wxALIGN_RIGHT);
  m_name = new wxTextCtrl(this, kNameField, wxString(), wxPoint(110, kCaptionHeight + 56), wxSize(300, 26));
  auto* save = new wxButton(this, ID_FLAT_ACCEPT, "Save", wxPoint(240, kCaptionHeight + 100), wxSize(80, 28));
  auto* cancel = new wxButton(this, ID_FLAT_DISMISS, "Cancel", wxPoint(330, kCaptionHeight + 100), wxSize(80, 28));
  save->SetDefault();
  TextById(save, 414);
  TextById(cancel, 415);
  TextById(label, 416);
  TitleById(this, explanation, 417);
  m_name->SetFocus();
  return TRUE;
}

// The text is returned as typed, in UTF-8; an empty string also stands for a field not yet
// created.
std::string CLayoutSaveDlg::GetLayoutName() const { return m_name ? m_name->GetValue().utf8_string() : std::string(); }

// ---- manage ---------------------------------------------------------------------------

CLayoutManageDlg::CLayoutManageDlg(HWND owner, const CLayoutSlots& slots) : CFlatDialog(owner) {
  // Slots without a name are skipped, so each row records its slot number: names in slots 0 and 2
  // give two rows, with slots 0 and 2.
  for (int slot = 0; slot < slots.GetSlotCount(); ++slot)
    if (const std::string* name = slots.GetName(slot)) m_initial.push_back({*name, slot});
}

bool CLayoutManageDlg::Open(wxWindow* parent) {
  SetMinimizeButton(FALSE);
  SetDialogKind(LAYOUT_DIALOG_MANAGE);
  if (!Create(parent, wxID_ANY, kTitle, wxSize(400, 300))) return false;
  Show();
  return true;
}

BOOL CLayoutManageDlg::OnInitDialog() {
  CFlatDialog::OnInitDialog();
  UseCaptionIcon(this);
  SetCaptionText(kTitle, nullptr);
  auto* explanation = new wxStaticText(this, kExplanation, "Rename or delete your saved layouts.",
                                       wxPoint(12, kCaptionHeight + 8), wxSize(370, 20));
  // EditLabel needs wxLC_EDIT_LABELS, and wxLC_SINGLE_SEL lets rename and delete look for just one
  // selected row.
  m_list = new wxListCtrl(this, kList, wxPoint(12, kCaptionHeight + 32), wxSize(272, 200),
                          wxLC_REPORT | wxLC_NO_HEADER | wxLC_EDIT_LABELS | wxLC_SINGLE_SEL);
  m_list->InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT, 268);
  std::vector<CLayoutRow> rows = m_initial;
  // Compares bytes, so "Zed" comes before "alpha"; equal names keep their slot order.
  std::stable_sort(rows.begin(), rows.end(), [](const CLayoutRow& a, const CLayoutRow& b) { return a.text < b.text; });
  for (const CLayoutRow& row : rows) {
    const long item = m_list->InsertItem(m_list->GetItemCount(), wx_FromBytes(row.text.c_str()));
    // Sorting and deleting shift row positions, so the slot travels as item data: with "B" in slot
    // 0 and "A" in slot 2, row 0 carries 2.
    m_list->SetItemData(item, row.slot);
  }
  auto* rename = new wxButton(this, kRename, "Rename", wxPoint(294, kCaptionHeight + 32), wxSize(90, 28));
  auto* remove = new wxButton(this, kDelete, "Delete", wxPoint(294, kCaptionHeight + 66), wxSize(90, 28));
  auto* ok = new wxButton(this, ID_FLAT_ACCEPT, "OK", wxPoint(294, kCaptionHeight + 170), wxSize(90, 28));
  auto* cancel = new wxButton(this, ID_FLAT_DISMISS, "Cancel", wxPoint(294, kCaptionHeight + 204), wxSize(90, 28));
  ok->SetDefault();
  TextById(ok, 418);
  TextById(cancel, 415);
  TextById(rename, 419);
  TextById(remove, 420);
  TitleById(this, explanation, 421);
  return TRUE;
}

BOOL CLayoutManageDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kRename:
      RenameSelected();
      return TRUE;
    case kDelete:
      DeleteSelected();
      return TRUE;
    default:
      // OK and Cancel take this path to the base class.
      return CFlatDialog::OnCommand(wParam, lParam);
  }
}

void CLayoutManageDlg::RenameSelected() {
  const long item = m_list ? m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
  // Only starts editing in place; the row keeps its item data, so the new name still belongs to
  // the same slot.
  if (item >= 0) m_list->EditLabel(item);
}

void CLayoutManageDlg::DeleteSelected() {
  const long item = m_list ? m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
  // Removes just the row; the caller can tell a deletion by the slot's absence from GetRows.
  if (item >= 0) m_list->DeleteItem(item);
}

std::vector<CLayoutRow> CLayoutManageDlg::GetRows() const {
  std::vector<CLayoutRow> rows;
  if (!m_list) return rows;
  // Rows come in display order, not slot order, so match them by slot and not by index.
  for (long item = 0; item < m_list->GetItemCount(); ++item)
    rows.push_back({m_list->GetItemText(item).utf8_string(), static_cast<int>(m_list->GetItemData(item))});
  return rows;
}
