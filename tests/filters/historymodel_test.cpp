/*
 * Checks the history view's logic as plain function calls and a row model, with no window or
 * dialog involved. Most tests walk a table of inputs and expected results through one function,
 * while the row tests feed entries to a CHistoryRowModel and read its rows back. Entries come from
 * a shared helper that stamps them with today's local noon, which matters because a fresh model
 * shows today. Folder commands and the context menu are tested apart, yet they share one id range
 * starting at 2024, which the command state test covers as well.
 */
#include "filters/historymodel.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/messages.h"
#include "platform/colorutil.h"

namespace {

constexpr int kQuake3 = 21;
// Needs only to differ from kQuake3, so that a folder of another game can be filtered out.
constexpr int kOtherGame = 44;

// A local time of today at the clock time.
long long TodayAt(int hour, int minute, int second) {
  // The date is read anew on each call, so two calls on either side of midnight give times a day
  // apart.
  const time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // -1 lets mktime work out daylight saving for the new clock time. Keeping the flag of the
  // current moment could shift the result by an hour on a day when the clocks change.
  local.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&local));
}

// All entries share the noon time, so tests about ordering must set their own times or rely on the
// tie.
CHistoryEntry Entry(int type, long long duration = 0) {
  CHistoryEntry e;
  e.type = type;
  e.time = TodayAt(12, 0, 0);
  e.duration = duration;
  e.gameType = kQuake3;
  // Padding, colour codes and inner quotes are all here on purpose: the previews must show Red
  // "Arena", with the quotes kept and the rest stripped.
  e.serverName = "  ^1Red ^7\"Arena\"  ";
  e.host = "10.0.0.5";
  e.queryPort = 27960;
  e.friendName = "^2Bob^7by";
  return e;
}

// Units that are zero are left out, so 3605 gives 1h5s without 0m. 90061 is 86400 + 3600 + 60 + 1
// and uses all four units. Zero and negative durations give an empty text.
TEST(HistoryModel, DurationText) {
  const struct {
    long long seconds;
    const char* text;
  } cases[] = {
      {0, ""},          {59, "59s"},      {60, "1m"},   {3605, "1h5s"}, {3725, "1h2m5s"},
      {86400, "1d"},    {90061, "1d1h1m1s"}, {-1, ""}, {-90061, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(history_DurationText(c.seconds), c.text) << c.seconds;
}

// The application entries, types 1 and 2, have no preview even with a duration, as the 3725 row
// shows. An unknown type such as 99 gives empty texts instead of failing.
TEST(HistoryModel, SubjectAndPreviewPerType) {
  const struct {
    int type;
    long long duration;
    const char* subject;
    const char* preview;
  } cases[] = {
      {1, 0, "Application Startup", ""},
      {2, 3725, "Application Shutdown", ""},
      {16, 0, "Connect", "Now playing on \"Red \"Arena\"\" running at 10.0.0.5:27960."},
      {16, 3725, "Connect", "Now playing on \"Red \"Arena\"\" running at 10.0.0.5:27960.  Playtime: 1h2m5s"},
      {17, 0, "Disconnect", "No longer playing on \"Red \"Arena\"\" running at 10.0.0.5:27960."},
      {17, 59, "Disconnect", "No longer playing on \"Red \"Arena\"\" running at 10.0.0.5:27960.  Playtime: 59s"},
      {32, 0, "Friend Playing", "\"Bobby\" playing on \"Red \"Arena\"\" running at 10.0.0.5:27960."},
      {32, 86400, "Friend Playing",
       "\"Bobby\" playing on \"Red \"Arena\"\" running at 10.0.0.5:27960.  Playtime: 1d"},
      {33, 0, "Friend Stopped Playing", "\"Bobby\" is no longer playing."},
      {33, 3605, "Friend Stopped Playing", "\"Bobby\" is no longer playing.  Playtime: 1h5s"},
      // a negative playtime has no text, so the sentence has no playtime
      {16, -5, "Connect", "Now playing on \"Red \"Arena\"\" running at 10.0.0.5:27960."},
      {99, 10, "", ""},
  };
  for (const auto& c : cases) {
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(history_SubjectText(c.type), c.subject) << c.type;
    EXPECT_EQ(history_PreviewText(Entry(c.type, c.duration)), c.preview) << c.type << " " << c.duration;
  }
}

// Colour codes go from the middle of a name too, and the trimming covers tabs and line ends as
// well as spaces. An empty name stays empty.
TEST(HistoryModel, PlainNames) {
  EXPECT_EQ(history_PlainServerName(kQuake3, "\t ^3Big^7 Server \r\n"), "Big Server");
  EXPECT_EQ(history_PlainServerName(kQuake3, ""), "");
  EXPECT_EQ(history_PlainFriendName(kQuake3, "^1Al^7ice"), "Alice");
}

// For the first check, 0x30 is 48, so each channel is (176 x 48 + 79 x 255) / 255 = 28593 / 255,
// which gives 112.
TEST(HistoryModel, PreviewColour) {
  // dark: per channel (176 x background + 79 x 255) / 255
  EXPECT_EQ(history_PreviewColour(RGB(0x30, 0x30, 0x30)), RGB(112, 112, 112));
  // A black background leaves just the white share, 79 x 255 / 255 = 79.
  EXPECT_EQ(history_PreviewColour(RGB(0, 0, 0)), RGB(79, 79, 79));
  // light: per channel 240 x background / 255
  EXPECT_EQ(history_PreviewColour(RGB(255, 255, 255)), RGB(240, 240, 240));
  // grey level (r + g + 2b) / 4 = 128 is still dark, 129 light
  EXPECT_EQ(history_PreviewColour(RGB(128, 128, 128)), color_Blend(RGB(128, 128, 128), RGB(255, 255, 255), 176));
  // One grey level flips the direction: 128 is lightened to about 167, while 129 is darkened to
  // about 121. The expected values come from color_Blend itself, so these two checks pin the
  // threshold and the weights, not the blending arithmetic.
  EXPECT_EQ(history_PreviewColour(RGB(129, 129, 129)), color_Blend(RGB(129, 129, 129), 0, 240));
}

TEST(HistoryModel, GroupTypesOfTheToolbar) {
  const struct {
    UINT command;
    int first, second;
  } cases[] = {{33347, 1, 2}, {33348, 32, 33}, {33350, 16, 17}};
  for (const auto& c : cases) {
    int first = 0, second = 0;
    ASSERT_TRUE(history_GroupTypes(c.command, &first, &second));
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
  // With null outputs, a command that is no filter group must be refused before anything is
  // written through them.
  EXPECT_FALSE(history_GroupTypes(33353, nullptr, nullptr));
}

// Items of the day in time order, whatever the order they came in and
// whatever their time texts say.
TEST(HistoryModel, RowsFollowTheItemsTimeNotTheTimeText) {
  CHistoryRowModel model;
  // The 12-hour format makes 13:00 read 01:00:00, so sorting by text would put it ahead of 09:00.
  model.SetTimeFormat("%I:%M:%S %p");
  // The model identifies a row by the address of its key; the ints are never given values.
  int keys[4];
  CHistoryEntry pm = Entry(16), am = Entry(17), evening = Entry(1), morning = Entry(2);
  pm.time = TodayAt(13, 0, 0);
  am.time = TodayAt(9, 0, 0);
  evening.time = TodayAt(22, 30, 0);
  morning.time = TodayAt(1, 15, 0);
  EXPECT_EQ(model.Apply(&keys[0], pm, 0), CHistoryRowModel::ADDED);
  EXPECT_EQ(model.Apply(&keys[1], am, 0), CHistoryRowModel::ADDED);
  EXPECT_EQ(model.Apply(&keys[2], evening, 0), CHistoryRowModel::ADDED);
  EXPECT_EQ(model.Apply(&keys[3], morning, 0), CHistoryRowModel::ADDED);
  std::vector<const void*> order;
  std::vector<std::string> texts;
  for (const auto& row : model.Rows()) {
    order.push_back(row.key);
    texts.push_back(row.timeText);
  }
  // By time this is 01:15, 09:00, 13:00 and 22:30, although 13:00 was applied first.
  EXPECT_EQ(order, (std::vector<const void*>{&keys[3], &keys[1], &keys[0], &keys[2]}));
  // the texts alone would sort 01 < 01(PM) < 09 < 10
  EXPECT_EQ(texts[1].substr(0, 8), "09:00:00");
  // The first eight characters are compared because the AM/PM part depends on the locale.
  EXPECT_EQ(texts[2].substr(0, 8), "01:00:00");
}

TEST(HistoryModel, RowsKeepArrivalOrderForEqualTimesAndUpdateInPlace) {
  CHistoryRowModel model;
  int first = 0, second = 0;
  CHistoryEntry connect = Entry(16);
  model.Apply(&first, connect, 0);
  model.Apply(&second, Entry(1), 0);
  connect.duration = 3725;
  // Applying a known key again refreshes its row and keeps its place. The preview is rebuilt too,
  // now with the playtime for 3725 seconds.
  EXPECT_EQ(model.Apply(&first, connect, 0), CHistoryRowModel::UPDATED);
  ASSERT_EQ(model.Rows().size(), 2u);
  EXPECT_EQ(model.Rows()[0].key, &first);
  EXPECT_EQ(model.Rows()[0].preview,
            "Now playing on \"Red \"Arena\"\" running at 10.0.0.5:27960.  Playtime: 1h2m5s");
  EXPECT_EQ(model.FindRow(&second), 1);
}

TEST(HistoryModel, RowsOnlyForTheShownDayAndUnfilteredTypes) {
  CHistoryRowModel model;
  int key = 0;
  // The last argument marks the type as filtered out, which is enough to ignore an entry of the
  // shown day.
  EXPECT_EQ(model.Apply(&key, Entry(32), 1), CHistoryRowModel::IGNORED);
  CHistoryEntry yesterday = Entry(16);
  // 25 hours before noon is about 11:00 on the day before, and stays on that day even when a clock
  // change moves it by an hour.
  yesterday.time -= 86400 + 3600;
  EXPECT_EQ(model.Apply(&key, yesterday, 0), CHistoryRowModel::IGNORED);
  EXPECT_TRUE(model.Rows().empty());
  model.SetDay(history_DayOf(yesterday.time));
  // The same key is ADDED here, not UPDATED, because the ignored calls left no row behind.
  EXPECT_EQ(model.Apply(&key, yesterday, 0), CHistoryRowModel::ADDED);
  EXPECT_EQ(model.Apply(nullptr, yesterday, 0), CHistoryRowModel::IGNORED);
}

TEST(HistoryModel, ClickDispatch) {
  // A made-up address that must never be dereferenced: the dispatch may test it for null and pass
  // it on in lParam.
  auto* server = reinterpret_cast<CServerRecord*>(0x1234);
  const LPARAM s = reinterpret_cast<LPARAM>(server);
  using T = CFriendsMessage;
  // The settings a row doesn't use often hold a value with a different outcome, so reading the
  // wrong one fails. In the row {1, 33, server, 3, 0, 2} the double click posts by player action
  // 2, while single-click action 3 would do nothing. An unknown player action such as 7 does
  // nothing, but an unknown server action such as 5 opens the server window.
  const struct {
    int doubleClick, type;
    CServerRecord* server;
    int single, doubleServer, doublePlayer;
    CHistoryClick::Kind kind;
    T::Target target;
    UINT message;
    WPARAM wParam;
  } cases[] = {
      // friend entries: the player actions
      {0, 32, server, 0, 0, 0, CHistoryClick::POST, T::SERVER_LIST, WM_SV_SERVERADDED, 2},
      {0, 33, server, 1, 0, 0, CHistoryClick::POST, T::TREE_VIEW, WM_SV_CONNECT, 0},
      {0, 32, server, 2, 0, 0, CHistoryClick::POST, T::SERVER_LIST, WM_SV_SERVERADDED, 3},
      {0, 32, server, 3, 0, 0, CHistoryClick::NONE, T::NONE, 0, 0},
      {1, 33, server, 3, 0, 2, CHistoryClick::POST, T::SERVER_LIST, WM_SV_SERVERADDED, 3},
      {1, 32, server, 3, 1, 7, CHistoryClick::NONE, T::NONE, 0, 0},
      // server entries: only the double click, by the server action
      {0, 16, server, 1, 1, 1, CHistoryClick::NONE, T::NONE, 0, 0},
      {1, 16, server, 3, 1, 0, CHistoryClick::CONNECT_ASKING_PASSWORD, T::NONE, 0, 0},
      {1, 17, server, 3, 0, 0, CHistoryClick::OPEN_SERVER_WINDOW, T::NONE, 0, 0},
      {1, 17, server, 3, 5, 0, CHistoryClick::OPEN_SERVER_WINDOW, T::NONE, 0, 0},
      // nothing without a server, nothing for the application entries
      {1, 16, nullptr, 0, 1, 0, CHistoryClick::NONE, T::NONE, 0, 0},
      {0, 32, nullptr, 0, 0, 0, CHistoryClick::NONE, T::NONE, 0, 0},
      {1, 1, server, 0, 1, 0, CHistoryClick::NONE, T::NONE, 0, 0},
  };
  for (const auto& c : cases) {
    const CHistoryClick click =
        history_ClickAction(c.doubleClick, c.type, c.server, c.single, c.doubleServer, c.doublePlayer);
    SCOPED_TRACE(testing::Message() << c.doubleClick << " " << c.type << " " << c.single);
    EXPECT_EQ(click.kind, c.kind);
    EXPECT_EQ(click.message.target, c.target);
    EXPECT_EQ(click.message.message, c.message);
    EXPECT_EQ(click.message.wParam, c.wParam);
    // Without a target no message is posted, so its lParam is left unchecked.
    if (c.target != T::NONE) {
      EXPECT_EQ(click.message.lParam, s);
    }
  }
}

int CompareNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()); }

std::vector<std::string> Names(const std::vector<CHistoryFolderCommand>& commands) {
  std::vector<std::string> names;
  for (const auto& c : commands) names.push_back(c.name);
  return names;
}

TEST(HistoryModel, FolderCommands) {
  const std::vector<CHistoryFolder> folders = {
      {0, kQuake3, "zeta"}, {1, kOtherGame, "other game"}, {2, kQuake3, ""},
      {3, kQuake3, "Alpha"}, {4, kQuake3, "mine"},        {5, kQuake3, "beta"},
  };
  // Slot 1 drops out for its game, slot 2 for its empty name and slot 4 as the folder the server
  // is already in. Slots 0, 3 and 5 then take ids 2024, 2025 and 2026, so skipped folders use up
  // no id.
  const auto commands = history_FolderCommands(folders, kQuake3, 4, &CompareNoCase);
  EXPECT_EQ(Names(commands), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  // ids in slot order, before the sort
  EXPECT_EQ(commands[0].command, 2025u);
  EXPECT_EQ(commands[0].slot, 3u);
  EXPECT_EQ(commands[1].command, 2026u);
  EXPECT_EQ(commands[2].command, 2024u);
  EXPECT_EQ(commands[2].slot, 0u);
  // a server in no folder keeps every named folder
  EXPECT_EQ(history_FolderCommands(folders, kQuake3, 0xFFFFFFFF).size(), 4u);
  EXPECT_TRUE(history_FolderCommands(folders, 99, 0xFFFFFFFF).empty());
}

TEST(HistoryModel, FolderCommandsCapAt127) {
  std::vector<CHistoryFolder> folders;
  // Names fall from f900 to f701 as slots rise, so name order is the reverse of slot order and
  // shows whether the cap comes before the sort.
  for (DWORD slot = 0; slot < 200; ++slot) folders.push_back({slot, kQuake3, "f" + std::to_string(900 - slot)});
  const auto commands = history_FolderCommands(folders, kQuake3, 0xFFFFFFFF, &CompareNoCase);
  ASSERT_EQ(commands.size(), 127u);
  UINT highest = 0;
  for (const auto& c : commands) highest = std::max(highest, c.command);
  EXPECT_EQ(highest, 2024u + 126);
  // Sorting before the cap would put f701 from slot 199 here instead.
  EXPECT_EQ(commands.front().slot, 126u);  // "f774", the smallest of the first 127
}

TEST(HistoryModel, ContextMenu) {
  const std::vector<CHistoryFolderCommand> folders = {{2025, 3, "Alpha"}, {2024, 0, "zeta"}};
  const auto menu = history_ContextMenu(kQuake3, folders, 1);
  // Stops the test on a wrong size, since the checks below index into the menu.
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[0].text, "Move to");
  ASSERT_EQ(menu[0].items.size(), 4u);
  EXPECT_EQ(menu[0].items[0].id, ID_HISTORY_NEW_FOLDER);
  EXPECT_EQ(menu[0].items[0].text, "New Folder...");
  // The entry with id 0 sits between the new folder command and the folders, and is gone when
  // there are no folders to list.
  EXPECT_EQ(menu[0].items[1].id, 0u);
  EXPECT_EQ(menu[0].items[2].id, 2025u);
  EXPECT_EQ(menu[0].items[3].text, "zeta");
  EXPECT_EQ(menu[1].id, ID_HISTORY_CONNECT);
  EXPECT_EQ(menu[1].text, "&Connect to Server");
  EXPECT_TRUE(menu[1].enabled);
  EXPECT_EQ(menu[2].id, ID_HISTORY_SETTINGS);
  EXPECT_EQ(menu[3].text, "Toolbars");
  ASSERT_EQ(menu[3].items.size(), 1u);
  EXPECT_EQ(menu[3].items[0].id, ID_HISTORY_TOOLBAR);
  EXPECT_EQ(menu[3].items[0].text, "History Filters");
  EXPECT_TRUE(menu[3].items[0].checked);

  // no folders of the game: "New Folder..." only
  const auto bare = history_ContextMenu(kQuake3, {}, 0);
  ASSERT_EQ(bare[0].items.size(), 1u);
  EXPECT_EQ(bare[0].items[0].id, ID_HISTORY_NEW_FOLDER);
  EXPECT_FALSE(bare[3].items[0].checked);
  // an entry without a game: the server commands are disabled
  const auto none = history_ContextMenu(0, folders, 0);
  // Folders are passed in here as well, but game type 0 keeps them out of the submenu.
  ASSERT_EQ(none[0].items.size(), 1u);
  EXPECT_FALSE(none[0].items[0].enabled);
  EXPECT_FALSE(none[1].enabled);
  EXPECT_TRUE(none[2].enabled);
}

TEST(HistoryModel, CommandStates) {
  // Folder ids run from 2024 to 2150, the 127 that the folder list can hand out, so 2151 is
  // disabled even with a game. Game type 0 disables the commands that need a server's game, while
  // settings and toolbar stay enabled.
  const struct {
    UINT command;
    int gameType, enabled;
  } cases[] = {
      {ID_HISTORY_CONNECT, 21, 1}, {ID_HISTORY_CONNECT, 0, 0}, {ID_HISTORY_NEW_FOLDER, 21, 1},
      {ID_HISTORY_NEW_FOLDER, 0, 0}, {2024, 21, 1},            {2150, 21, 1},
      {2150, 0, 0},                 {2151, 21, 0},            {ID_HISTORY_SETTINGS, 0, 1},
      {ID_HISTORY_TOOLBAR, 0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(history_CommandEnabled(c.command, c.gameType), c.enabled) << c.command;
  EXPECT_EQ(history_CommandChecked(ID_HISTORY_TOOLBAR, 1), 1);
  EXPECT_EQ(history_CommandChecked(ID_HISTORY_TOOLBAR, 0), 0);
  // The toolbar flag must not put a check mark on other commands.
  EXPECT_EQ(history_CommandChecked(ID_HISTORY_SETTINGS, 1), 0);
}

}  // namespace
