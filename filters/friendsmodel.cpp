/*
 * Turns friend events into rows, and clicks and menu commands into message descriptions, without
 * touching a window. Apply keeps the rows, one per player, in the order they were added. The
 * friends_ functions hold no state: they map their arguments to a window action, a CFriendsMessage
 * or a menu. A message whose target is NONE means there is nothing to send.
 */
#include "filters/friendsmodel.h"

#include <algorithm>

#include "core/messages.h"
#include "filters/friends.h"

CFriendsRowModel::CFriendsRowModel(int docked, WatchIndexOf watchIndexOf)
    : m_docked(docked), m_watchIndexOf(std::move(watchIndexOf)) {}

// Compares pointers, not names, so two records with the same name in different games have separate
// rows.
int CFriendsRowModel::FindRow(const CFoundPlayer* player) const {
  auto at = std::find(m_rows.begin(), m_rows.end(), player);
  return at == m_rows.end() ? -1 : static_cast<int>(at - m_rows.begin());
}

int CFriendsRowModel::AddRow(CFoundPlayer* player) {
  if (!player || FindRow(player) >= 0) return 0;
  m_rows.push_back(player);
  return 1;
}

void CFriendsRowModel::RemoveRow(const CFoundPlayer* player) {
  m_rows.erase(std::remove(m_rows.begin(), m_rows.end(), player), m_rows.end());
}

int CFriendsRowModel::Apply(const CFriendEvent& event) {
  if (!event.player) {
    // An event without a player can only change rows as a watch deletion, and only if the model
    // was given a way to read the indices.
    if (event.kind != FRIEND_EVENT_WATCH_DELETED || !m_watchIndexOf) return 0;
    // Every row found through the deleted entry goes, whatever its game.
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                [&](CFoundPlayer* p) { return m_watchIndexOf(p) == event.key; }),
                 m_rows.end());
    return 0;
  }
  switch (event.kind) {
    case FRIEND_EVENT_FOUND:
    // AddRow stands first so that the docked pane gets its row too; it just answers 0. A player
    // already listed also gives 0, so the window is not brought up again.
    case FRIEND_EVENT_ADDED_SERVER: return AddRow(event.player) && !m_docked ? 1 : 0;
    // Left its last server.  Leaving one of several (kind 3) keeps the row:
    // the player still plays elsewhere, and kind 2 comes back only with yet
    // another server.
    case FRIEND_EVENT_GONE: RemoveRow(event.player); return 0;
    default: return 0;
  }
}

// The order decides: a disabled watch hides even a window that is always on top, and being on top
// overrides minimizeTo. Then 1 means the tray, or minimising without one, 0 minimises, and any
// other value hides.
FriendsWindowAction friends_MinimizeOrHide(int watchDisabled, int alwaysOnTop, int minimizeTo, int haveTray) {
  if (watchDisabled) return FRIENDS_HIDE;
  if (alwaysOnTop) return FRIENDS_KEEP;
  if (minimizeTo == 1) return haveTray ? FRIENDS_TO_TRAY : FRIENDS_MINIMIZE;
  if (minimizeTo == 0) return FRIENDS_MINIMIZE;
  return FRIENDS_HIDE;
}

// For example -5 becomes 0 and 300 becomes 255.
int friends_ClampHideSeconds(int seconds) { return std::max(0, std::min(seconds, 255)); }

namespace {

CFriendsMessage Message(CFriendsMessage::Target target, UINT message, WPARAM wParam, LPARAM lParam) {
  CFriendsMessage m;
  m.target = target;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  return m;
}

LPARAM ServerParam(CServerRecord* server) { return reinterpret_cast<LPARAM>(server); }

}  // namespace

CFriendsMessage friends_ClickMessage(int choice, CServerRecord* server) {
  if (!server) return CFriendsMessage();
  switch (choice) {
    // Opening and highlighting send the same message to the server list; wParam 2 or 3 tells them
    // apart.
    case 0: return Message(CFriendsMessage::SERVER_LIST, WM_SV_SERVERADDED, 2, ServerParam(server));
    case 1: return Message(CFriendsMessage::TREE_VIEW, WM_SV_CONNECT, 0, ServerParam(server));
    case 2: return Message(CFriendsMessage::SERVER_LIST, WM_SV_SERVERADDED, 3, ServerParam(server));
    default: return CFriendsMessage();
  }
}

CFriendsMessage friends_CommandMessage(UINT command, CFoundPlayer* player, CServerRecord* firstServer,
                                       int watchIndex) {
  // These two need no row, so they are settled before the test for a player.
  switch (command) {
    case ID_FRIENDS_ADD: return Message(CFriendsMessage::MAIN_WINDOW, WM_SV_EDITPLAYERWATCH, 0, 0);
    case ID_FRIENDS_SETTINGS: return Message(CFriendsMessage::MAIN_WINDOW, WM_SV_SHOWSETTINGS, 3, 0);
    default: break;
  }
  if (!player) return CFriendsMessage();
  switch (command) {
    case ID_FRIENDS_MODIFY:
      return Message(CFriendsMessage::MAIN_WINDOW, WM_SV_SHOWSETTINGS, 4, static_cast<LPARAM>(watchIndex));
    case ID_FRIENDS_DELETE:
      return Message(CFriendsMessage::MAIN_WINDOW, WM_SV_REMOVEPLAYERWATCH, static_cast<WPARAM>(watchIndex), 0);
    // Shares the click actions' messages, so a player with no server left (firstServer null)
    // yields an empty message.
    case ID_FRIENDS_CONNECT: return friends_ClickMessage(1, firstServer);
    case ID_FRIENDS_HIGHLIGHT_SERVER: return friends_ClickMessage(2, firstServer);
    case ID_FRIENDS_OPEN_SERVER_WINDOW: return friends_ClickMessage(0, firstServer);
    default: return CFriendsMessage();
  }
}

// The condition groups as (command is Always on top and docked) ? 0 : 1, so every other command is
// shown in both panes.
int friends_CommandShown(UINT command, int docked) { return command == ID_FRIENDS_ALWAYS_ON_TOP && docked ? 0 : 1; }

int friends_CommandEnabled(UINT command, int haveRow) {
  switch (command) {
    case ID_FRIENDS_MODIFY:
    case ID_FRIENDS_DELETE:
    case ID_FRIENDS_CONNECT:
    case ID_FRIENDS_HIGHLIGHT_SERVER:
    case ID_FRIENDS_OPEN_SERVER_WINDOW: return haveRow ? 1 : 0;
    default: return 1;
  }
}

// Builds the menu from the fixed table, in its order. The floating pane gets all 12 entries; the
// docked one gets 11, with Background Color first in its group.
std::vector<CFriendsMenuItem> friends_ContextMenu(const CFriendsMenuState& state) {
  struct Entry {
    UINT id;
    const char* text;
  };
  static const Entry kEntries[] = {
      {ID_FRIENDS_ADD, "&Add..."},
      {ID_FRIENDS_MODIFY, "&Modify..."},
      {ID_FRIENDS_DELETE, "&Delete"},
      {0, ""},
      {ID_FRIENDS_CONNECT, "&Connect to Server"},
      {ID_FRIENDS_HIGHLIGHT_SERVER, "&Highlight Server"},
      {ID_FRIENDS_OPEN_SERVER_WINDOW, "&Open Server Window"},
      {0, ""},
      {ID_FRIENDS_ALWAYS_ON_TOP, "Always on &top"},
      {ID_FRIENDS_BACKGROUND_COLOR, "Background Color"},
      {0, ""},
      {ID_FRIENDS_SETTINGS, "&Settings..."},
  };
  std::vector<CFriendsMenuItem> menu;
  for (const Entry& entry : kEntries) {
    // Separators have id 0 and skip this test, so they are kept in both panes.
    if (entry.id && !friends_CommandShown(entry.id, state.docked)) continue;
    CFriendsMenuItem item;
    item.id = entry.id;
    item.text = entry.text;
    item.enabled = entry.id ? friends_CommandEnabled(entry.id, state.haveRow) : 1;
    item.checked = entry.id == ID_FRIENDS_ALWAYS_ON_TOP && state.alwaysOnTop;
    if (entry.id == ID_FRIENDS_BACKGROUND_COLOR) {
      CFriendsMenuItem automatic;
      automatic.id = ID_FRIENDS_AUTOMATIC_COLOR;
      automatic.text = "Automatic Color";
      automatic.checked = state.automaticColour;
      CFriendsMenuItem more;
      more.id = ID_FRIENDS_MORE_COLORS;
      more.text = "More Colors...";
      // The pop-up is copied into the entry before the entry is copied into the menu; filled in
      // later, it would be missing there.
      item.items = {automatic, more};
    }
    menu.push_back(item);
  }
  return menu;
}
