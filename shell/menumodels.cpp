/*
 * Builds the context menus of the folder tree and the server list as plain item lists. Each
 * builder starts from a full list and then removes, renames, disables or inserts items to suit its
 * input. For the tree, menu_TreeContextMenu first separates user folders from the rest, ApplyKind
 * then adapts the menu to the kind of item, and separators go in last, once it is settled which
 * items remain. For the server list, the presence of a server decides most of the menu, and stray
 * separators are tidied at the end. Items are found by id and popups by exact text.
 */
#include "shell/menumodels.h"

#include <cstring>

#include "shell/commandids.h"

namespace {

// Kinds are the top four bits of a tree item code, so 0xE0000005 >> 28 is 0xE, a user folder.
constexpr DWORD kKindGame = 0x1;
constexpr DWORD kKindInternet = 0x2;
constexpr DWORD kKindMods = 0x4;
constexpr DWORD kKindEntry = 0x5;
constexpr DWORD kKindStandard = 0x6;
constexpr DWORD kKindGameTypes = 0x7;
constexpr DWORD kKindLan = 0x9;
constexpr DWORD kKindUserFolder = 0xE;
// This is a whole item code and not a kind; shifted right by 28 it gives 0, which matches none of
// the kinds above.
constexpr DWORD kAllServers = 0xFFFFFF;
constexpr UINT kHideGame = 116;
constexpr UINT kHideEntry = 117;
// The popup is found again by this exact text, ampersand included, so the menu and the removals
// must share it.
constexpr const char* kNewPopup = "&New";
// Game types whose join command takes no password.
constexpr int kNoPasswordGames[] = {8, 24, 25, 27, 39, 41, 43, 48, 51, 55, 59, 70};

CMenuItemModel Item(UINT id, const char* text) {
  CMenuItemModel item;
  item.id = id;
  item.text = text;
  return item;
}

// A default item has id 0 and is no popup, which is what marks a separator.
CMenuItemModel Separator() { return CMenuItemModel(); }

CMenuItemModel Popup(const char* text, std::vector<CMenuItemModel> items) {
  CMenuItemModel popup;
  popup.text = text;
  popup.isPopup = 1;
  popup.popup = std::move(items);
  return popup;
}

// An id that is not in the menu is ignored, so callers can remove items that an earlier step
// already took out. The other helpers here treat a missing item the same way.
void Remove(CMenuModel* menu, UINT id) {
  const int position = menu_FindModelItem(*menu, id);
  if (position >= 0) menu->erase(menu->begin() + position);
}

void RemovePopup(CMenuModel* menu, const char* text) {
  const int position = menu_FindModelPopup(*menu, text);
  if (position >= 0) menu->erase(menu->begin() + position);
}

// The pointer leads into the vector, so use it before the next insert or erase, which may move the
// items.
CMenuItemModel* Find(CMenuModel* menu, UINT id) {
  const int position = menu_FindModelItem(*menu, id);
  return position >= 0 ? &(*menu)[static_cast<size_t>(position)] : nullptr;
}

void SetText(CMenuModel* menu, UINT id, const std::string& text) {
  if (CMenuItemModel* item = Find(menu, id)) item->text = text;
}

// Once the id is replaced, the item answers to newId only, so any step that looks for the old id
// has to come first.
void Replace(CMenuModel* menu, UINT id, UINT newId, const char* text) {
  if (CMenuItemModel* item = Find(menu, id)) {
    item->id = newId;
    item->text = text;
  }
}

void Enable(CMenuModel* menu, UINT id, int enabled) {
  if (CMenuItemModel* item = Find(menu, id)) item->enabled = enabled;
}

// Accepts the -1 of a failed search and then does nothing, so a search result can be passed
// straight in.
void SeparatorBefore(CMenuModel* menu, int position) {
  if (position >= 0) menu->insert(menu->begin() + position, Separator());
}

void LabelRefreshAndPing(CMenuModel* menu, const std::string& label) {
  SetText(menu, ID_REFRESH_FOLDER, "Refresh \"" + label + "\"\tF6");
  SetText(menu, ID_PING_FOLDER, "Ping \"" + label + "\"\tF4");
}

// The superset for all kinds of tree item. The lone separator in the modifications popup is a
// placeholder, which BuildModificationMenu clears; kinds without that popup drop it whole.
CMenuModel TreeMenuResource() {
  return {
      Popup(kNewPopup, {Item(ID_NEW_FOLDER, "&Folder"), Item(ID_NEW_SERVER, "&Server")}),
      Separator(),
      Item(ID_FIND_INTERNET_GAMES, "&Find Internet Games"),
      Item(ID_PING_FOLDER, "Ping Only: This\tF4"),
      Item(ID_REFRESH_ALL, "&Refresh All Servers\tF5"),
      Item(ID_REFRESH_FOLDER, "Refresh &Only: This"),
      Item(ID_DELETE_FOLDER, "&Delete this folder"),
      Item(ID_FOLDER_PROPERTIES, "&Properties && Appearance..."),
      Item(ID_RENAME, "&Rename this folder"),
      Item(ID_EXPORT, "Export this folder's servers..."),
      Item(ID_IMPORT, "Import servers into this folder..."),
      Item(ID_ADD_GAMES, "&Add Games..."),
      Item(kHideGame, "&Hide this game"),
      Popup(TREE_MENU_MODS_POPUP, {Separator()}),
      Item(ID_INSTALL_LOCATION, "Specify &install location of this program..."),
      Separator(),
      Item(ID_QUERY_WHEN_REFRESHING, "Query When Refreshing"),
      Item(ID_STOP, "&Stop Searching\tF8"),
  };
}

// The popup's entries: command 2152 + k for the k-th entry, at most 127.
void BuildModificationMenu(CMenuModel* menu, const std::vector<CTreeMenuEntry>& entries,
                           std::vector<DWORD>* modTable) {
  const int position = menu_FindModelPopup(*menu, TREE_MENU_MODS_POPUP);
  if (position < 0) return;
  std::vector<CMenuItemModel>& popup = (*menu)[static_cast<size_t>(position)].popup;
  popup.clear();
  for (const CTreeMenuEntry& entry : entries) {
    // Keeps the commands within 2152 to 2278, that is 127 entries; further entries are left out.
    if (static_cast<int>(popup.size()) >= TREE_MENU_MOD_MAX) break;
    // The id comes from the popup's size before the push, so the first entry gets 2152 and the
    // third 2154.
    CMenuItemModel item = Item(TREE_MENU_MOD_FIRST + static_cast<UINT>(popup.size()), entry.name.c_str());
    item.checked = entry.enabled;
    popup.push_back(item);
    // Pushed in step with the popup, so command minus 2152 is the index in the table. The table is
    // only appended to here; menu_TreeContextMenu empties it first.
    if (modTable) modTable->push_back(entry.id);
  }
}

// Shapes the menu for the four kinds that list modifications and game types. These keep the popup
// and lose the New, Add Games and install location items.
void ApplyModsKinds(CMenuModel* menu, const CTreeMenuInput& input, DWORD kind, std::vector<DWORD>* modTable) {
  Remove(menu, ID_ADD_GAMES);
  BuildModificationMenu(menu, input.entries, modTable);
  std::string name = input.label;
  if (kind == kKindEntry) {
    // The separator goes in first, because the search is for kHideGame and the next line changes
    // that id.
    SeparatorBefore(menu, menu_FindModelItem(*menu, kHideGame));
    Replace(menu, kHideGame, kHideEntry, "&Hide");
  } else {
    // Hide is removed for these kinds, so the separator goes before the popup instead.
    SeparatorBefore(menu, menu_FindModelPopup(*menu, TREE_MENU_MODS_POPUP));
    Remove(menu, kHideGame);
  }
  if (input.game == TREE_MUSIC_GAME) {
    SetText(menu, ID_REFRESH_FOLDER, "Refresh Internet Music\tF6");
    SetText(menu, ID_PING_FOLDER, "Ping Internet Music\tF4");
  } else {
    LabelRefreshAndPing(menu, name);
  }
  Remove(menu, ID_INSTALL_LOCATION);
  RemovePopup(menu, kNewPopup);
}

void ApplyKind(CMenuModel* menu, const CTreeMenuInput& input, std::vector<DWORD>* modTable) {
  const DWORD kind = input.code >> 28;
  const bool music = input.game == TREE_MUSIC_GAME;
  // These kinds are the only ones that keep the modifications popup, so they leave before it is
  // removed below.
  if (kind == kKindMods || kind == kKindGameTypes || kind == kKindStandard || kind == kKindEntry) {
    ApplyModsKinds(menu, input, kind, modTable);
    return;
  }
  RemovePopup(menu, TREE_MENU_MODS_POPUP);
  if (input.code == kAllServers) {
    // New, Hide and the install location do nothing on All Servers.
    RemovePopup(menu, kNewPopup);
    Remove(menu, kHideGame);
    Remove(menu, ID_INSTALL_LOCATION);
    return;
  }
  switch (kind) {
    case kKindGame:
      SetText(menu, kHideGame, music ? "&Hide Music" : "&Hide this game");
      if (music) Replace(menu, ID_FIND_INTERNET_GAMES, ID_FIND_MUSIC, "&Find Internet Music");
      LabelRefreshAndPing(menu, input.label);
      break;
    case kKindLan:
      Remove(menu, ID_ADD_GAMES);
      Remove(menu, kHideGame);
      LabelRefreshAndPing(menu, input.label);
      // On this kind New stays visible with its entries greyed, while the other kinds that do
      // without it lose the popup.
      if (const int position = menu_FindModelPopup(*menu, kNewPopup); position >= 0)
        for (CMenuItemModel& item : (*menu)[static_cast<size_t>(position)].popup) item.enabled = 0;
      break;
    case kKindInternet:
      Remove(menu, kHideGame);
      if (music) Replace(menu, ID_FIND_INTERNET_GAMES, ID_FIND_MUSIC, "&Find Internet Music");
      LabelRefreshAndPing(menu, music ? "Internet Music" : "Internet Games");
      RemovePopup(menu, kNewPopup);
      break;
    // User folders end here: menu_TreeContextMenu has already removed their items and set their
    // labels.
    default:
      break;
  }
}

// Each position is looked up just before its insert, since an insert shifts all later items.
// Export and Delete exist only for user folders, so for other items those two calls do nothing.
void InsertSeparators(CMenuModel* menu) {
  SeparatorBefore(menu, menu_FindModelItem(*menu, ID_EXPORT));
  const int addGames = menu_FindModelItem(*menu, ID_ADD_GAMES);
  // Add Games is missing for several kinds; the install location then takes its place as the start
  // of the group, and if both are missing nothing is inserted.
  SeparatorBefore(menu, addGames >= 0 ? addGames : menu_FindModelItem(*menu, ID_INSTALL_LOCATION));
  SeparatorBefore(menu, menu_FindModelItem(*menu, ID_DELETE_FOLDER));
}

// No separator at either end or next to another.
void TidySeparators(CMenuModel* menu) {
  CMenuModel tidy;
  for (const CMenuItemModel& item : *menu) {
    // A popup also has id 0, so the id alone does not tell a separator.
    const bool separator = !item.isPopup && item.id == 0;
    // Drops a separator that would come first or follow another: separator, A, separator,
    // separator, B becomes A, separator, B. The loop after this one trims the end.
    if (separator && (tidy.empty() || (!tidy.back().isPopup && tidy.back().id == 0))) continue;
    tidy.push_back(item);
  }
  while (!tidy.empty() && !tidy.back().isPopup && tidy.back().id == 0) tidy.pop_back();
  *menu = std::move(tidy);
}

bool TakesNoPassword(DWORD game) {
  for (int each : kNoPasswordGames)
    if (static_cast<DWORD>(each) == game) return true;
  return false;
}

}  // namespace

int menu_FindModelItem(const CMenuModel& menu, UINT id) {
  // Separators carry id 0, so a search for it would otherwise hit the first of them. Only the top
  // level is searched; to reach an item in a popup, pass that popup's own list.
  if (id == 0) return -1;
  for (size_t i = 0; i < menu.size(); ++i)
    if (!menu[i].isPopup && menu[i].id == id) return static_cast<int>(i);
  return -1;
}

int menu_FindModelPopup(const CMenuModel& menu, const char* text) {
  for (size_t i = 0; i < menu.size(); ++i)
    if (menu[i].isPopup && menu[i].text == text) return static_cast<int>(i);
  return -1;
}

CMenuModel menu_TreeContextMenu(const CTreeMenuInput& input, std::vector<DWORD>* modTable) {
  // Emptied even when the item has no modifications popup, so no ids from an earlier menu remain.
  if (modTable) modTable->clear();
  CMenuModel menu = TreeMenuResource();
  Enable(&menu, ID_STOP, input.busy == 1);
  const bool userFolder = (input.code >> 28) == kKindUserFolder;
  if (!userFolder) {
    for (UINT id : {ID_DELETE_FOLDER, ID_FOLDER_PROPERTIES, ID_RENAME, ID_EXPORT, ID_IMPORT, ID_QUERY_WHEN_REFRESHING})
      Remove(&menu, id);
  } else {
    Remove(&menu, ID_ADD_GAMES);
    Remove(&menu, kHideGame);
    LabelRefreshAndPing(&menu, input.label);
  }
  // Has to come before InsertSeparators, which chooses its places by the items that are left.
  ApplyKind(&menu, input, modTable);
  InsertSeparators(&menu);
  return menu;
}

// ---- the server list's menu -------------------------------------------------------------

CMenuModel menu_ServerContextMenu(const CServerMenuInput& input) {
  std::vector<CMenuItemModel> moveTo = {Item(ID_MOVE_TO_NEW_FOLDER, "New Folder...")};
  CMenuModel menu = {
      Popup("Connect", {Item(ID_CONNECT, "&Now"), Item(ID_CONNECT_PASSWORD, "Now using &Password"),
                        Item(ID_SPECTATE, "&Spectate"), Item(LIST_RECORD_DEMO, "and &Record demo")}),
      Item(ID_OPEN_SERVER_WINDOW, "Open Server Window..."),
      Item(ID_OPEN_CONTAINING_FOLDER, "Open Containing &Folder"),
      Separator(),
      Item(ID_WATCH_SERVER, "Watch server..."),
      Item(ID_STOP_WATCHING, "Stop watching server"),
      Popup("Ping && Traceroute", {Item(ID_PING_SELECTED, "&Ping"), Item(ID_TRACEROUTE, "&Traceroute...")}),
      Item(ID_REMOTE_ADMIN, "Remotely &Administer (Rcon)..."),
      Separator(),
      Item(ID_NEW_SERVER, "&New..."),
      Popup("Move to", moveTo),
      Item(57634, "&Copy"),
      Item(57637, "Pas&te"),
      Item(ID_DELETE, "&Delete"),
      Item(LIST_REGION_LOOKUP, "Region Lookup"),
      Separator(),
      Item(ID_REFRESH_ALL, "&Refresh All"),
      Item(ID_STOP, "&Stop Searching"),
      Separator(),
      Item(ID_SERVER_PROPERTIES, "&Properties..."),
  };
  if (input.hasServer) {
    // The position is used unchecked because the list above always holds this popup; its text must
    // be the same in both places.
    std::vector<CMenuItemModel>& popup = menu[static_cast<size_t>(menu_FindModelPopup(menu, "Move to"))].popup;
    if (!input.moveTo.empty()) popup.push_back(Separator());
    for (const auto& entry : input.moveTo) popup.push_back(Item(entry.first, entry.second.c_str()));
  } else {
    RemovePopup(&menu, "Move to");
    RemovePopup(&menu, "Connect");
    RemovePopup(&menu, "Ping && Traceroute");
    // The u suffix gives the list a single element type; a plain int next to the UINT constants
    // would not compile.
    for (UINT id : {ID_WATCH_SERVER, ID_OPEN_SERVER_WINDOW, ID_REMOTE_ADMIN, 57634u, ID_DELETE, LIST_REGION_LOOKUP})
      Remove(&menu, id);
  }
  // Leaves at most one of the two watch items. Without a server Watch is already gone, so this
  // removes Stop watching and neither remains.
  Remove(&menu, input.hasServer && input.watched ? ID_WATCH_SERVER : ID_STOP_WATCHING);
  Enable(&menu, ID_STOP, input.busy == 1);
  if (!input.hasServer) {
    Enable(&menu, ID_SERVER_PROPERTIES, 0);
    Remove(&menu, ID_OPEN_CONTAINING_FOLDER);
    // The removals leave separators with nothing between them. What remains is New, Paste,
    // separator, Refresh All, Stop, separator and the greyed Properties.
    TidySeparators(&menu);
    return menu;
  }
  // A reference into the menu's own storage, so do not insert into menu while it is in use.
  CMenuModel& connect = menu[static_cast<size_t>(menu_FindModelPopup(menu, "Connect"))].popup;
  Enable(&connect, ID_CONNECT, !input.requiresPassword);
  // At most one of Now and Now using Password is enabled. If a password is required and the game
  // is in kNoPasswordGames, for example 8, both are greyed.
  Enable(&connect, ID_CONNECT_PASSWORD, input.requiresPassword && !TakesNoPassword(input.game));
  Enable(&connect, ID_SPECTATE, input.canSpectate);
  if (CMenuItemModel* spectate = Find(&connect, ID_SPECTATE)) spectate->checked = input.spectateOn;
  Enable(&connect, LIST_RECORD_DEMO, 0);
  Enable(&menu, ID_OPEN_SERVER_WINDOW, input.game != TREE_MUSIC_GAME);
  Enable(&menu, ID_DELETE, input.serverFolder != kAllServers);
  // The item is pointless when the list already shows the server's folder, and it is not offered
  // for servers of the LAN kind.
  if (input.serverFolder == input.shownFolder || (input.serverFolder >> 28) == kKindLan)
    Remove(&menu, ID_OPEN_CONTAINING_FOLDER);
  // Region Lookup stays only for servers kept in a user folder whose region is not 1.
  if ((input.serverFolder >> 28) != kKindUserFolder || input.region == 1) Remove(&menu, LIST_REGION_LOOKUP);
  TidySeparators(&menu);
  return menu;
}

// Each call builds a fresh list, so the caller may change its copy. A control that loads another
// menu by id needs a case here, or its menu comes out empty.
CMenuModel menu_ResourceMenu(int id) {
  switch (id) {
    case MENU_ADMIN_CONSOLE:
      return {Item(ID_EDIT_COPY, "&Copy\tCtrl+C"), Item(ID_EDIT_SELECT_ALL, "Select &All\tCtrl+A")};
    default: return {};
  }
}
