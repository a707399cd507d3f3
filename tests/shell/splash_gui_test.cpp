// The splash window: the compiled-in picture decodes and is what the window
// shows, with the version text drawn white over it; the start-up splash sits
// on the main window, reports to its owner after its time and again until it
// is destroyed, and ignores clicks; the About splash ends on a click.
#include "shell/splash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <wx/app.h>
#include <wx/frame.h>

#include "core/messages.h"
#include "shell/splashpicture.h"
#include "tests/guisupport/gui.h"

namespace {

class SplashGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(imlib_Startup()); }
  void SetUp() override {
    m_main = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(100, 80), wxSize(800, 500));
    m_main->Show();
    gui_Pump(50);
  }
  void TearDown() override {
    m_main->Destroy();
    gui_Pump(50);
  }
  static void Mouse(wxWindow* window, wxEventType type) {
    wxMouseEvent event(type);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
  }
  wxFrame* m_main = nullptr;
};

TEST_F(SplashGui, CompiledPictureDecodesAsTheSplashPicture) {
  size_t size = 0;
  const unsigned char* bytes = splash_PictureBytes(&size);
  ASSERT_GT(size, 128u);
  EXPECT_EQ(bytes[0], 0x0A);  // a PCX file
  CSplash splash(0);
  ASSERT_TRUE(splash.Create(nullptr, m_main));
  ASSERT_NE(splash.Picture(), nullptr);
  EXPECT_EQ(imlib_GetInfo(splash.Picture())->biWidth, SPLASH_PICTURE_WIDTH);
  EXPECT_EQ(imlib_GetInfo(splash.Picture())->biHeight, SPLASH_PICTURE_HEIGHT);
  splash.KillTimer(1);
  splash.Destroy();
}

TEST_F(SplashGui, ShowsThePictureWithTheVersionOverIt) {
  auto* splash = new CSplash(0);
  ASSERT_TRUE(splash->Create(nullptr, m_main));
  splash->KillTimer(1);
  splash->Show();
  const wxImage shown = gui_Capture(splash);
  ASSERT_TRUE(shown.IsOk());
  // The picture's own pixel, away from the texts.
  const unsigned char* pixels = imlib_GetPixels(splash->Picture());
  const int x = 20, y = 100;
  const unsigned char* p = pixels + (y * SPLASH_PICTURE_WIDTH + x) * 3;
  const COLORREF seen = gui_PixelAt(shown, x, y);
  EXPECT_LE(std::abs(int(GetRValue(seen)) - p[0]), 8);
  EXPECT_LE(std::abs(int(GetGValue(seen)) - p[1]), 8);
  EXPECT_LE(std::abs(int(GetBValue(seen)) - p[2]), 8);
  // White text in the version's place, right-aligned before x 438, with
  // its black outline.
  const wxRect version(330, 16, 108, 16);
  EXPECT_GT(gui_CountPixels(shown, version, RGB(255, 255, 255)), 10);
  EXPECT_GT(gui_CountPixels(shown, version, RGB(0, 0, 0)), 10);
  splash->Destroy();
}

TEST_F(SplashGui, StartupSplashSitsOnTheMainWindowAndReportsUntilDestroyed) {
  CRecordingTarget owner;
  auto* splash = new CSplash(owner.Handle());
  ASSERT_TRUE(splash->Create(nullptr, m_main));
  splash->Show();
  const wxRect main = m_main->GetScreenRect();
  const CSplashRect expected = splash_Placement({main.x, main.y, main.width, main.height});
  EXPECT_EQ(splash->GetScreenRect(), wxRect(expected.left, expected.top, SPLASH_WIDTH, SPLASH_HEIGHT));
  // A click does not end the start-up splash.
  Mouse(splash, wxEVT_LEFT_DOWN);
  Mouse(splash, wxEVT_LEFT_UP);
  EXPECT_TRUE(splash->IsShown());
  ASSERT_TRUE(gui_PumpUntil([&] { return owner.Messages().size() >= 2; }, 15000));
  for (const auto& m : owner.Messages()) {
    EXPECT_EQ(m.message, WM_SV_DIALOGDONE);
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(DIALOG_KIND_SPLASH));
    EXPECT_EQ(m.lParam, 0);
  }
  splash->Destroy();
  gui_Pump(50);
  owner.Clear();
  gui_Pump(SPLASH_REPEAT_MS * 2);
  EXPECT_TRUE(owner.Messages().empty()) << "a destroyed splash still reports";
}

TEST_F(SplashGui, AboutSplashEndsOnAClickAndNeverReports) {
  // The click comes while the modal loop runs.
  bool clicked = false;
  wxTheApp->CallAfter([&] {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* splash = dynamic_cast<CSplash*>(window);
      if (splash == nullptr || !splash->IsShown()) continue;
      EXPECT_EQ(splash->IsAboutMode(), 1);
      EXPECT_FALSE(splash->IsTimerRunning(1));
      Mouse(splash, wxEVT_RIGHT_DOWN);
      Mouse(splash, wxEVT_RIGHT_UP);
      clicked = true;
    }
  });
  EXPECT_EQ(splash_ShowAbout(m_main), 1);
  EXPECT_TRUE(clicked);
}

}  // namespace
