#pragma once
// The filter editor: a top-level window in which the user edits one filter,
// its properties on the "Properties" tab (CFilterPropertiesView) and its
// rules as text on the "Logic" tab (CFilterLogicView), with a Help pane
// that explains the function under the caret and a drop-down that inserts
// tokens.  The main frame opens one per request and keeps the open ones
// (IFrameFilterEditor); saving writes the filter file, puts a copy of the
// working copy into the filter list and tells the filter browsers through
// the main window.  The decisions are in filters/filtereditormodel.h.
// Window thread only.
#include <functional>
#include <string>

#include <wx/aui/framemanager.h>
#include <wx/frame.h>

#include "filters/filtereditormodel.h"
#include "platform/types.h"
#include "platform/wx/window.h"

struct CServerFilter;
class CFilterPropertiesView;
class CTabViewXtEx;
class wxAuiToolBar;
class wxAuiToolBarEvent;
class wxMenu;
class wxStyledTextCtrl;
class wxStyledTextEvent;
class wxTextCtrl;

// The Help pane's view: the help of one function, read from its rich-text
// file under the install folder.
class CFilterHelpView : public wxWindow, public CWndBase {
 public:
  CFilterHelpView(wxWindow* parent, std::string installFolder);
  // Shows the help of a function code (0: none); reloads only when the
  // code changes.  A file that cannot be read leaves the view empty and
  // the user is told.
  void ShowHelp(int code);
  int GetCode() const { return m_code; }
  wxTextCtrl* GetText() const { return m_text; }

 private:
  void OnSize(wxSizeEvent& event);

  std::string m_installFolder;
  wxTextCtrl* m_text = nullptr;
  int m_code = 0;
};

// The "Logic" tab: the working copy's rules as lines of text.
class CFilterLogicView : public wxWindow, public CWndBase {
 public:
  explicit CFilterLogicView(wxWindow* parent);

  // The rules of the working copy (not owned) become the text, the caret
  // goes to the end and the text is the snapshot; null empties the view.
  void SetFilter(CServerFilter* filter);
  // The text's rule lines become the working copy's rules (other lines
  // dropped), its variable set is rebuilt and the text is the snapshot.
  void ApplyText();
  // The text differs from the snapshot (case-sensitive).
  BOOL IsModified() const;
  void TakeSnapshot();
  // Inserts the text of an Insert command as one undoable edit.
  void InsertToken(UINT command);
  // The Help pane's view (not owned); null unlinks it.
  void SetHelpView(CFilterHelpView* help);
  wxStyledTextCtrl* GetEdit() const { return m_edit; }
  std::string GetText() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnUpdateUi(wxStyledTextEvent& event);
  void OnSize(wxSizeEvent& event);
  void UpdateHelp();

  wxStyledTextCtrl* m_edit = nullptr;
  CServerFilter* m_filter = nullptr;
  std::string m_snapshot;
  CFilterHelpView* m_help = nullptr;
};

// What the main frame gives an editor.
struct CFilterEditorContext {
  HWND mainWindow = 0;         // receives the filter messages and WM_SV_CHILDCLOSED
  int resetGui = 0;            // 1: "-resetgui": no stored placement or pane layout
  int currentTheme = 0;        // the frame theme (3 gives the tabs colour 16)
  std::string installFolder;   // native, no trailing separator
};

// Tests answer the Save As dialog: the proposed path in, 1 and the chosen
// path out, or 0 for Cancel.  Null: the real dialog.
using FilterSaveDialogFn = std::function<int(const std::string& proposed, std::string* chosen)>;
void filtereditor_SetSaveDialogHook(FilterSaveDialogFn hook);

class CFilterEditorFrameWnd : public wxFrame, public CWndBase, public IFrameFilterEditor {
 public:
  CFilterEditorFrameWnd();
  ~CFilterEditorFrameWnd() override;

  // Makes the window (overlapped, at (100, 100), 640 x 440, titled "Test
  // window" until a filter is set) with its bars, panes and tabs.
  bool Create(const CFilterEditorContext& context);
  // The filter becomes the source and a copy of it the working copy.
  void SetFilter(CServerFilter* filter);
  CServerFilter* GetWorkingCopy() const { return m_copy; }
  BOOL IsModified() const;

  // IFrameFilterEditor.
  BOOL PromptSaveChanges() override;
  void DestroyEditor() override;
  const CServerFilter* GetSourceFilter() const override { return m_source; }

  // A command of the bars, the Insert menu or the edit keys.
  void OnCommand(UINT command);
  // Whether a command is enabled now (and checked, for Help).
  bool IsCommandEnabled(UINT command) const;
  bool IsHelpShown() const;
  // The Insert menu (menu 743), owned by the caller.
  wxMenu* BuildInsertMenu() const;

  CFilterLogicView* GetLogicView() const { return m_logic; }
  CFilterPropertiesView* GetPropertiesView() const { return m_properties; }
  CFilterHelpView* GetHelpView() const { return m_help; }
  CTabViewXtEx* GetTabView() const { return m_tabs; }
  wxAuiToolBar* GetToolbar(int resourceId) const;
  wxAuiManager& GetPaneManager() { return m_manager; }
  int IsSaveCancelled() const { return m_saveCancelled; }
  // Selects the Logic (1) or Properties (0) tab.
  void SelectLogicTab(bool logic);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool CreateBars();
  bool CreateClient();
  void CreateHelpPane();
  void EnsureHelpView();
  void RestoreState();
  void SaveState();
  void ApplyTheme();
  bool IsLogicActive() const;
  void Save();
  void SaveAs();
  // Writes the working copy and updates the list and the browsers; FALSE
  // when the file could not be written (the user was told).
  BOOL DoSave(int pathChanged);
  void ApplySavePlan(int pathChanged);
  void ToggleHelp();
  void EditCommand(UINT command);
  void ShowInsertMenu();
  void SetTitleFromCopy();
  void OnMenu(wxCommandEvent& event);
  void OnDropDown(wxAuiToolBarEvent& event);
  void OnUpdateUi(wxUpdateUIEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnPaneClose(wxAuiManagerEvent& event);

  CFilterEditorContext m_context;
  wxAuiManager m_manager;
  wxAuiToolBar* m_fileBar = nullptr;
  wxAuiToolBar* m_insertBar = nullptr;
  CTabViewXtEx* m_tabs = nullptr;
  CFilterPropertiesView* m_properties = nullptr;
  CFilterLogicView* m_logic = nullptr;
  CFilterHelpView* m_help = nullptr;
  wxWindow* m_helpHost = nullptr;
  CServerFilter* m_copy = nullptr;    // owned
  CServerFilter* m_source = nullptr;  // not owned
  // The source's game and folder when it became the source: a later
  // reload may free the source itself.
  int m_sourceGame = 0;
  std::string m_sourceDirectory;
  int m_saveCancelled = 0;
  int m_saveFailed = 0;
  bool m_destroying = false;
};
