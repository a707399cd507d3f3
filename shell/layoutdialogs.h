#pragma once
// The two layout dialogs of the frame, both flat dialogs that run modeless
// and report with WM_SV_DIALOGDONE (kind 14 save, 15 manage; result 0 for
// Save or OK, 1 for Cancel or closing).  Nothing changes before the frame
// acts on the report.
#include <string>
#include <vector>

#include "controls/flatdialog.h"
#include "shell/layoutslots.h"

class wxListCtrl;
class wxTextCtrl;

constexpr int LAYOUT_DIALOG_SAVE = 14;
constexpr int LAYOUT_DIALOG_MANAGE = 15;

class CLayoutSaveDlg : public CFlatDialog {
 public:
  explicit CLayoutSaveDlg(HWND owner) : CFlatDialog(owner) {}
  // Makes and shows the dialog over the parent.
  bool Open(wxWindow* parent);
  BOOL OnInitDialog() override;
  // The text of the name field.
  std::string GetLayoutName() const;
  wxTextCtrl* GetNameField() const { return m_name; }

 private:
  wxTextCtrl* m_name = nullptr;
};

class CLayoutManageDlg : public CFlatDialog {
 public:
  CLayoutManageDlg(HWND owner, const CLayoutSlots& slots);
  bool Open(wxWindow* parent);
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The rows as they stand: text and slot.
  std::vector<CLayoutRow> GetRows() const;
  wxListCtrl* GetList() const { return m_list; }
  // "Rename" starts editing the first selected row, "Delete" removes it.
  void RenameSelected();
  void DeleteSelected();

 private:
  std::vector<CLayoutRow> m_initial;
  wxListCtrl* m_list = nullptr;
};
