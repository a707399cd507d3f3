#pragma once
// What the friends list panes decide, without wxWidgets: which found players
// have rows after each friend event, the floating window's minimise-or-hide
// choice, the click actions and the row commands' messages.  The panes
// mirror the rows and post the messages.
#include <functional>
#include <vector>

#include "platform/winmsg.h"

class CFoundPlayer;
struct CFriendEvent;
struct CServerRecord;

// Commands of the friends list's context menu.
enum : UINT {
  ID_FRIENDS_ALWAYS_ON_TOP = 32976,
  ID_FRIENDS_HIGHLIGHT_SERVER = 33315,
  ID_FRIENDS_OPEN_SERVER_WINDOW = 33316,
  ID_FRIENDS_BACKGROUND_COLOR = 33320,
  ID_FRIENDS_SETTINGS = 33326,
  ID_FRIENDS_ADD = 33328,
  ID_FRIENDS_DELETE = 33330,
  ID_FRIENDS_CONNECT = 33332,
  ID_FRIENDS_MODIFY = 33334,
  // The Background Color pop-up's entries.
  ID_FRIENDS_MORE_COLORS = 255,
  ID_FRIENDS_AUTOMATIC_COLOR = 9948,
};

// The list background while the user has picked none (48, 48, 48).
constexpr COLORREF FRIENDS_AUTOMATIC_BACKGROUND = 3158064;

class CFriendsRowModel {
 public:
  // How the model reads a found player's watch index (the engine's
  // accessor, under its data lock).
  using WatchIndexOf = std::function<int(CFoundPlayer*)>;
  CFriendsRowModel(int docked, WatchIndexOf watchIndexOf);

  // Applies one popped event; 1 when it added a row and the pane should
  // bring its floating window up (never for the docked pane).
  int Apply(const CFriendEvent& event);
  // 1 when a row was added, 0 when the player has one already.
  int AddRow(CFoundPlayer* player);
  void Clear() { m_rows.clear(); }
  const std::vector<CFoundPlayer*>& Rows() const { return m_rows; }
  int FindRow(const CFoundPlayer* player) const;
  int IsDocked() const { return m_docked; }

 private:
  void RemoveRow(const CFoundPlayer* player);

  int m_docked;
  WatchIndexOf m_watchIndexOf;
  std::vector<CFoundPlayer*> m_rows;
};

// What closing or minimising the floating window does.
enum FriendsWindowAction { FRIENDS_KEEP = 0, FRIENDS_HIDE, FRIENDS_TO_TRAY, FRIENDS_MINIMIZE };
// haveTray 0: the desktop shows no tray, so "to the tray" minimises.
FriendsWindowAction friends_MinimizeOrHide(int watchDisabled, int alwaysOnTop, int minimizeTo, int haveTray);
// OnFoundHideSeconds as the timer uses it: 0..255.
int friends_ClampHideSeconds(int seconds);

// A message for the main window, the tree view or the server list.
struct CFriendsMessage {
  enum Target { NONE = 0, MAIN_WINDOW, TREE_VIEW, SERVER_LIST };
  Target target = NONE;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
// A click action choice (0 open the server window, 1 connect, 2 highlight,
// others nothing) on a server; nothing without a server.
CFriendsMessage friends_ClickMessage(int choice, CServerRecord* server);
// A context-menu command on a row (player null: no row selected).
// firstServer and watchIndex come from the engine's accessors.
CFriendsMessage friends_CommandMessage(UINT command, CFoundPlayer* player, CServerRecord* firstServer, int watchIndex);
// Whether the command is offered in this pane (Always on top only in the
// floating one) and whether it is enabled.
int friends_CommandShown(UINT command, int docked);
int friends_CommandEnabled(UINT command, int haveRow);

// One entry of the context menu (menu 798); id 0 is a separator.  The
// Background Color entry carries its pop-up in `items`.
struct CFriendsMenuItem {
  UINT id = 0;
  const char* text = "";
  int enabled = 1;
  int checked = 0;
  std::vector<CFriendsMenuItem> items;
};
struct CFriendsMenuState {
  int docked = 0;
  int haveRow = 0;
  int automaticColour = 0;
  int alwaysOnTop = 0;
};
std::vector<CFriendsMenuItem> friends_ContextMenu(const CFriendsMenuState& state);
