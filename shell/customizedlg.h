#pragma once
// The frame's customize dialog (the toolkit has none): a notebook with the
// pages Toolbars, Commands, Keyboard and Options over a CCustomizeModel.
// It runs modally; the frame applies the model after OK and keeps the
// toolbars and shortcuts in its layout.
#include <wx/dialog.h>

#include "shell/customizemodel.h"

class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxListBox;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;

class CCustomizeDlg : public wxDialog {
 public:
  CCustomizeDlg(wxWindow* parent, CCustomizeModel model, int page, bool stickyPanes);

  const CCustomizeModel& GetModel() const { return m_model; }
  bool GetStickyPanes() const;
  wxNotebook* GetNotebook() const { return m_book; }

  // The keyboard page's actions, also for the tests: the command chosen in
  // its list gets or loses the key.
  void SelectKeyboardCommand(UINT command);
  void SetPendingKey(int modifiers, int virtualKey);
  void AssignPendingKey();
  void RemoveSelectedKey();
  void ResetKeys();
  wxListBox* GetKeyList() const { return m_keys; }
  wxStaticText* GetAssignedTo() const { return m_assignedTo; }

 private:
  wxWindow* MakeToolbarsPage();
  wxWindow* MakeCommandsPage();
  wxWindow* MakeKeyboardPage();
  wxWindow* MakeOptionsPage(bool stickyPanes);
  void FillCommands(wxListBox* list, const std::string& category, std::vector<UINT>* ids);
  void ShowKeys();
  void OnKeyDown(wxKeyEvent& event);
  UINT SelectedKeyboardCommand() const;

  CCustomizeModel m_model;
  wxNotebook* m_book = nullptr;
  wxCheckListBox* m_bars = nullptr;
  wxListBox* m_commands = nullptr;
  std::vector<UINT> m_commandIds;
  wxChoice* m_keyCategories = nullptr;
  wxListBox* m_keyCommands = nullptr;
  std::vector<UINT> m_keyCommandIds;
  wxListBox* m_keys = nullptr;
  wxTextCtrl* m_newKey = nullptr;
  wxStaticText* m_assignedTo = nullptr;
  wxCheckBox* m_sticky = nullptr;
  int m_pendingModifiers = 0;
  int m_pendingKey = 0;
};
