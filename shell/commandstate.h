#pragma once
// The main frame's command states: the enable and check states that the
// tree view and the server list report (WM_SV_COMMANDSTATE,
// WM_SV_COMMANDCHECK), and the rules that decide what the menus and
// toolbars show for each command.  Free of the window toolkit, so the rules
// are tested headlessly; the frame fills a CCommandContext from its views
// and applies the result.  Window thread only.
#include <functional>
#include <map>

#include "platform/types.h"

// wParam of WM_SV_COMMANDSTATE / WM_SV_COMMANDCHECK: bit 15 is the state,
// the low bits the kind of the sender.  lParam is the command.
constexpr WPARAM CMDSTATE_ON = 0x8000;
constexpr WPARAM CMDSTATE_SENDER_MASK = 0x7FFF;
constexpr int CMDSTATE_SENDER_TREE = 1;
constexpr int CMDSTATE_SENDER_LIST = 4;

class CCommandStateCache {
 public:
  // Stores the enable state when the command and its sender are ones the
  // frame keeps; 1 when stored.
  int OnCommandState(WPARAM wParam, LPARAM lParam);
  // Stores the check state of Query When Refreshing; 1 when stored.
  int OnCommandCheck(WPARAM wParam, LPARAM lParam);
  // 0 (disabled, unchecked) until told otherwise.
  int IsEnabled(UINT command) const;
  int IsChecked(UINT command) const;

 private:
  std::map<UINT, int> m_enabled;
  int m_queryChecked = 0;
};

// Where a pane stands: no pane, closed or hidden, shown.
enum { PANE_STATE_NONE = -1, PANE_STATE_HIDDEN = 0, PANE_STATE_SHOWN = 1 };

// What the rules read of the program's state.  The defaults describe a
// frame without server list, tree selection or filter panes.
struct CCommandContext {
  int hasServerList = 0;
  int serverFocused = 0;
  int serversOnClipboard = 0;
  int selectedGame = 0;           // game of the tree's current node, 0 none
  int focusedCanSpectate = 0;     // the focused server's game can spectate
  int spectateOnConnect = 0;
  int busy = 0;
  int includeInternetGames = 0;
  int autoRefresh = 0;
  int stickyPanes = 0;
  int filteringEnabled = 0;
  int regionBrowserExists = 0;
  int regionFilteringEnabled = 0;  // 0 also when there is no region model
  int filterPaneHasSelection = 0;  // the active pane is a filter pane with a selected filter
  int currentTheme = 0;
  int focusedInUserFolderNotLan = 0;
  int playerWatchDisabled = 0;
  int friendsWindowShown = 0;
  // Whether a column of the server list is shown (column index); null: no
  // server list.
  std::function<int(int column)> columnShown;
  // PANE_STATE_* of a pane id.
  std::function<int(UINT pane)> paneState;
};

// CMDUI_CHECK_KEEP leaves the check mark as it is.
enum { CMDUI_CHECK_KEEP = -1 };

struct CCommandUi {
  int handled = 0;  // 0: the frame has no rule; the item stays as it is
  int enabled = 0;
  int checked = CMDUI_CHECK_KEEP;
};

CCommandUi frame_GetCommandUi(UINT command, const CCommandContext& context, const CCommandStateCache& cache);
