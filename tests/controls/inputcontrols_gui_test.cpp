// The small input controls in real windows: keys typed with the UI action
// simulator must turn into the posted messages the owners expect.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/propgrid/propgrid.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "controls/autocombo.h"
#include "controls/colorcombo.h"
#include "controls/customspin.h"
#include "controls/editex.h"
#include "controls/menuhelpers.h"
#include "core/messages.h"
#include "platform/wx/window.h"
#include "tests/guisupport/gui.h"

namespace {

// A program window that records the messages delivered to it.
class CRecordingPanel : public wxPanel, public CWndBase {
 public:
  explicit CRecordingPanel(wxWindow* parent) : wxPanel(parent) { AttachWindow(this); }
  // Records each message in arrival order, answers 0 and hands nothing on to a base handler, so a
  // test can check the sequence as well as the number of messages.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back({message, wParam, lParam});
    return 0;
  }
  // Drops wParam and lParam, so that a whole sequence compares with a list of codes in one
  // expectation.
  std::vector<UINT> Codes() const {
    std::vector<UINT> codes;
    for (const auto& m : messages) codes.push_back(m.message);
    return codes;
  }
  std::vector<CRecordingTarget::Message> messages;
};

// The same reduction as CRecordingPanel::Codes(), for tests in which a separate target and not the
// parent panel receives the messages.
std::vector<UINT> CodesOf(const CRecordingTarget& target) {
  std::vector<UINT> codes;
  for (const auto& m : target.Messages()) codes.push_back(m.message);
  return codes;
}

// A top-level window holding a recording panel; children go on the panel.
class InputControlsGui : public testing::Test {
 protected:
  // The frame is created hidden and stays so until ShowAndFocus(), which leaves the test time to
  // add and set up its controls. The panel belongs to the frame and the sizer to the panel, so the
  // raw pointers here are never deleted.
  void SetUp() override {
    m_frame = new wxFrame(nullptr, wxID_ANY, "input", wxPoint(20, 20), wxSize(400, 300));
    m_panel = new CRecordingPanel(m_frame);
    m_sizer = new wxBoxSizer(wxVERTICAL);
    m_panel->SetSizer(m_sizer);
  }
  void TearDown() override {
    // Destroy() on a top-level window only queues the deletion, so the flush has to follow it. The
    // panel, the sizer and the controls that were added go with the frame.
    m_frame->Destroy();
    gui_Flush();
  }

  // Returns the control with its own type, so that a test can create, add and keep it in one
  // expression.
  template <typename T>
  T* Add(T* control) {
    m_sizer->Add(control, 0, wxEXPAND | wxALL, 4);
    return control;
  }
  // The order matters: a hidden window cannot take the keyboard focus, and simulated keys go to
  // whichever window has it. The frame must therefore be on the screen and raised before
  // SetFocus() is called.
  void ShowAndFocus(wxWindow* control) {
    m_panel->Layout();
    m_frame->Show();
    m_frame->Raise();
    gui_PumpUntil([this] { return m_frame->IsShownOnScreen(); });
    control->SetFocus();
    // The toolkit may carry out a focus change only while events are handled, so the wait pumps
    // them. Its outcome is not asserted here; a control without the focus shows up as missing text
    // or messages in the caller.
    gui_PumpUntil([control] { return wxWindow::FindFocus() == control || control->HasFocus(); }, 1000);
    gui_Pump(30);
  }
  // Lets posted messages arrive.
  void Settle() { gui_Pump(60); }

  wxFrame* m_frame = nullptr;
  CRecordingPanel* m_panel = nullptr;
  wxBoxSizer* m_sizer = nullptr;
};

// ---------------------------------------------------------------- CEditEx

TEST_F(InputControlsGui, EditReportsTypedKeysToItsParent) {
  auto* edit = Add(new CEditEx(m_panel, wxID_ANY));
  edit->AddBlockedChar('x');
  ShowAndFocus(edit);

  wxUIActionSimulator sim;
  sim.Text("ab");
  Settle();
  EXPECT_EQ(edit->GetValue(), "ab");
  // One message for each character that was typed, posted to the parent because no notify window
  // has been set.
  EXPECT_EQ(m_panel->Codes(), (std::vector<UINT>{WM_SV_EDITCHAR, WM_SV_EDITCHAR}));

  m_panel->messages.clear();
  sim.Char('x');  // blocked: neither typed nor reported
  Settle();
  EXPECT_EQ(edit->GetValue(), "ab");
  EXPECT_TRUE(m_panel->messages.empty());

  sim.Char(WXK_RETURN);
  Settle();
  sim.Char(WXK_ESCAPE);
  Settle();
  EXPECT_EQ(m_panel->Codes(), (std::vector<UINT>{WM_SV_EDITACCEPT, WM_SV_EDITCANCEL}));
  // Neither key touches the text. Escape does not bring back an earlier value, so acting on an
  // accept or a cancel is left to the receiver of the message.
  EXPECT_EQ(edit->GetValue(), "ab");
  for (const auto& m : m_panel->messages) {
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.lParam, 0);
  }
}

TEST_F(InputControlsGui, EditNotifiesItsNotifyWindowAndReportsLostFocus) {
  CRecordingTarget owner;
  auto* edit = Add(new CEditEx(m_panel, wxID_ANY));
  auto* other = Add(new wxTextCtrl(m_panel, wxID_ANY));
  // From here on the messages go to the owner in place of the parent; the last expectation of this
  // test checks that the panel received none.
  edit->SetNotifyWnd(owner.Handle());
  edit->AddBlockedChar(WXK_ESCAPE);
  ShowAndFocus(edit);

  wxUIActionSimulator sim;
  sim.Char('q');
  sim.Char(WXK_TAB);  // Tab accepts by default and keeps the focus here
  Settle();
  sim.Char(WXK_ESCAPE);  // blocked, still reported
  Settle();
  EXPECT_EQ(CodesOf(owner), (std::vector<UINT>{WM_SV_EDITCHAR, WM_SV_EDITACCEPT, WM_SV_EDITCANCEL}));
  EXPECT_EQ(edit->GetValue(), "q");
  EXPECT_TRUE(edit->HasFocus());

  // The Escape above and the loss of the focus below post the same code, so the record must be
  // empty before the focus moves.
  owner.Clear();
  other->SetFocus();
  gui_PumpUntil([other] { return other->HasFocus(); });
  Settle();
  EXPECT_EQ(CodesOf(owner), (std::vector<UINT>{WM_SV_EDITCANCEL}));
  EXPECT_TRUE(m_panel->messages.empty());
}

TEST_F(InputControlsGui, EditWithoutTabAcceptsLetsTabMoveTheFocusInADialog) {
  // A real dialog is needed because it has keyboard handling of its own: Tab moves between
  // controls and Escape can close it. It is shown modeless, so the test keeps control and can send
  // the keys.
  wxDialog dialog(nullptr, wxID_ANY, "dialog", wxPoint(40, 40), wxSize(300, 200));
  auto* panel = new CRecordingPanel(&dialog);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* edit = new CEditEx(panel, wxID_ANY);
  auto* next = new wxTextCtrl(panel, wxID_ANY);
  sizer->Add(edit, 0, wxEXPAND);
  sizer->Add(next, 0, wxEXPAND);
  panel->SetSizer(sizer);
  edit->SetTabAccepts(0);
  dialog.Show();
  gui_PumpUntil([&dialog] { return dialog.IsShownOnScreen(); });
  edit->SetFocus();
  gui_PumpUntil([edit] { return edit->HasFocus(); });
  gui_Pump(30);
  // Drops whatever was recorded while the dialog came up, so the next expectation sees the two
  // keys alone.
  panel->messages.clear();

  wxUIActionSimulator sim;
  // Escape and Enter reach the edit before the dialog could close on them.
  sim.Char(WXK_ESCAPE);
  sim.Char(WXK_RETURN);
  Settle();
  EXPECT_TRUE(dialog.IsShown());
  EXPECT_EQ(panel->Codes(), (std::vector<UINT>{WM_SV_EDITCANCEL, WM_SV_EDITACCEPT}));
  panel->messages.clear();

  sim.Char(WXK_TAB);
  gui_PumpUntil([next] { return next->HasFocus(); });
  Settle();
  EXPECT_TRUE(next->HasFocus());
  // Only the loss of the focus is reported; the Tab itself posts nothing.
  EXPECT_EQ(panel->Codes(), (std::vector<UINT>{WM_SV_EDITCANCEL}));
  // The dialog's navigation uses up the Tab before it can become a character. The rules on their
  // own would treat an unaccepted Tab as ordinary typed text.
  EXPECT_EQ(edit->GetValue(), "");
  // The dialog is a local and ends with this scope, so it is hidden and flushed while its children
  // still exist.
  dialog.Hide();
  gui_Flush();
}

TEST_F(InputControlsGui, EditWithOwnPastePostsInsteadOfPasting) {
  CRecordingTarget owner;
  auto* edit = Add(new CEditEx(m_panel, wxID_ANY, "keep"));
  edit->SetNotifyWnd(owner.Handle());
  ShowAndFocus(edit);

  // With own paste on, Paste() leaves the text alone and only posts the request. The test
  // therefore needs no prepared clipboard: "keep" must survive whatever it holds.
  edit->SetOwnPaste(1);
  edit->Paste();
  Settle();
  EXPECT_EQ(edit->GetValue(), "keep");
  EXPECT_EQ(CodesOf(owner), (std::vector<UINT>{WM_SV_EDITPASTE}));
}

// ------------------------------------------------------ auto-completion

TEST_F(InputControlsGui, ComboCompletesTypedTextAndPostsEnter) {
  auto* combo = Add(new CAutoCompleteComboBox(m_panel, wxID_ANY));
  combo->Append("Connect");
  combo->Append("status");
  ShowAndFocus(combo);

  wxUIActionSimulator sim;
  sim.Text("co");
  // "co" matches "Connect" without regard to case. The typed letters keep their case and the item
  // supplies the tail "nnect", which gives "connect" with positions 2 to 7 selected, so that
  // further typing replaces the tail.
  gui_PumpUntil([combo] { return combo->GetValue() == "connect"; });
  EXPECT_EQ(combo->GetValue(), "connect");
  long from = -1, to = -1;
  combo->GetSelection(&from, &to);
  EXPECT_EQ(from, 2);
  EXPECT_EQ(to, 7);

  // Backspace removes the selected tail; the change is not completed again.
  sim.Char(WXK_BACK);
  gui_Pump(80);
  // "co" still matches "Connect". If the change made by Backspace were completed too, the tail
  // would return at once and could never be deleted.
  EXPECT_EQ(combo->GetValue(), "co");

  sim.Char(WXK_RETURN);
  Settle();
  // The record was not cleared since the start, so this also shows that typing, completing and
  // Backspace posted nothing to the parent.
  EXPECT_EQ(m_panel->Codes(), (std::vector<UINT>{WM_SV_COMBOENTER}));
  combo->GetSelection(&from, &to);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 2);
}

// ------------------------------------------------------------ colour combo

// The colour dialog is modal; the test answers it.
class CScriptedColorCombo : public CColorComboEx {
 public:
  using CColorComboEx::CColorComboEx;
  // Nonzero stands for a confirmed dialog and 0 for a cancelled one.
  int answer = 0;
  COLORREF chosen = 0;
  int dialogs = 0;

 protected:
  // The colour is written even when the answer is 0, so a cancelled dialog also shows that the
  // combo ignores the returned colour.
  int RunColorDialog(COLORREF* colour) override {
    ++dialogs;
    *colour = chosen;
    return answer;
  }
};

// A confirmed selection as the drop-down list reports it.
void ChooseItem(CColorComboEx* combo, int index) {
  // SetSelection() sends no event by itself, so the event is sent by hand after it. The handler
  // thus finds the new selection in place, as after a real choice. ProcessWindowEvent() runs the
  // handler before it returns; only posted messages need a Settle() afterwards.
  combo->SetSelection(index);
  wxCommandEvent event(wxEVT_COMBOBOX, combo->GetId());
  event.SetEventObject(combo);
  event.SetInt(index);
  combo->ProcessWindowEvent(event);
}

TEST_F(InputControlsGui, ColorComboMoreEntryAddsTheChosenColour) {
  CRecordingTarget owner;
  auto* combo = new CScriptedColorCombo(owner.Handle());
  combo->Create(m_panel, wxID_ANY);
  Add(combo);
  EXPECT_EQ(combo->AddColor(RGB(255, 0, 0), 0), 0);
  EXPECT_EQ(combo->AddColor(RGB(0, 0, 255), 0), 1);
  EXPECT_EQ(combo->AddColor(RGB(255, 0, 0), 0), 0);  // found, not added
  EXPECT_EQ(combo->AddColor(RGB(255, 0, 0), 1), 2);  // duplicates allowed
  // Takes the duplicate out again, leaving red at 0 and blue at 1, so that "More..." lands at
  // position 2.
  combo->Delete(2);
  combo->Append("More...", reinterpret_cast<void*>(COLORCOMBO_MORE));
  ShowAndFocus(combo);

  ChooseItem(combo, 1);  // a colour: no dialog
  EXPECT_EQ(combo->dialogs, 0);

  combo->answer = 1;
  combo->chosen = RGB(0, 128, 0);
  // Green is not in the list yet, so it is appended behind "More..." at position 3 and selected
  // there.
  ChooseItem(combo, 2);
  Settle();
  EXPECT_EQ(combo->dialogs, 1);
  ASSERT_EQ(combo->GetCount(), 4u);
  EXPECT_EQ(combo->GetItemData(3), static_cast<intptr_t>(RGB(0, 128, 0)));
  EXPECT_EQ(combo->GetSelection(), 3);
  const auto messages = owner.Messages();
  // Exactly one message, although two items were chosen: picking the plain colour at position 1
  // posted nothing.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_SV_COLORCOMBOSELECT);
  // lParam carries the sender's address as a CColorComboEx pointer, so a receiver must cast it
  // back to that type.
  EXPECT_EQ(messages[0].lParam, reinterpret_cast<LPARAM>(static_cast<CColorComboEx*>(combo)));

  // Choosing an existing colour in the dialog selects it, nothing is added.
  combo->chosen = RGB(0, 0, 255);
  ChooseItem(combo, 2);
  EXPECT_EQ(combo->GetCount(), 4u);
  EXPECT_EQ(combo->GetSelection(), 1);

  // Cancelled: off the "More..." entry, to the colour after it here.
  owner.Clear();
  combo->answer = 0;
  ChooseItem(combo, 2);
  Settle();
  EXPECT_EQ(combo->GetSelection(), 3);
  EXPECT_TRUE(owner.Messages().empty());

  // With more colours off the entry is an ordinary item.
  combo->EnableMoreColors(0);
  const int before = combo->dialogs;
  ChooseItem(combo, 2);
  EXPECT_EQ(combo->dialogs, before);
  EXPECT_EQ(combo->GetSelection(), 2);
}

TEST_F(InputControlsGui, ColorComboCancelOnLastEntrySelectsTheColourBefore) {
  auto* combo = new CScriptedColorCombo(0);
  combo->Create(m_panel, wxID_ANY);
  Add(combo);
  combo->AddColor(RGB(255, 0, 0), 0);
  combo->AddColor(RGB(0, 0, 255), 0);
  combo->Append("More...", reinterpret_cast<void*>(COLORCOMBO_MORE));
  ShowAndFocus(combo);
  ChooseItem(combo, 2);
  // The answer is still 0, so the dialog counts as cancelled. "More..." is the last entry at
  // position 2 and has no colour after it, so the selection falls back to blue at 1.
  EXPECT_EQ(combo->dialogs, 1);
  EXPECT_EQ(combo->GetSelection(), 1);

  // The closed combo shows the selected swatch: blue pixels on the screen.
  combo->Refresh();
  combo->Update();
  gui_Pump(100);
  const wxRect area = combo->GetScreenRect();
  wxBitmap shot(area.width, area.height);
  {
    // The inner scope ends the memory DC before the conversion, since the bitmap should not stay
    // selected into a DC while it is read.
    wxMemoryDC memory(shot);
    wxScreenDC screen;
    memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
  }
  const wxImage image = shot.ConvertToImage();
  int blue = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if (image.GetRed(x, y) == 0 && image.GetGreen(x, y) == 0 && image.GetBlue(x, y) == 255) ++blue;
  // Only pure blue is counted. The size of the swatch depends on the platform's combo box, so the
  // limit merely rules out a few stray pixels.
  EXPECT_GT(blue, 50);
}

// ------------------------------------------------------------ spin item

TEST_F(InputControlsGui, SpinItemBoundsTypedTextAndSteps) {
  auto* grid = Add(new wxPropertyGrid(m_panel, wxID_ANY, wxDefaultPosition, wxSize(300, 150)));
  auto* item = new CCustomItemSpin("Count");
  grid->Append(item);
  ShowAndFocus(grid);
  EXPECT_EQ(item->GetValue().GetLong(), 0);
  EXPECT_EQ(item->GetLower(), 0);
  EXPECT_EQ(item->GetUpper(), 100);

  struct Case {
    const char* text;
    long value;
  };
  const Case typed[] = {{"42", 42}, {"250", 100}, {"abc", 0}, {"-7", 0}, {"99", 99}};
  for (const Case& c : typed) {
    // Goes through the property's own text conversion. "abc" follows "250", which left 100, so the
    // 0 shows that unreadable text does not keep the previous value.
    grid->SetPropertyValueString(item, c.text);
    EXPECT_EQ(item->GetValue().GetLong(), c.value) << c.text;
  }

  // The spin button of the selected item: at the top it stays there.
  grid->SetPropertyValue(item, 100L);
  // The grid creates the editor controls only for the selected property, so both pointers can be
  // fetched only after this.
  grid->SelectProperty(item, true);
  gui_Pump(30);
  auto* button = wxDynamicCast(grid->GetEditorControlSecondary(), wxSpinButton);
  auto* edit = wxDynamicCast(grid->GetEditorControl(), wxTextCtrl);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(edit, nullptr);
  auto spin = [button](wxEventType type) {
    wxSpinEvent event(type, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
    gui_Pump(10);
  };
  spin(wxEVT_SCROLL_LINEUP);
  EXPECT_EQ(edit->GetValue(), "100");
  spin(wxEVT_SCROLL_LINEDOWN);
  EXPECT_EQ(edit->GetValue(), "99");
  // Typed text is taken first, then stepped.
  edit->ChangeValue("41");
  // ChangeValue() sends no text event, so the stored value is still 99 here. Stepping that would
  // give 100; the 42 shows that the button starts from the text in the editor.
  spin(wxEVT_SCROLL_LINEUP);
  EXPECT_EQ(edit->GetValue(), "42");
  edit->ChangeValue("abc");
  spin(wxEVT_SCROLL_LINEDOWN);
  // "abc" reads as 0 and the step down to -1 is held at the lower bound.
  EXPECT_EQ(edit->GetValue(), "0");

  // Closes the editor first, so that the new range is tried on the property alone, without text
  // left in the edit.
  grid->ClearSelection();
  item->SetRange(5, 50);
  grid->SetPropertyValueString(item, "abc");
  // Unreadable text gives 0 raised to the lower bound, which is now 5.
  EXPECT_EQ(item->GetValue().GetLong(), 5);
  grid->SetPropertyValueString(item, "70");
  EXPECT_EQ(item->GetValue().GetLong(), 50);
}

// ------------------------------------------------------------- wxMenu

std::vector<wxString> Labels(wxMenu& menu) {
  std::vector<wxString> labels;
  for (size_t i = 0; i < menu.GetMenuItemCount(); ++i) labels.push_back(menu.FindItemByPosition(i)->GetItemLabel());
  return labels;
}

TEST(InputControlsMenu, SortAndFindOnAToolkitMenu) {
  wxMenu menu;
  menu.AppendCheckItem(501, "b");
  menu.AppendCheckItem(502, "A");
  menu.AppendCheckItem(503, "c");
  menu.AppendCheckItem(504, "columns");
  menu_SortItems(&menu, 0, 1);
  EXPECT_EQ(Labels(menu), (std::vector<wxString>{"A", "b", "c", "columns"}));
  // The result is a position and not an id: after sorting, item 501 ("b") stands at 1.
  EXPECT_EQ(menu_FindItemById(&menu, 501), 1);
  EXPECT_EQ(menu_FindItemById(&menu, 999), -1);
  EXPECT_EQ(menu_FindItemByText(&menu, "Columns", 0), -1);
  EXPECT_EQ(menu_FindItemByText(&menu, "Columns", 1), 3);
  EXPECT_EQ(menu_FindItemByText(&menu, nullptr, 1), -1);
  // The cast picks the wxMenu overload, which a bare nullptr would leave open.
  EXPECT_EQ(menu_FindItemById(static_cast<wxMenu*>(nullptr), 501), -1);
  // Check marks are set after sorting, so every entry must still be a check item.
  menu.Check(501, true);
  EXPECT_TRUE(menu.IsChecked(501));
  EXPECT_FALSE(menu.IsChecked(502));

  // A separator stays where it is.
  wxMenu grouped;
  grouped.Append(1, "z");
  grouped.AppendSeparator();
  grouped.Append(2, "y");
  grouped.Append(3, "x");
  // Sorting starts at position 2, so "z" and the separator lie outside the range and only "y" and
  // "x" trade places.
  menu_SortItems(&grouped, 2, 1);
  EXPECT_EQ(Labels(grouped), (std::vector<wxString>{"z", "", "x", "y"}));
}

TEST(InputControlsMenu, SortControlsMovesEntriesWithTheirSubMenus) {
  wxMenu popup;
  popup.Append(1600, "Zeta");
  popup.AppendSubMenu(new wxMenu, "alpha");
  popup.Append(1602, "Beta");
  popup.Append(1603, "beta");
  menu_SortControls(&popup, 0, 1);
  EXPECT_EQ(Labels(popup), (std::vector<wxString>{"alpha", "Beta", "beta", "Zeta"}));
  // The submenu must travel with its entry from position 1 to 0; moving the label alone would
  // leave it behind.
  EXPECT_NE(popup.FindItemByPosition(0)->GetSubMenu(), nullptr);
  EXPECT_EQ(popup.FindItemByPosition(1)->GetId(), 1602);
  menu_SortControls(&popup, 0, 0);
  // "Beta" and "beta" count as equal and keep their order in the descending sort as well, so the
  // result is not a plain mirror image.
  EXPECT_EQ(Labels(popup), (std::vector<wxString>{"Zeta", "Beta", "beta", "alpha"}));
}

}  // namespace
