// The mapshot pane as a real window in a caption view: it shows a pack's
// picture for a server's map (also when the server comes from a worker),
// the default picture without one, its credit icon, and stores the
// settings of its menu commands.
#include "shell/mapview.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "controls/caption.h"
#include "core/game.h"
#include "core/mapshots.h"
#include "core/messages.h"
#include "core/records.h"
#include "core/settings.h"
#include "shell/app.h"
#include "shell/frameglobals.h"
#include "shell/imagecache.h"
#include "tests/guisupport/gui.h"
#include "tests/support/tempdir.h"
#include "tests/support/zipbuilder.h"

namespace {

const COLORREF kPackColour = RGB(0, 200, 0);
const COLORREF kDefaultColour = RGB(0, 0, 220);

std::string SolidBmp(int width, int height, COLORREF colour) {
  wxImage picture(width, height);
  picture.SetRGB(wxRect(0, 0, width, height), GetRValue(colour), GetGValue(colour), GetBValue(colour));
  wxMemoryOutputStream out;
  picture.SaveFile(out, wxBITMAP_TYPE_BMP);
  std::string bytes(out.GetLength(), '\0');
  out.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

class MapViewGui : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(imlib_Startup());
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    const char* temp = std::getenv("TMPDIR");
    m_oldTemp = temp ? temp : "";
    setenv("TMPDIR", m_dir.Path().c_str(), 1);
    m_settings = new CSettingsFramework;
    m_settings->SetPath(m_dir.File("Settings.xml").c_str());
    m_settings->StartLoad(0);
    g_pSettingsFramework = m_settings;
    g_sharpenImage = 1;
    g_resizeMethod = 0;
    mkdir(m_dir.File("Mapshots").c_str(), 0755);
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE sorvenix-data>\n<sorvenix-data><sorvenix_pack_file/>"
        "<mapshot_data><game>Quake3</game><maps><map><name>q3dm17</name><title>The Longest Yard</title>"
        "<url>https://example.org/credit</url><images><image><filename>shot.bmp</filename>"
        "<title>Shot title</title></image></images></map></maps></mapshot_data></sorvenix-data>\n";
    ASSERT_TRUE(zipbuilder_Write(m_dir.File("Mapshots/fixture.svm"),
                                 {{"sorvenix_pack_file.xml", xml}, {"shot.bmp", SolidBmp(40, 30, kPackColour)}}));
    ASSERT_EQ(mapshot_LoadAll(m_dir.File("Mapshots").c_str()), 1);
    img_InitCache();
    m_dir.Write("unknown.bmp", SolidBmp(16, 12, kDefaultColour));
    g_defaultMapshotImage = m_dir.File("unknown.bmp");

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
    m_server = srv_Create(nullptr, nullptr, "127.0.0.1:27960", nullptr, nullptr, nullptr, 0, 0,
                          static_cast<int>(game_IdFromCompactName("Quake3")));
    ASSERT_NE(m_server, nullptr);
    srv_LockName(m_server);
    m_server->map = "Q3DM17";
    srv_UnlockName(m_server);
  }
  void TearDown() override {
    if (m_frame) m_frame->Destroy();
    gui_Flush();
    mapshot_Shutdown();
    img_ShutdownCache();
    g_pSettingsFramework = nullptr;
    delete m_settings;
    if (m_server) srv_FreeServer(m_server);
    if (m_oldTemp.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", m_oldTemp.c_str(), 1);
    }
  }
  COLORREF Centre() {
    const wxImage shot = gui_Capture(m_view, 50);
    return gui_PixelAt(shot, shot.GetWidth() / 2, shot.GetHeight() / 2);
  }
  bool Shows(COLORREF colour) {
    return gui_PumpUntil([&] { return Centre() == colour; }, 5000);
  }

  TempDir m_dir;
  std::string m_oldTemp;
  CSettingsFramework* m_settings = nullptr;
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

}  // namespace
