// The add-server dialog's window: its caption icon.
#include "shell/addserver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/frame.h>

#include "core/game.h"
#include "core/settings.h"
#include "platform/icofile.h"
#include "platform/icon.h"
#include "shell/appicons.h"
#include "tests/guisupport/gui.h"
#include "tests/support/iconpictures.h"
#include "tests/support/tempdir.h"

namespace {

// Writes an icon file with a 16-pixel and a 32-pixel picture into a temporary install folder, then
// opens the dialog once with that folder and once with one that does not exist. The settings
// pointer, the icon folder and SV_REGISTRY_DIR are process-wide, so they are set before the first
// dialog and cleared after the last.
TEST(AddServerGui, TheCaptionShowsTheLargePictureOfApplicationIcon44) {
  TempDir install;
  std::filesystem::create_directories(install.File("Graphics/Icons/Application"));
  // Red for the small picture and blue for the large, so one pixel tells which was taken.
  const CIconImage small = FilledPicture(16, 0xFFFF0000);
  const CIconImage large = FilledPicture(32, 0xFF0000FF);
  install.Write("Graphics/Icons/Application/44.ico", ico_Encode({&small, &large}));
  setenv("SV_REGISTRY_DIR", install.File("registry").c_str(), 1);
  CSettingsFramework settings;
  settings.SetPath(install.File("Settings.xml").c_str());
  g_pSettingsFramework = &settings;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(10, 10), wxSize(600, 400));
  frame->Show();

  const struct {
    std::string folder;
    bool icon;
  } cases[] = {{install.Path(), true}, {install.File("nowhere"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    app_SetIconFolder(c.folder.c_str());
    auto* dialog = new CAddServer(0, GAME_QUAKE3, 0xFFFFFFFF);
    ASSERT_TRUE(dialog->CreateAndShow(frame));
    HICON icon = dialog->GetCaptionIcon();
    ASSERT_EQ(icon != nullptr, c.icon) << "a missing file leaves the caption without an icon";
    if (icon) {
      const CIconImage* image = icon_Image(icon);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->width, 32);
      EXPECT_EQ(image->height, 32);
      // Index 16 * 32 + 16 = 528 is row 16, column 16; the mask drops the alpha byte.
      EXPECT_EQ(image->argb[16 * 32 + 16] & 0xFFFFFF, 0x0000FFu) << "the 32-pixel picture of file 44";
    }
    dialog->Destroy();
    gui_Flush();
  }
  app_SetIconFolder("");
  frame->Destroy();
  gui_Flush();
  // The settings object is local, so the global pointer must not outlive this function.
  g_pSettingsFramework = nullptr;
  unsetenv("SV_REGISTRY_DIR");
}

}  // namespace
