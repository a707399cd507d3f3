// The context menus of the tree and of the server list as ordered items.
#include "shell/menumodels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "-" a separator, "Name{...}" a popup, an id with "!" when greyed and "*"
// when checked.
std::string Describe(const CMenuModel& menu) {
  // Items are joined by single blanks. The popup test comes before the id test, so a popup whose
  // own id is 0 is still written with its contents and not as a separator.
  std::string out;
  for (const CMenuItemModel& item : menu) {
    if (!out.empty()) out += ' ';
    if (item.isPopup) {
      // The name is the popup's text up to its first blank. A text without a blank gives npos, and
      // substr then takes the whole text. The recursion writes nested popups in the same notation.
      out += item.text.substr(0, item.text.find(' ')) + "{" + Describe(item.popup) + "}";
      continue;
    }
    if (item.id == 0) {
      out += '-';
      continue;
    }
    // The greyed mark precedes the check mark, so an item that is both reads "32951!*".
    out += std::to_string(item.id) + (item.enabled ? "" : "!") + (item.checked ? "*" : "");
  }
  return out;
}

// An id that is not in the menu gives "(none)", so a failed comparison shows readable text and a
// negative position is never used as an index.
std::string Text(const CMenuModel& menu, UINT id) {
  const int position = menu_FindModelItem(menu, id);
  return position < 0 ? "(none)" : menu[static_cast<size_t>(position)].text;
}

TEST(TreeMenu, EveryKindOfItem) {
  // The third value is the check mark, and the menu ids count from 2152 by position, not by entry
  // id: entry 7 becomes "2152*" and entry 9 becomes "2153".
  const std::vector<CTreeMenuEntry> entries = {{7, "CTF", 1}, {9, "Rocket Arena", 0}};
  // The top digit of code picks the kind of menu. The low part is often the game (0x15 is 21) but
  // not in 0x50000007, where 7 is the id of the CTF entry, so game is passed separately. The rows
  // with busy set are the ones where 33031 is enabled.
  const struct {
    DWORD code;
    DWORD game;
    const char* label;
    int busy;
    const char* items;
  } cases[] = {
      {0x10000015, 21, "Quake III Arena", 0, "&New{32788 32790} - 33077 33248 32962 32964 - 33259 116 32974 - 33031!"},
      {0x10000012, 18, "Music", 1, "&New{32788 32790} - 32894 33248 32962 32964 - 33259 116 32974 - 33031"},
      {0x90000015, 21, " Local Area Network", 0, "&New{32788! 32790!} - 33077 33248 32962 32964 - 32974 - 33031!"},
      {0x20000015, 21, "Internet Games", 0, "- 33077 33248 32962 32964 - 33259 32974 - 33031!"},
      {0x40000015, 21, "Mods", 0, "- 33077 33248 32962 32964 - Modifications{2152* 2153} - 33031!"},
      {0x50000007, 21, "CTF", 0, "- 33077 33248 32962 32964 - 117 Modifications{2152* 2153} - 33031!"},
      {0xE0000003, 21, "Mine", 1,
       "&New{32788 32790} - 33077 33248 32962 32964 - 32792 32791 32814 - 33024 33023 - 32974 - 33054 33031"},
      {0xFFFFFF, 0, " All Servers", 0, "- 33077 33248 32962 32964 - 33259 - 33031!"},
  };
  for (const auto& c : cases) {
    CTreeMenuInput input;
    input.code = c.code;
    input.game = c.game;
    input.label = c.label;
    input.busy = c.busy;
    input.entries = entries;
    std::vector<DWORD> table;
    EXPECT_EQ(c.items, Describe(menu_TreeContextMenu(input, &table))) << std::hex << c.code;
  }
}

// One input is reused throughout, so a field that a step does not set keeps its value from the
// step before.
TEST(TreeMenu, TextsFollowTheItem) {
  CTreeMenuInput input;
  input.code = 0xE0000003;
  input.game = 21;
  input.label = "Mine";
  CMenuModel menu = menu_TreeContextMenu(input, nullptr);
  EXPECT_EQ("Refresh \"Mine\"\tF6", Text(menu, 32964));
  EXPECT_EQ("Ping \"Mine\"\tF4", Text(menu, 33248));

  input.code = 0x10000012;
  input.game = 18;
  input.label = "Music";
  menu = menu_TreeContextMenu(input, nullptr);
  EXPECT_EQ("&Find Internet Music", Text(menu, 32894));
  EXPECT_EQ("&Hide Music", Text(menu, 116));

  input.code = 0x20000012;
  menu = menu_TreeContextMenu(input, nullptr);
  EXPECT_EQ("Refresh \"Internet Music\"\tF6", Text(menu, 32964));
  // The label is still "Music" here, yet the text says "Internet Games": for this kind of item the
  // name follows from the code and the game, not from the label.
  input.code = 0x20000015;
  input.game = 21;
  menu = menu_TreeContextMenu(input, nullptr);
  EXPECT_EQ("Ping \"Internet Games\"\tF4", Text(menu, 33248));

  // The same game and label as the earlier music steps, but this code puts the name in without
  // quotation marks.
  input.code = 0x60000012;
  input.game = 18;
  menu = menu_TreeContextMenu(input, nullptr);
  EXPECT_EQ("Refresh Internet Music\tF6", Text(menu, 32964));
  input.code = 0x50000007;
  input.game = 21;
  input.label = "CTF";
  menu = menu_TreeContextMenu(input, nullptr);
  EXPECT_EQ("Refresh \"CTF\"\tF6", Text(menu, 32964));
  EXPECT_EQ("&Hide", Text(menu, 117));
}

TEST(TreeMenu, TheModificationPopupHoldsAtMost127Entries) {
  CTreeMenuInput input;
  input.code = 0x40000015;
  input.game = 21;
  // Ids 100 to 229 are 130 entries, three more than fit. The first 127 are kept, so the last menu
  // id is 2152 + 126 = 2278 and the last table value is 100 + 126 = 226.
  for (DWORD id = 100; id < 230; ++id) input.entries.push_back({id, "entry " + std::to_string(id), 1});
  std::vector<DWORD> table;
  const CMenuModel menu = menu_TreeContextMenu(input, &table);
  const CMenuItemModel& popup = menu[static_cast<size_t>(menu_FindModelPopup(menu, TREE_MENU_MODS_POPUP))];
  ASSERT_EQ(127u, popup.popup.size());
  ASSERT_EQ(127u, table.size());
  EXPECT_EQ(2152u, popup.popup.front().id);
  EXPECT_EQ(2278u, popup.popup.back().id);
  EXPECT_EQ(100u, table.front());
  EXPECT_EQ(226u, table.back());
}

TEST(ServerMenu, ItemsFollowTheServer) {
  CServerMenuInput none;
  EXPECT_EQ("32790 57637 - 32962 33031! - 33029!", Describe(menu_ServerContextMenu(none)));

  // The password greys the plain join 32775 and leaves 33033 usable. The server's folder differs
  // from the shown one, which goes with item 33081; the next server, whose two folders are equal,
  // has no such item.
  CServerMenuInput locked;
  locked.hasServer = 1;
  locked.game = 21;
  locked.serverFolder = 0xE0000001;
  locked.shownFolder = 0xFFFFFF;
  locked.requiresPassword = 1;
  locked.canSpectate = 1;
  locked.moveTo = {{2024, "A"}};
  EXPECT_EQ(
      "Connect{32775! 33033 32951 33387!} 32818 33081 - 33055 Ping{32978 32979} 32977 - 32790 Move{33267 - 2024} "
      "57634 57637 32806 33373 - 32962 33031! - 33029",
      Describe(menu_ServerContextMenu(locked)));

  CServerMenuInput lan;
  lan.hasServer = 1;
  lan.game = 41;  // its join takes no password
  lan.serverFolder = 0x90000029;
  lan.shownFolder = 0x90000029;
  lan.watched = 1;
  lan.region = 1;
  // Spectating is switched on but not possible for this server, so 32951 is greyed and still keeps
  // its check mark.
  lan.spectateOn = 1;
  lan.busy = 1;
  EXPECT_EQ(
      "Connect{32775 33033! 32951!* 33387!} 32818 - 33097 Ping{32978 32979} 32977 - 32790 Move{33267} 57634 57637 "
      "32806 - 32962 33031 - 33029",
      Describe(menu_ServerContextMenu(lan)));

  CServerMenuInput all;
  all.hasServer = 1;
  all.game = 18;
  all.serverFolder = 0xFFFFFF;
  all.shownFolder = 0xE0000002;
  const CMenuModel menu = menu_ServerContextMenu(all);
  EXPECT_FALSE(menu[static_cast<size_t>(menu_FindModelItem(menu, 32818))].enabled);  // music
  EXPECT_FALSE(menu[static_cast<size_t>(menu_FindModelItem(menu, 32806))].enabled);  // All Servers
  EXPECT_GE(menu_FindModelItem(menu, 33081), 0);
}

}  // namespace
