// Caption view, tab view, thin view, tip button and the property-grid theme
// in real windows.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/uiaction.h>

#include "controls/caption.h"
#include "controls/gridtheme.h"
#include "controls/hostviews.h"
#include "controls/tipbutton.h"
#include "core/messages.h"
#include "platform/syscolors.h"
#include "platform/wx/wxcanvas.h"
#include "tests/guisupport/gui.h"

namespace {

// A view that records what is delivered to it.
class CRecordingView : public wxPanel, public CWndBase {
 public:
  explicit CRecordingView(wxWindow* parent) : wxPanel(parent) { AttachWindow(this); }
  // Answers 5 to every message, a value the tests look for in the result of SendMessage to tell
  // that a recording view, and not the host itself, gave the answer.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back({message, wParam, lParam});
    return 5;
  }
  std::vector<UINT> Codes() const {
    std::vector<UINT> codes;
    for (const auto& m : messages) codes.push_back(m.message);
    return codes;
  }
  std::vector<CRecordingTarget::Message> messages;
};

// Each view is appended to made in order of creation, so tests reach them by index. The factory
// keeps only the pointer, so the vector must outlive it; the views belong to their parent window.
ViewFactory RecordingViews(std::vector<CRecordingView*>* made) {
  return [made](wxWindow* parent) -> wxWindow* {
    auto* view = new CRecordingView(parent);
    made->push_back(view);
    return view;
  };
}

class HostViewsGui : public testing::Test {
 protected:
  void SetUp() override {
    m_frame = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(40, 40), wxSize(420, 320));
    m_parent = new CRecordingView(m_frame);
  }
  // wx deletes a top level window later, not inside Destroy, so the flush lets the deletion happen
  // before the next test. The children, recording views included, go with the frame.
  void TearDown() override {
    m_frame->Destroy();
    gui_Flush();
  }
  // Waits until the frame is really on screen and then a little longer, since captures and
  // simulated mouse moves need a window that is laid out and painted.
  void Show() {
    m_frame->Show();
    gui_PumpUntil([this] { return m_frame->IsShownOnScreen(); });
    gui_Pump(50);
  }

  wxFrame* m_frame = nullptr;
  CRecordingView* m_parent = nullptr;
  std::vector<CRecordingView*> m_views;
};

// ---- caption view ----------------------------------------------------------

TEST_F(HostViewsGui, CaptionViewLaysOutRoutesAndForwards) {
  auto* view = new CCaptionView;
  ASSERT_TRUE(view->Create(m_parent, wxID_ANY, wxPoint(0, 0), wxSize(300, 200)));
  ASSERT_NE(view->GetCaption(), nullptr);
  EXPECT_EQ(view->GetCaption()->GetName(), "CaptionCtrl");
  // With no context the host sends WM_INITIALUPDATE itself; a caller that passes one, as further
  // down, has to call InitialUpdateView.
  ASSERT_TRUE(view->CreateView(RecordingViews(&m_views), "list", nullptr, TRUE));
  ASSERT_EQ(m_views.size(), 1u);
  CRecordingView* hosted = m_views[0];
  EXPECT_EQ(hosted->Codes(), (std::vector<UINT>{WM_INITIALUPDATE}));
  Show();

  // Below by default, above with bit 0.
  EXPECT_EQ(view->GetCaption()->GetRect(), wxRect(0, 184, 300, 16));
  // The caption keeps its 16 pixels at the bottom, so the hosted view gets 200 - 16 = 184.
  EXPECT_EQ(hosted->GetRect(), wxRect(0, 0, 300, 184));
  view->SetCaptionPosition(1);
  view->SetCaptionHeight(20);
  EXPECT_EQ(view->GetCaption()->GetRect(), wxRect(0, 0, 300, 20));
  EXPECT_EQ(hosted->GetRect(), wxRect(0, 20, 300, 180));
  view->SetCaptionHeight(0);  // ignored
  EXPECT_EQ(view->GetCaptionHeight(), 20);

  // A private message to the view reaches the hosted view and the view.
  hosted->messages.clear();
  ::PostMessage(view->GetSafeHwnd(), WM_USER + 700, 3, 4);
  ::PostMessage(view->GetSafeHwnd(), WM_SYSCOLORCHANGE, 0, 0);
  // Posted messages arrive only when the queue runs. Just one of the two reaches the hosted view:
  // WM_SYSCOLORCHANGE is not passed on to it.
  gui_Pump(50);
  ASSERT_EQ(hosted->messages.size(), 1u);
  EXPECT_EQ(hosted->messages[0].message, WM_USER + 700);
  EXPECT_EQ(hosted->messages[0].wParam, 3u);

  // Unhandled commands and notifications go to the parent, results back.
  EXPECT_EQ(SendMessage(view->GetSafeHwnd(), WM_COMMAND, 33000, 0), 5);
  EXPECT_EQ(SendMessage(view->GetSafeHwnd(), WM_NOTIFY, 1, 0), 5);
  // Exactly these two: the private message and the colour change above did not go up to the
  // parent.
  EXPECT_EQ(m_parent->Codes(), (std::vector<UINT>{WM_COMMAND, WM_NOTIFY}));

  // A context from the caller: no initial update.
  CCreateContext context;
  ASSERT_TRUE(view->CreateView(RecordingViews(&m_views), nullptr, &context, TRUE));
  EXPECT_TRUE(m_views[1]->messages.empty());
  EXPECT_EQ(view->GetView(), m_views[1]);
  view->InitialUpdateView();
  EXPECT_EQ(m_views[1]->Codes(), (std::vector<UINT>{WM_INITIALUPDATE}));
  // An empty factory and one that returns null both fail with FALSE.
  EXPECT_FALSE(view->CreateView(ViewFactory(), nullptr, nullptr, TRUE));
  EXPECT_FALSE(view->CreateView([](wxWindow*) -> wxWindow* { return nullptr; }, nullptr, nullptr, TRUE));
}

TEST_F(HostViewsGui, CaptionTextFromAWorkerRepaintsOnTheWindowThread) {
  auto* view = new CCaptionView;
  ASSERT_TRUE(view->Create(m_parent, wxID_ANY, wxPoint(0, 0), wxSize(400, 200)));
  view->SetCaptionPosition(1);
  view->SetCaptionHeight(20);
  view->CreateCaptionFont(14, nullptr, 1);
  Show();
  // Taken before any text is set, so that the pixel comparison further down counts the texts and
  // not the gradient.
  const wxImage blank = gui_Capture(view->GetCaption());

  std::atomic<bool> done{false};
  // A null argument leaves that side as it is, so the second call keeps the left text. Both texts
  // can be read as soon as the worker is joined; the picture is checked only after the pump, which
  // gives the window thread time to repaint.
  std::thread worker([&] {
    view->SetCaptionText("Servers: 12 (active: 3)", nullptr);
    view->SetCaptionText(nullptr, "Players: 40");
    done = true;
  });
  worker.join();
  EXPECT_EQ(view->GetCaption()->GetLeftText(), "Servers: 12 (active: 3)");
  EXPECT_EQ(view->GetCaption()->GetRightText(), "Players: 40");
  gui_Pump(100);
  const wxImage shot = gui_Capture(view->GetCaption());

  const CCaptionColours& colours = view->GetCaption()->GetColours();
  // The band is the gradient from the top colour down to the bottom colour.
  EXPECT_EQ(gui_PixelAt(shot, 2, 0), colours.top);
  // Row 19 is the last of the 20, where rounding may stop the gradient short of the bottom colour,
  // hence the tolerance of 3.
  const COLORREF bottom = gui_PixelAt(shot, 2, 19);
  EXPECT_NEAR(GetRValue(bottom), GetRValue(colours.bottom), 3);
  EXPECT_NEAR(GetBValue(bottom), GetBValue(colours.bottom), 3);
  // Both texts appeared where the band alone was.
  int changedLeft = 0;
  int changedRight = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 6; x < 150; ++x) changedLeft += gui_PixelAt(shot, x, y) != gui_PixelAt(blank, x, y);
    for (int x = 300; x < 394; ++x) changedRight += gui_PixelAt(shot, x, y) != gui_PixelAt(blank, x, y);
  }
  EXPECT_GT(changedLeft, 30);
  EXPECT_GT(changedRight, 30);
}

TEST_F(HostViewsGui, CaptionControlSettersAndSystemColourChange) {
  auto* caption = new CCaptionCtrl;
  ASSERT_TRUE(caption->Create(m_parent, wxID_ANY));
  const CCaptionColours fresh = caption_ComputeColours(CCaptionScheme());
  EXPECT_EQ(caption->GetColours().top, fresh.top);
  EXPECT_EQ(caption->GetColours().bottom, fresh.bottom);
  EXPECT_EQ(caption->GetColours().text, fresh.text);
  caption->SetCaptionText("a", "b");
  caption->SetCaptionText(nullptr, "c");
  EXPECT_EQ(caption->GetLeftText(), "a");
  EXPECT_EQ(caption->GetRightText(), "c");
  caption->SetMargins(9, 8, 3);
  // A left margin of -1 keeps both side margins, 9 and 8, even though the right one given is 1.
  // The top offset is taken all the same and becomes 2.
  caption->SetMargins(-1, 1, 2);
  EXPECT_EQ(caption->GetLeftMargin(), 9);
  EXPECT_EQ(caption->GetRightMargin(), 8);
  EXPECT_EQ(caption->GetTopOffset(), 2);
  caption->CreateCaptionFont(0, "Courier", 0);  // ignored
  EXPECT_EQ(caption->GetCaptionFont().face, "Arial");
  EXPECT_EQ(caption->GetCaptionFont().weight, 700);
  caption->SetColorScheme(13, 5, 40, 3, 5, 60);
  int values[6] = {};
  // A null pointer skips a value the caller does not want, here the second.
  caption->GetColorScheme(&values[0], nullptr, &values[2], &values[3], &values[4], &values[5]);
  EXPECT_EQ(values[0], 13);
  EXPECT_EQ(values[2], 40);
  EXPECT_EQ(values[5], 60);
  CCaptionScheme scheme = caption->GetScheme();
  EXPECT_EQ(caption->GetColours().top, caption_ComputeColours(scheme).top);

  syscolor_SetSource([](int index) -> COLORREF { return index == COLOR_HIGHLIGHT ? RGB(0, 128, 0) : syscolor_Classic(index); });
  SendMessage(caption->GetSafeHwnd(), WM_SYSCOLORCHANGE, 0, 0);
  const COLORREF changed = caption->GetColours().top;
  syscolor_UseDesktop();
  // The 40 is the third value given to SetColorScheme above. COLOR_WINDOW is the classic colour
  // because the source replaced only COLOR_HIGHLIGHT.
  EXPECT_EQ(changed, caption_SchemeMix(RGB(0, 128, 0), syscolor_Classic(COLOR_WINDOW), 40));
}

// ---- tab view --------------------------------------------------------------

TEST_F(HostViewsGui, TabViewActivationHiddenTabsAndFoldedStrip) {
  auto* tabs = new CTabViewXtEx;
  ASSERT_TRUE(tabs->Create(m_parent, wxID_ANY, wxPoint(0, 0), wxSize(400, 300)));
  ASSERT_NE(tabs->GetTabControl(), nullptr);
  EXPECT_EQ(tabs->GetTabControl()->GetId(), CTabViewXtEx::kTabControlId);
  tabs->GetImageManager().SetIcon(7, icon_Create(16, 16, nullptr));
  // Only this view, added with TRUE, gets WM_INITIALUPDATE; the two added with FALSE have an empty
  // record until they are activated. 7 is the icon set above.
  wxWindow* first = tabs->AddView(RecordingViews(&m_views), "Players", 7, TRUE);
  wxWindow* second = tabs->AddView(RecordingViews(&m_views), "Rules", 7, FALSE);
  wxWindow* third = tabs->AddView(RecordingViews(&m_views), "Log", -1, FALSE);
  ASSERT_TRUE(first && second && third);
  Show();
  EXPECT_EQ(tabs->GetActiveView(), first);
  EXPECT_EQ(m_views[0]->Codes(), (std::vector<UINT>{WM_INITIALUPDATE}));  // no activation for the first
  EXPECT_EQ(first->GetId(), AFX_IDW_PANE_FIRST);  // inside a frame of its own
  EXPECT_NE(first->GetParent(), tabs->GetTabControl());

  // A click on the second tab.
  m_views[0]->messages.clear();
  // SetSelection sends the same page change events as a click, and through them both views hear of
  // the change.
  tabs->GetTabControl()->SetSelection(1);
  gui_Pump(50);
  EXPECT_EQ(tabs->GetActiveView(), second);
  EXPECT_EQ(m_views[0]->Codes(), (std::vector<UINT>{WM_SV_TABDEACTIVATE}));
  EXPECT_EQ(m_views[1]->Codes(), (std::vector<UINT>{WM_SV_TABACTIVATE}));

  tabs->SetActiveView(second);  // already active: nothing
  tabs->SetActiveView(nullptr);
  gui_Pump(50);
  // The 1 is the activation from before: neither call sent anything.
  EXPECT_EQ(m_views[1]->messages.size(), 1u);

  // Hidden tabs leave the strip and come back at their place.
  tabs->HideViewTab(second, 1);
  gui_Pump(50);
  EXPECT_EQ(tabs->GetTabControl()->GetPageCount(), 2u);
  EXPECT_FALSE(second->IsShownOnScreen());
  // Rules returns to index 1, between Players and Log, and not to the end.
  tabs->HideViewTab(second, 0);
  EXPECT_EQ(tabs->GetTabControl()->GetPageCount(), 3u);
  EXPECT_EQ(tabs->GetTabControl()->GetPageText(1), "Rules");

  tabs->SetActiveView(third);
  gui_Pump(50);
  EXPECT_EQ(tabs->GetActiveView(), third);
  EXPECT_EQ(m_views[2]->Codes(), (std::vector<UINT>{WM_SV_TABACTIVATE}));

  // WM_SV_TABACTIVATE to the tab view is passed to the active view.
  m_views[2]->messages.clear();
  ::PostMessage(tabs->GetSafeHwnd(), WM_SV_TABACTIVATE, 0, 0);
  gui_Pump(50);
  EXPECT_EQ(m_views[2]->Codes(), (std::vector<UINT>{WM_SV_TABACTIVATE}));

  // Measured before folding, so the height after unfolding can be compared with it; folded, the
  // strip keeps 4 pixels.
  const int natural = tabs->GetStripHeight();
  tabs->ShowTabHeader(0);
  EXPECT_EQ(tabs->GetStripHeight(), 4);
  tabs->ShowTabHeader(1);
  EXPECT_EQ(tabs->GetStripHeight(), natural);
  EXPECT_EQ(tabs->Model().GetAppliedMargins(), CTabHeaderMargins());
  tabs->SetTabPosition(2);
  EXPECT_TRUE(tabs->GetTabControl()->HasFlag(wxAUI_NB_BOTTOM));
}

TEST_F(HostViewsGui, TabViewWithViewsDirect) {
  auto* tabs = new CTabViewXtEx;
  ASSERT_TRUE(tabs->Create(m_parent, wxID_ANY, wxPoint(0, 0), wxSize(300, 200)));
  // Has to come before AddView, the call that then puts the view straight into the tab control
  // without a frame between.
  tabs->SetViewsDirect(TRUE);
  wxWindow* view = tabs->AddView(RecordingViews(&m_views), "One", -1, FALSE);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetParent(), tabs->GetTabControl());
  EXPECT_EQ(tabs->GetActiveView(), view);
}

// ---- thin and empty views --------------------------------------------------

TEST_F(HostViewsGui, ThinViewFramesItsViewAndPassesCommands) {
  auto* thin = new CThinView;
  ASSERT_TRUE(thin->Create(m_parent, wxID_ANY, wxPoint(0, 0), wxSize(200, 100)));
  wxWindow* view = thin->CreateView(RecordingViews(&m_views));
  ASSERT_NE(view, nullptr);
  Show();
  // A border of one pixel on each side: 200 - 2 = 198 and 100 - 2 = 98. The view's own rectangle
  // is relative to this frame, so it starts at 0.
  EXPECT_EQ(thin->GetHostedFrame()->GetRect(), wxRect(1, 1, 198, 98));
  EXPECT_EQ(view->GetRect(), wxRect(0, 0, 198, 98));
  EXPECT_EQ(m_views[0]->Codes(), (std::vector<UINT>{WM_INITIALUPDATE}));
  // The parent would answer 5 as well, so the next two checks are what show that the hosted view
  // got the command.
  EXPECT_EQ(SendMessage(thin->GetSafeHwnd(), WM_COMMAND, 1234, 0), 5);
  EXPECT_EQ(m_views[0]->messages.back().message, WM_COMMAND);
  EXPECT_EQ(m_views[0]->messages.back().wParam, 1234u);

  thin->SetInitialUpdate(FALSE);
  thin->CreateView(RecordingViews(&m_views));
  EXPECT_TRUE(m_views[1]->messages.empty());

  const wxImage shot = gui_Capture(thin);
  const COLORREF border = color_Average(GetSysColor(COLOR_ACTIVECAPTION), GetSysColor(COLOR_INACTIVECAPTION));
  EXPECT_EQ(gui_PixelAt(shot, 0, 50), border);
  EXPECT_EQ(gui_PixelAt(shot, 100, 0), border);

  auto* empty = new CEmptyView(m_parent, wxID_ANY);
  EXPECT_NE(empty->GetSafeHwnd(), 0u);
}

// ---- tip button ------------------------------------------------------------

TEST_F(HostViewsGui, TipButtonShowsItsTipOverTheWholeClientArea) {
  auto* button = new CXTTipButton(m_parent, wxID_ANY, "?", wxPoint(20, 20), wxSize(60, 30));
  button->SetTipText("Master server", nullptr);
  EXPECT_EQ(button->GetTipText(), "");
  Show();
  CTipToolInfo info;
  // (59, 29) is the last pixel inside the 60 by 30 button; x 60 below is the first column outside
  // and gives -1.
  EXPECT_EQ(button->OnToolHitTest(POINT{59, 29}, &info), 0);
  EXPECT_EQ(info.title, "Master server");
  EXPECT_EQ(info.rect, (RECT{0, 0, 60, 30}));
  EXPECT_EQ(button->OnToolHitTest(POINT{60, 5}, nullptr), -1);

  wxUIActionSimulator sim;
  sim.MouseMove(button->ClientToScreen(wxPoint(30, 15)));
  // The tip need not appear at once, so this waits for the condition, up to the given limit.
  EXPECT_TRUE(gui_PumpUntil([button] { return button->IsTipShown(); }, 2000));
  sim.MouseMove(m_frame->ClientToScreen(wxPoint(300, 250)));
  EXPECT_TRUE(gui_PumpUntil([button] { return !button->IsTipShown(); }, 2000));

  // Neither title nor text: still a tool, but nothing is shown.
  button->SetTipText(nullptr, nullptr);
  EXPECT_EQ(button->OnToolHitTest(POINT{1, 1}, &info), 0);
  sim.MouseMove(button->ClientToScreen(wxPoint(30, 15)));
  // A tip that stays away cannot be waited for, so this pumps a fixed time in which one could have
  // appeared.
  gui_Pump(700);
  EXPECT_FALSE(button->IsTipShown());
}

// ---- property-grid theme ---------------------------------------------------

// A string item with a button that records the button's clicks.
class CButtonProperty : public wxStringProperty {
 public:
  explicit CButtonProperty(const wxString& label) : wxStringProperty(label, wxPG_LABEL) {}
  const wxPGEditor* DoGetEditorClass() const override { return wxPGEditor_TextCtrlAndButton; }
  // Counts clicks on the editor's button and returns false, so the event is not taken as handled.
  bool OnEvent(wxPropertyGrid* grid, wxWindow*, wxEvent& event) override {
    if (grid->IsMainButtonEvent(event)) ++clicks;
    return false;
  }
  int clicks = 0;
};

TEST_F(HostViewsGui, GridThemeColoursCheckBoxesAndButtons) {
  // The images are shared by the whole program. The fixed colours checked first apply while none
  // are loaded, so leftovers from another test would break them.
  gridtheme_ClearImages();
  auto* grid = new wxPropertyGrid(m_parent, wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
  grid->Append(new wxPropertyCategory("General"));
  wxPGProperty* flag = grid->Append(new wxBoolProperty("Enabled", wxPG_LABEL, true));
  grid->SetPropertyAttribute(flag, wxPG_BOOL_USE_CHECKBOX, true);
  auto* browse = new CButtonProperty("Folder");
  grid->Append(browse);

  XTPPropertyGridPaintThemes::CXTPPropertyGridWindowsTheme theme(grid);
  theme.Install();
  EXPECT_EQ(wx_ColorRef(grid->GetSelectionBackgroundColour()), RGB(179, 200, 232));
  EXPECT_EQ(wx_ColorRef(grid->GetCaptionBackgroundColour()), RGB(214, 232, 255));
  EXPECT_EQ(wx_ColorRef(grid->GetCellBackgroundColour()), RGB(255, 255, 255));
  // Install has replaced the stock editors of items that were already in the grid, the check box
  // and the text field with button.
  EXPECT_EQ(flag->GetEditorClass()->GetName(), "SvThemeCheckBox");
  EXPECT_EQ(browse->GetEditorClass()->GetName(), "SvThemeTextCtrlAndButton");
  Show();

  // Once the image set is loaded the next install takes the system colours.
  wxImage checks(13, 13 * 12);
  checks.SetRGB(wxRect(0, 0, 13, 13 * 12), 255, 0, 255);
  // The strip holds 12 states of 13 by 13, one below another. State 7 starts at row 91, so the
  // green square covers rows 93 to 101: 81 pixels, of which the check below wants more than 40.
  checks.SetRGB(wxRect(2, 7 * 13 + 2, 9, 9), 0, 200, 0);  // state 7: on and enabled
  wxImage push(8, 8 * 5);
  push.SetRGB(wxRect(0, 0, 8, 40), 90, 90, 200);
  gridtheme_SetImage("TOOLBARBUTTONCHECKBOX", wxBitmap(checks), 12);
  gridtheme_SetImage("PUSHBUTTON", wxBitmap(push), 5);
  theme.Install();
  EXPECT_EQ(wx_ColorRef(grid->GetSelectionBackgroundColour()), GetSysColor(COLOR_HIGHLIGHT));
  const wxImage shot = gui_Capture(grid);
  const wxRect row = grid->GetPropertyRect(flag, flag);
  // The value column starts at the splitter, so only the first 20 pixels right of it are searched
  // for the check box.
  const int valueLeft = grid->GetSplitterPosition();
  int green = 0;
  for (int y = row.y; y < row.GetBottom(); ++y)
    for (int x = valueLeft; x < valueLeft + 20 && x < shot.GetWidth(); ++x)
      green += gui_PixelAt(shot, x, y) == RGB(0, 200, 0);
  EXPECT_GT(green, 40);

  // The themed in-place button reports its click to the item.
  grid->SelectProperty(browse, true);
  gui_Pump(100);
  wxWindow* button = grid->GetEditorControlSecondary();
  ASSERT_NE(button, nullptr);
  // The cast tells the theme's own button from the stock one.
  ASSERT_NE(dynamic_cast<CGridInplaceButton*>(button), nullptr);
  wxUIActionSimulator sim;
  sim.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(4, 4));
  gui_Pump(60);
  sim.MouseClick();
  EXPECT_TRUE(gui_PumpUntil([browse] { return browse->clicks == 1; }, 1500));
  gridtheme_ClearImages();
}

}  // namespace
