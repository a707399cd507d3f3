#pragma once
// The program's icons: numbered icon files of the install folder
// ("Graphics/Icons/Application/<n>.ico", which users may replace) and the
// built-in icon resources (platform/resources.h).  Many windows take their
// button, pane, column and caption icons from them; a missing file means no
// icon, and callers decide what to show instead.
#include <map>
#include <mutex>
#include <string>

#include "platform/icon.h"
#include "platform/types.h"

// The folder the icon file paths start from, without trailing separators.
std::string app_GetIconFolder();
// Stores the folder without its trailing separators ("/" or "\"); null
// changes nothing.
void app_SetIconFolder(const char* folder);
// The native path of an icon file.
std::string app_IconFilePath(unsigned number);

// The icon resource of that id (its low 16 bits) at the size; null when the
// program has none.
HICON app_LoadResourceIcon(unsigned id, int width, int height);
// The icon file of that number: its picture nearest the size, scaled to it.
// Null when the file is missing (no load is tried) or cannot be read; never
// a resource in its place.
HICON app_LoadIconFile(unsigned number, int width, int height);
// A check box glyph of the install folder ("Graphics/Icons/Glyphs/<n>.ico",
// such as 486 checked and 487 unchecked), as app_LoadIconFile.
HICON app_LoadGlyphFile(unsigned number, int width, int height);

// The icons of the commands, for the menus, toolbars and panes.  Icons are
// decoded on any thread (the command-icon loader); the window side makes
// its bitmaps from them on the window thread.
class CCommandImageManager {
 public:
  ~CCommandImageManager();
  // Takes the icon (replacing and freeing an earlier one); null is ignored.
  void SetIcon(UINT command, HICON icon);
  // A copy of the command's icon (the caller frees it), null when none.
  HICON CopyCommandIcon(UINT command) const;
  int Count() const;
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::map<UINT, HICON> m_icons;
};

// When the manager is given and the icon file exists, the file's picture at
// that size becomes the command's icon; otherwise nothing happens.
void app_ApplyIconFile(unsigned number, UINT command, CCommandImageManager* images, int width, int height);

// The command-icon loader's work: every icon file of the frame's table at
// 16 pixels (missing files are skipped), then the built-in icon resources.
// Any thread; the icons are decoded, the bitmaps are made later on the
// window thread.  Returns the number of commands given an icon.
int frame_AssignCommandIcons(CCommandImageManager* images);
