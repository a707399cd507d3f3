// The Administration pane in a real window, its connection a scripted fake:
// the layout and the prompts, a password entered in the box is stored and
// logs in, a command typed in the box is sent, echoed and kept in the
// drop-down, the console's append format (12 gives 8.6 points, appended at
// the end whatever is selected), the edit commands, and the console's
// context menu 825 from the menu tables posting its command numbers.
#include "shell/serveradmin.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/menu.h>

#include "controls/autocombo.h"
#include "controls/caption.h"
#include "controls/editex.h"
#include "controls/textcontrols.h"
#include "core/intern.h"
#include "core/messages.h"
#include "core/passwords.h"
#include "core/records.h"
#include "platform/wx/wxstring.h"
#include "shell/commandids.h"
#include "shell/menumodels.h"
#include "shell/serverview.h"
#include "tests/guisupport/gui.h"
#include "tests/shell/adminfakes.h"
#include "tests/shell/test_settings.h"

namespace {

// The record made by Server() and the pane's SetGameType both use this number, so the pane and its
// server agree on the game.
constexpr int kQuake3 = 21;

// The tests create records with srv_Create and do not free them one by one. An environment's
// TearDown runs once, after the last test of the program, when no pane is left that could still
// point at a record.
class FreeRecords : public testing::Environment {
 public:
  void TearDown() override { srv_FreeAll(); }
};
// The constant exists for its initializer, which registers the environment before main runs the
// tests. GoogleTest takes ownership of the object, so it must not be deleted here.
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecords);

// Each test gets a new frame, pane and scripted console. Most tests post window messages, which
// are handled only while events are pumped, so their results are awaited with gui_PumpUntil
// instead of being checked straight after the post.
class ServerAdminGui : public testing::Test {
 protected:
  void SetUp() override {
    str_InternInit();
    serveradmin_Install();
    m_frame = new wxFrame(nullptr, wxID_ANY, "Administration", wxDefaultPosition, wxSize(500, 400));
    auto fake = std::make_unique<FakeConsole>();
    // The plain pointer has to be taken before the move, which leaves the unique_ptr empty. The
    // pane owns the fake from then on, so m_console must not be used once the frame and its pane
    // are destroyed.
    m_console = fake.get();
    m_pane = new CServerAdminView(m_frame, std::move(fake));
    m_frame->Show();
    // The fixed 400 by 300 size is where the numbers of the layout test come from.
    m_pane->SetSize(0, 0, 400, 300);
    gui_Flush();
  }
  void TearDown() override {
    // Destroying a top-level window only schedules its deletion. The flush lets it happen,
    // together with the child windows, before the next test begins.
    m_frame->Destroy();
    gui_Flush();
    // The pane factory and the menu loader are global and would outlive this fixture, so both are
    // cleared for whatever test runs next.
    CServerView::s_adminPaneFactory = nullptr;
    richedit_SetMenuLoader(nullptr);
  }
  // The answerCount of 1 matters: the model treats a record that has not answered as inactive and
  // does not log in. An empty password makes the pane ask for one instead of connecting.
  CServerRecord* Server(const char* password) {
    CServerRecord* server = srv_Create(nullptr, nullptr, "10.0.0.9:27960", nullptr, nullptr, nullptr, 0, 0, kQuake3);
    server->ipFlag = 1;
    server->answerCount = 1;
    srv_SetPassword(server, SRV_PASSWORD_ADMIN, password);
    return server;
  }
  // Asked again until it holds: the frame takes the focus once it is shown.
  bool FocusOn(wxWindow* window) {
    return gui_PumpUntil([window] {
      window->SetFocus();
      return wxWindow::FindFocus() == window;
    });
  }
  std::string ConsoleText() { return wx_ToBytes(m_pane->GetConsole()->GetValue()); }

  TempDir m_dir;
  // The settings are built from m_dir, so they must be declared after it. Members are destroyed in
  // reverse order, so the store also goes before its folder.
  TestSettings m_settings{m_dir};
  wxFrame* m_frame = nullptr;
  CServerAdminView* m_pane = nullptr;
  FakeConsole* m_console = nullptr;
};

// The bottom row is 22 high, which leaves 300 - 22 = 278 for the console. The label takes 82 of
// the width and the box the other 400 - 82 = 318. Both boxes have the same position, so just one
// of them may be visible at a time.
TEST_F(ServerAdminGui, LayoutAndThePasswordPrompt) {
  EXPECT_EQ(m_pane->GetConsole()->GetRect(), wxRect(0, 0, 400, 278));
  EXPECT_EQ(m_pane->GetPromptLabel()->GetRect(), wxRect(0, 278, 82, 22));
  EXPECT_EQ(m_pane->GetPasswordBox()->GetPosition(), wxPoint(82, 278));
  EXPECT_EQ(m_pane->GetPasswordBox()->GetSize().GetWidth(), 318);
  EXPECT_EQ(m_pane->GetCommandBox()->GetPosition(), wxPoint(82, 278));
  EXPECT_TRUE(m_pane->GetPasswordBox()->IsShown());
  EXPECT_FALSE(m_pane->GetCommandBox()->IsShown());
  EXPECT_EQ(m_pane->GetPromptLabel()->GetLeftText(), "Password:");
  EXPECT_EQ(m_pane->GetPromptLabel()->GetLeftMargin(), 4);
  EXPECT_EQ(m_pane->GetPromptLabel()->GetScheme().bottomMix, 16);
  EXPECT_FALSE(m_pane->GetConsole()->IsEditable());
}

TEST_F(ServerAdminGui, AnEnteredPasswordIsStoredAndLogsInThenACommandIsSent) {
  CServerRecord* server = Server("");
  m_pane->SetGameType(kQuake3);
  m_pane->SetServer(server);
  PostMessage(m_pane->GetSafeHwnd(), WM_SV_TABACTIVATE, 0, 0);
  ASSERT_TRUE(gui_PumpUntil([&] { return ConsoleText().find("A password is required") != std::string::npos; }));
  // Without a password the pane asks for one before it creates any connection.
  EXPECT_TRUE(m_console->created.empty());

  m_pane->GetPasswordBox()->ChangeValue("secret");
  PostMessage(m_pane->GetSafeHwnd(), WM_SV_EDITACCEPT, 0, 0);
  ASSERT_TRUE(gui_PumpUntil([&] { return ConsoleText().find("Password OK.\n") != std::string::npos; }));
  std::string stored;
  srv_GetPassword(server, SRV_PASSWORD_ADMIN, &stored);
  EXPECT_EQ(stored, "secret");
  EXPECT_TRUE(m_pane->GetCommandBox()->IsShown());
  EXPECT_FALSE(m_pane->GetPasswordBox()->IsShown());
  EXPECT_EQ(m_pane->GetPromptLabel()->GetLeftText(), "Command:");
  // The session holds the window to be told about arriving answers, so it has to be the pane's own
  // handle.
  EXPECT_EQ(m_pane->GetModel().GetSession()->notifyWindow.load(), m_pane->GetSafeHwnd());

  m_pane->GetCommandBox()->ChangeValue("status");
  PostMessage(m_pane->GetSafeHwnd(), WM_SV_COMBOENTER, 0, 0);
  // The number in brackets is the result of the send, here the fake's 0, which counts as a
  // success.
  ASSERT_TRUE(gui_PumpUntil([&] { return ConsoleText().find("Command (0): status\n") != std::string::npos; }));
  EXPECT_EQ(m_console->sent, std::vector<std::string>{"status"});
  ASSERT_EQ(m_pane->GetCommandBox()->GetCount(), 1u);
  EXPECT_EQ(m_pane->GetCommandBox()->GetString(0), "status");
  EXPECT_EQ(m_pane->GetCommandBox()->GetValue(), "status") << "the typed text stays";

  // Queueing alone shows nothing. The test plays the receiver's part, and the posted message makes
  // the pane fetch what is queued.
  m_console->Queue(RCON_KIND_OUTPUT, 0, "map: oa_dm1\n");
  PostMessage(m_pane->GetSafeHwnd(), WM_SV_RCONRECEIVED, 0, 0);
  EXPECT_TRUE(gui_PumpUntil([&] { return ConsoleText().find("map: oa_dm1\n") != std::string::npos; }));
}

TEST_F(ServerAdminGui, AppendedTextKeepsItsFormatAndGoesToTheEnd) {
  CRichEditCtrlEx* console = m_pane->GetConsole();
  // The last two arguments are italic and bold, in that order, as the styles read back below show.
  // An unknown face must not cost the text its colour, weight or size.
  m_pane->AppendText("Hello ", RGB(200, 0, 0), "No Such Face", 12, 0, 1);
  console->SetSelection(0, 2);  // the user selected something
  m_pane->AppendText("world", RGB(0, 0, 200), "Sans", 10, 1, 0);
  // Had the second piece replaced the selected "He", the text would read "worldllo ".
  EXPECT_EQ(ConsoleText(), "Hello world");
  wxTextAttr first;
  wxTextAttr second;
  // "Hello " fills positions 0 to 5 and "world" 6 to 10, so 1 and 8 each lie well inside their own
  // piece.
  ASSERT_TRUE(console->GetStyle(1, first));
  ASSERT_TRUE(console->GetStyle(8, second));
  EXPECT_EQ(first.GetTextColour(), wxColour(200, 0, 0));
  EXPECT_EQ(first.GetFontWeight(), wxFONTWEIGHT_BOLD);
  // The toolkit reads sizes back in whole points.
  EXPECT_NEAR(first.GetFont().GetFractionalPointSize(), 8.6, 0.5) << "172 twips";
  EXPECT_EQ(second.GetTextColour(), wxColour(0, 0, 200));
  EXPECT_EQ(second.GetFontStyle(), wxFONTSTYLE_ITALIC);
  // There are 20 twips to a point, so 144 twips are 7.2 points. Read back as 7 it is off by 0.2,
  // and 8.6 read back as 9 is off by 0.4, both within the tolerance.
  EXPECT_NEAR(second.GetFont().GetFractionalPointSize(), 7.2, 0.5) << "144 twips";
}

TEST_F(ServerAdminGui, EditCommandsActOnTheFocusedControl) {
  m_pane->AppendText("some console text", 0, nullptr, 12, 0, 0);
  ASSERT_TRUE(FocusOn(m_pane->GetConsole()));
  PostMessage(m_pane->GetSafeHwnd(), WM_COMMAND, ID_EDIT_SELECT_ALL, 0);
  ASSERT_TRUE(gui_PumpUntil([&] { return m_pane->GetConsole()->GetStringSelection() == "some console text"; }));

  CEditEx* password = m_pane->GetPasswordBox();
  password->ChangeValue("abc");
  // The selection starts out empty, so the range 0 to 3 can only come from the command.
  password->SetSelection(1, 1);
  ASSERT_TRUE(FocusOn(password));
  PostMessage(m_pane->GetSafeHwnd(), WM_COMMAND, ID_EDIT_SELECT_ALL, 0);
  ASSERT_TRUE(gui_PumpUntil([&] {
    long from = 0;
    long to = 0;
    password->GetSelection(&from, &to);
    return from == 0 && to == 3;
  }));
  // The masked entry refuses Cut; the command box takes it when it has the
  // focus.
  m_pane->ShowCommandPrompt();
  CAutoCompleteComboBox* command = m_pane->GetCommandBox();
  command->ChangeValue("kick all");
  ASSERT_TRUE(FocusOn(command));
  command->SelectAll();
  PostMessage(m_pane->GetSafeHwnd(), WM_COMMAND, ID_EDIT_CUT, 0);
  EXPECT_TRUE(gui_PumpUntil([&] { return command->GetValue().empty(); }));
  // The password is unchanged, so Cut reached the focused box alone.
  EXPECT_EQ(password->GetValue(), "abc");
}

// Keeps the messages it is sent.
class RecordingPane : public wxWindow, public CWndBase {
 public:
  explicit RecordingPane(wxWindow* parent) : wxWindow(parent, wxID_ANY) { AttachWindow(this); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
    // Only the command number in wParam is kept; other messages are answered with 0 and dropped.
    if (message == WM_COMMAND) commands.push_back(static_cast<UINT>(wParam));
    return 0;
  }
  std::vector<UINT> commands;
};

// Chooses the item with the text instead of showing the menu.
class ScriptedRichEdit : public CRichEditCtrlEx {
 public:
  std::string choose;
  std::vector<std::string> shown;

 protected:
  // Returns 0 when no label matches, which stands for a menu closed without a choice. The labels
  // go on being added to shown until the test clears it.
  int TrackContextMenu(wxMenu& menu, const wxPoint&) override {
    int chosen = 0;
    for (wxMenuItem* item : menu.GetMenuItems()) {
      shown.push_back(wx_ToBytes(item->GetItemLabel()));
      if (wx_ToBytes(item->GetItemLabel()) == choose) chosen = item->GetId();
    }
    return chosen;
  }
};

TEST_F(ServerAdminGui, TheConsoleMenuComesFromTheMenuTablesAndPostsItsCommand) {
  EXPECT_EQ(m_pane->GetConsole()->GetContextMenuId(), MENU_ADMIN_CONSOLE);
  auto* parent = new RecordingPane(m_frame);
  auto* edit = new ScriptedRichEdit;
  ASSERT_TRUE(edit->Create(parent, wxID_ANY, wxPoint(0, 0), wxSize(100, 50), wxTE_READONLY));
  edit->SetContextMenuId(MENU_ADMIN_CONSOLE);
  // Context menu events carry screen coordinates, hence the control's screen position plus a point
  // inside its 100 by 50 area.
  wxContextMenuEvent event(wxEVT_CONTEXT_MENU, edit->GetId(), edit->GetScreenPosition() + wxPoint(5, 5));
  event.SetEventObject(edit);
  edit->choose = "Select &All\tCtrl+A";
  edit->ProcessWindowEvent(event);
  edit->choose = "nothing";  // the menu closed without a choice
  edit->ProcessWindowEvent(event);
  edit->choose = "&Copy\tCtrl+C";
  edit->ProcessWindowEvent(event);
  // The menu has two items and was opened three times, the unanswered opening included.
  EXPECT_EQ(edit->shown.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(edit->shown.begin(), edit->shown.begin() + 2),
            (std::vector<std::string>{"&Copy\tCtrl+C", "Select &All\tCtrl+A"}));
  ASSERT_TRUE(gui_PumpUntil([&] { return parent->commands.size() >= 2; }));
  // Two commands are expected, and pumping a little longer gives a wrongly posted third one time
  // to arrive.
  gui_Pump(50);
  EXPECT_EQ(parent->commands, (std::vector<UINT>{ID_EDIT_SELECT_ALL, ID_EDIT_COPY})) << "command numbers";

  // A resource the tables do not have: no menu.
  edit->SetContextMenuId(12345);
  edit->shown.clear();
  edit->ProcessWindowEvent(event);
  EXPECT_TRUE(edit->shown.empty());
  EXPECT_TRUE(menu_ResourceMenu(12345).empty());
}

}  // namespace
