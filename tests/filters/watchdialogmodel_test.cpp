/*
 * Checks the data behind the watch dialog: the choices each item offers, the list of map names,
 * and the request that both are turned into. The first two tests pin the lists down one at a time.
 * The last feeds chosen values and entered maps through the enable rule and the request builder,
 * so that the two must agree on what counts as chosen. A value of -1 means disabled, while 0 is a
 * real choice.
 */
#include "filters/watchdialogmodel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "filters/serverwatch.h"

namespace {

std::vector<int> Values(const std::vector<CWatchChoice>& choices) {
  std::vector<int> values;
  for (const CWatchChoice& choice : choices) values.push_back(choice.value);
  return values;
}

TEST(WatchDialogModel, ChoicesOfTheFourItems) {
  const auto none = [](const std::string&) { return 0; };
  for (int item : {WATCH_ITEM_MIN_PLAYERS, WATCH_ITEM_MIN_FREE_SLOTS, WATCH_ITEM_PLAYERS_BELOW}) {
    const std::vector<CWatchChoice> choices = watchdlg_Choices(item, none);
    // One disabled entry plus the numbers 0 to 64 makes 66. A shorter list must stop the test
    // here, because index 65 is read below.
    ASSERT_EQ(choices.size(), 66u) << item;
    EXPECT_EQ(choices[0].value, -1);
    EXPECT_EQ(choices[0].key, std::string(watchdlg_ItemKey(item)) + ".disabled");
    EXPECT_EQ(choices[1].key, "");
    const bool descending = item == WATCH_ITEM_PLAYERS_BELOW;
    EXPECT_EQ(choices[1].value, descending ? 64 : 0) << item;
    EXPECT_EQ(choices[65].value, descending ? 0 : 64) << item;
  }
  // item 4: only the numbered keys the language file has, in number order
  const std::set<std::string> present{"watch_server.criteria.maps.mapchange.0",
                                      "watch_server.criteria.maps.mapchange.2",
                                      "watch_server.criteria.maps.mapchange.64",
                                      "watch_server.criteria.maps.mapchange.65"};
  // Number 65 is left out although its key is present, so the numbering ends at 64, and the
  // disabled choice comes first although its key is absent. Gaps close up, which is why index 2
  // holds value 2 and not 1.
  const std::vector<CWatchChoice> maps =
      watchdlg_Choices(WATCH_ITEM_MAP_CHANGE, [&](const std::string& key) { return present.count(key) ? 1 : 0; });
  EXPECT_EQ(Values(maps), (std::vector<int>{-1, 0, 2, 64}));
  EXPECT_EQ(maps[0].key, "watch_server.criteria.maps.mapchange.disabled");
  EXPECT_EQ(maps[2].key, "watch_server.criteria.maps.mapchange.2");
  EXPECT_EQ(Values(watchdlg_Choices(WATCH_ITEM_MAP_CHANGE, none)), std::vector<int>{-1});

  EXPECT_EQ(watchdlg_ValueImage(-1), WATCH_IMAGE_DISABLED);
  EXPECT_EQ(watchdlg_ValueImage(0), WATCH_IMAGE_CHOSEN);
}

TEST(WatchDialogModel, MapItemsTakeIdsAndTheEmptyOneStaysLast) {
  CWatchMapItems maps;
  ASSERT_EQ(maps.Items().size(), 1u);
  EXPECT_EQ(maps.Items()[0].id, 32);
  EXPECT_EQ(maps.SetText(32, ""), 0) << "nothing entered";
  // Filling the empty item 32 makes a new item in front of it and returns the new id; 0 means that
  // no item was made.
  EXPECT_EQ(maps.SetText(32, "q3dm1"), 33);
  EXPECT_EQ(maps.SetText(32, " q3dm7 "), 34);
  ASSERT_EQ(maps.Items().size(), 3u);
  EXPECT_EQ(maps.Items()[0].id, 33);
  EXPECT_EQ(maps.Items()[1].id, 34);
  EXPECT_EQ(maps.Items()[2].id, 32);
  EXPECT_EQ(maps.Items()[2].text, "");

  EXPECT_EQ(maps.SetText(33, "q3dm2"), 0) << "a filled item keeps its id";
  EXPECT_EQ(maps.SetText(34, "   "), 0) << "an erased item stays and is ignored";
  ASSERT_EQ(maps.Items().size(), 3u);
  EXPECT_EQ(maps.MapNames(), std::vector<std::string>{"q3dm2"});

  EXPECT_EQ(maps.Remove(32), 0) << "the empty item has no delete button";
  EXPECT_EQ(maps.Remove(99), 0);
  EXPECT_EQ(maps.Remove(33), 1);
  EXPECT_TRUE(maps.MapNames().empty());
  EXPECT_EQ(maps.SetText(32, "q3tourney2"), 35) << "ids are not reused";
}

TEST(WatchDialogModel, EnableRuleAndRequest) {
  struct Case {
    const char* what;
    // In the order minimum players, players below, minimum free slots, map change.
    int values[4];
    std::vector<std::string> texts;  // entered into item 32 in turn
    int combo;
    int canWatch;
    // Each criterion adds one bit: free slots 0x01, minimum players 0x02, maps 0x04, players below
    // 0x08, map change 0x10, together 0x1F. One that is not chosen leaves its number at -1. Combo
    // entry 2 yields action 0, as the row with trimmed maps shows.
    int flags, minPlayers, playersBelow, minFreeSlots, action;
    std::vector<std::string> names;
  } const cases[] = {
      {"nothing chosen", {-1, -1, -1, -1}, {}, 0, 0, 0, -1, -1, -1, 0, {}},
      {"only blank maps", {-1, -1, -1, -1}, {"  ", "\t"}, 1, 0, 0, -1, -1, -1, 1, {}},
      {"free slots 1", {-1, -1, 1, -1}, {}, 1, 1, 0x01, -1, -1, 1, 1, {}},
      {"0 is a choice", {0, -1, -1, -1}, {}, 0, 1, 0x02, 0, -1, -1, 0, {}},
      {"below 64", {-1, 64, -1, -1}, {}, 0, 1, 0x08, -1, 64, -1, 0, {}},
      {"map change", {-1, -1, -1, 0}, {}, 0, 1, 0x10, -1, -1, -1, 0, {}},
      {"maps trimmed", {-1, -1, -1, -1}, {" q3dm1", "", "q3dm7  "}, 2, 1, 0x04, -1, -1, -1, 0, {"q3dm1", "q3dm7"}},
      {"everything", {4, 10, 2, 0}, {"q3dm1"}, 1, 1, 0x1F, 4, 10, 2, 1, {"q3dm1"}},
  };
  for (const Case& c : cases) {
    CWatchMapItems maps;
    // Item 32 can take each text in turn because a filled text moves to a new id and leaves it
    // empty.
    for (const std::string& text : c.texts) maps.SetText(32, text);
    EXPECT_EQ(watchdlg_CanWatch(c.values, maps), c.canWatch) << c.what;
    const CWatchRequest request = watchdlg_BuildRequest(c.values, maps, c.combo);
    EXPECT_EQ(request.flags, c.flags) << c.what;
    EXPECT_EQ(request.minPlayers, c.minPlayers) << c.what;
    EXPECT_EQ(request.playersBelow, c.playersBelow) << c.what;
    EXPECT_EQ(request.minFreeSlots, c.minFreeSlots) << c.what;
    EXPECT_EQ(request.action, c.action) << c.what;
    EXPECT_EQ(request.mapNames, c.names) << c.what;
  }
}

}  // namespace
