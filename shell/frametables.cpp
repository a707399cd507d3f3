/*
 * Holds the frame's fixed tables: toolbars, docking panes, keyboard shortcuts, menus and icon
 * assignments. Each function builds its table on the first call and returns a reference to that
 * same constant vector from then on. The tables are tied together by command and pane ids, so a
 * command can have a toolbar button, a menu row and a shortcut at once, and a new one may need a
 * row in several of them. Nothing here runs a command or creates a window.
 */
#include "shell/frametables.h"

#include "platform/vkeys.h"
#include "shell/commandids.h"

namespace {
// The function keys follow F1 in order.
constexpr int kF3 = VK_F1 + 2;
constexpr int kF4 = VK_F1 + 3;
constexpr int kF5 = VK_F1 + 4;
constexpr int kF6 = VK_F1 + 5;
// Function key n is VK_F1 + n - 1, hence 7 for F8. F7 has no constant because no shortcut below
// uses it.
constexpr int kF8 = VK_F1 + 7;
}  // namespace

// Each row has a title, a number and the commands in display order. A 0 among the commands parts
// two groups and is no command: "Refreshing" has eight entries, which are six commands in three
// groups of two. No list begins or ends with a 0, so a separator always has a button on both
// sides.
const std::vector<CToolbarSpec>& frame_Toolbars() {
  // A local static is built once, even when two threads make the first call together, and does not
  // depend on the order in which other files set up their globals. The other tables follow the
  // same pattern.
  static const std::vector<CToolbarSpec> toolbars = {
      {"Configuration", 579, {ID_SETTINGS, ID_COLUMNS}},
      {"Refreshing",
       585,
       {ID_REFRESH_ALL, ID_REFRESH_FOLDER, 0, ID_FIND_INTERNET_GAMES, ID_INCLUDE_INTERNET_GAMES, 0, ID_STOP,
        ID_PAUSE}},
      {"Server", 590, {ID_NEW_SERVER, ID_SERVER_PROPERTIES, ID_OPEN_SERVER_WINDOW, 0, ID_REFRESH_SELECTED, 0, ID_SEARCH}},
      {"Connection",
       599,
       {ID_CONNECT, ID_CONNECT_PASSWORD, ID_QUICK_CONNECT, 0, ID_REMOTE_ADMIN, ID_WATCH_SERVER, ID_STOP_WATCHING}},
      {"Folders", 581, {ID_NEW_FOLDER, ID_FOLDER_PROPERTIES, ID_QUERY_WHEN_REFRESHING}},
      {"Filters",
       745,
       {ID_STOP_FILTERING, ID_STOP_REGION_FILTERING, 0, ID_CREATE_FILTER, ID_EDIT_FILTER, 0, ID_FILTER_PANES}},
  };
  return toolbars;
}

// The second id in a row names another pane this one is placed with, or is 0: Music Filters, Game
// Filters and History name Region Filters, and Rules names Players. A named pane stands above the
// rows that name it, so code that creates panes from front to back has already met it; keep that
// order when adding rows. Titles are plain text with a single "&", unlike the menu captions.
const std::vector<CPaneSpec>& frame_Panes() {
  static const std::vector<CPaneSpec> panes = {
      {ID_PANE_GAMESFOLDERS, "Games & Folders", 200, 600, 12, PANE_DOCK_LEFT, 0, 0},
      {ID_PANE_REGIONFILTERS, "Region Filters", 190, 120, 57, PANE_DOCK_RIGHT, 0, 0},
      {ID_PANE_MUSICFILTERS, "Music Filters", 180, 120, 20, PANE_DOCK_RIGHT, ID_PANE_REGIONFILTERS, 0},
      {ID_PANE_GAMEFILTERS, "Game Filters", 180, 120, 24, PANE_DOCK_RIGHT, ID_PANE_REGIONFILTERS, 0},
      {ID_PANE_HISTORY, "History", 180, 120, 16, PANE_DOCK_RIGHT, ID_PANE_REGIONFILTERS, 0},
      {ID_PANE_PLAYERS, "Players", 300, 200, 18, PANE_DOCK_BOTTOM, 0, 0},
      {ID_PANE_RULES, "Rules", 200, 200, 19, PANE_DOCK_BOTTOM, ID_PANE_PLAYERS, 0},
      {ID_PANE_MAPSHOT, "Mapshot", 160, 200, 17, PANE_DOCK_LEFT, 0, 1},
      {ID_PANE_FRIENDS, "Friends", 120, 140, 15, PANE_DOCK_BOTTOM, 0, 1},
  };
  return panes;
}

// Searches from the front and returns a pointer into the static table, so the caller must not free
// it and may keep it while the program runs. An unknown id gives null.
const CPaneSpec* frame_FindPane(UINT id) {
  for (const CPaneSpec& pane : frame_Panes()) {
    if (pane.id == id) return &pane;
  }
  return nullptr;
}

// Several commands have two shortcuts, such as Ctrl+C and Ctrl+Insert for copy, but no pair of
// modifier and key occurs twice; F6 stands alone and with Shift for different commands. Letters
// must be upper case, since Windows key codes use the capital's value: 'C' is 0x43, while 'c'
// would be 0x63, the code of 3 on the number pad.
const std::vector<CAccelSpec>& frame_Accelerators() {
  static const std::vector<CAccelSpec> accelerators = {
      {ACCEL_NONE, VK_F1, ID_OPEN_SERVER_WINDOW},
      {ACCEL_CTRL, 'C', ID_EDIT_COPY},
      {ACCEL_CTRL, VK_INSERT, ID_EDIT_COPY},
      {ACCEL_SHIFT, VK_DELETE, ID_EDIT_CUT},
      {ACCEL_CTRL, 'X', ID_EDIT_CUT},
      {ACCEL_CTRL, 'V', ID_EDIT_PASTE},
      {ACCEL_SHIFT, VK_INSERT, ID_EDIT_PASTE},
      {ACCEL_CTRL, 'Y', ID_EDIT_REDO},
      {ACCEL_CTRL, 'A', ID_EDIT_SELECT_ALL},
      {ACCEL_ALT, VK_BACK, ID_EDIT_UNDO},
      {ACCEL_CTRL, 'Z', ID_EDIT_UNDO},
      {ACCEL_NONE, kF4, ID_PING_FOLDER},
      {ACCEL_NONE, kF5, ID_REFRESH_ALL},
      {ACCEL_NONE, kF6, ID_REFRESH_FOLDER},
      {ACCEL_NONE, kF3, ID_PING_ALL},
      {ACCEL_SHIFT, kF6, ID_PREV_PANE},
      {ACCEL_NONE, kF8, ID_STOP},
      {ACCEL_CTRL, 'F', ID_SEARCH},
  };
  return accelerators;
}

// The menu tree is written flat: MENU_POPUP opens a level and MENU_END closes the latest open one,
// so the two must balance. In "View" the depth goes from 1 to 2 at "La&youts" and to 3 at "&Load";
// the two ends that follow bring it back to 1, and the rows after them belong to "View" again. One
// end too few would put every later menu inside the one before it.
const std::vector<CMenuSpec>& frame_MenuBar() {
  // Separators and ends have a null caption, so test the kind before reading the text. "&" marks
  // the access key and "&&" shows one ampersand: "&Games && Folders" appears as "Games & Folders"
  // with G as the key. "&Columns", "&Load" and "Custom" have no rows of their own here, but carry
  // an id by which they can be found. "View" lists every pane of frame_Panes, so a new pane needs
  // a row there too.
  static const std::vector<CMenuSpec> menu = {
      {MENU_POPUP, 0, "&File"},
      {MENU_ITEM, ID_IMPORT, "&Import Servers..."},
      {MENU_ITEM, ID_EXPORT, "&Export Servers..."},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_EXIT, "E&xit"},
      {MENU_END, 0, nullptr},

      {MENU_POPUP, 0, "&Edit"},
      {MENU_ITEM, ID_EDIT_COPY, "&Copy"},
      {MENU_ITEM, ID_EDIT_PASTE, "&Paste"},
      {MENU_ITEM, ID_EDIT_SELECT_ALL, "Select &All"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_DELETE, "&Delete"},
      {MENU_ITEM, ID_RENAME, "Re&name"},
      {MENU_END, 0, nullptr},

      {MENU_POPUP, 0, "&View"},
      {MENU_CHECK, ID_PANE_GAMESFOLDERS, "&Games && Folders"},
      {MENU_CHECK, ID_PANE_REGIONFILTERS, "&Region Filters"},
      {MENU_CHECK, ID_PANE_GAMEFILTERS, "Game &Filters"},
      {MENU_CHECK, ID_PANE_MUSICFILTERS, "&Music Filters"},
      {MENU_CHECK, ID_PANE_HISTORY, "&History"},
      {MENU_CHECK, ID_PANE_PLAYERS, "&Players"},
      {MENU_CHECK, ID_PANE_RULES, "R&ules"},
      {MENU_CHECK, ID_PANE_MAPSHOT, "Ma&pshot"},
      {MENU_CHECK, ID_PANE_FRIENDS, "Frien&ds"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_POPUP, ID_COLUMNS, "&Columns"},
      {MENU_END, 0, nullptr},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_CHECK, ID_STICKY_PANES, "&Sticky Panes"},
      {MENU_ITEM, ID_RESET_PANE_LAYOUT, "Reset Pane &Layout"},
      {MENU_POPUP, 0, "La&youts"},
      {MENU_ITEM, ID_LAYOUT_SAVE, "&Save Layout..."},
      {MENU_ITEM, ID_LAYOUT_MANAGE, "&Manage Layouts..."},
      {MENU_POPUP, ID_LAYOUT_LOAD, "&Load"},
      {MENU_END, 0, nullptr},
      {MENU_END, 0, nullptr},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_CUSTOMIZE_TOOLBARS, "&Toolbars..."},
      {MENU_ITEM, ID_CUSTOMIZE_MENUS, "&Menus..."},
      {MENU_ITEM, ID_CUSTOMIZE_KEYBOARD, "&Keyboard Shortcuts..."},
      {MENU_ITEM, ID_CUSTOMIZE, "Customi&ze..."},
      {MENU_END, 0, nullptr},

      {MENU_POPUP, 0, "&Refresh"},
      {MENU_ITEM, ID_REFRESH_ALL, "Refresh &All"},
      {MENU_ITEM, ID_REFRESH_FOLDER, "Refresh &Folder"},
      {MENU_ITEM, ID_REFRESH_SELECTED, "Refresh &Selected"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_PING_ALL, "&Ping All"},
      {MENU_ITEM, ID_PING_FOLDER, "Ping F&older"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_FIND_INTERNET_GAMES, "Find &Internet Games"},
      {MENU_ITEM, ID_FIND_MUSIC, "Find &Music"},
      {MENU_CHECK, ID_INCLUDE_INTERNET_GAMES, "In&clude Internet Games on Refresh"},
      {MENU_CHECK, ID_AUTO_REFRESH, "Automatically &Refresh"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_STOP, "S&top Searching"},
      {MENU_ITEM, ID_PAUSE, FRAME_PAUSE_CAPTION},
      {MENU_END, 0, nullptr},

      {MENU_POPUP, 0, "&Server"},
      {MENU_ITEM, ID_NEW_SERVER, "&New Server..."},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_CONNECT, "&Connect"},
      {MENU_ITEM, ID_CONNECT_PASSWORD, "Connect using &Password"},
      {MENU_ITEM, ID_QUICK_CONNECT, "&Quick Connect..."},
      {MENU_CHECK, ID_SPECTATE, "Spectat&e"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_OPEN_SERVER_WINDOW, "&Open Server Window"},
      {MENU_ITEM, ID_SERVER_PROPERTIES, "Server P&roperties"},
      {MENU_ITEM, ID_REMOTE_ADMIN, "Remote &Administration"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_PING_SELECTED, "P&ing Selected"},
      {MENU_ITEM, ID_TRACEROUTE, "Trace&route"},
      {MENU_ITEM, ID_REGION_LOOKUP, "Region &Lookup"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_WATCH_SERVER, "&Watch Server"},
      {MENU_ITEM, ID_STOP_WATCHING, "Stop Wat&ching"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_MOVE_TO_NEW_FOLDER, "&Move to New Folder"},
      {MENU_ITEM, ID_OPEN_CONTAINING_FOLDER, "Open Containing &Folder"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_SEARCH, "&Search..."},
      {MENU_END, 0, nullptr},

      {MENU_POPUP, 0, "F&olders"},
      {MENU_ITEM, ID_NEW_FOLDER, "&New Folder"},
      {MENU_ITEM, ID_DELETE_FOLDER, "&Delete Folder"},
      {MENU_ITEM, ID_FOLDER_PROPERTIES, "Folder &Properties"},
      {MENU_CHECK, ID_QUERY_WHEN_REFRESHING, "&Query When Refreshing"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_ADD_GAMES, "&Add Games..."},
      {MENU_END, 0, nullptr},

      {MENU_POPUP, 0, "F&ilters"},
      {MENU_ITEM, ID_CREATE_FILTER, "&Create Filter"},
      {MENU_ITEM, ID_EDIT_FILTER, "&Edit Filter"},
      {MENU_ITEM, ID_DELETE_FILTER, "&Delete Filter"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_CHECK, ID_STOP_FILTERING, "Stop &Filtering"},
      {MENU_CHECK, ID_STOP_REGION_FILTERING, "Stop &Region Filtering"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_ORGANIZE_FILTERS, "&Organize Filters"},
      {MENU_END, 0, nullptr},

      {MENU_POPUP, 0, "&Tools"},
      {MENU_ITEM, ID_SETTINGS, "&Settings..."},
      {MENU_CHECK, ID_FRIENDS_WINDOW, "&Friends Window"},
      {MENU_ITEM, ID_MODIFY_FRIENDS, "&Add, Remove, or Modify Friends..."},
      {MENU_ITEM, ID_SETUP_WIZARD, "&Initial Setup Wizard..."},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_CHECK_NEW_VERSION, "&Check for New Version"},
      {MENU_END, 0, nullptr},

      {MENU_POPUP, ID_THEME_MENU, "&Theme"},
      {MENU_CHECK, ID_THEME_NONE, "&Default (None)"},
      {MENU_CHECK, ID_THEME_GLOSSY, "Glossy"},
      {MENU_CHECK, ID_THEME_OFFICE2007, "Office 2007"},
      {MENU_POPUP, 0, "Vista"},
      {MENU_CHECK, ID_THEME_BLACK, "Black"},
      {MENU_CHECK, ID_THEME_BLUE, "Blue"},
      {MENU_CHECK, ID_THEME_SILVER, "Silver"},
      {MENU_END, 0, nullptr},
      {MENU_POPUP, ID_THEME_CUSTOM, "Custom"},
      {MENU_END, 0, nullptr},
      {MENU_END, 0, nullptr},

      {MENU_POPUP, 0, "&Help"},
      {MENU_ITEM, ID_QUICKSTART_GUIDE, "&Quick-Start Guide"},
      {MENU_ITEM, ID_ONLINE_HELP, "On-line &Help"},
      {MENU_ITEM, ID_FORUMS, "&Forums"},
      {MENU_ITEM, ID_HOMEPAGE, "Sorvenix &Homepage"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_APP_ABOUT, "&About Sorvenix..."},
      {MENU_END, 0, nullptr},
  };
  return menu;
}

// Same row format as the menu bar, but with a single outer popup around all the rows. Pause and
// exit share their ids with the main menu, while the captions are separate: a changed
// FRAME_PAUSE_CAPTION does not reach the pause row here.
const std::vector<CMenuSpec>& frame_TrayMenu() {
  static const std::vector<CMenuSpec> menu = {
      {MENU_POPUP, 0, "Tray"},
      {MENU_ITEM, ID_SHOW_WINDOW, "&Show Sorvenix Window"},
      {MENU_SEPARATOR, 0, nullptr},
      {MENU_ITEM, ID_PAUSE, "&Pause program operation"},
      {MENU_ITEM, ID_EXIT, "&Exit"},
      {MENU_END, 0, nullptr},
  };
  return menu;
}

// Each row gives an icon number and the commands that show it, so one picture can serve several:
// icon 3 goes with 32958, 33311, 33328 and 32943. A command stands in one row only, which makes a
// search by command unambiguous; 33084, the forums page, leads to icon 82. The icon numbers rise
// but have gaps, so they are no index into the vector: the sixth row is icon 8.
const std::vector<CCommandIconRow>& frame_CommandIcons() {
  static const std::vector<CCommandIconRow> icons = {
      {1, {33259}},
      {2, {32806}},
      {3, {32958, 33311, 33328, 32943}},
      {4, {32833, 33330}},
      {5, {33338, 33350, 33310, 32775, 33332}},
      {8, {33267, 32788}},
      {9, {32792}},
      {10, {32791}},
      {11, {33054}},
      {12, {33194, 243}},
      {13, {33347}},
      {15, {33348, 252, 32949}},
      {16, {257}},
      {17, {251, 33346}},
      {18, {248}},
      {19, {33326, 32813, 33099, 33355, 33358, 249, 33013, 32776}},
      {20, {32894, 33210}},
      {22, {32977}},
      {23, {33033}},
      {24, {33209}},
      {25, {33181, 33317, 33176}},
      {26, {33218}},
      {27, {33193}},
      {28, {33285}},
      {29, {33195}},
      {30, {33187}},
      {32, {33095}},
      {33, {33094}},
      {34, {33031}},
      {35, {32962}},
      {36, {32964}},
      {37, {33104}},
      {38, {1021}},
      {39, {33264}},
      {41, {1000}},
      {44, {32790}},
      {45, {33029}},
      {46, {32818, 33316}},
      {47, {33323}},
      {48, {33183, 33315}},
      {52, {33103}},
      {54, {33077}},
      {55, {33178}},
      {56, {33288}},
      {57, {245, 1012}},
      {58, {33055}},
      {59, {33097}},
      {60, {32828}},
      {61, {33305}},
      {62, {33284}},
      {63, {33307}},
      {64, {33185}},
      {65, {33184}},
      {66, {57635}},
      {67, {57634}},
      {68, {57637}},
      {69, {32814}},
      {70, {743}},
      {72, {129, 33226}},
      {74, {1003}},
      {75, {1001}},
      {76, {32951}},
      {82, {33084}},
      {83, {32979}},
      {88, {33334}},
      {90, {1002}},
      {91, {33366}},
      {92, {33367}},
      {94, {33373}},
  };
  return icons;
}

// The first number alone does not identify a row: 777 occurs twice, with 116 and with 117, and a
// search that stops at the first match would miss the second. The second number differs in every
// row.
const std::vector<CResourceIconRow>& frame_ResourceIcons() {
  static const std::vector<CResourceIconRow> icons = {
      {828, 128}, {764, 33217}, {777, 116}, {777, 117}};
  return icons;
}
