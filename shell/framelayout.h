#pragma once
// The frame's layout file: where it is read from and written to, and its
// "NormalLayout" section.  The file has the root element "Settings"; the
// section holds the toolbars' arrangement ("CommandBars") and the whole
// arrangement of bars and panes ("DockingPane") as the docking manager
// describes them.  Free of the window toolkit.
#include <string>

constexpr const char* FRAME_SETTINGS_FILE = "FrameSettings.xml";
constexpr const char* FRAME_LAYOUT_ROOT = "Settings";
constexpr const char* FRAME_LAYOUT_SECTION = "NormalLayout";

// The layout format of the docking panes; a stored layout is applied to the
// panes only when "PaneCount" of "Settings\Frame" held this at start.
constexpr int FRAME_PANE_LAYOUT_VERSION = 10;

// The four sections of "NormalLayout", written and read in this order;
// anything else in the file is ignored.
struct CFrameLayout {
  std::string commandBars;   // the toolbars with their commands and their places
  std::string shortcuts;     // the keyboard shortcuts
  std::string options;       // the command-bar options
  std::string dockingPanes;  // the whole arrangement with the tab groups
};

// FrameSettings.xml of the settings folder when it exists, else the copy
// shipped in the install folder's Data.
std::string frame_LayoutReadPath(const std::string& configFolder, const std::string& appFolder);
// FrameSettings.xml of the settings folder: the layout is always saved
// there.  The shipped copy is never written or deleted.
std::string frame_LayoutWritePath(const std::string& configFolder);

// 0 when the file had a "NormalLayout" section under the root "Settings";
// -1 for a missing file, another format or a missing section (the layout
// stays as it was).
int frame_ReadLayoutFile(const std::string& path, CFrameLayout* layout);
// Writes the file through a temporary file in its folder and a rename;
// 0 on success, -1 when it could not be written (the old file stays).
int frame_WriteLayoutFile(const std::string& path, const CFrameLayout& layout);
