// The status pane as a real window: it paints through its buffer, shows
// entries from the window thread and from workers, lets them expire on its
// timer and loads entry icons from the install folder.
#include "shell/statusview.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include "query/stopflags.h"
#include "tests/guisupport/gui.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 22;

// The area of the entry text, left of the progress bar.
const wxRect kTextArea(16, 0, 250, kHeight);
const COLORREF kWhite = RGB(255, 255, 255);
// The bar's first row: the progress text is drawn over the bar's middle.
constexpr int kBarRow = (kHeight - STATUS_BAR_HEIGHT) / 2;

class StatusViewGui : public testing::Test {
 protected:
  void SetUp() override {
    g_lanShutdown.store(0);
    m_frame = new wxFrame(nullptr, wxID_ANY, "status", wxPoint(40, 40), wxSize(kWidth + 40, 120));
    m_view = new CStatusPaneView([this] { return m_now.load(); });
    // Under a panel: a frame would stretch its only child over its client area.
    wxPanel* panel = new wxPanel(m_frame);
    ASSERT_TRUE(m_view->Create(panel, wxID_ANY, wxPoint(0, 0), wxSize(kWidth, kHeight)));
    m_frame->Show();
    gui_PumpUntil([this] { return m_frame->IsShownOnScreen(); });
    gui_Pump(50);
  }
  void TearDown() override {
    m_frame->Destroy();
    gui_Flush();
  }

  std::atomic<int64_t> m_now{5000000};
  wxFrame* m_frame = nullptr;
  CStatusPaneView* m_view = nullptr;
};

TEST_F(StatusViewGui, PaintsGradientTextAndBar) {
  const wxImage empty = gui_Capture(m_view, 150);
  ASSERT_EQ(empty.GetWidth(), kWidth);
  // The gradient runs from one colour at the left to another at the right.
  EXPECT_NE(gui_PixelAt(empty, 0, kHeight / 2), gui_PixelAt(empty, kWidth - 1, kHeight / 2));
  EXPECT_EQ(gui_CountPixels(empty, kTextArea, kWhite), 0);

  m_view->SetEntry("Welcome to Sorvenix!", 5, 2, (COLORREF)-1, 0, nullptr);
  m_view->ShowProgress(TRUE, 10, "Refreshing server 4 of 10");
  m_view->SetProgressPos(4, nullptr);
  const wxImage shown = gui_Capture(m_view, 150);
  EXPECT_GT(gui_CountPixels(shown, kTextArea, kWhite), 40) << "the entry text is not on the pane";
  const int barLeft = kWidth - 184;
  const wxRect filled(barLeft, kBarRow, 72, 1);
  const wxRect rest(barLeft + 72, kBarRow, 108, 1);
  EXPECT_GT(gui_CountPixels(shown, filled, STATUS_BAR_FILL), 20);
  EXPECT_GT(gui_CountPixels(shown, rest, STATUS_BAR_EMPTY), 20);
  EXPECT_EQ(m_view->DumpState(), "entry=Welcome to Sorvenix!|progress=Refreshing server 4 of 10|bar=4/10|visible=1");

  // A total of 0 paints an empty bar instead of dividing by it.
  m_view->ShowProgress(TRUE, 0, nullptr);
  const wxImage zero = gui_Capture(m_view, 150);
  EXPECT_EQ(gui_CountPixels(zero, wxRect(barLeft, kBarRow, 180, 1), STATUS_BAR_FILL), 0);
  EXPECT_GT(gui_CountPixels(zero, wxRect(barLeft, kBarRow, 180, 1), STATUS_BAR_EMPTY), 150);
}

TEST_F(StatusViewGui, EntriesAppearAndExpireOnTheTimer) {
  m_view->SetEntry("Finished refreshing", 2, 6, (COLORREF)-1, 0, this);
  EXPECT_GT(gui_CountPixels(gui_Capture(m_view, 150), kTextArea, kWhite), 40);

  m_now += 1999;
  gui_Pump(2 * STATUS_EXPIRY_TICK_MS);
  EXPECT_EQ(m_view->Model().Snapshot().entryCount, 1);

  m_now += 1;
  EXPECT_TRUE(gui_PumpUntil([this] { return m_view->Model().Snapshot().entryCount == 0; }, 3000));
  EXPECT_EQ(gui_CountPixels(gui_Capture(m_view, 150), kTextArea, kWhite), 0) << "the expired text is still painted";

  // With nothing left to expire the pane stops ticking; an entry that never
  // expires does not start the tick again, one that expires does.
  EXPECT_TRUE(gui_PumpUntil([this] { return !m_view->IsTimerRunning(CStatusPaneView::kExpiryTimer); }, 2000));
  m_view->SetEntry("Auto refreshing is disabled", -1, 6, (COLORREF)-1, 0, nullptr);
  EXPECT_FALSE(m_view->IsTimerRunning(CStatusPaneView::kExpiryTimer));
  m_view->SetEntry("Finished refreshing", 2, 6, (COLORREF)-1, 0, this);
  EXPECT_TRUE(m_view->IsTimerRunning(CStatusPaneView::kExpiryTimer));

  // Once the program shuts down the timer stops.
  g_lanShutdown.store(1);
  gui_PumpUntil([this] { return !m_view->IsTimerRunning(CStatusPaneView::kExpiryTimer); }, 2000);
  EXPECT_FALSE(m_view->IsTimerRunning(CStatusPaneView::kExpiryTimer));
  g_lanShutdown.store(0);
}

TEST_F(StatusViewGui, WorkerWritesArePaintedOnTheWindowThread) {
  CStatusView* pane = m_view;
  std::thread worker([pane] {
    pane->SetEntry("Refreshing Internet Games", -1, 6, RGB(255, 255, 255), 0, pane);
    pane->ShowProgress(TRUE, 3, "Refreshing server 1 of 3");
    pane->SetProgressPos(3, nullptr);
  });
  worker.join();
  EXPECT_TRUE(gui_PumpUntil([this] { return m_view->DumpState().find("bar=3/3") != std::string::npos; }));
  const wxImage shown = gui_Capture(m_view, 150);
  EXPECT_GT(gui_CountPixels(shown, kTextArea, kWhite), 40);
  EXPECT_GT(gui_CountPixels(shown, wxRect(kWidth - 184, kBarRow, 180, 1), STATUS_BAR_FILL), 170);
}

TEST_F(StatusViewGui, ClearsTheGlobalPointerWhenDestroyed) {
  g_pStatusView.store(m_view);
  m_view->Destroy();
  gui_Flush();
  EXPECT_EQ(g_pStatusView.load(), nullptr);
}

TEST(StatusViewIcons, LoadsApplicationIconFiles) {
  TempDir install;
  const std::string folder = install.Path() + "/Graphics/Icons/Application";
  ASSERT_EQ(mkdir((install.Path() + "/Graphics").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((install.Path() + "/Graphics/Icons").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxInitAllImageHandlers();
  wxImage red(32, 32);
  red.SetRGB(wxRect(0, 0, 32, 32), 255, 0, 0);
  ASSERT_TRUE(red.SaveFile(folder + "/34.ico", wxBITMAP_TYPE_ICO));
  install.Write("Graphics/Icons/Application/35.ico", "not an icon");

  HICON icon = status_LoadApplicationIcon(install.Path(), 34);
  ASSERT_NE(icon, nullptr);
  SIZE size;
  ASSERT_TRUE(icon_GetSize(icon, &size));
  EXPECT_EQ(size.cx, 16);
  EXPECT_EQ(size.cy, 16);
  DestroyIcon(icon);
  EXPECT_EQ(status_LoadApplicationIcon(install.Path(), 35), nullptr);  // broken file
  EXPECT_EQ(status_LoadApplicationIcon(install.Path(), 36), nullptr);  // missing file
  EXPECT_EQ(status_LoadApplicationIcon(install.Path(), 0), nullptr);
}

}  // namespace
