// Where the frame's layout file is read from and written to, and the file
// itself.
#include "shell/framelayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/filewriter.h"
#include "tests/support/tempdir.h"

namespace {

std::vector<std::string> g_syncedFolders;

int RecordFolderSync(FileWriterStep step, const char* path) {
  if (step == FILEWRITER_SYNC_FOLDER) g_syncedFolders.push_back(path);
  return 0;
}

TEST(FrameLayoutPath, PrefersTheSettingsFolderAndFallsBackToTheShippedCopy) {
  TempDir config;
  TempDir install;
  install.Write("Data/FrameSettings.xml", "<Settings/>");
  EXPECT_EQ(frame_LayoutReadPath(config.Path(), install.Path()), install.File("Data/FrameSettings.xml"));
  EXPECT_EQ(frame_LayoutWritePath(config.Path()), config.File("FrameSettings.xml"));

  config.Write("FrameSettings.xml", "<Settings/>");
  EXPECT_EQ(frame_LayoutReadPath(config.Path(), install.Path()), config.File("FrameSettings.xml"));
  // A settings folder written with a trailing separator gives the same file.
  EXPECT_EQ(frame_LayoutWritePath(config.Path() + "/"), config.File("FrameSettings.xml"));
}

TEST(FrameLayoutFile, RoundTripsTheSectionAndReplacesTheFileWhole) {
  TempDir dir;
  const std::string path = dir.File("FrameSettings.xml");
  CFrameLayout written;
  written.commandBars = "name=toolbar579;caption=Configuration;state=1|";
  written.shortcuts = "112=32818|ctrl+70=33103";
  written.options = "cues=system";
  written.dockingPanes =
      "layout2|name=pane243;caption=Games & Folders;dir=4;layer=0;row=0;pos=0|"
      "name=pane245;caption=Region <Filters> 'x' \"y\";dir=2|dock_size(4,0,0)=202|";
  g_syncedFolders.clear();
  filewriter_SetHook(RecordFolderSync);
  const int rc = frame_WriteLayoutFile(path, written);
  filewriter_SetHook(nullptr);
  ASSERT_EQ(rc, 0);
  // the rename is made durable too
  EXPECT_EQ(g_syncedFolders, std::vector<std::string>{dir.Path()});

  const std::string text = dir.Read("FrameSettings.xml");
  EXPECT_NE(text.find("<Settings>"), std::string::npos);
  EXPECT_NE(text.find("<NormalLayout>"), std::string::npos);
  EXPECT_NE(text.find("Games &amp; Folders"), std::string::npos);

  CFrameLayout read;
  ASSERT_EQ(frame_ReadLayoutFile(path, &read), 0);
  EXPECT_EQ(read.commandBars, written.commandBars);
  EXPECT_EQ(read.shortcuts, written.shortcuts);
  EXPECT_EQ(read.options, written.options);
  EXPECT_EQ(read.dockingPanes, written.dockingPanes);
  // The four sections in their order.
  EXPECT_LT(text.find("<CommandBars>"), text.find("<Shortcuts>"));
  EXPECT_LT(text.find("<Shortcuts>"), text.find("<Options>"));
  EXPECT_LT(text.find("<Options>"), text.find("<DockingPane>"));

  // Only the file itself is left in the folder: the temporary was renamed.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(FrameLayoutFile, LeavesTheLayoutAloneForFilesItCannotUse) {
  TempDir dir;
  struct Case {
    const char* what;
    const char* text;  // null: no file
  };
  const Case cases[] = {
      {"missing", nullptr},
      {"empty", ""},
      {"another root", "<?xml version=\"1.0\"?><sorvenix-data><NormalLayout/></sorvenix-data>"},
      {"no section", "<?xml version=\"1.0\"?><Settings><CommandBars>x</CommandBars></Settings>"},
      {"not xml", "\x01\x02garbage"},
  };
  for (const Case& c : cases) {
    const std::string name = std::string("layout-") + c.what + ".xml";
    if (c.text) dir.Write(name, c.text);
    CFrameLayout layout;
    layout.dockingPanes = "kept";
    EXPECT_EQ(frame_ReadLayoutFile(dir.File(name), &layout), -1) << c.what;
    EXPECT_EQ(layout.dockingPanes, "kept") << c.what;
  }
}

// A target that cannot be replaced (here a folder of that name, which also
// stops root) fails, and no temporary file is left behind.
TEST(FrameLayoutFile, AFailedWriteLeavesNothingBehind) {
  TempDir dir;
  dir.Write("FrameSettings.xml/keep", "old");
  CFrameLayout layout;
  layout.dockingPanes = "new";
  EXPECT_EQ(frame_WriteLayoutFile(dir.File("FrameSettings.xml"), layout), -1);
  EXPECT_EQ(dir.Read("FrameSettings.xml/keep"), "old");
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(frame_WriteLayoutFile(dir.File("missing/FrameSettings.xml"), layout), -1);
}

}  // namespace
