/*
 * Edits one filter in a window of its own and writes it to disk. The frame works on m_copy, a
 * private copy that the Properties and Logic tabs point at; the filter in the shared list is not
 * touched until the file has been written. Saving collects both tabs into the copy, writes the
 * file, puts a fresh duplicate into the list and posts what changed to the main window. Toolbar
 * tools, menu items and WM_COMMAND meet in OnCommand. The Logic tab also drives the Help pane,
 * whose text follows the caret.
 */
#include "filters/wx/filtereditor.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include <wx/artprov.h>
#include <wx/aui/auibar.h>
#include <wx/aui/dockart.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include "controls/hostviews.h"
#include "controls/menuids.h"
#include "controls/splitviews.h"
#include "controls/windowplacement.h"
#include "core/fileutil.h"
#include "core/messages.h"
#include "core/neighbours/views.h"
#include "core/settings.h"
#include "filters/filterapply.h"
#include "filters/filterfiles.h"
#include "filters/filterlist.h"
#include "filters/rtfreader.h"
#include "filters/serverfilter.h"
#include "filters/wx/filterproperties.h"
#include "filters/wx/regionbrowser.h"
#include "platform/icon.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/resources.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"

namespace {

constexpr const char* kWindowGroup = "Settings\\Window";
constexpr const char* kPlacementId = "CFilterEditorFrameWnd";
// The docking layout is a value of the settings store: the main frame's
// layout file is written whole by the main frame alone.
constexpr const char* kLayoutGroup = "Settings\\Layouts";
constexpr const char* kLayoutId = "CFilterEditorFrameWnd_PaneLayout";
// Pane names are part of the stored layout string: a renamed pane would no longer be matched by
// LoadPerspective.
constexpr const char* kHelpPaneName = "33187";
constexpr int kFileBar = 749;
constexpr int kInsertBar = 621;
constexpr int kWindowIcon = 24;
constexpr int kPropertiesIcon = 78;
constexpr int kLogicIcon = 79;
constexpr int kColumnWidth = 160;
// The help files are small; the reader takes no more than this.
constexpr size_t kHelpFileMax = 256 * 1024;

// Edit commands of the logic pane.
enum : UINT {
  ID_EDIT_COPY = 57634,
  ID_EDIT_CUT = 57635,
  ID_EDIT_PASTE = 57637,
  ID_EDIT_SELECT_ALL = 57642,
  ID_EDIT_UNDO = 57643,
  ID_EDIT_REDO = 57644,
};

// When set, SaveAs calls this instead of showing a file dialog; it fills in the path and returns
// non-zero when one was chosen.
FilterSaveDialogFn g_saveDialogHook;

// Takes the whole id range, so an unlisted id such as 57636 passes as well and is then ignored by
// EditCommand's default.
bool IsEditCommand(UINT command) { return command >= ID_EDIT_COPY && command <= ID_EDIT_REDO; }

bool IsInsertCommand(UINT command) { return !filtereditor_InsertText(command).empty(); }

HICON LoadResourceIcon(int id) {
  return regionicons_LoadIconFile((res_Root() + "/icons/" + std::to_string(id) + ".ico").c_str(), 16);
}

wxBitmap ArtBitmap(const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, wxSize(16, 16)); }

// The whole file, at most kHelpFileMax bytes; false when it cannot be read.
bool ReadHelpFile(const std::string& path, std::string* bytes) {
  const int fd = path_OpenRegularFile(path);
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t got = 0;
  while (bytes->size() < kHelpFileMax && (got = read(fd, buffer, sizeof buffer)) > 0)
    bytes->append(buffer, static_cast<size_t>(got));
  close(fd);
  // 0 means end of file and a positive value that the size limit stopped the loop; a read error
  // leaves -1, and the caller then ignores what was collected.
  return got >= 0;
}

}  // namespace

void filtereditor_SetSaveDialogHook(FilterSaveDialogFn hook) { g_saveDialogHook = std::move(hook); }

// ---- the Help pane's view ------------------------------------------------------------------

CFilterHelpView::CFilterHelpView(wxWindow* parent, std::string installFolder)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      m_installFolder(std::move(installFolder)) {
  AttachWindow(this);
  m_text = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_WORDWRAP | wxBORDER_NONE);
  Bind(wxEVT_SIZE, &CFilterHelpView::OnSize, this);
}

void CFilterHelpView::OnSize(wxSizeEvent& event) {
  m_text->SetSize(GetClientSize());
  event.Skip();
}

void CFilterHelpView::ShowHelp(int code) {
  // The logic view calls this whenever its caret or text changes, so an unchanged code returns
  // before the file is touched.
  if (code == m_code) return;
  // Stored before reading, so an unreadable file is reported once and not again until the code
  // changes.
  m_code = code;
  m_text->Clear();
  const std::string path = filtereditor_HelpFilePath(m_installFolder, code);
  if (path.empty()) return;
  std::string bytes;
  if (!ReadHelpFile(path, &bytes)) {
    const std::string text = "Cannot open the file " + path + ".";
    app_MessageBox(GetSafeHwnd(), text.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const wxFont base = m_text->GetFont();
  for (const CRtfRun& run : rtf_Read(bytes.data(), bytes.size())) {
    // Starting from the base font keeps one run's bold or italic out of the next.
    wxFont font = base;
    font.SetWeight(run.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    font.SetStyle(run.italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    m_text->SetDefaultStyle(wxTextAttr(wxNullColour, wxNullColour, font));
    m_text->AppendText(wxString::FromUTF8(run.text.c_str()));
  }
  // Appending can leave the view at the end; this goes back to the top.
  m_text->ShowPosition(0);
}

// ---- the logic pane ------------------------------------------------------------------------

CFilterLogicView::CFilterLogicView(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {
  AttachWindow(this);
  m_edit = new wxStyledTextCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  m_edit->SetEOLMode(wxSTC_EOL_LF);
  m_edit->SetWrapMode(wxSTC_WRAP_WORD);
  m_edit->SetUseHorizontalScrollBar(false);
  for (int margin = 0; margin < 5; ++margin) m_edit->SetMarginWidth(margin, 0);
  // "Verdana" 14 pixels high (10.5 points at 96 dots per inch).
  m_edit->StyleSetFaceName(wxSTC_STYLE_DEFAULT, "Verdana");
  m_edit->StyleSetSizeFractional(wxSTC_STYLE_DEFAULT, 1050);
  // Copies the default style to all others, so the face and size have to be set before it.
  m_edit->StyleClearAll();
  m_edit->Bind(wxEVT_STC_UPDATEUI, &CFilterLogicView::OnUpdateUi, this);
  Bind(wxEVT_SIZE, &CFilterLogicView::OnSize, this);
}

void CFilterLogicView::OnSize(wxSizeEvent& event) {
  m_edit->SetSize(GetClientSize());
  event.Skip();
}

std::string CFilterLogicView::GetText() const {
  // The raw text is UTF-8, so its offsets are bytes and match the control's positions.
  const wxCharBuffer raw = m_edit->GetTextRaw();
  return std::string(raw.data() ? raw.data() : "", raw.length());
}

// Keeps the pointer without owning it; null empties the pane. The frame passes null before it
// frees the copy.
void CFilterLogicView::SetFilter(CServerFilter* filter) {
  m_filter = filter;
  m_edit->ClearAll();
  if (filter) m_edit->SetTextRaw(filtereditor_RulesText(filter).c_str());
  // Loading is no edit the user could undo.
  m_edit->EmptyUndoBuffer();
  m_edit->DocumentEnd();
  // Focus on a hidden tab would make the notebook switch to it.
  if (IsShownOnScreen()) m_edit->SetFocus();
  // Taken from the control and not from the filter, so anything the control changes while loading
  // does not count as an edit.
  TakeSnapshot();
}

void CFilterLogicView::ApplyText() {
  const std::string text = GetText();
  filtereditor_ApplyRulesText(m_filter, text);
  // The text now counts as unmodified even if writing the file fails later; DoSave makes up for
  // that through the properties view.
  m_snapshot = text;
}

BOOL CFilterLogicView::IsModified() const { return GetText() != m_snapshot ? TRUE : FALSE; }

void CFilterLogicView::TakeSnapshot() { m_snapshot = GetText(); }

void CFilterLogicView::InsertToken(UINT command) {
  const std::string token = filtereditor_InsertText(command);
  if (token.empty()) return;
  // The text to insert depends on what surrounds the selection's start, so it is worked out before
  // the selection is replaced.
  const std::string insertion =
      filtereditor_InsertionAt(GetText(), static_cast<size_t>(m_edit->GetSelectionStart()), token);
  m_edit->BeginUndoAction();
  m_edit->ReplaceSelection(wxString::FromUTF8(insertion.c_str()));
  m_edit->EndUndoAction();
  m_edit->EnsureCaretVisible();
  m_edit->SetFocus();
}

void CFilterLogicView::SetHelpView(CFilterHelpView* help) {
  m_help = help;
  UpdateHelp();
}

void CFilterLogicView::OnUpdateUi(wxStyledTextEvent& event) {
  event.Skip();
  UpdateHelp();
}

void CFilterLogicView::UpdateHelp() {
  if (!m_help) return;
  const int line = m_edit->GetCurrentLine();
  // Turns the caret into a byte offset within its line: caret 26 in a line that starts at 20 gives
  // 6.
  const int caret = m_edit->GetCurrentPos() - m_edit->PositionFromLine(line);
  const wxCharBuffer raw = m_edit->GetLineRaw(line);
  std::string text(raw.data() ? raw.data() : "", raw.length());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  m_help->ShowHelp(filtereditor_HelpCode(text, caret > 0 ? static_cast<size_t>(caret) : 0));
}

LRESULT CFilterLogicView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The text sits in the inner control, so focus goes on to it. This complements SetFilter, which
  // leaves a hidden tab unfocused.
  if (message == WM_SV_TABACTIVATE) {
    m_edit->SetFocus();
    return 0;
  }
  return CWndBase::WindowProc(message, wParam, lParam);
}

// ---- the frame: creation -------------------------------------------------------------------

CFilterEditorFrameWnd::CFilterEditorFrameWnd() = default;

CFilterEditorFrameWnd::~CFilterEditorFrameWnd() {
  // The manager must let go of the frame and its panes while they still exist.
  m_manager.UnInit();
  // The panes point at the working copy: they go before it.
  DestroyChildren();
  filter_FreeFilter(m_copy);
}

// Builds the frame in steps and returns false when the window, the bars or the client area fail.
// Handlers are bound last, so none of them runs while members are missing.
bool CFilterEditorFrameWnd::Create(const CFilterEditorContext& context) {
  m_context = context;
  if (!wxFrame::Create(nullptr, wxID_ANY, "Test window", wxPoint(100, 100), wxSize(640, 440))) return false;
  AttachWindow(this);
  m_manager.SetManagedWindow(this);
  m_manager.GetArtProvider()->SetFont(wxAUI_DOCKART_CAPTION_FONT,
                                      wxFont(wxFontInfo(wxSize(0, 14)).FaceName("Arial").Bold()));
  if (!CreateBars() || !CreateClient()) return false;
  CreateHelpPane();
  if (HICON icon = LoadResourceIcon(kWindowIcon)) {
    wxIcon small;
    small.CopyFromBitmap(wx_IconBitmap(icon));
    SetIcon(small);
    DestroyIcon(icon);
  }
  // The panes must be registered by now, because the saved layout is matched against pane names.
  // It is loaded without a refresh; the Update below puts it into effect.
  RestoreState();
  m_manager.Update();
  // The pane can come up shown from the start, by default or from the stored layout, without
  // passing ToggleHelp.
  if (IsHelpShown()) EnsureHelpView();
  Bind(wxEVT_MENU, &CFilterEditorFrameWnd::OnMenu, this);
  Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, &CFilterEditorFrameWnd::OnDropDown, this);
  Bind(wxEVT_UPDATE_UI, &CFilterEditorFrameWnd::OnUpdateUi, this);
  Bind(wxEVT_CLOSE_WINDOW, &CFilterEditorFrameWnd::OnClose, this);
  Bind(wxEVT_AUI_PANE_CLOSE, &CFilterEditorFrameWnd::OnPaneClose, this);
  return true;
}

bool CFilterEditorFrameWnd::CreateBars() {
  const long style = wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_TEXT | wxAUI_TB_HORZ_LAYOUT;
  m_fileBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style);
  m_fileBar->AddTool(frame_CommandToWxId(FILTEREDITOR_SAVE), "Save", ArtBitmap(wxART_FILE_SAVE), wxNullBitmap,
                     wxITEM_NORMAL, "Save", filtereditor_CommandPrompt(FILTEREDITOR_SAVE), nullptr);
  m_fileBar->AddTool(frame_CommandToWxId(FILTEREDITOR_SAVE_AS), "Save As", ArtBitmap(wxART_FILE_SAVE_AS),
                     wxNullBitmap, wxITEM_NORMAL, "Save As", filtereditor_CommandPrompt(FILTEREDITOR_SAVE_AS), nullptr);
  m_fileBar->Realize();
  m_insertBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style);
  m_insertBar->AddTool(frame_CommandToWxId(FILTEREDITOR_INSERT), "Insert", ArtBitmap(wxART_PLUS), "Insert");
  m_insertBar->SetToolDropDown(frame_CommandToWxId(FILTEREDITOR_INSERT), true);
  m_insertBar->AddSeparator();
  m_insertBar->AddTool(frame_CommandToWxId(FILTEREDITOR_HELP), "Help", ArtBitmap(wxART_HELP), wxNullBitmap,
                       wxITEM_CHECK, "Help", filtereditor_CommandPrompt(FILTEREDITOR_HELP), nullptr);
  m_insertBar->Realize();
  m_manager.AddPane(m_fileBar,
                    wxAuiPaneInfo().Name(std::to_string(kFileBar)).Caption("File").ToolbarPane().Top().Row(0).Position(0));
  // "Variables/Functions" to the right of "File".
  m_manager.AddPane(m_insertBar, wxAuiPaneInfo()
                                     .Name(std::to_string(kInsertBar))
                                     .Caption("Variables/Functions")
                                     .ToolbarPane()
                                     .Top()
                                     .Row(0)
                                     .Position(1));
  return true;
}

bool CFilterEditorFrameWnd::CreateClient() {
  auto* splitter = new CSplitterWndXtEx;
  if (!splitter->Create(this, wxID_ANY)) return false;
  auto* column = new CThinView;
  if (!column->Create(splitter, wxID_ANY, wxDefaultPosition, wxSize(kColumnWidth, -1))) return false;
  column->CreateView([this](wxWindow* parent) -> wxWindow* {
    auto* tabs = new CTabViewXtEx;
    if (!tabs->Create(parent, wxID_ANY)) {
      // The qualified call picks wxWindow's Destroy whatever CTabViewXtEx declares. m_tabs stays
      // null, and the check after CreateView turns that into a failed creation.
      tabs->wxWindow::Destroy();
      return nullptr;
    }
    m_tabs = tabs;
    return tabs;
  });
  if (!m_tabs) return false;
  m_tabs->SetTabPosition(2);
  m_tabs->SetTabAppearance(6);
  ApplyTheme();
  // The icons are stored under their resource numbers, the same numbers AddView is given below.
  // One that does not load is passed over.
  for (int icon : {kPropertiesIcon, kLogicIcon}) {
    if (HICON loaded = LoadResourceIcon(icon)) m_tabs->GetImageManager().SetIcon(icon, loaded);
  }
  m_properties = dynamic_cast<CFilterPropertiesView*>(m_tabs->AddView(
      [](wxWindow* parent) -> wxWindow* { return new CFilterPropertiesView(parent); }, "Properties", kPropertiesIcon,
      TRUE));
  m_logic = dynamic_cast<CFilterLogicView*>(m_tabs->AddView(
      [](wxWindow* parent) -> wxWindow* { return new CFilterLogicView(parent); }, "Logic", kLogicIcon, TRUE));
  if (!m_properties || !m_logic) return false;
  auto* empty = new CEmptyView(splitter, wxID_ANY);
  splitter->SplitColumns(column, empty, kColumnWidth, kColumnWidth);
  m_manager.AddPane(splitter, wxAuiPaneInfo().Name("client").CenterPane());
  return true;
}

void CFilterEditorFrameWnd::CreateHelpPane() {
  m_helpHost = new wxPanel(this, wxID_ANY);
  m_helpHost->SetSizer(new wxBoxSizer(wxVERTICAL));
  m_manager.AddPane(m_helpHost, wxAuiPaneInfo()
                                    .Name(kHelpPaneName)
                                    .Caption(wxEmptyString)
                                    .Right()
                                    .BestSize(240, 120)
                                    .FloatingSize(240, 120)
                                    .CloseButton(true)
                                    .DestroyOnClose(false));
}

// The help view is made when the pane first shows.
void CFilterEditorFrameWnd::EnsureHelpView() {
  if (m_help || !m_helpHost) return;
  m_help = new CFilterHelpView(m_helpHost, m_context.installFolder);
  m_helpHost->GetSizer()->Add(m_help, 1, wxEXPAND);
  m_helpHost->Layout();
  // Set here because the caption is empty at creation and may since have come from a stored
  // layout.
  m_manager.GetPane(kHelpPaneName).Caption("Help");
  m_manager.Update();
  if (m_logic) m_logic->SetHelpView(m_help);
}

void CFilterEditorFrameWnd::RestoreState() {
  CSettingsFramework* settings = g_pSettingsFramework;
  // A reset skips both the layout and the placement, leaving the defaults of Create.
  if (m_context.resetGui || !settings) return;
  std::string layout;
  if (settings->GetString(kLayoutGroup, kLayoutId, &layout, nullptr, 0) && !layout.empty())
    m_manager.LoadPerspective(wxString::FromUTF8(layout.c_str()), false);
  // A placement too small to use is a damaged one.
  placement_Restore(this, kWindowGroup, kPlacementId, 100);
}

// Has to run before Destroy, while the panes and the frame's position can still be read.
void CFilterEditorFrameWnd::SaveState() {
  CSettingsFramework* settings = g_pSettingsFramework;
  if (!settings) return;
  placement_Save(this, kWindowGroup, kPlacementId);
  settings->SetString(kLayoutGroup, kLayoutId, m_manager.SavePerspective().utf8_string().c_str());
}

void CFilterEditorFrameWnd::ApplyTheme() {
  if (m_tabs) m_tabs->SetTabColor(m_context.currentTheme == 3 ? 16 : 4);
}

wxAuiToolBar* CFilterEditorFrameWnd::GetToolbar(int resourceId) const {
  if (resourceId == kFileBar) return m_fileBar;
  return resourceId == kInsertBar ? m_insertBar : nullptr;
}

// ---- the filter ------------------------------------------------------------------------------

void CFilterEditorFrameWnd::SetFilter(CServerFilter* filter) {
  m_source = filter;
  // Game and directory are kept apart from the pointer, so ApplySavePlan can compare the filter's
  // place at loading with its place at saving.
  m_sourceGame = filter ? filter->gameType : 0;
  m_sourceDirectory = filter ? filter->directory : "";
  // Both tabs still point at the old copy and must drop it before it is freed.
  if (m_logic) m_logic->SetFilter(nullptr);
  if (m_properties) m_properties->SetFilter(nullptr);
  filter_FreeFilter(m_copy);
  m_copy = filter_NewFilter();
  if (m_copy && filter) filter_CopyFilter(m_copy, filter);
  SetTitleFromCopy();
  if (m_properties) m_properties->SetFilter(m_copy);
  if (m_logic) m_logic->SetFilter(m_copy);
}

void CFilterEditorFrameWnd::SetTitleFromCopy() {
  if (m_copy) SetTitle(wx_FromBytes(m_copy->description));
}

BOOL CFilterEditorFrameWnd::IsModified() const {
  if (!m_copy) return FALSE;
  return (m_properties && m_properties->IsModified()) || (m_logic && m_logic->IsModified()) ? TRUE : FALSE;
}

// ---- commands --------------------------------------------------------------------------------

bool CFilterEditorFrameWnd::IsLogicActive() const { return m_tabs && m_logic && m_tabs->GetActiveView() == m_logic; }

void CFilterEditorFrameWnd::SelectLogicTab(bool logic) {
  if (m_tabs) m_tabs->SetActiveView(logic ? static_cast<wxWindow*>(m_logic) : m_properties);
}

bool CFilterEditorFrameWnd::IsCommandEnabled(UINT command) const {
  // These act on the rules text, so they need the Logic tab in front. A true result also proves
  // that m_logic exists, which OnCommand relies on.
  if (command == FILTEREDITOR_INSERT || command == FILTEREDITOR_TEST_LOGIC || IsEditCommand(command) ||
      IsInsertCommand(command))
    return IsLogicActive();
  return true;
}

bool CFilterEditorFrameWnd::IsHelpShown() const {
  const wxAuiPaneInfo& pane = const_cast<wxAuiManager&>(m_manager).GetPane(kHelpPaneName);
  return pane.IsOk() && pane.IsShown();
}

void CFilterEditorFrameWnd::OnCommand(UINT command) {
  // Commands can come from WM_COMMAND as well as from the toolbar, so a greyed tool alone would
  // not stop them.
  if (!IsCommandEnabled(command)) return;
  if (IsInsertCommand(command)) {
    m_logic->InsertToken(command);
    return;
  }
  if (IsEditCommand(command)) {
    EditCommand(command);
    return;
  }
  switch (command) {
    case FILTEREDITOR_SAVE:
      Save();
      break;
    case FILTEREDITOR_SAVE_AS:
      SaveAs();
      break;
    case FILTEREDITOR_HELP:
      ToggleHelp();
      break;
    case FILTEREDITOR_INSERT:
      ShowInsertMenu();
      break;
    default:
      break;  // 33217 has no action
  }
}

void CFilterEditorFrameWnd::EditCommand(UINT command) {
  wxStyledTextCtrl* edit = m_logic->GetEdit();
  switch (command) {
    case ID_EDIT_COPY: edit->Copy(); break;
    case ID_EDIT_CUT: edit->Cut(); break;
    case ID_EDIT_PASTE: edit->Paste(); break;
    case ID_EDIT_SELECT_ALL: edit->SelectAll(); break;
    case ID_EDIT_UNDO: edit->Undo(); break;
    case ID_EDIT_REDO: edit->Redo(); break;
    default: break;
  }
}

void CFilterEditorFrameWnd::ToggleHelp() {
  wxAuiPaneInfo& pane = m_manager.GetPane(kHelpPaneName);
  if (!pane.IsOk()) return;
  const bool show = !pane.IsShown();
  pane.Show(show);
  m_manager.Update();
  if (show) EnsureHelpView();
}

// The caller owns the menu, and the menu owns its sub-menus. Groups keep their listed order, and
// commands keep theirs inside a group.
wxMenu* CFilterEditorFrameWnd::BuildInsertMenu() const {
  auto* menu = new wxMenu;
  for (const char* group : filtereditor_InsertGroups()) {
    auto* sub = new wxMenu;
    for (const CFilterInsertCommand& entry : filtereditor_InsertCommands()) {
      if (std::string(entry.group) == group) sub->Append(frame_CommandToWxId(entry.command), wx_FromBytes(entry.text));
    }
    menu->AppendSubMenu(sub, wx_FromBytes(group));
  }
  return menu;
}

void CFilterEditorFrameWnd::ShowInsertMenu() {
  std::unique_ptr<wxMenu> menu(BuildInsertMenu());
  const wxRect tool = m_insertBar->GetToolRect(frame_CommandToWxId(FILTEREDITOR_INSERT));
  // The popup blocks until it closes, so the local owner can free the menu afterwards. A chosen
  // item arrives in OnMenu.
  m_insertBar->PopupMenu(menu.get(), tool.GetBottomLeft());
}

void CFilterEditorFrameWnd::OnMenu(wxCommandEvent& event) { OnCommand(frame_WxIdToCommand(event.GetId())); }

void CFilterEditorFrameWnd::OnDropDown(wxAuiToolBarEvent& event) {
  if (frame_WxIdToCommand(event.GetId()) != FILTEREDITOR_INSERT) {
    event.Skip();
    return;
  }
  if (IsLogicActive()) ShowInsertMenu();
}

void CFilterEditorFrameWnd::OnUpdateUi(wxUpdateUIEvent& event) {
  const UINT command = frame_WxIdToCommand(event.GetId());
  const bool own = command == FILTEREDITOR_SAVE || command == FILTEREDITOR_SAVE_AS || command == FILTEREDITOR_HELP ||
                   command == FILTEREDITOR_INSERT || command == FILTEREDITOR_TEST_LOGIC || IsEditCommand(command) ||
                   IsInsertCommand(command);
  if (!own) {
    event.Skip();
    return;
  }
  event.Enable(IsCommandEnabled(command));
  // The check follows the pane itself, so closing it by its own button clears the tool as well.
  if (command == FILTEREDITOR_HELP) event.Check(IsHelpShown());
}

void CFilterEditorFrameWnd::OnPaneClose(wxAuiManagerEvent& event) {
  // The pane is only hidden, so it comes back with its view.
  event.Skip();
}

// ---- saving --------------------------------------------------------------------------------

void CFilterEditorFrameWnd::Save() {
  if (!m_copy) return;
  // An empty path means there is no file yet, so one has to be chosen first.
  if (m_copy->path[0] == '\0') {
    SaveAs();
    return;
  }
  DoSave(0);
}

void CFilterEditorFrameWnd::SaveAs() {
  if (!m_copy) return;
  // Taken from the properties tab, because a game chosen there may not be in the copy until DoSave
  // applies it.
  const DWORD game = static_cast<DWORD>(m_properties ? m_properties->GetGame() : m_copy->gameType);
  m_saveCancelled = 0;
  std::string folder;
  if (m_properties) m_properties->GetFolder(folder);
  const std::string proposed = filtereditor_ProposedPath(m_context.installFolder, m_copy->path, game, folder);
  util_CreateFolderPath(proposed.c_str());
  std::string chosen;
  int taken = 0;
  if (g_saveDialogHook) {
    taken = g_saveDialogHook(proposed, &chosen);
  } else {
    // "/a/b/x.svf" splits into folder "/a/b" and name "x.svf"; without a slash the folder is empty
    // and the whole text is the name.
    const size_t slash = proposed.rfind('/');
    wxFileDialog dialog(this, "Save As", wx_FromBytes(proposed.substr(0, slash == std::string::npos ? 0 : slash)),
                        wx_FromBytes(proposed.substr(slash == std::string::npos ? 0 : slash + 1)),
                        "Sorvenix Filter Files (*.svf)|*.svf", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    taken = dialog.ShowModal() == wxID_OK ? 1 : 0;
    if (taken) chosen = dialog.GetPath().utf8_string();
  }
  if (!taken) {
    // SaveAs returns nothing, so this flag is how PromptSaveChanges learns that the filter was not
    // saved.
    m_saveCancelled = 1;
    return;
  }
  // The dialog's default extension.
  const size_t name = chosen.find_last_of('/');
  // Looks for a dot after the last slash, so "/my.dir/test" becomes "/my.dir/test.svf" while
  // "/d/test.txt" stays as it is.
  if (chosen.find('.', name == std::string::npos ? 0 : name) == std::string::npos) chosen += ".svf";
  const CFilterSaveAsResult result = filtereditor_TakeChosenPath(m_context.installFolder, game, m_copy->path, chosen);
  filter_SetText(m_copy->path, result.path.c_str());
  if (result.directoryKnown) {
    filter_SetText(m_copy->directory, result.directory.c_str());
    // The tab has to take up the new folder first, as DoSave is about to apply that tab to the
    // copy.
    if (m_properties) m_properties->RefreshFolder(FILTERPROP_FOLDER);
  }
  DoSave(result.pathChanged);
}

BOOL CFilterEditorFrameWnd::DoSave(int pathChanged) {
  m_saveFailed = 0;
  // Both tabs are gathered into the copy before the write; reloading the properties tab and the
  // title then shows what the copy holds.
  if (m_properties) m_properties->ApplyToFilter();
  if (m_logic) m_logic->ApplyText();
  if (m_properties) m_properties->SetFilter(m_copy);
  SetTitleFromCopy();
  if (!filter_WriteFile(m_copy)) {
    // Nothing was saved: the list and the browsers stay as they were and
    // the editor keeps its changes.
    m_saveFailed = 1;
    // ApplyText has already taken a new snapshot, so the logic tab reports no change. This flag
    // keeps IsModified true and makes closing ask again.
    if (m_properties) m_properties->SetModified(TRUE);
    const std::string text = std::string("Your filter could not be saved to\n") + m_copy->path +
                             "\nCheck that the folder exists and that you may write to it.";
    app_MessageBox(GetSafeHwnd(), text.c_str(), "Save Filter", MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  ApplySavePlan(pathChanged);
  return TRUE;
}

void CFilterEditorFrameWnd::ApplySavePlan(int pathChanged) {
  CServerFilter* previous = m_source;
  const int position = previous ? filter_IndexOf(previous) : -1;
  const int sameFolder = previous ? filtereditor_SameFolder(m_sourceGame, m_sourceDirectory, m_copy) : 0;
  // What happens to the old entry and which message goes out depend on its place in the list, on a
  // changed path and on whether game and folder stayed the same.
  const CFilterSavePlan plan = filtereditor_PlanSave(previous != nullptr, position, pathChanged, sameFolder);
  // The list gets a duplicate of its own, so further edits of m_copy do not show there before the
  // next save.
  CServerFilter* fresh = filter_NewFilter();
  if (!fresh) return;
  filter_CopyFilter(fresh, m_copy);
  if (plan.replaceAt >= 0) {
    filter_SetFilterAt(plan.replaceAt, fresh);
  } else if (filter_AddFilter(fresh) < 0) {
    // The list did not take it, so it still belongs here.
    filter_FreeFilter(fresh);
    return;
  }
  // The old filter is set aside and not freed: its kind is still read below and its address
  // travels in the posted messages.
  if (plan.pushRemoved) filter_AddRemovedFilter(previous);
  const HWND main = m_context.mainWindow;
  if (plan.postRemoved) PostMessage(main, WM_SV_FILTERREMOVED, 0, reinterpret_cast<LPARAM>(previous));
  // The next save must compare with the entry that is now in the list, not with the old one.
  m_source = fresh;
  m_sourceGame = fresh->gameType;
  m_sourceDirectory = fresh->directory;
  filter_UpdateNeedsPing(filter_KindOf(fresh));
  if (previous && filter_KindOf(previous) != filter_KindOf(fresh)) filter_UpdateNeedsPing(filter_KindOf(previous));
  if (plan.announce == FILTERSAVE_REPLACED)
    PostMessage(main, WM_SV_FILTERREPLACED, reinterpret_cast<WPARAM>(previous), reinterpret_cast<LPARAM>(fresh));
  else
    PostMessage(main, WM_SV_FILTERADDED, 0, reinterpret_cast<LPARAM>(fresh));
  // The saved rules decide from now on.
  if (CContentsView* list = g_pContentsView.load()) PostMessage(list->GetHwnd(), WM_SV_REFILTER, 0, 0);
}

// ---- closing -------------------------------------------------------------------------------

BOOL CFilterEditorFrameWnd::PromptSaveChanges() {
  if (!IsModified()) return TRUE;
  const int answer = app_MessageBox(GetSafeHwnd(),
                                    "Changes to your filter have not been saved.  Would you like to save it?",
                                    "Save Filter", MB_YESNOCANCEL);
  if (answer == IDYES) {
    // A save to a known path does not reset m_saveCancelled, so a leftover from an earlier SaveAs
    // would otherwise keep the window open.
    m_saveCancelled = 0;
    m_saveFailed = 0;
    Save();
    return m_saveCancelled || m_saveFailed ? FALSE : TRUE;
  }
  if (answer == IDNO) {
    // Dropped edits stay on screen but count as unmodified, so a repeated close does not ask
    // again.
    if (m_properties) m_properties->SetModified(FALSE);
    if (m_logic) m_logic->TakeSnapshot();
    return TRUE;
  }
  return FALSE;
}

void CFilterEditorFrameWnd::OnClose(wxCloseEvent& event) {
  // Set once closing is under way, so the state is saved and the main window told no more than
  // once.
  if (m_destroying) return;
  // If the close cannot be vetoed, it goes on whatever the answer was.
  if (!PromptSaveChanges() && event.CanVeto()) {
    // Still open: the main frame keeps it listed and asks again at exit.
    event.Veto();
    return;
  }
  m_destroying = true;
  SaveState();
  // The cast to the interface comes first because its address can differ from that of the frame;
  // the receiver has to cast back to the same type.
  PostMessage(m_context.mainWindow, WM_SV_CHILDCLOSED, 1,
              reinterpret_cast<LPARAM>(static_cast<IFrameFilterEditor*>(this)));
  Destroy();
}

// Closes without asking about changes and without posting WM_SV_CHILDCLOSED, so unsaved edits are
// lost; the layout is still stored.
void CFilterEditorFrameWnd::DestroyEditor() {
  if (m_destroying) return;
  m_destroying = true;
  SaveState();
  Destroy();
}

LRESULT CFilterEditorFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam));
      return 0;
    case WM_SYSCOLORCHANGE:
      ApplyTheme();
      return 0;
    default:
      return CWndBase::WindowProc(message, wParam, lParam);
  }
}
