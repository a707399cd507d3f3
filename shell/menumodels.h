#pragma once
// The context menus of the tree (menu 178) and of the server list (menu
// 181) as ordered item lists, made without the window toolkit so their
// rules are tested headlessly; the views turn them into wxMenus
// (menu_ToWxMenu, shell/menuwx.h).
#include <string>
#include <vector>

#include "platform/types.h"

struct CMenuItemModel {
  UINT id = 0;  // 0 with no popup: a separator
  std::string text;
  int enabled = 1;
  int checked = 0;
  int isPopup = 0;
  std::vector<CMenuItemModel> popup;
};
using CMenuModel = std::vector<CMenuItemModel>;

// Position of the item with the id (or, for a popup, the text); -1: none.
int menu_FindModelItem(const CMenuModel& menu, UINT id);
int menu_FindModelPopup(const CMenuModel& menu, const char* text);

// ---- the tree's menu --------------------------------------------------------------------

constexpr const char* TREE_MENU_MODS_POPUP = "Modifications and Game types";
constexpr UINT TREE_MENU_MOD_FIRST = 2152;
constexpr int TREE_MENU_MOD_MAX = 127;
constexpr DWORD TREE_MUSIC_GAME = 18;

struct CTreeMenuEntry {
  DWORD id = 0;
  std::string name;
  int enabled = 1;
};

struct CTreeMenuInput {
  DWORD code = 0;       // the current item's code
  DWORD game = 0;       // its game type id
  std::string label;    // its text
  int busy = 0;         // a job runs
  // The catalogue entries of the game, in catalogue order (Mods, Game
  // types, Standard / Other and catalogue entries only).
  std::vector<CTreeMenuEntry> entries;
};

// Menu 178 for the item; *modTable gets the entry id at each position of
// the "Modifications and Game types" popup (command 2152 + position).
CMenuModel menu_TreeContextMenu(const CTreeMenuInput& input, std::vector<DWORD>* modTable);

// ---- the server list's menu -------------------------------------------------------------

struct CServerMenuInput {
  int hasServer = 0;
  DWORD game = 0;
  DWORD serverFolder = 0;   // the server's tree item code
  DWORD shownFolder = 0;    // the folder the list shows
  int region = 0;
  int watched = 0;
  int requiresPassword = 0;
  int canSpectate = 0;
  int spectateOn = 0;
  int busy = 0;
  // The "Move to" entries (list_MoveToEntries).
  std::vector<std::pair<UINT, std::string>> moveTo;
};

constexpr UINT LIST_REGION_LOOKUP = 33373;
constexpr UINT LIST_RECORD_DEMO = 33387;

CMenuModel menu_ServerContextMenu(const CServerMenuInput& input);

// ---- menus by resource id -----------------------------------------------------------------

// The remote console's output menu.
constexpr int MENU_ADMIN_CONSOLE = 825;

// The menu resource of the id as the resource holds it (the context menus
// of the controls that load their menu by id); empty for an unknown id.
CMenuModel menu_ResourceMenu(int id);
