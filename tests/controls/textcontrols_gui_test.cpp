// The icon combo box and the text and link controls in real windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "controls/iconcombo.h"
#include "controls/textcontrols.h"
#include "core/messages.h"
#include "platform/syscolors.h"
#include "platform/wx/window.h"
#include "platform/wx/wxcanvas.h"
#include "tests/guisupport/gui.h"

namespace {

// Gives the codes only; tests that care about the parameters read them from the target's messages
// themselves.
std::vector<UINT> CodesOf(const CRecordingTarget& target) {
  std::vector<UINT> codes;
  for (const auto& m : target.Messages()) codes.push_back(m.message);
  return codes;
}

// A program window that records what is posted to it.
class CRecordingPanel : public wxPanel, public CWndBase {
 public:
  // Attaching the panel to its CWndBase half is what lets messages meant for this wx window arrive
  // in WindowProc.
  explicit CRecordingPanel(wxWindow* parent) : wxPanel(parent) { AttachWindow(this); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back({message, wParam, lParam});
    return 0;
  }
  std::vector<CRecordingTarget::Message> messages;
};

// Gives each test a fresh frame with a recording panel as parent for its controls. The controls
// are made with new and never deleted by the tests, because a wx parent deletes its children when
// it is destroyed.
class TextControlsGui : public testing::Test {
 protected:
  void SetUp() override {
    m_frame = new wxFrame(nullptr, wxID_ANY, "text", wxPoint(30, 30), wxSize(420, 300));
    m_panel = new CRecordingPanel(m_frame);
  }
  void TearDown() override {
    // Destroying a wx frame is deferred, so the flush that follows lets it finish before the next
    // test builds its own.
    m_frame->Destroy();
    gui_Flush();
  }
  // Called by a test once its controls exist. The frame is raised because simulated keys and
  // clicks go to whatever is on top, and the extra pumping after it appears lets pending events
  // settle.
  void Show() {
    m_frame->Show();
    m_frame->Raise();
    gui_PumpUntil([this] { return m_frame->IsShownOnScreen(); });
    gui_Pump(30);
  }

  wxFrame* m_frame = nullptr;
  CRecordingPanel* m_panel = nullptr;
};

// ---------------------------------------------------------- icon combo

TEST_F(TextControlsGui, IconComboRecordsAndConfirmedSelection) {
  // Created first but not yet connected to the combo, so it can show that nothing is posted before
  // SetNotifyWnd.
  CRecordingTarget owner;
  auto* combo = new CIconComboBox;
  ASSERT_TRUE(combo->Create(m_panel, 77, wxPoint(10, 10), wxSize(200, -1)));
  EXPECT_EQ(combo->AddString(nullptr), -1);
  EXPECT_EQ(combo->AddString("first"), 0);
  EXPECT_EQ(combo->AddString("second"), 1);
  EXPECT_EQ(combo->InsertString(0, "zeroth"), 0);
  // Three items exist at this point, so index 9 lies past the end and is refused rather than
  // appended.
  EXPECT_EQ(combo->InsertString(9, "far"), -1);
  combo->SetItemData(1, 1001);
  combo->SetItemData(2, 1002);
  EXPECT_EQ(combo->FindItemData(1002), 2);
  EXPECT_EQ(combo->FindItemData(5), -1);
  EXPECT_EQ(combo->GetItemData(3), static_cast<uintptr_t>(-1)) << "an index equal to the count";
  EXPECT_EQ(combo->SetItemData(3, 1), -1);

  // An item added past the records gets one when its data is read.
  combo->Append("plain");
  // These two reads must come before GetItemData, which creates the missing record: until then the
  // item has neither a record nor a text length.
  EXPECT_EQ(combo->GetRecord(3), nullptr);
  EXPECT_EQ(combo->GetLBTextLen(3), -1);
  EXPECT_EQ(combo->GetItemData(3), 0u);
  ASSERT_NE(combo->GetRecord(3), nullptr);

  std::string text;
  // The returned length leaves out the terminator: 6 for "second".
  EXPECT_EQ(combo->GetLBText(2, text), 6);
  EXPECT_EQ(text, "second");
  // Seven bytes are the exact fit, six characters and the terminator; the six-byte buffer below is
  // one short.
  char exact[7];
  EXPECT_EQ(combo->GetLBTextToBuffer(2, exact, sizeof exact), 6);
  EXPECT_STREQ(exact, "second");
  char small[6];
  // Filled with a non-zero character so that a zero in the first byte proves the failed call left
  // an empty string.
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(combo->GetLBTextToBuffer(2, small, sizeof small), -1) << "never written past the buffer";
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(combo->GetLBTextToBuffer(2, nullptr, 10), -1);

  // The icon stays its owner's after the item goes.
  HICON icon = icon_Create(16, 16, nullptr);
  combo->SetItemIcon(1, icon);
  combo->SetItemImage(1, 0);
  combo->SetItemTextColor(1, RGB(200, 0, 0));
  EXPECT_EQ(combo->GetRecord(1)->icon, icon);
  // Returns the number of items left, 4 - 1 = 3. The records move up with the items, so the data
  // 1002 set at index 2 is now found at index 1.
  EXPECT_EQ(combo->DeleteString(1), 3);
  EXPECT_EQ(combo->GetItemData(1), 1002u);
  // Deleting the item must not free the icon, which is why the test still destroys it itself.
  EXPECT_NE(icon_Image(icon), nullptr);
  DestroyIcon(icon);

  // Without a notify window a confirmed selection posts nothing; with one it
  // posts the control id and the selection.
  Show();
  combo->SetFocus();
  gui_PumpUntil([combo] { return combo->HasFocus() || wxWindow::FindFocus() != nullptr; }, 1000);
  // Starts from a known item, so that one press of the down key selects index 1 and the next one
  // index 2.
  combo->SetSelection(0);
  wxUIActionSimulator sim;
  sim.Char(WXK_DOWN);
  gui_PumpUntil([combo] { return combo->GetSelection() == 1; }, 1000);
  // The selection has already changed here; pumping a little longer gives a wrongly posted message
  // time to arrive before the check for none.
  gui_Pump(50);
  EXPECT_TRUE(owner.Messages().empty());
  ASSERT_EQ(combo->GetSelection(), 1);
  combo->SetNotifyWnd(owner.Handle());
  sim.Char(WXK_DOWN);
  gui_PumpUntil([&owner] { return !owner.Messages().empty(); }, 1000);
  ASSERT_EQ(CodesOf(owner), (std::vector<UINT>{WM_SV_ICONCOMBOSELECT}));
  // 77 is the control id given to Create, and the 2 in lParam is the selection after the second
  // key press.
  EXPECT_EQ(owner.Messages()[0].wParam, 77u);
  EXPECT_EQ(owner.Messages()[0].lParam, 2);

  combo->ResetContent();
  EXPECT_EQ(combo->GetCount(), 0u);
}

TEST_F(TextControlsGui, UplinkIconComboOwnsItsIconsAndCopiesTheImageList) {
  auto* combo = new uplink::CIconComboBox;
  ASSERT_TRUE(combo->Create(m_panel, wxID_ANY, wxPoint(10, 10), wxSize(200, -1)));
  // The result tells whether the combo now has an image list: 0 after null, 1 after a real one.
  EXPECT_EQ(combo->SetImageList(nullptr), 0);
  wxImageList images(16, 16, true, 2);
  images.Add(wxBitmap(16, 16));
  EXPECT_EQ(combo->SetImageList(&images), 1);
  // Emptying the caller's list shows whether the combo shares it: a shared list would now count 0
  // images instead of 1.
  images.RemoveAll();
  ASSERT_NE(combo->GetImageList(), nullptr);
  EXPECT_EQ(combo->GetImageList()->GetImageCount(), 1) << "a duplicate, not the caller's list";

  EXPECT_EQ(combo->AddString("one"), 0);
  HICON icon = icon_Create(16, 16, nullptr);
  combo->SetItemIcon(0, icon);
  ASSERT_NE(combo->GetRecord(0)->icon, nullptr);
  EXPECT_NE(combo->GetRecord(0)->icon, icon) << "a copy of its own";
  DestroyIcon(icon);  // the caller's icon may go at once
  // Null removes the record's own icon, so the item shown below is drawn from a record without
  // one.
  combo->SetItemIcon(0, nullptr);
  EXPECT_EQ(combo->GetRecord(0)->icon, nullptr);
  Show();
  combo->SetSelection(0);
  gui_Pump(30);
}

// ---------------------------------------------------------- link label

TEST_F(TextControlsGui, LinkLabelOpensOnlyWebLinksInsideItsText) {
  // Both openers add to this one list, so a count that stays at 1 after the second link is clicked
  // shows that its opener was not called.
  std::vector<std::string> opened;
  auto* web = new CStaticURL;
  ASSERT_TRUE(web->CreateLink("Home page", "https://example.org/", 501, RECT{10, 10, 300, 30}, m_panel,
                              GetSysColor(COLOR_BTNFACE)));
  // Replaces the real opening of a link, so a click is recorded and no browser starts.
  web->SetUrlOpener([&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  auto* file = new CStaticURL;
  // Creating the control with a file URL succeeds; the refusal comes when the link is opened.
  ASSERT_TRUE(file->CreateLink("Passwords", "file:///etc/passwd", 502, RECT{10, 40, 300, 60}, m_panel, 0xFFFFFF));
  file->SetUrlOpener([&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  auto* plain = new CStaticURL;
  ASSERT_TRUE(plain->CreateLink("Just text", nullptr, 503, RECT{10, 70, 300, 90}, m_panel, 0xFFFFFF));
  Show();
  // The click positions below are worked out from the link width, so the test waits until both
  // links have one.
  gui_PumpUntil([&] { return web->GetLinkWidth() > 1 && file->GetLinkWidth() > 1; });
  ASSERT_GT(web->GetLinkWidth(), 1);
  // The control is 300 - 10 = 290 wide. A narrower link leaves blank space beside the text for the
  // first click to land in.
  EXPECT_LT(web->GetLinkWidth(), 290);
  EXPECT_EQ(web->GetToolTipText(), "https://example.org/");

  wxUIActionSimulator sim;
  // Moves first and pumps before clicking, so the control has handled the pointer's arrival by the
  // time the button goes down.
  auto clickAt = [&sim](wxWindow* window, int x) {
    sim.MouseMove(window->GetScreenPosition() + wxPoint(x, 5));
    gui_Pump(20);
    sim.MouseClick();
    gui_Pump(50);
  };
  clickAt(web, web->GetLinkWidth() + 20);  // right of the text: nothing
  EXPECT_TRUE(opened.empty());
  clickAt(web, 3);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/"}));
  clickAt(file, 3);
  EXPECT_EQ(opened.size(), 1u) << "a file URL is never opened";
  // Called directly as well, to show that the refusal does not depend on the mouse handling.
  EXPECT_EQ(file->OpenLink(), FALSE);
  clickAt(plain, 3);
  EXPECT_EQ(opened.size(), 1u);
}

// ------------------------------------------------------- text controls

TEST_F(TextControlsGui, MarkupStaticShowsTranslatedMarkup) {
  auto* label = new CMarkupStatic;
  // Text set before the window exists must be kept and applied by Create.
  label->SetMarkupText("<TextBlock><Bold>Tom &amp; Jerry</Bold></TextBlock>");  // before the window
  ASSERT_TRUE(label->Create(m_panel, wxID_ANY, wxPoint(10, 10)));
  Show();
  EXPECT_EQ(label->GetLabelText(), "Tom & Jerry");
  label->SetMarkupText("<Bold>broken");
  // Markup that can't be translated empties the label; the earlier text does not stay behind.
  EXPECT_EQ(label->GetLabelText(), "");
}

// Stands in for the menu resource and the user. A real popup would wait for input, so the choice
// is scripted: answer is returned only if the loaded menu holds that id, otherwise 0 as for a
// dismissed menu.
class CScriptedRichEdit : public CRichEditCtrlEx {
 public:
  int answer = 0;

 protected:
  std::unique_ptr<wxMenu> LoadContextMenu(int id) override {
    auto menu = std::make_unique<wxMenu>();
    // The command id is derived from the menu id, so menu 700 offers command 701.
    menu->Append(id + 1, "&Clear");
    return menu;
  }
  int TrackContextMenu(wxMenu& menu, const wxPoint&) override {
    return menu.FindItem(answer) ? answer : 0;
  }
};

TEST_F(TextControlsGui, RichEditPostsTheChosenCommandToItsParent) {
  auto* edit = new CScriptedRichEdit;
  ASSERT_TRUE(edit->Create(m_panel, wxID_ANY, wxPoint(10, 10), wxSize(200, 100)));
  Show();
  // Built by hand with a screen position, as wx context menu events carry, and sent twice: first
  // without a menu id, then with one.
  wxContextMenuEvent event(wxEVT_CONTEXT_MENU, edit->GetId(), edit->GetScreenPosition() + wxPoint(5, 5));
  event.SetEventObject(edit);
  edit->ProcessWindowEvent(event);
  gui_Pump(30);
  EXPECT_TRUE(m_panel->messages.empty()) << "no menu id: no menu";

  edit->SetContextMenuId(700);
  edit->answer = 701;
  edit->ProcessWindowEvent(event);
  gui_PumpUntil([this] { return !m_panel->messages.empty(); });
  // The chosen command must reach the parent exactly once, with the command id in wParam.
  ASSERT_EQ(m_panel->messages.size(), 1u);
  EXPECT_EQ(m_panel->messages[0].message, WM_COMMAND);
  EXPECT_EQ(m_panel->messages[0].wParam, 701u);
  EXPECT_EQ(m_panel->messages[0].lParam, 0);
}

TEST_F(TextControlsGui, RichStaticAppendsFormattedTextAndFollowsTheColours) {
  auto* area = new CRichStaticEx;
  ASSERT_TRUE(area->Create(m_panel, wxID_ANY, wxPoint(10, 10), wxSize(300, 200)));
  Show();
  // The last two arguments are italic and bold: 0, 1 gives the bold "Hello " and 1, 0 the italic
  // "world", as the style checks below confirm.
  area->AppendText("Hello ", RGB(200, 0, 0), "Sans", 10, 0, 1);
  area->AppendText(nullptr, RGB(0, 0, 200), nullptr, 10, 1, 0);  // only the next text's format
  area->AppendText("world", RGB(0, 0, 200), nullptr, 10, 1, 0);
  wxTextCtrl* edit = area->GetRichEdit();
  EXPECT_EQ(edit->GetValue(), "Hello world");
  EXPECT_FALSE(edit->IsEditable());
  EXPECT_EQ(edit->GetSize(), area->GetClientSize());
  wxTextAttr first;
  wxTextAttr second;
  // "Hello " fills positions 0 to 5 and "world" 6 to 10, so 1 and 8 fall inside the two
  // differently formatted runs.
  ASSERT_TRUE(edit->GetStyle(1, first));
  ASSERT_TRUE(edit->GetStyle(8, second));
  EXPECT_EQ(wx_ColorRef(first.GetTextColour()), RGB(200, 0, 0));
  EXPECT_EQ(first.GetFontWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(wx_ColorRef(second.GetTextColour()), RGB(0, 0, 200));
  EXPECT_EQ(second.GetFontStyle(), wxFONTSTYLE_ITALIC);

  // A colour change recolours the background.
  syscolor_SetSource([](int index) { return index == COLOR_BTNFACE ? RGB(1, 2, 3) : syscolor_Classic(index); });
  // The replaced colour source takes effect on the control through this message; the new colour
  // must reach both the area and the text control inside it.
  area->Dispatch(WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(area->GetBackgroundColorRef(), RGB(1, 2, 3));
  EXPECT_EQ(wx_ColorRef(edit->GetBackgroundColour()), RGB(1, 2, 3));
  // The colour source is shared by the whole program, so it is put back before later tests read
  // colours.
  syscolor_UseDesktop();

  area->Clear();
  EXPECT_EQ(edit->GetValue(), "");
}

}  // namespace
