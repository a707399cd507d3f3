// The player-name editor in a real window: typed keys reach the model, the
// clipboard keeps a name's control bytes, the context menu offers what the
// model allows, and the caret blinks on timer 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "controls/playernameedit.h"
#include "tests/guisupport/gui.h"

namespace {

// Records the menu it would show and answers with a scripted command.
class CScriptedEditor : public CEditPlayerName {
 public:
  using CEditPlayerName::CEditPlayerName;
  // With wxID_NONE the scripted menu behaves as if it were closed without a choice.
  int answer = wxID_NONE;
  std::vector<std::pair<int, bool>> shown;  // command, enabled

 protected:
  // Takes the place of the real popup, which would wait for the user and hold up the test.
  // Separators are skipped so that the list compares by commands alone.
  int TrackContextMenu(wxMenu& menu, const wxPoint&) override {
    shown.clear();
    for (wxMenuItem* item : menu.GetMenuItems()) {
      if (!item->IsSeparator()) shown.emplace_back(item->GetId(), item->IsEnabled());
    }
    return answer;
  }
};

class PlayerNameEditGui : public testing::Test {
 protected:
  void SetUp() override {
    m_frame = new wxFrame(nullptr, wxID_ANY, "name", wxPoint(30, 30), wxSize(360, 120));
    m_panel = new wxPanel(m_frame);
    m_editor = new CScriptedEditor(m_panel, wxID_ANY, wxPoint(10, 10), wxSize(300, 30));
  }
  void TearDown() override {
    // The panel and the editor are children and go with the frame, so they are not deleted here.
    // wxWidgets postpones the deletion of a destroyed frame, and the flush lets it happen before
    // the next test.
    m_frame->Destroy();
    gui_Flush();
  }
  // The frame must be on screen before the editor can take the keyboard. The wait for focus is
  // limited, so a test that types has to check HasFocus itself.
  void ShowAndFocus() {
    m_frame->Show();
    m_frame->Raise();
    gui_PumpUntil([this] { return m_frame->IsShownOnScreen(); });
    m_editor->SetFocus();
    gui_PumpUntil([this] { return m_editor->HasFocus(); }, 1000);
    gui_Pump(30);
  }

  wxFrame* m_frame = nullptr;
  wxPanel* m_panel = nullptr;
  CScriptedEditor* m_editor = nullptr;
};

TEST_F(PlayerNameEditGui, TypedKeysEditTheName) {
  m_editor->Initialize("", 21);
  ShowAndFocus();
  ASSERT_TRUE(m_editor->HasFocus());
  wxUIActionSimulator sim;
  sim.Text("abd");
  // Simulated keys arrive through the event queue, so each group is followed by a wait for the
  // text it should produce.
  gui_PumpUntil([this] { return m_editor->GetText() == "abd"; });
  sim.Char(WXK_LEFT);
  sim.Char('c');
  gui_PumpUntil([this] { return m_editor->GetText() == "abcd"; });
  EXPECT_EQ(m_editor->GetText(), "abcd");
  EXPECT_EQ(m_editor->Model().GetCaret(), 3);

  // Nothing is selected, so this sets the colour of the next typed character. The 'x' gets ^1, and
  // ^7 gives 'd' its former colour back.
  m_editor->InsertColorCode(1);
  sim.Char('x');
  gui_PumpUntil([this] { return m_editor->GetText() == "abc^1x^7d"; });
  EXPECT_EQ(m_editor->GetText(), "abc^1x^7d");

  sim.Char(WXK_BACK);
  sim.Char(WXK_HOME);
  sim.Char(WXK_DELETE);
  // The colour code after the deleted x stays (it is the first code now).
  gui_PumpUntil([this] { return m_editor->GetText() == "bc^7d"; });
  EXPECT_EQ(m_editor->GetText(), "bc^7d");
  sim.Char('a', wxMOD_CONTROL);
  gui_PumpUntil([this] { return m_editor->Model().HasSelection(); });
  // Selection positions count visible characters: "bc^7d" has three, and the code adds nothing.
  EXPECT_EQ(m_editor->Model().GetSelEnd(), 3);
  sim.Char('z', wxMOD_CONTROL);  // undoes the Delete
  gui_PumpUntil([this] { return m_editor->GetText() == "abc^7d"; });
  EXPECT_EQ(m_editor->GetText(), "abc^7d");

  // Two characters and the terminator fit, so the copy is cut to "ab" and its length 2 is
  // returned.
  char buffer[3];
  EXPECT_EQ(m_editor->GetText(buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "ab");
}

TEST_F(PlayerNameEditGui, ClipboardRoundTripKeepsControlBytes) {
  // The literal is split after \x0C because 'B' is a hexadecimal digit and would otherwise become
  // part of the escape.
  const std::string name = "\x08" "Red\x0B" "Yel\x0C" "B";
  m_editor->Initialize(name.c_str(), 38);
  ShowAndFocus();
  ASSERT_TRUE(wxTheClipboard->Open());
  // Emptied first, so what is read back below can only come from the editor's own copy.
  wxTheClipboard->Clear();
  wxTheClipboard->Close();

  m_editor->OnEditSelectAll();
  m_editor->OnEditCopy();
  // Other programs get the plain text, control characters included.
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTextDataObject plain;
  ASSERT_TRUE(wxTheClipboard->GetData(plain));
  wxTheClipboard->Close();
  EXPECT_EQ(plain.GetText(), wxString::FromUTF8("\x08" "Red\x0B" "Yel\x0C" "B"));

  m_editor->OnEditDelete();
  EXPECT_EQ(m_editor->GetText(), "");
  m_editor->OnEditPaste();
  EXPECT_EQ(m_editor->GetText(), name);

  // A name with Windows-1252 bytes comes back byte for byte as well.
  m_editor->SetGameType(21);
  // These bytes are not valid UTF-8, so a round trip that treated the name as such would not
  // return them.
  m_editor->SetText("^1J\xE9r\xF4me");
  m_editor->OnEditSelectAll();
  m_editor->OnEditCut();
  EXPECT_EQ(m_editor->GetText(), "");
  m_editor->OnEditPaste();
  EXPECT_EQ(m_editor->GetText(), "^1J\xE9r\xF4me");

  // Plain text from another program: Windows-1252 for this game.
  ASSERT_TRUE(wxTheClipboard->Open());
  // Each UTF-8 pair C3 A9 is one character and must arrive as the single byte E9. The clipboard
  // takes ownership of the data object.
  wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8("\xC3\xA9t\xC3\xA9")));
  wxTheClipboard->Close();
  m_editor->SetText("");
  m_editor->OnEditPaste();
  EXPECT_EQ(m_editor->GetText(), "\xE9t\xE9");
}

TEST_F(PlayerNameEditGui, ContextMenuOffersWhatTheModelAllows) {
  m_editor->Initialize("abc", 21);
  ShowAndFocus();
  // The answer must be set before the click, because the menu asks for it while the click is
  // handled.
  m_editor->answer = wxID_SELECTALL;
  wxUIActionSimulator sim;
  const wxPoint centre = m_editor->GetScreenRect().GetPosition() + wxPoint(20, 15);
  sim.MouseMove(centre);
  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  gui_PumpUntil([this] { return !m_editor->shown.empty(); });
  // Without a selection Cut and Copy are off, but Delete stays on. Paste depends on what the
  // desktop clipboard holds at the moment, so the model is asked.
  const std::vector<std::pair<int, bool>> expected = {
      {wxID_UNDO, false}, {wxID_REDO, false},  {wxID_CUT, false},
      {wxID_COPY, false}, {wxID_PASTE, m_editor->Model().CanPaste() != 0},
      {wxID_DELETE, true}, {wxID_SELECTALL, true}};
  EXPECT_EQ(m_editor->shown, expected);
  EXPECT_TRUE(m_editor->Model().HasSelection()) << "the chosen command ran";
}

TEST_F(PlayerNameEditGui, CaretBlinksOnTimerOne) {
  m_editor->Initialize("abc", 21);
  ShowAndFocus();
  EXPECT_TRUE(m_editor->IsTimerRunning(1));
  const bool before = m_editor->Model().IsCaretShown();
  // Waits for either change, shown to hidden or back, since the phase at the start is not known.
  // The check below decides the result if the time runs out.
  gui_PumpUntil([&] { return m_editor->Model().IsCaretShown() != before; }, 1500);
  EXPECT_NE(m_editor->Model().IsCaretShown(), before);
}

}  // namespace
