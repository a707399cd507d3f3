/*
 * Checks which picture the icon loaders pick and which commands the icons reach, using icon files
 * written to a temporary folder. Each test picture is one solid colour, so the centre pixel of a
 * loaded icon tells which source picture it came from. The fixture writes the files and points the
 * shared icon folder at them; tests that load numbered resources also set a resource root and a
 * registration, and undo both as their last step. Icons returned by the loaders or copied from the
 * image manager are destroyed by the test.
 */
#include "shell/appicons.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/icofile.h"
#include "platform/resources.h"
#include "tests/support/iconpictures.h"
#include "tests/support/tempdir.h"

namespace {

// Indexes the row-by-row pixel array at half height and half width: for 16 by 16 that is 8 * 16 +
// 8 = 136. The icon must be non-null and have an image, as neither is checked here.
uint32_t CentreOf(HICON icon) {
  const CIconImage* image = icon_Image(icon);
  return image->argb[static_cast<size_t>(image->height / 2) * image->width + image->width / 2];
}

class AppIconsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_dir.File("Graphics/Icons/Application"));
    const CIconImage small = FilledPicture(16, 0xFFFF0000);
    const CIconImage large = FilledPicture(32, 0xFF0000FF);
    m_dir.Write("Graphics/Icons/Application/7.ico", ico_Encode({&small, &large}));
    m_dir.Write("Graphics/Icons/Application/8.ico", "not an icon");
    app_SetIconFolder((m_dir.Path() + "//").c_str());
  }
  // The folder setting outlives the fixture, so it is reset before the temporary directory goes.
  void TearDown() override { app_SetIconFolder(""); }
  TempDir m_dir;
};

TEST(AppIconFolder, KeepsTheFolderWithoutTrailingSeparators) {
  const struct {
    const char* folder;
    const char* stored;
  } cases[] = {{"a//", "a"}, {"a\\\\", "a"}, {"/opt/sv/", "/opt/sv"}, {"b", "b"}};
  for (const auto& c : cases) {
    app_SetIconFolder(c.folder);
    EXPECT_EQ(app_GetIconFolder(), c.stored) << c.folder;
  }
  // A null folder is ignored: the "b" stored by the last row of the table stays.
  app_SetIconFolder(nullptr);
  EXPECT_EQ(app_GetIconFolder(), "b");
  app_SetIconFolder("");
}

TEST_F(AppIconsTest, LoadsTheNearestPictureScaledOrNothing) {
  const struct {
    unsigned number;
    int size;
    int loads;
    uint32_t centre;
  } cases[] = {
      {7, 16, 1, 0xFFFF0000},  // its own size
      {7, 32, 1, 0xFF0000FF},
      {7, 24, 1, 0xFF0000FF},  // as near to both: the larger, scaled
      {7, 20, 1, 0xFFFF0000},
      {8, 16, 0, 0},           // not an icon
      {9, 16, 0, 0},           // missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " at " + std::to_string(c.size));
    // The nearer size wins: 20 is 4 from 16 but 12 from 32, so it gives the small picture's red,
    // while 24 is 8 from both and gives the large one's blue.
    HICON icon = app_LoadIconFile(c.number, c.size, c.size);
    ASSERT_EQ(icon != nullptr, c.loads == 1);
    if (!icon) continue;
    SIZE size;
    ASSERT_TRUE(icon_GetSize(icon, &size));
    EXPECT_EQ(size.cx, c.size);
    EXPECT_EQ(size.cy, c.size);
    // Scaling may round the alpha of a solid picture by a step.
    EXPECT_EQ(CentreOf(icon) & 0xFFFFFF, c.centre & 0xFFFFFF);
    EXPECT_GE(CentreOf(icon) >> 24, 0xF0u);
    DestroyIcon(icon);
  }
}

TEST_F(AppIconsTest, IconFilesGoToTheirCommandsAndResourcesLoadByTheirLowBits) {
  CCommandImageManager images;
  app_ApplyIconFile(7, 33094, &images, 16, 16);
  app_ApplyIconFile(9, 33095, &images, 16, 16);  // missing: nothing
  app_ApplyIconFile(7, 33096, nullptr, 16, 16);
  EXPECT_EQ(images.Count(), 1);
  HICON icon = images.CopyCommandIcon(33094);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(CentreOf(icon), 0xFFFF0000u);
  DestroyIcon(icon);
  EXPECT_EQ(images.CopyCommandIcon(33095), nullptr);

  res_SetRoot(m_dir.Path());
  res_Register(ResourceKind::kIcon, 828, "Graphics/Icons/Application/7.ico");
  // 0x10000 | 828 is 66364; only the low 16 bits, 828, select the registered icon.
  HICON resource = app_LoadResourceIcon(0x10000 | 828, 32, 32);
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(CentreOf(resource), 0xFF0000FFu);
  DestroyIcon(resource);
  EXPECT_EQ(app_LoadResourceIcon(829, 16, 16), nullptr);
  res_Register(ResourceKind::kIcon, 828, nullptr);
  res_SetRoot("");
}

// The loader gives every command of an icon file its picture and skips the
// files that are missing.
TEST_F(AppIconsTest, CommandIconsComeFromTheTableAndTheResources) {
  const CIconImage pause = FilledPicture(16, 0xFF00FF00);
  m_dir.Write("Graphics/Icons/Application/33.ico", ico_Encode({&pause}));
  m_dir.Write("Graphics/Icons/Application/19.ico", ico_Encode({&pause}));
  res_SetRoot(m_dir.Path());
  res_Register(ResourceKind::kIcon, 777, "Graphics/Icons/Application/7.ico");
  CCommandImageManager images;
  // 33 is Pause; 19 has eight commands; 777 is both hide commands.
  EXPECT_EQ(frame_AssignCommandIcons(&images), 1 + 8 + 2);
  for (UINT command : {33094u, 33099u, 249u, 32776u, 116u, 117u}) {
    HICON icon = images.CopyCommandIcon(command);
    EXPECT_NE(icon, nullptr) << command;
    DestroyIcon(icon);
  }
  EXPECT_EQ(images.CopyCommandIcon(33095), nullptr);  // its file 32 is missing
  res_Register(ResourceKind::kIcon, 777, nullptr);
  res_SetRoot("");
}

}  // namespace
