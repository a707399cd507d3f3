// The filter list as the server list's workers use it: which filters apply
// to a server, when filters are alternatives, the matched list and its
// colours, the needs-ping flag per kind, copies, and Create Filter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/messages.h"
#include "core/records.h"
#include "filters/filterapply.h"
#include "filters/filtercreate.h"
#include "filters/filtereval.h"
#include "filters/filterfiles.h"
#include "filters/filterlist.h"
#include "filters/filterrule.h"
#include "filters/filterstore.h"
#include "filters/serverfilter.h"
#include "platform/winmsg.h"
#include "tests/support/tempdir.h"

namespace {

const COLORREF kNone = static_cast<COLORREF>(-1);

// A listed filter of the given game and rule lines, active unless told.
CServerFilter* MakeFilter(int gameType, const std::string& rules, int active = 1) {
  CServerFilter* filter = filter_NewFilter();
  filter_ReadText(filter, rules.data(), rules.size());
  filter->gameType = gameType;
  filter->active = active;
  return filter;
}

class FilterApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    str_InternInit();
    filter_SetEnabled(1);
  }
  void TearDown() override {
    filter_FreeAll();
    filter_SetEnabled(1);
    filter_UpdateNeedsPing(0);
    filter_UpdateNeedsPing(1);
    for (CServerRecord* s : m_servers) srv_FreeServer(s);
  }
  int Add(int gameType, const std::string& rules, int active = 1) {
    return filter_AddFilter(MakeFilter(gameType, rules, active));
  }
  CServerRecord* Server(int gameType, int ping, int players = 0) {
    CServerRecord* s = srv_Create("x", nullptr, "10.0.0.1:27960", nullptr, nullptr, nullptr, 0, 0, gameType);
    s->ping = ping;
    s->currentPlayers = players;
    m_servers.push_back(s);
    return s;
  }
  static std::vector<int> Matched(CServerRecord* s) {
    std::vector<int> positions;
    filter_GetMatchedFilters(s, &positions);
    return positions;
  }
  std::vector<CServerRecord*> m_servers;
};

TEST_F(FilterApplyTest, FiltersOfOtherGamesAndSwitchedOffFilteringPassEveryServer) {
  Add(GAME_QUAKE3, "if [$server_ping] < 100\n");
  CServerRecord* other = Server(GAME_QUAKE2, 300);
  EXPECT_EQ(filter_ApplyToServer(other), 1);
  EXPECT_TRUE(Matched(other).empty());

  CServerRecord* slow = Server(GAME_QUAKE3, 300);
  EXPECT_EQ(filter_ApplyToServer(slow), 0);
  CServerRecord* fast = Server(GAME_QUAKE3, 50);
  EXPECT_EQ(filter_ApplyToServer(fast), 1);
  EXPECT_EQ(Matched(fast), std::vector<int>{0});

  // Switched off: every server passes and keeps the list it had.
  filter_SetEnabled(0);
  fast->ping = 300;
  EXPECT_EQ(filter_ApplyToServer(slow), 1);
  EXPECT_EQ(filter_ApplyToServer(fast), 1);
  EXPECT_EQ(Matched(fast), std::vector<int>{0});
  EXPECT_EQ(filter_ApplyToServer(nullptr), 1);
}

TEST_F(FilterApplyTest, FiltersOverTheSameVariablesAreAlternatives) {
  struct Case {
    const char* first;
    const char* second;
    int ping, players;
    int passes;
    std::vector<int> matched;
  };
  const Case cases[] = {
      // Equal variable sets: one match suffices.
      {"if [$server_ping] < 100\n", "if [$server_ping] < 200\n", 150, 0, 1, {1}},
      {"if [$server_ping] < 100\n", "if [$server_ping] < 200\n", 250, 0, 0, {}},
      // Different sets: both must match.
      {"if [$server_ping] < 200\n", "if [$server_players_active] > 5\n", 150, 6, 1, {0, 1}},
      {"if [$server_ping] < 200\n", "if [$server_players_active] > 5\n", 150, 2, 0, {0}},
      // An empty set has no alternatives, not even another empty set.
      {"if 1 == 1\n", "if 1 == 2\n", 150, 0, 0, {0}},
      {"if 1 == 1\n", "", 150, 0, 0, {0}},  // no rules never match
  };
  for (const Case& c : cases) {
    filter_FreeAll();
    Add(0, c.first);
    Add(GAME_QUAKE3, c.second);
    CServerRecord* s = Server(GAME_QUAKE3, c.ping, c.players);
    EXPECT_EQ(filter_ApplyToServer(s), c.passes) << c.first << " / " << c.second << " ping " << c.ping;
    EXPECT_EQ(Matched(s), c.matched) << c.first << " / " << c.second;
  }
}

TEST_F(FilterApplyTest, EmptySlotsAndInactiveFiltersAreSkippedAndPositionsStay) {
  const int removed = Add(0, "if [$server_ping] > 1000\n");
  Add(0, "if [$server_ping] > 1000\n", 0);
  const int kept = Add(0, "if [$server_ping] < 100\n");
  filter_RemoveFilter(filter_GetFilter(removed));
  EXPECT_EQ(filter_GetCount(), 3);
  EXPECT_EQ(filter_GetFilter(removed), nullptr);
  CServerRecord* s = Server(GAME_QUAKE3, 50);
  EXPECT_EQ(filter_ApplyToServer(s), 1);
  EXPECT_EQ(Matched(s), std::vector<int>{kept});

  // A slot replaced by a filter that fails the server, as the editor's save
  // does it: the old one waits on the removed-filters list.
  filter_AddRemovedFilter(filter_GetFilter(kept));
  filter_SetFilterAt(kept, MakeFilter(0, "if [$server_ping] > 1000\n"));
  EXPECT_EQ(filter_ApplyToServer(s), 0);
  EXPECT_TRUE(Matched(s).empty());
  filter_SetFilterAt(7, nullptr);  // outside: ignored
  EXPECT_EQ(filter_GetCount(), 3);
}

TEST_F(FilterApplyTest, TheFirstMatchedFilterWithColoursGivesThem) {
  CServerFilter* plain = MakeFilter(0, "if [$server_ping] < 100\n");
  CServerFilter* text = MakeFilter(0, "if [$server_map] == \"q3dm17\"\n");
  text->textColor = 0x0000FF;
  CServerFilter* both = MakeFilter(0, "if [$server_players_active] >= 0\n");
  both->textColor = 0x00FF00;
  both->backgroundColor = 0xFF0000;
  for (CServerFilter* f : {plain, text, both}) filter_AddFilter(f);

  CServerRecord* s = Server(GAME_QUAKE3, 50);
  srv_SetMap(s, "q3dm17");
  ASSERT_EQ(filter_ApplyToServer(s), 1);
  int hasBackground = -1, hasText = -1;
  COLORREF background = 0, color = 0;
  ASSERT_EQ(filter_GetMatchedColors(s, &hasBackground, &background, &hasText, &color), 1);
  EXPECT_EQ(hasBackground, 0);
  EXPECT_EQ(hasText, 1);
  EXPECT_EQ(color, 0x0000FFu);

  srv_SetMap(s, "q3dm1");
  ASSERT_EQ(filter_ApplyToServer(s), 0);  // the map filter fails; its set has no alternative
  ASSERT_EQ(filter_GetMatchedColors(s, &hasBackground, &background, &hasText, &color), 1);
  EXPECT_EQ(hasBackground, 1);
  EXPECT_EQ(background, 0xFF0000u);
  EXPECT_EQ(color, 0x00FF00u);

  // Colours changed on the window side reach the workers once published.
  both->backgroundColor = kNone;
  both->textColor = kNone;
  filter_PublishFilter(both);
  EXPECT_EQ(filter_GetMatchedColors(s, &hasBackground, &background, &hasText, &color), 0);
}

// The editor's save copies a filter into the list: without its variable
// set the copy failed every server it did not match, alternatives or not.
TEST_F(FilterApplyTest, ACopyKeepsTheVariableSetAndStaysAnAlternative) {
  CServerFilter* source = MakeFilter(0, "if [$server_ping] < 100\n");
  CServerFilter* copy = filter_NewFilter();
  filter_SetText(copy->description, "old");
  ASSERT_EQ(filter_CopyFilter(copy, source), 1);
  EXPECT_EQ(copy->variableSet, std::vector<std::string>{"int_Var_Common_72"});
  EXPECT_EQ(copy->rules.size(), 1u);
  EXPECT_NE(copy->rules[0], source->rules[0]);
  EXPECT_STREQ(copy->description, "");
  filter_FreeFilter(source);  // the copy outlives its source

  filter_AddFilter(copy);
  Add(0, "if [$server_ping] < 200\n");
  CServerRecord* s = Server(GAME_QUAKE3, 150);
  EXPECT_EQ(filter_ApplyToServer(s), 1);
  EXPECT_EQ(Matched(s), std::vector<int>{1});
}

// The flag is the OR of both kinds' shares: switching a music filter off
// cleared it while a game filter still tested the ping, and a reload left
// only the game filters' share.
TEST_F(FilterApplyTest, NeedsPingHoldsWhileAnActiveFilterOfEitherKindTestsPing) {
  CServerFilter* music = MakeFilter(FILTER_MUSIC_GAMETYPE, "if [$server_ping_average] < 100\n");
  CServerFilter* game = MakeFilter(GAME_QUAKE3, "if left([$server_ping], 1) == 1\nand if [$server_responsetime] < 100\n");
  CServerFilter* argumentOnly = MakeFilter(GAME_QUAKE3, "if left([$server_ping], 1) == 1\n");
  filter_AddFilter(music);
  filter_AddFilter(game);
  filter_AddFilter(argumentOnly);
  filter_UpdateNeedsPing(0);
  filter_UpdateNeedsPing(1);
  EXPECT_EQ(g_filtersNeedPing.load(), 1);

  filter_SaveActive(music, 0);
  EXPECT_EQ(g_filtersNeedPing.load(), 1);  // the game filter still tests it
  filter_SaveActive(game, 0);
  EXPECT_EQ(g_filtersNeedPing.load(), 0);  // a ping inside an argument does not count
  filter_SaveActive(music, 1);
  EXPECT_EQ(g_filtersNeedPing.load(), 1);

  TempDir dir;
  mkdir(dir.File("Music").c_str(), 0755);
  dir.Write("Music/ping.svf", "game any\nactive 1\n");
  dir.Write("Music/stream.svf", "game music\nactive 1\nif [$server_ping] < 100\n");
  filter_ReloadAll((dir.Path() + "/").c_str(), 0);
  ASSERT_EQ(filter_GetCount(), 2);
  EXPECT_EQ(g_filtersNeedPing.load(), 1);
  dir.Write("Music/stream.svf", "game music\nactive 1\n");
  CRecordingTarget window;
  filter_ReloadAll((dir.Path() + "/").c_str(), window.Handle());
  EXPECT_EQ(g_filtersNeedPing.load(), 0);
  ASSERT_EQ(window.Messages().size(), 1u);
  EXPECT_EQ(window.Messages()[0].message, WM_SV_FILTERSRELOADED);
}

TEST_F(FilterApplyTest, CreateFilterMakesOneEqualityRulePerSelectedRule) {
  const std::string longValue(300, 'v');
  const std::vector<CFilterRuleText> selected = {
      {"sv_hostname", "value"}, {"g_gametype", "4"}, {std::string(300, 'K'), longValue}};
  CRecordingTarget frame;
  ASSERT_EQ(filter_PostCreateFilter(frame.Handle(), GAME_QUAKE3, selected), 1);
  EXPECT_EQ(filter_PostCreateFilter(frame.Handle(), GAME_QUAKE3, {}), 0);
  ASSERT_EQ(frame.Messages().size(), 1u);
  EXPECT_EQ(frame.Messages()[0].message, WM_SV_EDITFILTER);
  std::unique_ptr<CServerFilter, void (*)(CServerFilter*)> filter(
      reinterpret_cast<CServerFilter*>(frame.Messages()[0].lParam), filter_FreeFilter);

  EXPECT_STREQ(filter->description, "A new filter");
  EXPECT_FLOAT_EQ(filter->version, 1.0f);
  EXPECT_EQ(filter->gameType, GAME_QUAKE3);
  ASSERT_EQ(filter->rules.size(), 3u);
  const int conjunctions[] = {FILTER_CONJ_IF, FILTER_CONJ_AND_IF, FILTER_CONJ_AND_IF};
  for (size_t i = 0; i < 3; ++i) {
    const CFilterRule* rule = filter->rules[i];
    EXPECT_EQ(rule->conjunction, conjunctions[i]);
    EXPECT_EQ(rule->op, FILTER_OP_EQUAL);
    EXPECT_EQ(rule->left->type, FILTER_FUNC_RULE);
    ASSERT_EQ(rule->left->arguments.size(), 1u);
    EXPECT_EQ(rule->left->arguments[0]->type, FILTER_NODE_STRING);
    EXPECT_EQ(rule->right->type, FILTER_NODE_STRING);
  }
  EXPECT_EQ(std::string(filter->rules[2]->left->arguments[0]->stringValue), std::string(256, 'K'));
  EXPECT_EQ(std::string(filter->rules[2]->right->stringValue), std::string(256, 'v'));

  // Each rule holds for the server it was made from.
  CServerRecord* s = Server(GAME_QUAKE3, 50);
  srv_SetRule(s, "sv_hostname", "value", 1);
  srv_SetRule(s, "g_gametype", "4", 1);
  EXPECT_EQ(filter_EvaluateRule(filter->rules[0], s), 1);
  EXPECT_EQ(filter_EvaluateRule(filter->rules[1], s), 1);
  srv_SetRule(s, "sv_hostname", "other", 1);
  EXPECT_EQ(filter_EvaluateRule(filter->rules[0], s), 0);
}

}  // namespace
