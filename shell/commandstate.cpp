/*
 * Turns a command id into what its menu item or toolbar button should show: enabled or not, and
 * checked, unchecked or left alone. frame_GetCommandUi tests its rules in order and the first
 * match wins: id ranges, commands enabled regardless of state, panes, commands tied to the focused
 * server, then single cases. The answers come from the caller's context or, for a few commands,
 * from CCommandStateCache, which the views' messages fill beforehand. A command that no rule
 * matches comes back with handled 0.
 */
#include "shell/commandstate.h"

#include <algorithm>
#include <initializer_list>

#include "shell/commandids.h"

namespace {

bool OneOf(UINT command, std::initializer_list<UINT> list) {
  return std::find(list.begin(), list.end(), command) != list.end();
}

bool InRange(UINT command, UINT first, UINT last) { return command >= first && command <= last; }

// The commands whose state the views report, and who may report each.
bool AcceptsState(UINT command, int sender) {
  // Any sender may report these; the ones below count from a single kind of view.
  if (OneOf(command, {ID_NEW_SERVER, ID_FIND_MUSIC, ID_QUERY_WHEN_REFRESHING, ID_FIND_INTERNET_GAMES,
                      ID_STOP_WATCHING}))
    return true;
  if (command == ID_FOLDER_PROPERTIES) return sender == CMDSTATE_SENDER_TREE;
  if (OneOf(command, {ID_CONNECT, ID_REMOTE_ADMIN, ID_CONNECT_PASSWORD})) return sender == CMDSTATE_SENDER_LIST;
  return false;
}

// Squeezes any non-zero value to 1, so the rules can pass raw flags. Since CMDUI_CHECK_KEEP is -1,
// a check argument of -1 leaves the mark alone instead of setting it.
CCommandUi Enabled(int enabled, int checked = CMDUI_CHECK_KEEP) {
  CCommandUi ui;
  ui.handled = 1;
  ui.enabled = enabled ? 1 : 0;
  ui.checked = checked == CMDUI_CHECK_KEEP ? CMDUI_CHECK_KEEP : (checked ? 1 : 0);
  return ui;
}

// A missing paneState callback counts as PANE_STATE_NONE. The command is then still enabled and
// keeps its mark; a hidden pane (0) clears the mark and a shown one (1) sets it.
CCommandUi PaneCommand(UINT command, const CCommandContext& context) {
  const int state = context.paneState ? context.paneState(command) : PANE_STATE_NONE;
  if (state == PANE_STATE_NONE) return Enabled(1);
  return Enabled(1, state == PANE_STATE_SHOWN);
}

bool IsPaneCommand(UINT command) {
  return InRange(command, ID_PANE_GAMESFOLDERS, ID_PANE_REGIONFILTERS) ||
         InRange(command, ID_PANE_PLAYERS, ID_PANE_FRIENDS) || command == ID_PANE_HISTORY ||
         command == ID_PANE_GAMEFILTERS || command == ID_PANE_MUSICFILTERS;
}

bool NeedsFocusedServer(UINT command) {
  return OneOf(command, {ID_CONNECT, ID_DELETE, ID_OPEN_SERVER_WINDOW, ID_PING_SELECTED, ID_TRACEROUTE,
                         ID_SERVER_PROPERTIES, ID_WATCH_SERVER, ID_OPEN_CONTAINING_FOLDER, ID_MOVE_TO_NEW_FOLDER,
                         ID_REFRESH_SELECTED, ID_EDIT_COPY, ID_EDIT_SELECT_ALL});
}

bool AlwaysEnabled(UINT command) {
  return OneOf(command, {ID_COLUMNS, ID_REFRESH_FOLDER, ID_PAUSE, ID_RESUME, ID_FILTER_PANES, ID_CREATE_FILTER,
                         ID_THEME_CUSTOM, ID_RESET_PANE_LAYOUT, ID_QUICK_CONNECT, ID_LAYOUT_SAVE, ID_LAYOUT_MANAGE,
                         ID_LAYOUT_LOAD}) ||
         InRange(command, ID_LAYOUT_FIRST, ID_LAYOUT_LAST) ||
         InRange(command, ID_SERVERLIST_RANGE_FIRST, ID_SERVERLIST_RANGE_LAST);
}

int ThemeOfCommand(UINT command) {
  switch (command) {
    case ID_THEME_GLOSSY:
      return 2;
    case ID_THEME_NONE:
      return 0;
    default:
      return 3;  // Office 2007
  }
}

}  // namespace

// For example, wParam 0x8001 splits into sender 1 (the tree) and state on. With
// ID_FOLDER_PROPERTIES that stores 1, while 0x8004 comes from the list and is refused, leaving the
// stored state as it was.
int CCommandStateCache::OnCommandState(WPARAM wParam, LPARAM lParam) {
  const UINT command = static_cast<UINT>(lParam);
  const int sender = static_cast<int>(wParam & CMDSTATE_SENDER_MASK);
  if (!AcceptsState(command, sender)) return 0;
  m_enabled[command] = (wParam & CMDSTATE_ON) ? 1 : 0;
  return 1;
}

// The sender bits are not looked at here, unlike in OnCommandState.
int CCommandStateCache::OnCommandCheck(WPARAM wParam, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != ID_QUERY_WHEN_REFRESHING) return 0;
  m_queryChecked = (wParam & CMDSTATE_ON) ? 1 : 0;
  return 1;
}

int CCommandStateCache::IsEnabled(UINT command) const {
  // Uses find, not the index operator, so asking about an unreported command adds no entry.
  auto it = m_enabled.find(command);
  return it == m_enabled.end() ? 0 : it->second;
}

int CCommandStateCache::IsChecked(UINT command) const {
  return command == ID_QUERY_WHEN_REFRESHING ? m_queryChecked : 0;
}

CCommandUi frame_GetCommandUi(UINT command, const CCommandContext& context, const CCommandStateCache& cache) {
  // A hundred ids map to column indexes by offset: ID_COLUMN_FIRST + 3 asks about column 3.
  if (InRange(command, ID_COLUMN_FIRST, ID_COLUMN_FIRST + 99)) {
    if (!context.hasServerList || !context.columnShown) return Enabled(1);
    return Enabled(1, context.columnShown(static_cast<int>(command - ID_COLUMN_FIRST)));
  }
  // The custom-theme entries are checked by the theme code.
  if (InRange(command, ID_CUSTOMTHEME_FIRST, ID_CUSTOMTHEME_LAST - 1)) return Enabled(1);
  if (AlwaysEnabled(command)) return Enabled(1);
  if (IsPaneCommand(command)) return PaneCommand(command, context);
  // These commands never reach the switch, so a case added there for one of them would have no
  // effect.
  if (NeedsFocusedServer(command)) return Enabled(context.serverFocused);
  switch (command) {
    case ID_EDIT_PASTE:
      return Enabled(context.hasServerList && context.serversOnClipboard);
    case ID_NEW_FOLDER:
      return Enabled(context.selectedGame != 0);
    case ID_NEW_SERVER:
    case ID_FOLDER_PROPERTIES:
    case ID_FIND_MUSIC:
    case ID_REMOTE_ADMIN:
    case ID_CONNECT_PASSWORD:
    case ID_FIND_INTERNET_GAMES:
    case ID_STOP_WATCHING:
      return Enabled(cache.IsEnabled(command));
    case ID_QUERY_WHEN_REFRESHING:
      return Enabled(cache.IsEnabled(command), cache.IsChecked(command));
    case ID_SPECTATE:
      return Enabled(context.serverFocused && context.focusedCanSpectate, context.spectateOnConnect == 1);
    case ID_STOP:
      return Enabled(context.busy);
    case ID_INCLUDE_INTERNET_GAMES:
      return Enabled(1, context.includeInternetGames == 1);
    case ID_AUTO_REFRESH:
      return Enabled(1, context.autoRefresh == 1);
    case ID_STICKY_PANES:
      return Enabled(1, context.stickyPanes);
    case ID_STOP_FILTERING:
      // The mark is inverted: this command is checked while filtering is off.
      return Enabled(1, !context.filteringEnabled);
    case ID_STOP_REGION_FILTERING:
      // Without a region browser the mark stays as it is; with one, a flag of 0 checks the item.
      if (!context.regionBrowserExists) return Enabled(1);
      return Enabled(1, !context.regionFilteringEnabled);
    case ID_EDIT_FILTER:
    case ID_DELETE_FILTER:
      return Enabled(context.filterPaneHasSelection);
    case ID_THEME_GLOSSY:
    case ID_THEME_NONE:
    case ID_THEME_OFFICE2007:
      return Enabled(1, context.currentTheme == ThemeOfCommand(command));
    case ID_REGION_LOOKUP:
      return Enabled(context.serverFocused && context.focusedInUserFolderNotLan);
    case ID_FRIENDS_WINDOW:
      return Enabled(context.playerWatchDisabled == 0, context.friendsWindowShown);
    default:
      return CCommandUi{};
  }
}
