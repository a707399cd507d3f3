// The frame's cache of command states reported by the views, and the rules
// that decide what menus and toolbars show.
#include "shell/commandstate.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "shell/commandids.h"

namespace {

// Builds the wParam of a report the way a view does: the sender number, with the CMDSTATE_ON flag
// added when the state is on.
WPARAM State(int on, int sender) { return (on ? CMDSTATE_ON : 0) | static_cast<WPARAM>(sender); }

// Each command has a rule for whose reports count: anybody's, the tree's, the server list's, or
// nobody's. A refused report must leave the cache untouched.
TEST(CommandStateCache, StoresOnlyTheReportsOfTheRightSender) {
  struct Case {
    UINT command;
    int sender;
    int stored;
  };
  const Case cases[] = {
      // any sender
      {ID_NEW_SERVER, CMDSTATE_SENDER_TREE, 1},
      {ID_NEW_SERVER, CMDSTATE_SENDER_LIST, 1},
      {ID_FIND_MUSIC, 7, 1},
      {ID_QUERY_WHEN_REFRESHING, CMDSTATE_SENDER_LIST, 1},
      {ID_FIND_INTERNET_GAMES, CMDSTATE_SENDER_TREE, 1},
      {ID_STOP_WATCHING, 0, 1},
      // the tree alone
      {ID_FOLDER_PROPERTIES, CMDSTATE_SENDER_TREE, 1},
      {ID_FOLDER_PROPERTIES, CMDSTATE_SENDER_LIST, 0},
      // the server list alone
      {ID_CONNECT, CMDSTATE_SENDER_LIST, 1},
      {ID_CONNECT, CMDSTATE_SENDER_TREE, 0},
      {ID_REMOTE_ADMIN, CMDSTATE_SENDER_LIST, 1},
      {ID_REMOTE_ADMIN, CMDSTATE_SENDER_TREE, 0},
      {ID_CONNECT_PASSWORD, CMDSTATE_SENDER_LIST, 1},
      {ID_CONNECT_PASSWORD, 2, 0},
      // not kept at all
      {ID_STOP, CMDSTATE_SENDER_TREE, 0},
      {ID_REFRESH_ALL, CMDSTATE_SENDER_TREE, 0},
  };
  for (const Case& c : cases) {
    // A new cache for each row keeps a state stored for one command from hiding a failure in the
    // next, as several rows repeat the same command with another sender.
    CCommandStateCache cache;
    EXPECT_EQ(cache.IsEnabled(c.command), 0) << c.command;
    // The return value says whether the report was kept, and IsEnabled must agree with it. For
    // ID_CONNECT from the tree both are 0, although the report said "on".
    EXPECT_EQ(cache.OnCommandState(State(1, c.sender), c.command), c.stored) << c.command << " from " << c.sender;
    EXPECT_EQ(cache.IsEnabled(c.command), c.stored) << c.command;
    // A later report of the other state replaces it.
    cache.OnCommandState(State(0, c.sender), c.command);
    EXPECT_EQ(cache.IsEnabled(c.command), 0) << c.command;
  }
}

// Checks and enabled states are stored apart, and only one command has its check kept; a check
// reported for another command returns 0 and changes nothing.
TEST(CommandStateCache, KeepsTheCheckOfQueryWhenRefreshingOnly) {
  CCommandStateCache cache;
  EXPECT_EQ(cache.OnCommandCheck(State(1, CMDSTATE_SENDER_TREE), ID_QUERY_WHEN_REFRESHING), 1);
  EXPECT_EQ(cache.IsChecked(ID_QUERY_WHEN_REFRESHING), 1);
  EXPECT_EQ(cache.OnCommandCheck(State(1, CMDSTATE_SENDER_TREE), ID_NEW_SERVER), 0);
  EXPECT_EQ(cache.IsChecked(ID_NEW_SERVER), 0);
  // The check does not enable the command: that is its own report.
  EXPECT_EQ(cache.IsEnabled(ID_QUERY_WHEN_REFRESHING), 0);
  cache.OnCommandCheck(State(0, CMDSTATE_SENDER_TREE), ID_QUERY_WHEN_REFRESHING);
  EXPECT_EQ(cache.IsChecked(ID_QUERY_WHEN_REFRESHING), 0);
}

// One row of the update rules: setUp changes a default context and an empty cache, and the other
// fields give the expected result. A checked value of CMDUI_CHECK_KEEP means that the rule says
// nothing about the check mark, which differs from 0, an explicit "unchecked".
struct UiCase {
  const char* what;
  UINT command;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*setUp)(CCommandContext*, CCommandStateCache*);
  int enabled;
  int checked;
};

// Some commands take their state from the cache and others from the context alone. ID_CONNECT is
// of the second kind: with a cached "on" but no focused server it is disabled, and with a focused
// server and an empty cache it is enabled. Neighbouring rows often differ in a single condition,
// so a failure points to that condition.
TEST(CommandUi, FollowsTheUpdateRules) {
  const UiCase cases[] = {
      {"stop follows busy", ID_STOP, [](CCommandContext* c, CCommandStateCache*) { c->busy = 1; }, 1,
       CMDUI_CHECK_KEEP},
      {"stop idle", ID_STOP, [](CCommandContext*, CCommandStateCache*) {}, 0, CMDUI_CHECK_KEEP},
      {"refresh folder always", ID_REFRESH_FOLDER, [](CCommandContext*, CCommandStateCache*) {}, 1,
       CMDUI_CHECK_KEEP},
      {"cached new server", ID_NEW_SERVER,
       [](CCommandContext*, CCommandStateCache* s) { s->OnCommandState(CMDSTATE_ON | 4, ID_NEW_SERVER); }, 1,
       CMDUI_CHECK_KEEP},
      {"uncached new server", ID_NEW_SERVER, [](CCommandContext*, CCommandStateCache*) {}, 0, CMDUI_CHECK_KEEP},
      {"query when refreshing checked", ID_QUERY_WHEN_REFRESHING,
       [](CCommandContext*, CCommandStateCache* s) {
         // Two reports are needed for the expected 1, 1: this one enables the command, the next
         // one sets its check.
         s->OnCommandState(CMDSTATE_ON | 1, ID_QUERY_WHEN_REFRESHING);
         s->OnCommandCheck(CMDSTATE_ON | 1, ID_QUERY_WHEN_REFRESHING);
       },
       1, 1},
      {"connect needs a focused server", ID_CONNECT,
       [](CCommandContext*, CCommandStateCache* s) { s->OnCommandState(CMDSTATE_ON | 4, ID_CONNECT); }, 0,
       CMDUI_CHECK_KEEP},
      {"connect with a focused server", ID_CONNECT, [](CCommandContext* c, CCommandStateCache*) { c->serverFocused = 1; },
       1, CMDUI_CHECK_KEEP},
      {"paste without a list", ID_EDIT_PASTE,
       [](CCommandContext* c, CCommandStateCache*) { c->serversOnClipboard = 1; }, 0, CMDUI_CHECK_KEEP},
      {"paste", ID_EDIT_PASTE,
       [](CCommandContext* c, CCommandStateCache*) {
         // Paste needs both conditions; the row before has servers on the clipboard but no list,
         // and stays disabled.
         c->hasServerList = 1;
         c->serversOnClipboard = 1;
       },
       1, CMDUI_CHECK_KEEP},
      {"new folder needs a game", ID_NEW_FOLDER, [](CCommandContext* c, CCommandStateCache*) { c->selectedGame = 3; },
       1, CMDUI_CHECK_KEEP},
      {"include internet games", ID_INCLUDE_INTERNET_GAMES,
       [](CCommandContext* c, CCommandStateCache*) { c->includeInternetGames = 1; }, 1, 1},
      {"auto refresh off", ID_AUTO_REFRESH, [](CCommandContext*, CCommandStateCache*) {}, 1, 0},
      {"stop filtering checked when off", ID_STOP_FILTERING, [](CCommandContext*, CCommandStateCache*) {}, 1, 1},
      {"region filtering without browser", ID_STOP_REGION_FILTERING, [](CCommandContext*, CCommandStateCache*) {}, 1,
       CMDUI_CHECK_KEEP},
      {"region filtering off", ID_STOP_REGION_FILTERING,
       [](CCommandContext* c, CCommandStateCache*) { c->regionBrowserExists = 1; }, 1, 1},
      {"spectate", ID_SPECTATE,
       [](CCommandContext* c, CCommandStateCache*) {
         c->serverFocused = 1;
         c->focusedCanSpectate = 1;
         c->spectateOnConnect = 1;
       },
       1, 1},
      {"theme office", ID_THEME_OFFICE2007, [](CCommandContext* c, CCommandStateCache*) { c->currentTheme = 3; }, 1, 1},
      {"theme none", ID_THEME_NONE, [](CCommandContext* c, CCommandStateCache*) { c->currentTheme = 3; }, 1, 0},
      {"friends window disabled", ID_FRIENDS_WINDOW,
       [](CCommandContext* c, CCommandStateCache*) { c->playerWatchDisabled = 1; }, 0, 0},
      {"the 75th layout", ID_LAYOUT_LAST, [](CCommandContext*, CCommandStateCache*) {}, 1, CMDUI_CHECK_KEEP},
      {"pane shown", ID_PANE_PLAYERS,
       [](CCommandContext* c, CCommandStateCache*) { c->paneState = [](UINT) { return int(PANE_STATE_SHOWN); }; }, 1,
       1},
      {"pane hidden", ID_PANE_HISTORY,
       [](CCommandContext* c, CCommandStateCache*) { c->paneState = [](UINT) { return int(PANE_STATE_HIDDEN); }; }, 1,
       0},
      {"no pane", ID_PANE_MAPSHOT,
       [](CCommandContext* c, CCommandStateCache*) { c->paneState = [](UINT) { return int(PANE_STATE_NONE); }; }, 1,
       CMDUI_CHECK_KEEP},
      {"column shown", ID_COLUMN_FIRST + 4,
       [](CCommandContext* c, CCommandStateCache*) {
         // The column callback is consulted only when there is a server list; the last row sets
         // neither and gets CMDUI_CHECK_KEEP.
         c->hasServerList = 1;
         // The callback gets the offset from ID_COLUMN_FIRST, not the command id. For
         // ID_COLUMN_FIRST + 4 it is asked about column 4, the one number it answers with 1.
         c->columnShown = [](int column) { return column == 4 ? 1 : 0; };
       },
       1, 1},
      {"column without a list", ID_COLUMN_FIRST + 4, [](CCommandContext*, CCommandStateCache*) {}, 1,
       CMDUI_CHECK_KEEP},
  };
  for (const UiCase& c : cases) {
    // Rows such as "stop idle" change nothing, so they rely on the defaults of these two objects:
    // not busy, nothing focused and no states cached.
    CCommandContext context;
    CCommandStateCache cache;
    c.setUp(&context, &cache);
    const CCommandUi ui = frame_GetCommandUi(c.command, context, cache);
    // Without this check a command that has no rule could pass by chance on its default values.
    EXPECT_EQ(ui.handled, 1) << c.what;
    EXPECT_EQ(ui.enabled, c.enabled) << c.what;
    EXPECT_EQ(ui.checked, c.checked) << c.what;
  }
}

// handled is 0 for a command without a rule, which tells the caller to leave its enabled state and
// check as they are.
TEST(CommandUi, LeavesCommandsWithoutARuleAlone) {
  CCommandContext context;
  CCommandStateCache cache;
  EXPECT_EQ(frame_GetCommandUi(ID_EXIT, context, cache).handled, 0);
  EXPECT_EQ(frame_GetCommandUi(ID_REFRESH_ALL, context, cache).handled, 0);
}

}  // namespace

namespace {

// Every command the frame builds into a menu, toolbar or shortcut has a
// toolkit id below 0x7FFF that leads back to it, and no two share one.
TEST(CommandIds, EveryCommandHasItsOwnToolkitId) {
  std::vector<UINT> commands;
  for (UINT c = 1; c < 0x10000; ++c) {
    // Three ranges are in use: 1 to 0x3FFF, 0x8000 to 0xAFFF and 0xE000 to 0xEFFE. They hold 16383
    // + 12288 + 4095 = 32766 commands, while the ids from 0 to 0x7FFE number 32767. Just one id is
    // left over, so no range can grow by more than one command without breaking the limit checked
    // below.
    const bool used = c < 0x4000 || (c >= 0x8000 && c < 0x8000 + 0x3000) || (c >= 0xE000 && c < 0xE000 + 0x0FFF);
    if (used) commands.push_back(c);
  }
  std::set<int> ids;
  for (UINT c : commands) {
    // Command ids reach 0xEFFE, far above the limit, so the upper ranges have to be moved down to
    // fit, and the mapping must be reversible to recover the command from a toolkit event.
    const int id = frame_CommandToWxId(c);
    ASSERT_GE(id, 0) << c;
    ASSERT_LT(id, 0x7FFF) << c;
    ASSERT_EQ(frame_WxIdToCommand(id), c) << c;
    // insert reports false for an id that is already in the set, which would mean that two
    // commands share it.
    ASSERT_TRUE(ids.insert(id).second) << c;
  }
  // Tries the named constants themselves: one defined outside the three ranges would never be met
  // by the loop above.
  for (UINT c : {ID_REFRESH_ALL, ID_STOP, ID_CUSTOMIZE, ID_EDIT_COPY, ID_PREV_PANE, ID_PANE_HISTORY, 2151u})
    EXPECT_EQ(frame_WxIdToCommand(frame_CommandToWxId(c)), c);
}

}  // namespace
