// The mapshot pane as a real window in a caption view: it shows a pack's
// picture for a server's map (also when the server comes from a worker),
// the default picture without one, its credit icon, and stores the
// settings of its menu commands.  In the real main frame, selecting
// servers on two maps changes what the screen shows: those pixels are read
// from the X server as a screenshot tool would, without asking the pane to
// paint first, so a repaint that never reaches the screen fails, and so
// does a capture that keeps showing an earlier picture.
#include "shell/mapview.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/weakref.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "controls/caption.h"
#include "core/game.h"
#include "core/mapshots.h"
#include "core/messages.h"
#include "core/records.h"
#include "core/settings.h"
#include "platform/msgbox.h"
#include "query/stopflags.h"
#include "shell/app.h"
#include "shell/frameglobals.h"
#include "shell/imagecache.h"
#include "shell/mainframe_wnd.h"
#include "tests/guisupport/gui.h"
#include "tests/support/tempdir.h"
#include "tests/support/zipbuilder.h"

namespace {

const COLORREF kPackColour = RGB(0, 200, 0);
const COLORREF kDefaultColour = RGB(0, 0, 220);
const COLORREF kFirstColour = RGB(200, 0, 200);
const COLORREF kSecondColour = RGB(220, 120, 0);

std::string SolidBmp(int width, int height, COLORREF colour) {
  wxImage picture(width, height);
  picture.SetRGB(wxRect(0, 0, width, height), GetRValue(colour), GetGValue(colour), GetBValue(colour));
  wxMemoryOutputStream out;
  picture.SaveFile(out, wxBITMAP_TYPE_BMP);
  std::string bytes(out.GetLength(), '\0');
  out.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

// A map of a pack description with one picture; extra goes after the title.
std::string MapXml(const char* name, const char* title, const char* extra, const char* file, const char* shotTitle) {
  return std::string("<map><name>") + name + "</name><title>" + title + "</title>" + extra +
         "<images><image><filename>" + file + "</filename><title>" + shotTitle + "</title></image></images></map>";
}

// The colour of the screen at the window's centre, read from the X server.
COLORREF ScreenCentre(wxWindow* window) {
  const wxImage shot = gui_CaptureScreen(window->GetScreenRect());
  if (!shot.IsOk()) return static_cast<COLORREF>(-1);
  return gui_PixelAt(shot, shot.GetWidth() / 2, shot.GetHeight() / 2);
}

int AnswerYes(HWND, const char*, const char*, UINT) { return IDYES; }

// A pack with three Quake III maps (q3dm17 with a credit link, q3dm1 and
// q3dm2, each a picture of its own colour), the default picture, settings
// and a temporary folder of their own.
class MapshotGui : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(imlib_Startup());
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    const char* temp = std::getenv("TMPDIR");
    m_oldTemp = temp ? temp : "";
    setenv("TMPDIR", m_dir.Path().c_str(), 1);
    m_settings = std::make_unique<CSettingsFramework>();
    m_settings->SetPath(m_dir.File("Settings.xml").c_str());
    m_settings->StartLoad(0);
    g_pSettingsFramework = m_settings.get();
    g_sharpenImage = 1;
    g_resizeMethod = 0;
    mkdir(m_dir.File("Mapshots").c_str(), 0755);
    const std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE sorvenix-data>\n<sorvenix-data><sorvenix_pack_file/>"
                            "<mapshot_data><game>Quake3</game><maps>" +
                            MapXml("q3dm17", "The Longest Yard", "<url>https://example.org/credit</url>", "shot.bmp",
                                   "Shot title") +
                            MapXml("q3dm1", "Arena Gate", "", "one.bmp", "q3dm1 shot") +
                            MapXml("q3dm2", "House of Pain", "", "two.bmp", "q3dm2 shot") +
                            "</maps></mapshot_data></sorvenix-data>\n";
    ASSERT_TRUE(zipbuilder_Write(m_dir.File("Mapshots/fixture.svm"), {{"sorvenix_pack_file.xml", xml},
                                                                      {"shot.bmp", SolidBmp(40, 30, kPackColour)},
                                                                      {"one.bmp", SolidBmp(40, 30, kFirstColour)},
                                                                      {"two.bmp", SolidBmp(40, 30, kSecondColour)}}));
    ASSERT_EQ(mapshot_LoadAll(m_dir.File("Mapshots").c_str()), 1);
    img_InitCache();
    m_dir.Write("unknown.bmp", SolidBmp(16, 12, kDefaultColour));
    g_defaultMapshotImage = m_dir.File("unknown.bmp");
  }
  void TearDown() override {
    gui_Flush();
    mapshot_Shutdown();
    img_ShutdownCache();
    g_pSettingsFramework = nullptr;
    m_settings.reset();
    for (CServerRecord* server : m_servers) srv_FreeServer(server);
    if (m_oldTemp.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", m_oldTemp.c_str(), 1);
    }
  }

  // A Quake III server on the map; freed with the fixture.
  CServerRecord* Server(const char* map) {
    const std::string address = "127.0.0.1:" + std::to_string(27960 + m_servers.size());
    CServerRecord* server = srv_Create(nullptr, nullptr, address.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                       static_cast<int>(game_IdFromCompactName("Quake3")));
    if (!server) return nullptr;
    srv_LockName(server);
    server->map = map;
    srv_UnlockName(server);
    m_servers.push_back(server);
    return server;
  }

  TempDir m_dir;
  std::string m_oldTemp;
  std::unique_ptr<CSettingsFramework> m_settings;
  std::vector<CServerRecord*> m_servers;
};

class MapViewGui : public MapshotGui {
 protected:
  void SetUp() override {
    MapshotGui::SetUp();
    if (HasFatalFailure()) return;
    m_frame = new wxFrame(nullptr, wxID_ANY, "Mapshot", wxPoint(30, 30), wxSize(260, 240));
    m_caption = new CCaptionView;
    ASSERT_TRUE(m_caption->Create(m_frame, 1));
    m_caption->SetCaptionHeight(20);
    ASSERT_TRUE(m_caption->CreateView([](wxWindow* parent) -> wxWindow* { return new CMapView(parent); }, "MapView",
                                      nullptr, TRUE));
    m_view = dynamic_cast<CMapView*>(m_caption->GetView());
    ASSERT_NE(m_view, nullptr);
    m_frame->Show();
    gui_PumpUntil([this] { return m_frame->IsShownOnScreen(); });
    m_server = Server("Q3DM17");
    ASSERT_NE(m_server, nullptr);
  }
  void TearDown() override {
    if (m_frame) m_frame->Destroy();
    MapshotGui::TearDown();
  }
  COLORREF Centre() {
    const wxImage shot = gui_Capture(m_view, 50);
    return gui_PixelAt(shot, shot.GetWidth() / 2, shot.GetHeight() / 2);
  }
  bool Shows(COLORREF colour) {
    return gui_PumpUntil([&] { return Centre() == colour; }, 5000);
  }

  wxFrame* m_frame = nullptr;
  CCaptionView* m_caption = nullptr;
  CMapView* m_view = nullptr;
  CServerRecord* m_server = nullptr;
};

TEST_F(MapViewGui, PostedServerShowsItsPackPicture) {
  EXPECT_TRUE(Shows(kDefaultColour));
  EXPECT_EQ(m_caption->GetCaption()->GetLeftText(), "?");

  // As the frame does: posted to the caption view, which hands it on.
  ASSERT_TRUE(PostMessage(m_caption->GetSafeHwnd(), WM_SV_MAPSERVER, 0, reinterpret_cast<LPARAM>(m_server)));
  EXPECT_TRUE(Shows(kPackColour));
  EXPECT_EQ(m_caption->GetCaption()->GetLeftText(), "Shot title");
  // The credit icon blinks in the bottom right corner.
  EXPECT_TRUE(gui_PumpUntil([this] { return !IsRectEmpty(m_view->CreditRect()); }, 5000));
  const wxSize size = m_view->GetClientSize();
  EXPECT_TRUE(m_view->CreditRect() == (RECT{size.x - 24, size.y - 26, size.x, size.y - 2}));
  EXPECT_EQ(m_view->ShownCreditLink(), "https://example.org/credit");

  // From a worker the pane is only handed the server.
  std::thread worker([this] { m_view->ShowServer(nullptr); });
  worker.join();
  EXPECT_TRUE(Shows(kDefaultColour));
  EXPECT_EQ(m_caption->GetCaption()->GetLeftText(), "?");
}

TEST_F(MapViewGui, MenuCommandsStoreTheirSettings) {
  const struct {
    UINT command;
    const char* id;
    int expected;
  } cases[] = {{ID_MAPSHOT_SHARPEN, "SharpenImage", 0},       {ID_MAPSHOT_SHARPEN, "SharpenImage", 1},
               {ID_MAPSHOT_ORIGINAL_SIZE, "ResizeMethod", 1}, {ID_MAPSHOT_STRETCH, "ResizeMethod", 2},
               {ID_MAPSHOT_MAINTAIN_ASPECT, "ResizeMethod", 0}};
  for (const auto& c : cases) {
    SendMessage(m_view->GetSafeHwnd(), WM_COMMAND, c.command, 0);
    // "SharpenImage" is a flag, "ResizeMethod" a number.
    const int stored = c.command == ID_MAPSHOT_SHARPEN ? m_settings->GetBool("Settings\\Mapshots", c.id, -1, 0)
                                                       : m_settings->GetInt("Settings\\Mapshots", c.id, -1, 0);
    EXPECT_EQ(stored, c.expected) << c.command;
  }
  EXPECT_EQ(g_resizeMethod.load(), 0);
  EXPECT_EQ(g_sharpenImage.load(), 1);
}

// The main frame with stand-ins for the tree, list and status views.
class MapshotPaneGui : public MapshotGui {
 protected:
  void SetUp() override {
    MapshotGui::SetUp();
    if (HasFatalFailure()) return;
    g_appFolder = m_dir.Path();
    g_configFolder = m_dir.Path();
    g_shutdown = 0;
    g_lanShutdown = 0;
    app_SetMessageBoxHook(AnswerYes);
    m_creators[0] = g_frameCreateTreeView;
    m_creators[1] = g_frameCreateStatusView;
    m_creators[2] = g_frameCreateServerList;
    g_frameCreateTreeView = [](wxWindow* parent) -> wxWindow* { return new wxPanel(parent, wxID_ANY); };
    g_frameCreateStatusView = [](wxWindow* parent) -> wxWindow* { return new wxPanel(parent, wxID_ANY); };
    g_frameCreateServerList = [](wxWindow* parent) -> wxWindow* { return new wxPanel(parent, wxID_ANY); };
  }

  void TearDown() override {
    if (m_alive) {
      m_frame->Close(true);
      gui_PumpUntil([this] { return !m_alive; }, 3000);
    }
    g_frameCreateTreeView = m_creators[0];
    g_frameCreateStatusView = m_creators[1];
    g_frameCreateServerList = m_creators[2];
    app_SetMessageBoxHook(nullptr);
    g_shutdown = 0;
    g_lanShutdown = 0;
    MapshotGui::TearDown();
  }

  // The frame, shown, with its Mapshot pane's caption view and map view.
  void OpenFrame() {
    m_frame = new CMainFrameWnd;
    m_alive = m_frame;
    ASSERT_TRUE(m_frame->Create());
    m_frame->Show();
    ASSERT_TRUE(gui_PumpUntil([this] { return m_frame->IsShownOnScreen(); }));
    m_caption = dynamic_cast<CCaptionView*>(wxWindow::FindWindowByName("CaptionMapView", m_frame));
    ASSERT_NE(m_caption, nullptr);
    m_view = dynamic_cast<CMapView*>(m_caption->GetView());
    ASSERT_NE(m_view, nullptr);
    ASSERT_TRUE(gui_PumpUntil([this] { return m_view->IsShownOnScreen() && m_view->GetClientSize().y > 20; }));
  }

  // Selected as the frame's worker hands it on: posted to the caption view.
  void Select(CServerRecord* server) {
    ASSERT_TRUE(PostMessage(m_caption->GetSafeHwnd(), WM_SV_MAPSERVER, 0, reinterpret_cast<LPARAM>(server)));
  }

  bool ScreenShows(COLORREF colour) {
    return gui_PumpUntil([&] { return ScreenCentre(m_view) == colour; }, 5000);
  }

  FrameViewCreator m_creators[3] = {};
  CMainFrameWnd* m_frame = nullptr;
  wxWeakRef<wxFrame> m_alive;
  CCaptionView* m_caption = nullptr;
  CMapView* m_view = nullptr;
};

// The screenshot itself: a second read sees the second colour.  (The
// toolkit's screen DC went on returning its first picture of the screen.)
TEST(ScreenCapture, SeesEachRepaint) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Capture", wxPoint(30, 30), wxSize(160, 120));
  auto* panel = new wxPanel(frame, wxID_ANY);
  panel->SetBackgroundColour(wxColour(255, 0, 0));
  frame->Show();
  ASSERT_TRUE(gui_PumpUntil([&] { return ScreenCentre(panel) == RGB(255, 0, 0); }, 5000));
  panel->SetBackgroundColour(wxColour(0, 255, 0));
  panel->Refresh();
  EXPECT_TRUE(gui_PumpUntil([&] { return ScreenCentre(panel) == RGB(0, 255, 0); }, 5000));
  frame->Destroy();
  gui_Flush();
}

TEST_F(MapshotPaneGui, SelectingServersOnTwoMapsChangesTheScreen) {
  CServerRecord* first = Server("q3dm1");
  CServerRecord* second = Server("q3dm2");
  ASSERT_TRUE(first && second);
  OpenFrame();
  EXPECT_TRUE(ScreenShows(kDefaultColour)) << std::hex << ScreenCentre(m_view);

  Select(first);
  EXPECT_TRUE(ScreenShows(kFirstColour)) << std::hex << ScreenCentre(m_view);
  EXPECT_EQ(m_caption->GetCaption()->GetLeftText(), "q3dm1 shot");
  Select(second);
  EXPECT_TRUE(ScreenShows(kSecondColour)) << std::hex << ScreenCentre(m_view);
  EXPECT_EQ(m_caption->GetCaption()->GetLeftText(), "q3dm2 shot");
  Select(first);
  EXPECT_TRUE(ScreenShows(kFirstColour)) << std::hex << ScreenCentre(m_view);
  Select(nullptr);
  EXPECT_TRUE(ScreenShows(kDefaultColour)) << std::hex << ScreenCentre(m_view);
}

}  // namespace
