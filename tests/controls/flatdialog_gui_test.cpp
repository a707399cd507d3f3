// The flat dialog in real windows: modal results, Escape, the modeless
// close protocol to a real owner, caption drag with simulated input and the
// painted caption on screen.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "controls/flatdialog.h"
#include "core/messages.h"
#include "platform/clock.h"
#include "platform/colorutil.h"
#include "platform/syscolors.h"
#include "tests/guisupport/gui.h"

namespace {

// A window that records what is delivered to it, with the time.
class COwnerPanel : public wxPanel, public CWndBase {
 public:
  // AttachWindow ties the panel to its CWndBase side, whose GetSafeHwnd the tests pass to the
  // dialog as the owner.
  explicit COwnerPanel(wxWindow* parent) : wxPanel(parent) { AttachWindow(this); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The message is recorded and nothing more. The dialog is not destroyed here, so the tests can
    // watch it repeat its report.
    if (message == WM_SV_DIALOGDONE) done.push_back({wParam, lParam, timeGetTime()});
    return 0;
  }
  struct Done {
    WPARAM kind;
    LPARAM result;
    DWORD at;
  };
  std::vector<Done> done;
};

// Runs an action from inside a modal loop once the dialog is on screen; ends
// the loop with 99 if the test hangs.
class CModalDriver {
 public:
  CModalDriver(wxDialog* dialog, std::function<void()> action) : m_dialog(dialog), m_action(std::move(action)) {
    m_poll.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (!m_dialog->IsShownOnScreen()) return;
      // Stopped before the action runs: PointAt pumps events for 60 ms, and a 30 ms poll still
      // running would start the action a second time.
      m_poll.Stop();
      m_action();
    });
    m_guard.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      // 99 matches neither IDOK nor IDCANCEL, so a hang shows up as a failed comparison instead of
      // a stuck run.
      if (m_dialog->IsModal()) m_dialog->EndModal(99);
    });
    m_poll.Start(30);
    m_guard.StartOnce(4000);
  }

 private:
  wxDialog* m_dialog;
  std::function<void()> m_action;
  wxTimer m_poll;
  wxTimer m_guard;
};

void PointAt(wxWindow* window, const wxPoint& client) {
  wxUIActionSimulator sim;
  sim.MouseMove(window->ClientToScreen(client));
  gui_Pump(60);
}

class CTestDialog : public CFlatDialog {
 public:
  explicit CTestDialog(HWND owner) : CFlatDialog(owner) {}
  BOOL OnInitDialog() override {
    CFlatDialog::OnInitDialog();
    // Placed at y 60, below the caption band, so that it does not get in the way of the caption
    // tests.
    m_accept = new wxButton(this, ID_FLAT_ACCEPT, "OK", wxPoint(20, 60), wxSize(80, 30));
    return TRUE;
  }
  void ClickAccept() {
    // The event goes straight to the button's handlers, so accepting depends on neither pointer
    // position nor focus.
    wxCommandEvent click(wxEVT_BUTTON, ID_FLAT_ACCEPT);
    click.SetEventObject(m_accept);
    m_accept->ProcessWindowEvent(click);
  }
  wxButton* m_accept = nullptr;
};

// The owner decides how the dialog ends: 0 makes it modal, a window makes it report by message.
// The parent is just the wx parent.
CTestDialog* MakeDialog(HWND owner, wxWindow* parent = nullptr) {
  auto* dialog = new CTestDialog(owner);
  EXPECT_TRUE(dialog->Create(parent, wxID_ANY, "Flat", wxSize(320, 160)));
  return dialog;
}

TEST(FlatDialogGui, ModalResults) {
  struct Case {
    const char* name;
    std::function<void(CTestDialog*)> act;
    int expected;
  };
  const Case cases[] = {
      {"accept button", [](CTestDialog* d) { d->ClickAccept(); }, IDOK},
      {"Escape",
       [](CTestDialog* d) {
         // This point is clear of the caption band and of the OK button, which covers x 20 to 100
         // and y 60 to 90.
         PointAt(d, wxPoint(160, 120));
         d->SetFocus();
         wxUIActionSimulator().Char(WXK_ESCAPE);
       },
       IDCANCEL},
      {"caption close button",
       [](CTestDialog* d) {
         // The caption buttons are 16 pixels square, so (8, 8) is the middle.
         PointAt(d->GetCloseButton(), wxPoint(8, 8));
         wxUIActionSimulator().MouseClick();
       },
       IDCANCEL},
      {"window manager close", [](CTestDialog* d) { d->Close(); }, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestDialog* dialog = MakeDialog(0);
    EXPECT_FALSE(dialog->IsModeless());
    // The driver has to exist before ShowModal, which does not return until the action has ended
    // the loop.
    CModalDriver driver(dialog, [&] { c.act(dialog); });
    EXPECT_EQ(dialog->ShowModal(), c.expected);
    // GetResult has its own scale: 0 for accept and 1 for any other end, while ShowModal returns
    // IDOK or IDCANCEL.
    EXPECT_EQ(dialog->GetResult(), c.expected == IDOK ? 0 : 1);
    dialog->Destroy();
    gui_Pump(50);  // a WM_CLOSE posted behind Escape finds the dialog gone
  }
}

class FlatDialogModelessGui : public testing::Test {
 protected:
  void SetUp() override {
    m_frame = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(10, 10), wxSize(200, 100));
    m_owner = new COwnerPanel(m_frame);
    m_frame->Show();
  }
  void TearDown() override {
    // The dialog goes before the frame, which is its wx parent. A test that destroys the dialog or
    // the owner itself must null the member, as nothing else tells the fixture.
    if (m_dialog) m_dialog->Destroy();
    if (m_frame) m_frame->Destroy();
    gui_Flush();
  }
  void Open() {
    m_dialog = MakeDialog(m_owner->GetSafeHwnd(), m_frame);
    m_dialog->SetDialogKind(13);
    m_dialog->Show();
    gui_PumpUntil([this] { return m_dialog->IsShownOnScreen(); });
    gui_Pump(50);
  }

  wxFrame* m_frame = nullptr;
  COwnerPanel* m_owner = nullptr;
  CTestDialog* m_dialog = nullptr;
};

TEST_F(FlatDialogModelessGui, EscapeReportsResult1UntilTheOwnerDestroysTheDialog) {
  Open();
  PointAt(m_dialog, wxPoint(160, 120));
  m_dialog->SetFocus();
  wxUIActionSimulator().Char(WXK_ESCAPE);
  // Two reports are needed to measure the interval between them.
  ASSERT_TRUE(gui_PumpUntil([this] { return m_owner->done.size() >= 2; }, 3000));
  EXPECT_TRUE(m_dialog->IsShown());  // the dialog waits for its owner
  EXPECT_EQ(m_owner->done[0].kind, 13u);
  EXPECT_EQ(m_owner->done[0].result, 1);
  // The times are taken on delivery, so the bound is set below 512 to allow for a late first
  // message.
  EXPECT_GE(m_owner->done[1].at - m_owner->done[0].at, 400u);  // repeated every 512 ms

  m_dialog->Destroy();  // what the owner does on WM_SV_DIALOGDONE
  m_dialog = nullptr;
  const size_t count = m_owner->done.size();
  // 700 ms is longer than one 512 ms period, so a timer that outlived the dialog would add a
  // report here.
  gui_Pump(700);
  EXPECT_EQ(m_owner->done.size(), count);
}

TEST_F(FlatDialogModelessGui, AcceptReportsResult0) {
  Open();
  m_dialog->ClickAccept();
  ASSERT_TRUE(gui_PumpUntil([this] { return !m_owner->done.empty(); }, 2000));
  EXPECT_EQ(m_owner->done[0].result, 0);
  EXPECT_EQ(m_dialog->GetResult(), 0);
}

TEST_F(FlatDialogModelessGui, OwnerGoneStopsThePosting) {
  Open();
  m_owner->Destroy();  // the owner's window goes without destroying the dialog
  m_owner = nullptr;
  gui_Flush();
  ::PostMessage(m_dialog->GetSafeHwnd(), WM_CLOSE, 0, 0);
  // The result is awaited first because the report timer is not running until the close has been
  // handled; the timer check alone would pass at once.
  ASSERT_TRUE(gui_PumpUntil([this] { return m_dialog->Closer().GetResult() == 1; }, 1000));
  ASSERT_TRUE(gui_PumpUntil([this] { return !m_dialog->IsTimerRunning(kFlatDoneTimer); }, 1000));
  EXPECT_FALSE(m_dialog->Closer().IsReporting());
  // A post that fails is not counted, and here the first one already fails.
  EXPECT_EQ(m_dialog->Closer().PostCount(), 0);
}

TEST_F(FlatDialogModelessGui, CaptionDragMovesTheWindowWithTheGrabPoint) {
  Open();
  const wxPoint before = m_dialog->GetScreenPosition();
  // Row 18 lies inside the caption band, which covers rows 7 to 30.
  const wxPoint grab(60, 18);
  wxUIActionSimulator sim;
  sim.MouseMove(m_dialog->ClientToScreen(grab));
  gui_Pump(50);
  sim.MouseDown();
  gui_Pump(50);
  EXPECT_TRUE(m_dialog->Drag().IsMoving());
  // Fixed before the first move, because ClientToScreen gives a different point once the window
  // has moved.
  const wxPoint target = m_dialog->ClientToScreen(grab) + wxPoint(70, 45);
  for (int step = 1; step <= 5; ++step) {
    // Each step starts from where the grab point is now, so it relies on the window having
    // followed the last one; the pump in between sees to that. Five steps of (14, 9) add up to
    // (70, 45).
    sim.MouseMove(m_dialog->ClientToScreen(grab) + wxPoint(14, 9));
    gui_Pump(40);
  }
  sim.MouseUp();
  gui_Pump(80);
  EXPECT_FALSE(m_dialog->Drag().IsMoving());
  EXPECT_FALSE(m_dialog->HasCapture());
  const wxPoint after = m_dialog->GetScreenPosition();
  EXPECT_EQ(after - before, wxPoint(70, 45));
  EXPECT_EQ(m_dialog->ClientToScreen(grab), target);

  // A press below the band moves nothing.
  sim.MouseMove(m_dialog->ClientToScreen(wxPoint(150, 130)));
  gui_Pump(40);
  sim.MouseDown();
  gui_Pump(40);
  sim.MouseMove(m_dialog->ClientToScreen(wxPoint(190, 140)));
  gui_Pump(40);
  sim.MouseUp();
  gui_Pump(60);
  EXPECT_EQ(m_dialog->GetScreenPosition(), after);
}

TEST_F(FlatDialogModelessGui, ScreenshotShowsThePaintedCaption) {
  Open();
  m_dialog->SetCaptionText("Add Server", "v1");
  EXPECT_EQ(m_dialog->GetTitle(), "Add Server");
  const wxImage shot = gui_Capture(m_dialog);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const int width = shot.GetWidth();
  // Rows 8, 4 and 34 fall inside, above and below the band of rows 7 to 30.
  EXPECT_EQ(gui_PixelAt(shot, 2, 8), shadow);             // the band starts in the shadow colour
  EXPECT_EQ(gui_PixelAt(shot, 2, 4), face);               // above the band
  EXPECT_EQ(gui_PixelAt(shot, 2, 34), face);              // below it
  EXPECT_EQ(gui_PixelAt(shot, 1, 100), gui_PixelAt(shot, 1, 60));  // the frame column is uniform
  // Title text in the caption text colour, where the band alone has none.
  EXPECT_GT(gui_CountPixels(shot, wxRect(44, 8, 100, 22), GetSysColor(COLOR_CAPTIONTEXT)), 20);
  // The title starts at x 44, so this area left of it must hold no text colour.
  EXPECT_EQ(gui_CountPixels(shot, wxRect(2, 8, 30, 22), GetSysColor(COLOR_CAPTIONTEXT)), 0);
  // The band's right end is near the average of the two colours.
  const COLORREF end = gui_PixelAt(shot, width - 60, 28);
  const COLORREF average = color_Average(shadow, face);
  // The sample is taken 60 pixels before the end, where the gradient has not quite arrived, hence
  // the tolerance of 12. Row 28 is under the right text and the buttons but still in the band.
  EXPECT_NEAR(GetRValue(end), GetRValue(average), 12);
  ASSERT_NE(m_dialog->GetCloseButton(), nullptr);
  ASSERT_NE(m_dialog->GetMinimizeButton(), nullptr);
  EXPECT_EQ(m_dialog->GetCloseButton()->GetPosition(), wxPoint(width - 24, 11));
  EXPECT_EQ(m_dialog->GetMinimizeButton()->GetPosition(), wxPoint(width - 45, 11));
}

TEST(FlatDialogGuiVariants, NoMinimizeButtonAndTheInstallerIds) {
  auto* plain = new CFlatDialog(0);
  // Set before Create, since that is where the caption buttons come from.
  plain->SetMinimizeButton(FALSE);
  ASSERT_TRUE(plain->Create(nullptr, wxID_ANY, "x", wxSize(200, 100)));
  EXPECT_EQ(plain->GetMinimizeButton(), nullptr);
  EXPECT_EQ(plain->FindWindow(ID_FLAT_MINIMIZEBUTTON), nullptr);
  EXPECT_NE(plain->FindWindow(ID_FLAT_CLOSEBUTTON), nullptr);
  // A null caption icon removes the icon and reports 0.
  EXPECT_EQ(plain->SetCaptionIcon(icon_Create(32, 32, nullptr), 32, 32, 1), TRUE);
  EXPECT_EQ(plain->SetCaptionIcon(nullptr, 32, 32, 0), FALSE);
  plain->Destroy();

  auto* installer = new CTollvaneFlatDialog(0);
  ASSERT_TRUE(installer->Create(nullptr, wxID_ANY, "Setup", wxSize(300, 200)));
  EXPECT_NE(installer->FindWindow(ID_TOLLVANE_CLOSEBUTTON), nullptr);
  EXPECT_NE(installer->FindWindow(ID_TOLLVANE_MINIMIZEBUTTON), nullptr);
  EXPECT_EQ(installer->FindWindow(ID_FLAT_CLOSEBUTTON), nullptr);
  EXPECT_FALSE(installer->SetCaptionIcon(424242));  // no such icon resource
  // With owner 0 the installer dialog is modal too, so its close button must end the loop and
  // leave the report timer off.
  CModalDriver driver(installer, [installer] {
    wxCommandEvent click(wxEVT_BUTTON, ID_TOLLVANE_CLOSEBUTTON);
    installer->GetCloseButton()->ProcessWindowEvent(click);
  });
  EXPECT_EQ(installer->ShowModal(), IDCANCEL);
  EXPECT_FALSE(installer->IsTimerRunning(kFlatDoneTimer));
  installer->Destroy();
  gui_Pump(50);
}

}  // namespace
