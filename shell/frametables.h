#pragma once
// What the main frame is built from: its six toolbars, its docking panes,
// its keyboard shortcuts, its menu bar and the tray menu.  Plain tables, so
// the frame and the tests read the same ids.
#include <vector>

#include "platform/types.h"

// ---- toolbars --------------------------------------------------------------------------

struct CToolbarSpec {
  const char* title;
  int resourceId;
  std::vector<UINT> buttons;  // 0 is a separator
};
// In creation and docking order, each right of the one before.
const std::vector<CToolbarSpec>& frame_Toolbars();

// ---- docking panes ---------------------------------------------------------------------

enum { PANE_DOCK_LEFT, PANE_DOCK_RIGHT, PANE_DOCK_BOTTOM };

struct CPaneSpec {
  UINT id;
  const char* title;
  int width;
  int height;
  int icon;       // number of the icon file
  int direction;  // PANE_DOCK_*
  // The pane a new pane is tabbed into, 0 for a pane of its own.
  UINT tabbedInto;
  // Where a pane of its own docks: its position in its dock (0 first).
  int dockPosition;
};
const std::vector<CPaneSpec>& frame_Panes();
// Null for an id that names no pane (244, 250 and anything else).
const CPaneSpec* frame_FindPane(UINT id);

// ---- keyboard shortcuts ------------------------------------------------------------

enum { ACCEL_NONE = 0, ACCEL_SHIFT = 1, ACCEL_CTRL = 2, ACCEL_ALT = 4 };

struct CAccelSpec {
  int modifiers;   // ACCEL_*
  int virtualKey;  // VK_* (platform/vkeys.h) or an upper-case letter
  UINT command;
};
const std::vector<CAccelSpec>& frame_Accelerators();

// ---- menus ----------------------------------------------------------------------------

enum { MENU_ITEM, MENU_CHECK, MENU_SEPARATOR, MENU_POPUP, MENU_END };

// A menu in reading order: MENU_POPUP opens a sub-menu (its id is the
// pop-up's own command, 0 for none) that the next MENU_END closes.
struct CMenuSpec {
  int kind;
  UINT id;
  const char* text;
};
// Menu 128, the menu bar.
const std::vector<CMenuSpec>& frame_MenuBar();
// Menu 621, the tray icon's menu (one pop-up).
const std::vector<CMenuSpec>& frame_TrayMenu();

// ---- command icons ------------------------------------------------------------------

// The icon file a command's picture comes from (Graphics/Icons/Application).
struct CCommandIconRow {
  unsigned number;
  std::vector<UINT> commands;
};
// In the order the icons are given.
const std::vector<CCommandIconRow>& frame_CommandIcons();
// The commands whose pictures are built-in icon resources.
struct CResourceIconRow {
  unsigned resource;
  UINT command;
};
const std::vector<CResourceIconRow>& frame_ResourceIcons();

// The caption of Pause (string 33094).
constexpr const char* FRAME_PAUSE_CAPTION = "Pause Program";
