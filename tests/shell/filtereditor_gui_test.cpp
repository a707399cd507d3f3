// The filter editor in a real window over a Filters tree on disk: typing a
// rule and inserting tokens from the Insert menu, Save and its file bytes,
// the messages to the main window and the filter list afterwards, Save As,
// the save prompt answered each way, a close called off, a save that
// cannot be written, the help pane and one-step undo of an insertion.
#include "filters/wx/filtereditor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/menu.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "controls/hostviews.h"
#include "controls/menuids.h"
#include "core/game.h"
#include "core/messages.h"
#include "core/settings.h"
#include "filters/filterapply.h"
#include "filters/filterfiles.h"
#include "filters/filterlist.h"
#include "filters/filterpanehooks.h"
#include "filters/filterstore.h"
#include "filters/filterrule.h"
#include "filters/serverfilter.h"
#include "filters/wx/filterproperties.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "query/lanstate.h"
#include "tests/guisupport/gui.h"
#include "tests/support/tempdir.h"

namespace {

std::string g_install;
std::vector<std::string> g_boxes;  // the texts of the message boxes shown
// What AnswerBox returns as the pressed button; a test sets it before the step that may ask.
int g_answer = IDYES;

// Stands in for the real message box, which would block the test. A null text is recorded as an
// empty one, so the number of entries still equals the number of boxes.
int AnswerBox(HWND, const char* text, const char*, UINT) {
  g_boxes.emplace_back(text ? text : "");
  return g_answer;
}

// The name used on a filter file's "game" line; the folder on disk uses the one from GameName.
std::string CompactName(DWORD game) {
  std::string name;
  game_GetCompactName(game, &name);
  return name;
}

std::string GameName(DWORD game) {
  std::string name;
  game_GetName(game, &name);
  return name;
}

// Reads in binary mode so that line ends are compared as written. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The file the writer makes of a Quake III filter with these rule lines.
std::string ExpectedFile(const std::string& description, const std::string& rules) {
  // Fields without a value still get their line, with the blank after the name. The rules are
  // appended as they are, so the caller supplies the last line's newline.
  return "description " + description + "\nversion 1.5\ngame " + CompactName(GAME_QUAKE3) +
         "\nauthor \ncomments \nemail \nhomepage \ndirectory \nfilename \ncommandline \nactive 0\n" + rules;
}

// Builds an install folder with one Quake III filter on disk, loads it into the global filter list
// and opens the editor on it. Tests act through Click, PickInsertItem or the edit control, then
// compare the file, the filter list, the boxes in g_boxes and the messages that m_main received in
// place of the main window.
class FilterEditorGui : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    g_install = m_dir.File("install");
    std::filesystem::create_directories(g_install);
    std::filesystem::copy(SV_HELP_DIR, g_install + "/Help", std::filesystem::copy_options::recursive);
    res_SetRoot(std::string(SV_SHIPPED_DIR) + "/resources");
    m_q3Folder = g_install + "/Filters/Game/" + GameName(GAME_QUAKE3);
    std::filesystem::create_directories(m_q3Folder);
    m_fullPath = m_q3Folder + "/full.svf";
    // Only three header lines are given here, while a save writes the full set in ExpectedFile, so
    // a saved file differs from this one even with the same rules.
    std::ofstream(m_fullPath) << "description Full servers\nversion 1.5\ngame " << CompactName(GAME_QUAKE3)
                              << "\nif [$server_free_slots] == 0\n";
    m_settings.SetPath(m_dir.File("Settings.xml").c_str());
    m_settings.StartLoad(0);
    // The globals point at a member of this fixture, so TearDown has to clear them before the
    // object goes.
    g_pSettingsFramework = &m_settings;
    filter_SetSettingsStore(&m_settings);
    filter_SetRootFolder(g_install.c_str());
    // The game flags are global; clearing them first keeps what another test left out of the scan
    // below.
    for (auto& active : g_gameActive) active = 0;
    g_gameActive[GAME_QUAKE3] = 1;
    // The scan comes after the file, the settings store and the root folder are in place; it is
    // what puts "Full servers" on the list.
    filter_ScanFolder((g_install + "/Filters/").c_str());
    CFilterPaneHooks hooks;
    hooks.installFolder = [] { return g_install; };
    filterpane_SetHooks(hooks);
    g_boxes.clear();
    g_answer = IDYES;
    app_SetMessageBoxHook(AnswerBox);
  }
  void TearDown() override {
    // The editor goes first, while the settings, the hooks and the filter list it works with still
    // exist. The pumping lets pending window events run before those are taken away.
    if (m_editor) {
      m_editor->DestroyEditor();
      gui_Pump(50);
    }
    filtereditor_SetSaveDialogHook(nullptr);
    app_SetMessageBoxHook(nullptr);
    filterpane_SetHooks(CFilterPaneHooks());
    res_SetRoot("");
    // Filter pointers a test obtained are not to be used after this.
    filter_FreeAll();
    filter_SetSettingsStore(nullptr);
    filter_SetRootFolder("");
    g_pSettingsFramework = nullptr;
    for (auto& active : g_gameActive) active = 0;
    unsetenv("SV_REGISTRY_DIR");
  }

  // Gives the first filter whose description matches exactly, or null if there is none. After a
  // save in place the same description finds a different object, so tests keep the earlier pointer
  // when they need to compare.
  CServerFilter* Listed(const char* description) {
    for (int i = 0; i < filter_GetCount(); ++i) {
      CServerFilter* filter = filter_GetFilter(i);
      if (filter && std::string(filter->description) == description) return filter;
    }
    return nullptr;
  }

  // The order is create, set the filter, show, and then pump until the window is really on screen,
  // since focus and screen captures need that. The pointer is also kept in m_editor for TearDown.
  CFilterEditorFrameWnd* Open(CServerFilter* filter) {
    m_editor = new CFilterEditorFrameWnd;
    CFilterEditorContext context;
    context.mainWindow = m_main.Handle();
    context.installFolder = g_install;
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(m_editor->Create(context));
    m_editor->SetFilter(filter);
    m_editor->Show();
    gui_PumpUntil([&] { return m_editor->IsShownOnScreen(); });
    gui_Pump(100);
    return m_editor;
  }

  // The Insert menu's item as the user picks it.
  void PickInsertItem(const char* group, const char* text) {
    // The menu is built afresh and no popup opens: the item's id is sent to the editor as an
    // event. The menu has to live until the event is handled, because its submenu is the event's
    // source. A failed ASSERT leaves only this helper, and the calling test goes on.
    std::unique_ptr<wxMenu> menu(m_editor->BuildInsertMenu());
    const int groupItem = menu->FindItem(wxString::FromUTF8(group));
    ASSERT_NE(groupItem, wxNOT_FOUND) << group;
    wxMenu* sub = menu->FindItem(groupItem)->GetSubMenu();
    ASSERT_NE(sub, nullptr);
    const int item = sub->FindItem(wxString::FromUTF8(text));
    ASSERT_NE(item, wxNOT_FOUND) << text;
    wxCommandEvent event(wxEVT_MENU, item);
    event.SetEventObject(sub);
    m_editor->ProcessWindowEvent(event);
    gui_Pump(50);
  }

  void Click(UINT command) {
    // Program command ids are not wx ids, so they are translated first. The handler runs within
    // ProcessWindowEvent; the pumping afterwards serves whatever it queued.
    wxCommandEvent event(wxEVT_MENU, frame_CommandToWxId(command));
    m_editor->ProcessWindowEvent(event);
    gui_Pump(50);
  }

  std::vector<UINT> MainMessages() const {
    std::vector<UINT> messages;
    for (const auto& m : m_main.Messages()) messages.push_back(m.message);
    return messages;
  }

  // Declared first and so destroyed last: the folder is still there while the settings and the
  // recorder go.
  TempDir m_dir;
  CSettingsFramework m_settings;
  CRecordingTarget m_main;
  // A test whose editor closes itself has to set this to null, or TearDown would use a destroyed
  // window.
  CFilterEditorFrameWnd* m_editor = nullptr;
  std::string m_q3Folder;
  std::string m_fullPath;
};

TEST_F(FilterEditorGui, TypeInsertAndSaveWritesTheFileAndReplacesTheFilter) {
  CServerFilter* source = Listed("Full servers");
  ASSERT_NE(source, nullptr);
  // Noted before the save, since afterwards another object stands in this slot.
  const int slot = filter_IndexOf(source);
  CFilterEditorFrameWnd* editor = Open(source);
  EXPECT_EQ(editor->GetTitle(), "Full servers");
  wxStyledTextCtrl* edit = editor->GetLogicView()->GetEdit();
  // The Logic tab shows the rules alone, without the file's header lines.
  EXPECT_EQ(editor->GetLogicView()->GetText(), "if [$server_free_slots] == 0\n");
  EXPECT_FALSE(editor->IsModified());
  // Insert is for the Logic tab only.
  editor->SelectLogicTab(false);
  EXPECT_FALSE(editor->IsCommandEnabled(FILTEREDITOR_INSERT));
  EXPECT_FALSE(editor->IsCommandEnabled(33108));
  editor->SelectLogicTab(true);
  gui_Pump(50);
  ASSERT_TRUE(editor->IsCommandEnabled(FILTEREDITOR_INSERT));

  // Typed at the end of the text, then two tokens from the menu.
  editor->Raise();
  edit->SetFocus();
  // Simulated keys go to whichever window has the focus, so typing must not begin before the edit
  // control has it.
  gui_PumpUntil([edit] { return wxWindow::FindFocus() == edit || edit->HasFocus(); }, 1000);
  // The text ends in a newline, so the caret lands on an empty second line and the typing starts a
  // new rule.
  edit->DocumentEnd();
  gui_Pump(50);
  wxUIActionSimulator sim;
  sim.Text("and if");
  gui_PumpUntil([&] { return editor->GetLogicView()->GetText().size() > 30; });
  // No blank is typed after "and if"; the insertions supply it. The line grows from "and if" to
  // "and if [$server_players_active]", then gains ">=" and at last the typed " 2".
  PickInsertItem("Players", "Active players");
  PickInsertItem("Comparisons", "Greater than or equals (>=)");
  sim.Text(" 2");
  gui_PumpUntil([&] { return editor->GetLogicView()->GetText().back() == '2'; });
  ASSERT_EQ(editor->GetLogicView()->GetText(),
            "if [$server_free_slots] == 0\nand if [$server_players_active] >= 2");
  EXPECT_TRUE(editor->IsModified());

  Click(FILTEREDITOR_SAVE);
  // The edited text has no newline after its last rule, but the file has one.
  EXPECT_EQ(ReadFile(m_fullPath), ExpectedFile("Full servers", "if [$server_free_slots] == 0\n"
                                                               "and if [$server_players_active] >= 2\n"));
  EXPECT_FALSE(editor->IsModified());
  EXPECT_TRUE(g_boxes.empty());
  // Saved in place: a new filter in the old slot, the old one on the
  // removed-filters list, the browser told to replace the row.
  CServerFilter* saved = filter_GetFilter(slot);
  ASSERT_NE(saved, source);
  // One rule for each of the two lines, so the new text was parsed and not just written to disk.
  EXPECT_EQ(saved->rules.size(), 2u);
  EXPECT_EQ(editor->GetSourceFilter(), saved);
  // Waits for the first message; the exact count is then checked on a copy, so a second one would
  // fail the test.
  ASSERT_TRUE(m_main.WaitForCount(1));
  const auto messages = m_main.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_SV_FILTERREPLACED);
  // The message carries both filters as pointers: the replaced one in wParam, its successor in
  // lParam.
  EXPECT_EQ(messages[0].wParam, reinterpret_cast<WPARAM>(source));
  EXPECT_EQ(messages[0].lParam, reinterpret_cast<LPARAM>(saved));
  // The editor's working copy is its own.
  EXPECT_NE(editor->GetWorkingCopy(), saved);
  // What the window shows is not one flat colour.
  const wxImage shot = gui_Capture(editor);
  ASSERT_TRUE(shot.IsOk());
  const COLORREF corner = gui_PixelAt(shot, 0, 0);
  // Counts the pixels that have the colour of the top left corner; they must be fewer than nine
  // tenths. A capture of 100 by 100 pixels may hold at most 8999 of them.
  EXPECT_LT(gui_CountPixels(shot, wxRect(0, 0, shot.GetWidth(), shot.GetHeight()), corner),
            shot.GetWidth() * shot.GetHeight() * 9 / 10);
}

TEST_F(FilterEditorGui, InsertIsOneUndoAndAddsTheBlankAfterIf) {
  CFilterEditorFrameWnd* editor = Open(Listed("Full servers"));
  editor->SelectLogicTab(true);
  wxStyledTextCtrl* edit = editor->GetLogicView()->GetEdit();
  edit->SetTextRaw("if");
  // Setting the text is itself an undo step. Dropping it leaves just the two insertions to be
  // undone below.
  edit->EmptyUndoBuffer();
  edit->DocumentEnd();
  PickInsertItem("Information", "Current map");
  EXPECT_EQ(editor->GetLogicView()->GetText(), "if [$server_map]");
  // Moves the caret to the start, where "And If" goes in without a blank behind it, which gives
  // "and ifif".
  edit->SetSelection(0, 0);
  PickInsertItem("Logic", "And If");
  EXPECT_EQ(editor->GetLogicView()->GetText(), "and ifif [$server_map]");
  // One undo takes back one whole insertion. The second one below removes the token together with
  // the blank that was added before it.
  edit->Undo();
  EXPECT_EQ(editor->GetLogicView()->GetText(), "if [$server_map]");
  edit->Undo();
  EXPECT_EQ(editor->GetLogicView()->GetText(), "if");
  edit->Redo();
  EXPECT_EQ(editor->GetLogicView()->GetText(), "if [$server_map]");
}

TEST_F(FilterEditorGui, HelpPaneFollowsTheCaret) {
  CFilterEditorFrameWnd* editor = Open(Listed("Full servers"));
  editor->SelectLogicTab(true);
  // The command toggles the pane, so it is sent only when the pane is hidden; otherwise it would
  // close it.
  if (!editor->IsHelpShown()) Click(FILTEREDITOR_HELP);
  ASSERT_TRUE(editor->IsHelpShown());
  ASSERT_NE(editor->GetHelpView(), nullptr);
  EXPECT_EQ(editor->GetPaneManager().GetPane("33187").caption, "Help");
  wxStyledTextCtrl* edit = editor->GetLogicView()->GetEdit();
  edit->SetTextRaw("if left([$server_name], 3) == \"abc\"\nif [$server_ping] < 100\n");
  // Position 10 is the "s" of "$server_name", inside the brackets of left(...). The help is
  // therefore that of the function around the caret, not just of a name directly under it.
  edit->GotoPos(10);
  EXPECT_TRUE(gui_PumpUntil([&] { return editor->GetHelpView()->GetCode() == FILTER_FUNC_LEFT; }));
  const std::string shown = editor->GetHelpView()->GetText()->GetValue().utf8_string();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(shown.rfind("string Left(string, nLength)", 0), 0u) << shown;
  // Five characters into the second line is inside "[$server_ping]", with no function around it:
  // the code falls to 0 and the help text is emptied.
  edit->GotoPos(edit->PositionFromLine(1) + 5);
  EXPECT_TRUE(gui_PumpUntil([&] { return editor->GetHelpView()->GetCode() == 0; }));
  EXPECT_TRUE(editor->GetHelpView()->GetText()->GetValue().empty());
  EXPECT_TRUE(g_boxes.empty());
  // The command hides the pane and shows it again.
  Click(FILTEREDITOR_HELP);
  EXPECT_FALSE(editor->IsHelpShown());
  Click(FILTEREDITOR_HELP);
  EXPECT_TRUE(editor->IsHelpShown());
}

TEST_F(FilterEditorGui, SaveAsANewNameInTheSameFolderAppendsAndTakesTheRow) {
  CServerFilter* source = Listed("Full servers");
  const int count = filter_GetCount();
  CFilterEditorFrameWnd* editor = Open(source);
  std::string proposed;
  const std::string chosen = m_q3Folder + "/copy";
  // Takes the place of the file dialog: it receives the offered path, fills in the chosen one and
  // returns 1 to accept or 0 to cancel.
  filtereditor_SetSaveDialogHook([&](const std::string& offered, std::string* out) {
    proposed = offered;
    *out = chosen;
    return 1;
  });
  Click(FILTEREDITOR_SAVE_AS);
  EXPECT_EQ(proposed, m_fullPath);
  // The dialog's default extension; the old file stays as it was.
  EXPECT_EQ(ReadFile(chosen + ".svf"), ExpectedFile("Full servers", "if [$server_free_slots] == 0\n"));
  EXPECT_EQ(filter_GetCount(), count + 1);
  EXPECT_EQ(filter_GetFilter(filter_IndexOf(source)), source);  // still listed
  const auto messages = m_main.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_SV_FILTERREPLACED);
  // The source stays on the list, yet the message names it as replaced: the browser's row passes
  // to the copy.
  EXPECT_EQ(messages[0].wParam, reinterpret_cast<WPARAM>(source));
  // The copy comes last. If one filter was listed before, the copy has index 1.
  EXPECT_EQ(filter_IndexOf(editor->GetSourceFilter()), count);
}

TEST_F(FilterEditorGui, ANewFilterSavedAsIntoAFolderIsAdded) {
  CServerFilter* fresh = filter_NewFilter();
  filter_SetText(fresh->description, "A new filter");
  fresh->version = 1.5f;
  fresh->gameType = GAME_QUAKE3;
  filter_AddRemovedFilter(fresh);  // as the main frame keeps it
  CFilterEditorFrameWnd* editor = Open(fresh);
  // A filter without rules opens with "if " ready for the first condition.
  EXPECT_EQ(editor->GetLogicView()->GetText(), "if ");
  std::string proposed;
  filtereditor_SetSaveDialogHook([&](const std::string& offered, std::string* out) {
    proposed = offered;
    *out = m_q3Folder + "/Pings/mine.svf";
    return 1;
  });
  std::filesystem::create_directories(m_q3Folder + "/Pings");
  editor->GetPropertiesView()->ChangeItem(FILTERPROP_DESCRIPTION, wxVariant("Mine"));
  ASSERT_TRUE(editor->IsModified());
  Click(FILTEREDITOR_SAVE);  // never saved: Save goes to Save As
  // With no path of its own, the filter is offered as "newfilter.svf" in its game's folder.
  EXPECT_EQ(proposed, m_q3Folder + "/newfilter.svf");
  const std::string written = ReadFile(m_q3Folder + "/Pings/mine.svf");
  EXPECT_NE(written.find("description Mine\n"), std::string::npos) << written;
  // The directory is the part below the game's folder: "Pings/mine.svf" there gives "Pings". The
  // listed filter must carry the same value as the file.
  EXPECT_NE(written.find("directory Pings\n"), std::string::npos) << written;
  EXPECT_EQ(editor->GetTitle(), "Mine");
  EXPECT_FALSE(editor->IsModified());
  const CServerFilter* listed = editor->GetSourceFilter();
  ASSERT_GE(filter_IndexOf(listed), 0);
  EXPECT_STREQ(listed->directory, "Pings");
  const auto messages = m_main.Messages();
  ASSERT_EQ(messages.size(), 2u);
  // Unlike a Save As of a listed filter, which posts one replace message, this posts a removal and
  // then an addition, in that order.
  EXPECT_EQ(messages[0].message, WM_SV_FILTERREMOVED);  // the never-shown filter's row, if any
  EXPECT_EQ(messages[1].message, WM_SV_FILTERADDED);
  EXPECT_EQ(messages[1].lParam, reinterpret_cast<LPARAM>(listed));
}

TEST_F(FilterEditorGui, SavePromptAnsweredEachWay) {
  CServerFilter* source = Listed("Full servers");
  CFilterEditorFrameWnd* editor = Open(source);
  editor->SelectLogicTab(true);
  wxStyledTextCtrl* edit = editor->GetLogicView()->GetEdit();
  const std::string before = ReadFile(m_fullPath);

  // Not modified: no question.
  EXPECT_TRUE(editor->PromptSaveChanges());
  EXPECT_TRUE(g_boxes.empty());

  edit->AppendTextRaw("and if [$server_ping] < 50\n");
  g_answer = IDCANCEL;
  // False tells the caller to stop what it was about to do. The changes stay marked and the file
  // stays as it was.
  EXPECT_FALSE(editor->PromptSaveChanges());
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Changes to your filter have not been saved.  Would you like to save it?");
  EXPECT_TRUE(editor->IsModified());
  EXPECT_EQ(ReadFile(m_fullPath), before);

  g_answer = IDNO;
  EXPECT_TRUE(editor->PromptSaveChanges());
  // Answering No clears the modified mark without writing, so the next step has to edit again
  // before the prompt will ask a third time.
  EXPECT_FALSE(editor->IsModified());
  EXPECT_EQ(ReadFile(m_fullPath), before);
  EXPECT_TRUE(m_main.Messages().empty());

  edit->AppendTextRaw("and if [$server_ping] < 40\n");
  g_answer = IDYES;
  EXPECT_TRUE(editor->PromptSaveChanges());
  EXPECT_NE(ReadFile(m_fullPath).find("and if [$server_ping] < 40\n"), std::string::npos);
  EXPECT_FALSE(editor->IsModified());
}

TEST_F(FilterEditorGui, YesWithSaveAsCancelledKeepsTheNewFilterUnsaved) {
  CServerFilter* fresh = filter_NewFilter();
  fresh->gameType = GAME_QUAKE3;
  filter_AddRemovedFilter(fresh);
  CFilterEditorFrameWnd* editor = Open(fresh);
  // Added behind the opening "if ", this makes the complete rule "if [$server_ping] < 50".
  editor->GetLogicView()->GetEdit()->AppendTextRaw("[$server_ping] < 50");
  int asked = 0;
  filtereditor_SetSaveDialogHook([&](const std::string&, std::string*) {
    ++asked;
    return 0;
  });
  g_answer = IDYES;
  // Yes alone is not enough: with the file dialog cancelled nothing was saved, so the prompt
  // returns the same result as for Cancel.
  EXPECT_FALSE(editor->PromptSaveChanges());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(editor->IsSaveCancelled(), 1);
  EXPECT_TRUE(editor->IsModified());
  // The path is still empty, so the next save has to ask for a file name again.
  EXPECT_EQ(editor->GetWorkingCopy()->path[0], '\0');
  EXPECT_TRUE(m_main.Messages().empty());
  // Closing asks again.
  EXPECT_FALSE(editor->PromptSaveChanges());
  EXPECT_EQ(asked, 2);
}

TEST_F(FilterEditorGui, ACloseAnsweredCancelKeepsTheEditorAndPostsNothing) {
  CFilterEditorFrameWnd* editor = Open(Listed("Full servers"));
  editor->GetLogicView()->GetEdit()->AppendTextRaw("and if [$server_ping] < 50\n");
  // Becomes null when the window is destroyed, so the test can see the end of the editor without
  // touching a deleted object.
  wxWeakRef<wxWindow> alive(editor);
  // Taken while the editor lives. The cast matters because the address of this base class may
  // differ from that of the window, and the close message carries this one.
  const LPARAM handle = reinterpret_cast<LPARAM>(static_cast<IFrameFilterEditor*>(editor));
  g_answer = IDCANCEL;
  // False makes the close a request that the editor may refuse; a forced close could not be called
  // off.
  editor->Close(false);
  gui_Pump(100);
  ASSERT_TRUE(alive);
  EXPECT_TRUE(editor->IsShown());
  EXPECT_TRUE(m_main.Messages().empty());
  // Answered No the next time: it closes and tells the main window.
  g_answer = IDNO;
  editor->Close(false);
  // The window is not necessarily gone when Close returns, so events are pumped until the weak
  // reference is empty.
  EXPECT_TRUE(gui_PumpUntil([&] { return !alive; }));
  m_editor = nullptr;
  const auto messages = m_main.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_SV_CHILDCLOSED);
  EXPECT_EQ(messages[0].wParam, 1u);
  EXPECT_EQ(messages[0].lParam, handle);
  // Its placement and pane layout were stored.
  WINDOWPLACEMENT placement;
  EXPECT_EQ(m_settings.RestoreWindowPlacement("Settings\\Window", "CFilterEditorFrameWnd", &placement, nullptr), 1);
  EXPECT_TRUE(m_settings.Exists("Settings\\Layouts", "CFilterEditorFrameWnd_PaneLayout"));
}

// A file that cannot be written: the user is told, nothing is posted, the
// list keeps the old filter and the editor keeps its changes.
TEST_F(FilterEditorGui, AFailedWriteChangesNothingButTellsTheUser) {
  CServerFilter* source = Listed("Full servers");
  const int slot = filter_IndexOf(source);
  const int count = filter_GetCount();
  CFilterEditorFrameWnd* editor = Open(source);
  // A folder the program cannot write: a file stands where the folder
  // should be (this fails even for the superuser).
  std::ofstream(m_dir.File("blocker")) << "x";
  filtereditor_SetSaveDialogHook([&](const std::string&, std::string* out) {
    *out = m_dir.File("blocker") + "/full.svf";
    return 1;
  });
  editor->GetLogicView()->GetEdit()->AppendTextRaw("and if [$server_ping] < 50\n");
  // The box expected here reports an error, so it is answered with OK and not with Yes or No.
  g_answer = IDOK;
  Click(FILTEREDITOR_SAVE_AS);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("could not be saved"), std::string::npos) << g_boxes[0];
  EXPECT_TRUE(editor->IsModified());
  EXPECT_EQ(filter_GetCount(), count);
  EXPECT_EQ(filter_GetFilter(slot), source);
  EXPECT_EQ(editor->GetSourceFilter(), source);
  // Gives a message that is still on its way time to arrive before the check that there is none.
  gui_Pump(50);
  EXPECT_TRUE(m_main.Messages().empty());
  // Yes at the prompt with a save that fails keeps the editor open.
  g_answer = IDYES;
  EXPECT_FALSE(editor->PromptSaveChanges());
  EXPECT_TRUE(editor->IsModified());

  // A read-only folder, where the user is not the superuser.
  if (geteuid() != 0) {
    chmod(m_q3Folder.c_str(), 0555);
    // Names the listed file as the target again, so that Save tries the folder that was just made
    // read-only and not the blocked path from before.
    filter_SetText(editor->GetWorkingCopy()->path, m_fullPath.c_str());
    g_boxes.clear();
    g_answer = IDOK;
    Click(FILTEREDITOR_SAVE);
    // Restored before the checks, so the temporary folder can be emptied whatever they find.
    chmod(m_q3Folder.c_str(), 0755);
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(editor->IsModified());
    EXPECT_TRUE(m_main.Messages().empty());
  }
}

}  // namespace
