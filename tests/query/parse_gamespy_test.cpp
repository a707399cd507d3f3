/*
 * Feeds hand-built replies to query_ParseGameSpyReply and checks what ends up in the server
 * record: texts, flags, counts, teams, players and rules. A test builds bytes with Status or
 * ByteBuilder, then either passes a record to Parse or lets ParseLan find or create one by sender
 * address. The larger tests are tables with a fresh record or sender for each row, because the
 * parser adds to what a record already holds. Tests that parse repeatedly into one record do so to
 * check what carries over between replies. The last tests cover odd, concurrent and truncated
 * input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_gamespy.h"
#include "query/replycommon.h"
#include "tests/query/binaryreply_fixture.h"
#include "tests/support/bytebuilder.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// "\k\v\k\v..." with the final key and the query id the servers append.
Bytes Status(const Pairs& pairs, bool final = true) {
  ByteBuilder b;
  // Pairs is a vector and not a map because order and repeats matter: several tests send the same
  // key twice or depend on which key comes first.
  for (const auto& p : pairs) b.pair(p.first, p.second);
  if (final) b.pair("final", "").pair("queryid", "12.1");
  return b.bytes();
}

// Binds the shared reply fixture to this one parser, so the tests name only the bytes and the
// record or sender.
class GameSpyTest : public binaryreply::ReplyTest {
 protected:
  // Hides the fixture's more general Parse, which takes the parser function as an argument. The
  // reply is bound directly to the given record, so no lookup by sender is needed.
  static int Parse(const Bytes& bytes, CServerRecord* server) {
    return query_ParseGameSpyReply(Reply(bytes, bytes.size(), server));
  }
  // Passes no record and sets the LAN argument to 1, so the parser has to settle the record from
  // the sender and the game the reply names.
  static int ParseLan(const Bytes& bytes, const std::string& sender) {
    return query_ParseGameSpyReply(Reply(bytes, bytes.size(), nullptr, 1, sender));
  }
  // The result points into the vector passed in, so callers keep that vector in a local variable
  // for as long as they use the pointer. It is null when no player has the id.
  static const binaryreply::PlayerView* Player(const std::vector<binaryreply::PlayerView>& players, int id) {
    for (const auto& p : players)
      if (p.id == id) return &p;
    return nullptr;
  }
  static std::string UniqueSender() {
    static int next = 0;
    ++next;
    return "10.7." + std::to_string(next / 200) + "." + std::to_string(next % 200 + 1) + ":7777";
  }
};

// ---- the reading rules ---------------------------------------------------------------

TEST_F(GameSpyTest, StatusReplyWithPlayersBotsAndFinal) {
  // With this switch on, a ping of 0 marks a player as a bot: x has ping 0 and y has 40, so one
  // bot is expected below.
  g_zeroPingPlayersAreBots = 1;
  CServerRecord* server = Server(GAME_UNREAL);
  ASSERT_EQ(Parse(Status({{"hostname", "A"},
                          {"numplayers", "2"},
                          {"player_0", "x"},
                          {"ping_0", "0"},
                          {"player_1", "y"},
                          {"ping_1", "40"}}),
                  server),
            0);
  EXPECT_EQ(Name(server), "A");
  EXPECT_EQ(server->currentPlayers.load(), 2);
  EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(server->bots.load(), 1);
  const auto players = Players(server);
  EXPECT_EQ(Player(players, 0)->isBot, 1);
  EXPECT_EQ(Player(players, 1)->isBot, 0);
  EXPECT_EQ(Player(players, 1)->ping, 40);
  EXPECT_EQ(server->queryScratch[1].load(), 1u);  // the final mark
  EXPECT_EQ(server->rulesReceived.load(), 1);
  EXPECT_EQ(server->playersReceived.load(), 1);
  // The query id is stored as the raw bits of a float in an integer slot. Copying the bytes
  // recovers 12.1, the id Status appends, where a plain conversion would give a meaningless
  // number.
  float id;
  const uint32_t bits = server->queryScratch[0].load();
  memcpy(&id, &bits, sizeof id);
  EXPECT_FLOAT_EQ(id, 12.1f);
  EXPECT_EQ(Rule(server, "hostname"), "A");
  // "final" only ends the reply: no rule of that name appears in the rules list
  for (const char* notRule : {"player_0", "ping_0", "numplayers", "queryid", "final"})
    EXPECT_EQ(Rule(server, notRule), "(none)") << notRule;
  // These fields show the reply was completed: it was counted once and the record is no longer
  // marked as being updated.
  EXPECT_EQ(server->answerCount.load(), 1);
  EXPECT_EQ(server->infoReceived.load(), 1);
  EXPECT_EQ(server->updateInProgress.load(), 0);
  EXPECT_EQ(server->gameType.load(), GAME_UNREAL);
}

TEST_F(GameSpyTest, ValuesKeepBackslashBlankExceptBeforeKnownKeys) {
  struct Case {
    std::string reply;
    std::vector<std::pair<std::string, std::string>> rules;
  } const cases[] = {
      {"\\motd\\a\\ b\\next\\v", {{"motd", "a\\ b"}, {"next", "v"}}},
      {"\\timelimit\\10\\ time remaining\\5", {{"timelimit", "10"}, {"time remaining", "5"}}},
      {"\\x\\1\\ team scores\\2\\ team names\\3", {{"x", "1"}, {"team scores", "2"}, {"team names", "3"}}},
      {"\\  padded\\v", {{"padded", "v"}}},
      {"\\k\\", {{"k", ""}}},
      {"\\k\\last", {{"k", "last"}}},  // the last byte belongs to the value
      {"\\k\\v\\dangling", {{"k", "v"}, {"dangling", "(none)"}}},
  };
  for (const Case& c : cases) {
    CServerRecord* server = Server(GAME_UNREAL);
    ASSERT_EQ(Parse(ByteBuilder().text(c.reply).bytes(), server), 0) << c.reply;
    for (const auto& rule : c.rules) EXPECT_EQ(Rule(server, rule.first.c_str()), rule.second) << c.reply;
  }
  // the time-limit text took the first value only
  CServerRecord* server = Server(GAME_UNREAL);
  // Parsed again on its own record to check the text field: the 5 belongs to a separate rule and
  // must not replace or extend the 10.
  Parse(ByteBuilder().text("\\timelimit\\10\\ time remaining\\5").bytes(), server);
  EXPECT_EQ(Text(server, SRV_TEXT_TIMELIMIT), "10");
}

TEST_F(GameSpyTest, LongKeysAndValuesAreCut) {
  CServerRecord* server = Server(GAME_UNREAL);
  // Both texts exceed their limits: 300 key characters are cut to 255 and 1500 value characters to
  // 1022. The "after" pair shows that the surplus is skipped and not read as the next key.
  const std::string longKey(300, 'k');
  const std::string longValue(1500, 'v');
  ASSERT_EQ(Parse(Status({{longKey, "1"}, {"big", longValue}, {"after", "ok"}}), server), 0);
  EXPECT_EQ(Rule(server, std::string(255, 'k').c_str()), "1");
  EXPECT_EQ(Rule(server, "big"), std::string(1022, 'v'));
  EXPECT_EQ(Rule(server, "after"), "ok");
}

// ---- server keys -------------------------------------------------------------------------

TEST_F(GameSpyTest, ServerKeysTable) {
  // Each row sends its pairs to a server of the given game and checks one text field. The same key
  // can go to different fields: gametype fills the modification for game 8 but the game type for
  // 72 and 53, in lower case and cut to 31 characters. A second adminname does not replace the
  // first. In names, runs of one letter shrink to three, so seven a's become "aaa". The trailing x
  // after 120 n's is lost, so the cut comes before the shrinking.
  struct Case {
    int game;
    Pairs pairs;
    SrvTextField field;
    std::string expected;
  } const cases[] = {
      {8, {{"gamever", "436"}}, SRV_TEXT_VERSION, "436"},
      {8, {{"hostport", "7777"}}, SRV_TEXT_JOINPORT, "7777"},
      {8, {{"timelimit", "20"}}, SRV_TEXT_TIMELIMIT, "20"},
      {8, {{"time limit", "21"}}, SRV_TEXT_TIMELIMIT, "21"},
      {8, {{"fraglimit", "30"}}, SRV_TEXT_FRAGLIMIT, "30"},
      {8, {{"frag limit", "31"}}, SRV_TEXT_FRAGLIMIT, "31"},
      {8, {{"ChangeLevels", "TRUE"}}, SRV_TEXT_SAMELEVEL, "Yes"},
      {8, {{"changelevels", "False"}}, SRV_TEXT_SAMELEVEL, "No"},
      {8, {{"mapname", "DM-Deck16"}}, SRV_TEXT_MAP, "DM-Deck16"},
      {8, {{"details", "hello"}}, SRV_TEXT_COMMENTS, "hello"},
      {8, {{"gametype", "DeathMatchPlus"}}, SRV_TEXT_MODIFICATION, "deathmatchplus"},
      {72, {{"gametype", "xDeathMatch"}}, SRV_TEXT_GAMETYPE, "xdeathmatch"},
      {53, {{"gametype", std::string(40, 'C')}}, SRV_TEXT_GAMETYPE, std::string(31, 'c')},
      {8, {{"modname", "Tactical"}}, SRV_TEXT_MODIFICATION, "tactical"},
      {8, {{"gameid", "RocketArena"}}, SRV_TEXT_MODIFICATION, "rocketarena"},
      {8, {{"mutators", "InstaGib"}}, SRV_TEXT_MODE, "InstaGib"},
      {8, {{"adminname", "Bob"}, {"adminemail", "b@x"}, {"adminname", "Eve"}}, SRV_TEXT_COMMENTS,
       "Admin: Bob E-mail: b@x"},
      {8, {{"hostname", "aaaaaaab  c"}}, SRV_TEXT_NAME, "aaab  c"},
      {8, {{"hostname", std::string(120, 'n') + "x"}}, SRV_TEXT_NAME, "nnn"},
  };
  // Counted from 1 and printed on failure, so a failing row can be found in the table.
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    CServerRecord* server = Server(c.game);
    ASSERT_EQ(Parse(Status(c.pairs), server), 0) << row;
    EXPECT_EQ(Text(server, c.field), c.expected) << row;
  }
}

TEST_F(GameSpyTest, FlagsAndCounts) {
  // Each row lists the expected values in the order of the fields. Any value that is not
  // understood leaves a flag as it was, so "1" then "maybe" stays 1, while "1" then "f" clears it.
  // Negative counts end as 0, and "demo" inside gamever sets the demo mark.
  struct Case {
    Pairs pairs;
    int dedicated, password, punkBuster, current, max, reserved, demo;
  } const cases[] = {
      {{{"dedic", "1"}}, 1, 0, 0, 0, 0, 0, 0},
      {{{"dedicated", "YES"}}, 1, 0, 0, 0, 0, 0, 0},
      {{{"dedicated", "NO"}}, 0, 0, 0, 0, 0, 0, 0},
      {{{"dedicated", "2"}}, 1, 0, 0, 0, 0, 0, 0},
      {{{"PasswordProtection", "1"}}, 0, 1, 0, 0, 0, 0, 0},
      {{{"password", "T"}}, 0, 1, 0, 0, 0, 0, 0},
      {{{"password", "t"}}, 0, 1, 0, 0, 0, 0, 0},
      {{{"password", "1"}, {"password", "maybe"}}, 0, 1, 0, 0, 0, 0, 0},  // anything else leaves it
      {{{"password", "1"}, {"password", "f"}}, 0, 0, 0, 0, 0, 0, 0},
      {{{"password", "1"}, {"PasswordProtection", "0"}}, 0, 0, 0, 0, 0, 0, 0},
      {{{"sv_punkbuster", "1"}}, 0, 0, 1, 0, 0, 0, 0},
      {{{"numplayers", "-3"}, {"maxplayers", "-1"}}, 0, 0, 0, 0, 0, 0, 0},
      {{{"numplayers", "5"}, {"maxplayers", "16"}, {"reservedslots", "2"}}, 0, 0, 0, 5, 16, 2, 0},
      {{{"gamever", "demo 2.1"}}, 0, 0, 0, 0, 0, 0, 1},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    CServerRecord* server = Server(GAME_UNREAL);
    ASSERT_EQ(Parse(Status(c.pairs), server), 0) << row;
    EXPECT_EQ(server->dedicated.load(), c.dedicated) << row;
    EXPECT_EQ(server->passwordFlag.load(), c.password) << row;
    // The password state is held in two fields, and each row expects both to change together.
    EXPECT_EQ(server->passwordFlag2.load(), c.password) << row;
    EXPECT_EQ(server->punkBuster.load(), c.punkBuster) << row;
    EXPECT_EQ(server->currentPlayers.load(), c.current) << row;
    EXPECT_EQ(server->maxPlayers.load(), c.max) << row;
    EXPECT_EQ(server->reservedSlots.load(), c.reserved) << row;
    EXPECT_EQ(server->demo.load(), c.demo) << row;
  }
}

TEST_F(GameSpyTest, TeamSlots) {
  CServerRecord* server = Server(GAME_UNREAL);
  // Slots 3 and 15 are valid, while 16, 20 and -1 fall outside the table and must be ignored. The
  // teamname values also choose a colour: "axis" gives slot 1 0xFF7F7F and "Allied" gives slot 2
  // 0x7F7FFF, whatever the letter case.
  ASSERT_EQ(Parse(Status({{"team_t3", "Wolves"},
                          {"teamname_1", "axis"},
                          {"teamname_2", "Allied"},
                          {"score_t3", "42"},
                          {"score_t20", "9"},
                          {"team_t16", "far"},
                          {"team_t-1", "negative"},
                          {"score_t15", "7"}}),
                  server),
            0);
  EXPECT_EQ(TeamName(server, 3), "Wolves");
  EXPECT_EQ(TeamName(server, 1), "axis");
  EXPECT_EQ(server->teamColors[1].load(), 0xFF7F7Fu);
  EXPECT_EQ(server->teamColors[2].load(), 0x7F7FFFu);
  EXPECT_EQ(server->teamScores[3].load(), 42);
  EXPECT_EQ(server->teamScores[15].load(), 7);
  // Checks every other slot, so a score for slot 20 or a bad number cannot have landed in a
  // neighbour by wrapping or clamping.
  for (int slot = 0; slot < SRV_TEAM_COUNT; ++slot) {
    if (slot == 3 || slot == 15) continue;
    EXPECT_EQ(server->teamScores[slot].load(), 0) << slot;
  }
  // Team keys are used up even when their slot is out of range: score_t20 changes no score, yet it
  // is not listed as a rule either.
  for (const char* notRule : {"team_t3", "teamname_1", "score_t3", "score_t20"})
    EXPECT_EQ(Rule(server, notRule), "(none)") << notRule;
}

// ---- player keys ---------------------------------------------------------------------------

TEST_F(GameSpyTest, PlayerKeysTable) {
  // Fields a row does not mention must stay 0 or empty. The packed colour is the top colour plus
  // 16 times the bottom one, so "Green" gives 14 + 14 * 16 = 238. Color 17 keeps its full value on
  // top but only 1 below: 17 + 16 = 33. Colour names and team numbers use different codes: "Blue"
  // is 13, while team 1 of game 24 is called Blue and gets 14. A score counts as frags for game 8
  // and as score for game 53. Negative enemy, honor and characterlevel values change nothing.
  struct Case {
    int game;
    Pairs pairs;
    int frags, deaths, score, honor, level, packed, ping;
    std::string name, colorText;
  } const cases[] = {
      {8, {{"frags_0", "5"}}, 5, 0, 0, 0, 0, 0, 0, "", ""},
      {8, {{"kills_0", "6"}}, 6, 0, 0, 0, 0, 0, 0, "", ""},
      {8, {{"score_0", "7"}}, 7, 0, 0, 0, 0, 0, 0, "", ""},
      {53, {{"score_0", "7"}}, 0, 0, 7, 0, 0, 0, 0, "", ""},
      {8, {{"scored_0", "8"}}, 0, 0, 8, 0, 0, 0, 0, "", ""},
      {8, {{"deaths_0", "2"}}, 0, 2, 0, 0, 0, 0, 0, "", ""},
      {8, {{"kia_0", "3"}}, 0, 3, 0, 0, 0, 0, 0, "", ""},
      {8, {{"enemy_0", "-4"}}, 0, 0, 0, 0, 0, 0, 0, "", ""},
      {8, {{"enemy_0", "4"}}, 0, 0, 4, 0, 0, 0, 0, "", ""},
      {8, {{"honor_0", "-1"}}, 0, 0, 0, 0, 0, 0, 0, "", ""},
      {8, {{"honor_0", "9"}}, 0, 0, 0, 9, 0, 0, 0, "", ""},
      {8, {{"level_0", "11"}}, 0, 0, 0, 0, 11, 0, 0, "", ""},
      {8, {{"ping_0", "55"}}, 0, 0, 0, 0, 0, 0, 55, "", ""},
      {8, {{"color_0", "Green"}}, 0, 0, 0, 0, 0, 14 + 14 * 16, 0, "", ""},
      {8, {{"color_0", "Red"}}, 0, 0, 0, 0, 0, 4 + 4 * 16, 0, "", ""},
      {8, {{"color_0", "Yellow"}}, 0, 0, 0, 0, 0, 12 + 12 * 16, 0, "", ""},
      {8, {{"color_0", "Blue"}}, 0, 0, 0, 0, 0, 13 + 13 * 16, 0, "", ""},
      {8, {{"color_0", "17"}}, 0, 0, 0, 0, 0, 17 + 1 * 16, 0, "", ""},
      {40, {{"race_0", "0"}}, 0, 0, 0, 0, 0, 4 + 4 * 16, 0, "", ""},
      {40, {{"race_0", "1"}}, 0, 0, 0, 0, 0, 13 + 13 * 16, 0, "", ""},
      {40, {{"race_0", "2"}}, 0, 0, 0, 0, 0, 0, 0, "", ""},
      {24, {{"team_0", "0"}}, 0, 0, 0, 0, 0, 4 + 4 * 16, 0, "", "Red"},
      {24, {{"team_0", "1"}}, 0, 0, 0, 0, 0, 14 + 14 * 16, 0, "", "Blue"},
      {24, {{"team_0", "2"}}, 0, 0, 0, 0, 0, 3 + 3 * 16, 0, "", "Green"},
      {24, {{"team_0", "3"}}, 0, 0, 0, 0, 0, 12 + 12 * 16, 0, "", "Gold"},
      {24, {{"team_0", "7"}}, 0, 0, 0, 0, 0, 0, 0, "", "NONE"},
      {8, {{"team_0", "2"}}, 0, 0, 0, 0, 0, 2 + 2 * 16, 0, "", ""},
      {8, {{"team_0", "30"}}, 0, 0, 0, 0, 0, 14 + 14 * 16, 0, "", ""},
      {8, {{"team_0", "-2"}}, 0, 0, 0, 0, 0, 0, 0, "", ""},
      {51, {{"team_0", "AGP_TeamInfo1"}}, 0, 0, 0, 0, 0, 1 + 1 * 16, 0, "", ""},
      {8, {{"playername_0", "hero"}, {"charactername", "Conan"}, {"characterlevel", "-5"}}, 0, 0, 0, 0, 0, 0, 0,
       "Conan", ""},
      {8, {{"playername_0", "hero"}, {"characterlevel", "12"}}, 0, 0, 0, 0, 12, 0, 0, "hero", ""},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    CServerRecord* server = Server(c.game);
    ASSERT_EQ(Parse(Status(c.pairs), server), 0) << row;
    const auto players = Players(server);
    // One player is expected even where the value is refused, as with an enemy of -4: the numbered
    // key alone creates the player.
    ASSERT_EQ(players.size(), 1u) << row;
    const auto& p = players[0];
    EXPECT_EQ(p.id, 0) << row;
    EXPECT_EQ(p.frags, c.frags) << row;
    EXPECT_EQ(p.deaths, c.deaths) << row;
    EXPECT_EQ(p.score, c.score) << row;
    EXPECT_EQ(p.packed, c.packed) << row;
    EXPECT_EQ(p.ping, c.ping) << row;
    EXPECT_EQ(p.name, c.name) << row;
    EXPECT_EQ(p.colorText, c.colorText) << row;
    // Honor and level are read straight from the record, so the player lock is held. The checks
    // inside are EXPECT and not ASSERT, because an early return would leave the lock taken.
    srv_LockPlayers(server);
    EXPECT_EQ(server->players[0]->honor, c.honor) << row;
    EXPECT_EQ(server->players[0]->level, c.level) << row;
    srv_UnlockPlayers(server);
    for (const auto& pair : c.pairs) EXPECT_EQ(Rule(server, pair.first.c_str()), "(none)") << row;
  }
}

TEST_F(GameSpyTest, UnrealTournamentNamesTeamSlotsAndReadsOnAfterTeamKey) {
  CServerRecord* server = Server(GAME_UNREALTOURNAMENT);
  // The map name follows the team key, so it is only found if reading goes on after the team has
  // been handled. Team 3 becomes colour 12, named Gold.
  ASSERT_EQ(Parse(Status({{"player_2", "p"}, {"team_2", "3"}, {"mapname", "CTF-Face"}}), server), 0);
  const auto players = Players(server);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].id, 2);
  EXPECT_EQ(players[0].top, 12);
  EXPECT_EQ(players[0].bottom, 12);
  EXPECT_EQ(players[0].colorText, "Gold");
  EXPECT_EQ(Map(server), "CTF-Face");
  // Team names are stored at the colour code and not at the team number, so Red is in slot 4 and
  // Gold in slot 12. Slot 0 holds NONE.
  const char* const names[][2] = {{"4", "Red"}, {"14", "Blue"}, {"3", "Green"}, {"12", "Gold"}, {"0", "NONE"}};
  for (const auto& n : names) EXPECT_EQ(TeamName(server, atoi(n[0])), n[1]);
}

TEST_F(GameSpyTest, IgnoredKeysAreNeitherPlayersNorRules) {
  CServerRecord* server = Server(GAME_UNREAL);
  // Two of these depend on context: race_0 sets a colour for game 40 but is dropped here, and
  // charactername has no earlier player to rename, so it must not create one.
  const Pairs ignored = {{"topstatus_0", "1"}, {"skin_0", "s"},  {"character_0", "c"}, {"keyhash_0", "k"},
                         {"face_0", "f"},      {"goal_0", "g"},  {"leader_0", "l"},    {"mesh_0", "m"},
                         {"ngsecret_0", "n"},  {"class_0", "c"}, {"roe_0", "r"},       {"playertype", "t"},
                         {"race_0", "1"},      {"charactername", "nobody"}};
  ASSERT_EQ(Parse(Status(ignored), server), 0);
  EXPECT_TRUE(Players(server).empty());
  for (const auto& pair : ignored) EXPECT_EQ(Rule(server, pair.first.c_str()), "(none)") << pair.first;
}

TEST_F(GameSpyTest, PlayerNumbersAreBoundedForEveryPrefix) {
  CServerRecord* server = Server(GAME_UNREAL);
  // Numbers are clamped to 0 to 63: 200, 64 and the overflowing 99999999999 all become 63, while
  // -5 and the unreadable x become 0. Six pairs therefore make just two players, and charactername
  // renames player 63, the last one named.
  ASSERT_EQ(Parse(Status({{"player_200", "big"},
                          {"ping_99999999999", "30"},
                          {"frags_-5", "4"},
                          {"deaths_x", "2"},
                          {"playername_64", "char"},
                          {"charactername", "renamed"}}),
                  server),
            0);
  const auto players = Players(server);
  ASSERT_EQ(players.size(), 2u);
  const auto* last = Player(players, 63);
  const auto* first = Player(players, 0);
  ASSERT_NE(last, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(last->name, "renamed");
  EXPECT_EQ(last->ping, 30);
  EXPECT_EQ(first->frags, 4);
  EXPECT_EQ(first->deaths, 2);
}

TEST_F(GameSpyTest, PlayersArePurgedAtTheNumplayersKeyOfTheNextReply) {
  CServerRecord* server = Server(GAME_UNREAL);
  ASSERT_EQ(Parse(Status({{"numplayers", "2"}, {"player_0", "x"}, {"player_1", "y"}}), server), 0);
  EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"x", "y"}));
  // y is gone from the second reply, but the purge runs at the numplayers key
  // of the reply after it
  ASSERT_EQ(Parse(Status({{"numplayers", "1"}, {"player_0", "x"}}), server), 0);
  EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"x", "y"}));
  // At this reply's numplayers key, y is missing from the reply before, so it is removed. One
  // reply earlier, the one before still contained y.
  ASSERT_EQ(Parse(Status({{"numplayers", "1"}, {"player_0", "x"}}), server), 0);
  EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"x"}));
  // a reply without numplayers purges nobody
  ASSERT_EQ(Parse(Status({{"hostname", "h"}}), server), 0);
  // Sent twice because removal lags by one reply: after a single reply without players, x would
  // still be there even if the purge had run.
  ASSERT_EQ(Parse(Status({{"hostname", "h"}}), server), 0);
  EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"x"}));
}

// ---- which game ----------------------------------------------------------------------------

TEST_F(GameSpyTest, GameDetectionTable) {
  // Most names match in any letter case, such as "UT2004", and a trailing d as in "ut2d" adds the
  // demo mark. Where no gamename is sent, other keys can decide, such as vietnam. The last two
  // rows fix the priority: a gamename found first ends the search, and one found later overrides
  // an earlier hint.
  struct Case {
    Pairs pairs;
    int game;
    int demo;
  } const cases[] = {
      {{{"gamename", "armygame"}}, 51, 0},
      {{{"gamename", "AVP2"}}, 40, 0},
      {{{"gamename", "bfield1942ps2"}}, 53, 0},
      {{{"gamename", "blood2"}}, 14, 0},
      {{{"gamename", "bgate"}}, 16, 0},
      {{{"gamename", "ccrenegade"}}, 45, 0},
      {{{"gamename", "daikatana"}}, 66, 0},
      {{{"gamename", "drakan"}}, 29, 0},
      {{{"gamename", "freedomforce"}}, 50, 0},
      {{{"gamename", "globalops"}}, 52, 0},
      {{{"gamename", "jbnightfire"}}, 57, 0},
      {{{"gamename", "kingpin"}}, 22, 0},
      {{{"gamename", "mohaa"}}, 41, 0},
      {{{"gamename", "mohaab"}}, 70, 0},
      {{{"gamename", "MOHAAS"}}, 55, 0},
      {{{"gamename", "mohpa"}}, 82, 0},
      {{{"gamename", "nerfarena"}}, 25, 0},
      {{{"gamename", "neverwinter nights"}}, 49, 0},
      {{{"gamename", "nolf"}}, 36, 0},
      {{{"gamename", "nolf2"}}, 54, 0},
      {{{"gamename", "opflashr"}}, 46, 0},
      {{{"gamename", "projectigi2r"}}, 56, 0},
      {{{"gamename", "roguespear"}}, 28, 0},
      {{{"gamename", "rune"}}, 35, 0},
      {{{"gamename", "serioussamse"}}, 59, 0},
      {{{"gamename", "serioussam"}}, 43, 0},
      {{{"gamename", "shogo"}}, 11, 0},
      {{{"gamename", "sofretail"}}, 31, 0},
      {{{"gamename", "southpark"}}, 23, 0},
      {{{"gamename", "turok2"}}, 19, 0},
      {{{"gamename", "unreal2"}}, 69, 0},
      {{{"gamename", "Unreal2"}}, 8, 0},  // unreal2 is compared with case
      {{{"gamename", "unreal"}}, 8, 0},
      {{{"gamename", "ut2"}}, 48, 0},
      {{{"gamename", "ut2d"}}, 48, 1},
      {{{"gamename", "ut2004d"}}, 72, 1},
      {{{"gamename", "UT2004"}}, 72, 0},
      {{{"gamename", "ut"}}, 24, 0},
      {{{"gamename", "wot"}}, 27, 0},
      {{{"gamever", "shogo 2.2"}}, 11, 0},
      {{{"gametype", "DiscArena"}}, 65, 0},
      {{{"gametype", "MultiplayerLightcycles"}}, 65, 0},
      {{{"vietnam", "1"}}, 71, 0},
      {{{"hbver", "1"}}, 71, 0},
      {{{"uver", "1"}}, 71, 0},
      {{{"gamename", "ut"}, {"vietnam", "1"}}, 24, 0},  // detection stops at gamename
      {{{"vietnam", "1"}, {"gamename", "nolf"}}, 36, 0},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    // A new address per row means the lookup below can only find a record this very reply created.
    const std::string sender = UniqueSender();
    ASSERT_EQ(ParseLan(Status(c.pairs), sender), 0) << row;
    // The record is looked up under the expected game, so a wrong detection shows up here as a
    // null pointer.
    CServerRecord* record = srv_FindServer(c.game, sender);
    ASSERT_NE(record, nullptr) << row;
    EXPECT_EQ(record->gameType.load(), c.game) << row;
    EXPECT_EQ(record->demo.load(), c.demo) << row;
    EXPECT_EQ(record->lanFlag.load(), 1) << row;
    // The tree code carries the game number in its low bits: game 24 gives 0x90000018.
    EXPECT_EQ(record->treeItemCode.load(), 0x90000000u | static_cast<unsigned>(c.game)) << row;
  }
}

TEST_F(GameSpyTest, QueryRepliesRetypeTheirRecordOnlyWhenTheyNameAGame) {
  CServerRecord* server = Server(GAME_UNREAL);
  // The record starts as Unreal and takes the type the reply names. The unknown name in the next
  // reply must then leave that new type alone, not restore the old one.
  ASSERT_EQ(Parse(Status({{"gamename", "ut"}}), server), 0);
  EXPECT_EQ(server->gameType.load(), GAME_UNREALTOURNAMENT);
  ASSERT_EQ(Parse(Status({{"gamename", "somethingelse"}}), server), 0);
  EXPECT_EQ(server->gameType.load(), GAME_UNREALTOURNAMENT);

  // the split header of the newer protocol names no game: the record keeps
  // its type rather than becoming type 0, which no query serves
  CServerRecord* other = Server(GAME_BATTLEFIELD1942);
  const Bytes split = ByteBuilder().hex("00 5d ac 81").text("\\hostname\\H").bytes();
  ASSERT_EQ(Parse(split, other), 0);
  EXPECT_EQ(other->gameType.load(), GAME_BATTLEFIELD1942);
}

TEST_F(GameSpyTest, UnnamedRepliesFindTheirSenderInTheRegistriesInOrder) {
  const std::string sender = UniqueSender();
  // Both records share one sender and the reply names no game, so only the order in which the
  // registries are asked decides which one is updated.
  CServerRecord* bf = Server(GAME_BATTLEFIELD1942, sender);
  CServerRecord* ut = Server(GAME_UNREALTOURNAMENT, sender);
  srv_RegisterServer(GAME_BATTLEFIELD1942, bf, 1);
  srv_RegisterServer(GAME_UNREALTOURNAMENT, ut, 1);
  const Bytes reply = Status({{"hostname", "found"}});
  // A null record with the LAN argument at 0 forces the lookup by sender. The other record keeps
  // the fixture's "old name", which shows that the search stops at the first match.
  ASSERT_EQ(query_ParseGameSpyReply(Reply(reply, reply.size(), nullptr, 0, sender)), 0);
  EXPECT_EQ(Name(ut), "found");  // 24 is asked before 53
  EXPECT_EQ(Name(bf), "old name");

  // an unknown LAN sender whose reply names no game is dropped
  const std::string stranger = UniqueSender();
  EXPECT_EQ(ParseLan(reply, stranger), -1);
  // A return of -1 alone would not show that no record was left behind, so three registries are
  // asked for the stranger.
  for (int game : {8, 24, 72}) EXPECT_EQ(srv_FindServer(game, stranger), nullptr);
  // and so is a query reply from a sender nobody knows
  const Bytes named = Status({{"gamename", "ut"}});
  // Naming a game is not enough here: only LAN replies may create a record, and a query reply
  // needs one that already exists.
  EXPECT_EQ(query_ParseGameSpyReply(Reply(named, named.size(), nullptr, 0, stranger)), -1);
  EXPECT_EQ(query_ParseGameSpyReply(nullptr), -1);
}

TEST_F(GameSpyTest, ShutDownDropsTheReply) {
  CServerRecord* server = Server(GAME_UNREAL);
  g_shutdown = 1;
  // EXPECT lets the test go on after a failure, so the global shutdown flag is cleared before the
  // test ends and cannot make later tests drop their replies.
  EXPECT_EQ(Parse(Status({{"hostname", "new"}}), server), -1);
  g_shutdown = 0;
  EXPECT_EQ(Name(server), "old name");
  EXPECT_EQ(server->answerCount.load(), 0);
}

TEST_F(GameSpyTest, AmericasArmyLineReply) {
  // The line holds a word, the port, the name and then current/max. The counts come from the last
  // word, so the slash and the blank in "a/b c" stay in the name. With only counts after the port
  // the name is set to empty, and with nothing after the port the old name and zero counts remain.
  struct Case {
    std::string line;
    std::string port, name;
    int current, max;
  } const cases[] = {
      {"armyops 1716 My Server 5/24", "1716", "My Server", 5, 24},
      {"ARMYOPS 1716 a/b c 3/8\n", "1716", "a/b c", 3, 8},
      {"unreal 7777 Plain 0/16", "7777", "Plain", 0, 16},
      {"armyops 1716 2/4", "1716", "", 2, 4},
      {"armyops 1716", "1716", "old name", 0, 0},
  };
  for (const Case& c : cases) {
    CServerRecord* server = Server(GAME_ARMYOPERATIONS);
    ASSERT_EQ(Parse(ByteBuilder().text(c.line).bytes(), server), 0) << c.line;
    EXPECT_EQ(Text(server, SRV_TEXT_JOINPORT), c.port) << c.line;
    EXPECT_EQ(Name(server), c.name) << c.line;
    EXPECT_EQ(server->currentPlayers.load(), c.current) << c.line;
    EXPECT_EQ(server->maxPlayers.load(), c.max) << c.line;
    EXPECT_TRUE(server->rules.empty()) << c.line;
  }
  // The form of the reply decides the type, not its first word or the record: a line starting with
  // "unreal", sent to an Unreal record, still turns it into Army Operations.
  CServerRecord* unreal = Server(GAME_UNREAL);
  ASSERT_EQ(Parse(ByteBuilder().text("unreal 7777 X 1/2").bytes(), unreal), 0);
  EXPECT_EQ(unreal->gameType.load(), GAME_ARMYOPERATIONS);
}

TEST_F(GameSpyTest, TinyRepliesWriteOnlyTheBindingAndTheTail) {
  // None of these holds a complete key and value. The reply still counts as an answer and returns
  // 0, but the name and the rules are untouched.
  for (const char* tiny : {"", "\\", "x"}) {
    CServerRecord* server = Server(GAME_UNREAL);
    ASSERT_EQ(Parse(ByteBuilder().text(tiny).bytes(), server), 0);
    EXPECT_EQ(server->answerCount.load(), 1);
    EXPECT_EQ(Name(server), "old name");
    EXPECT_TRUE(server->rules.empty());
  }
}

// LAN datagrams of one server are parsed on threads of their own, side by side.
TEST_F(GameSpyTest, ConcurrentRepliesForOneRecord) {
  g_zeroPingPlayersAreBots = 1;
  CServerRecord* server = Server(GAME_UNREALTOURNAMENT);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop variable changes while the threads
    // run. The record is shared by all of them on purpose.
    threads.emplace_back([server, t] {
      for (int n = 0; n < 50; ++n) {
        // Each thread starts at a different id and cycles through 0 to 7, so the threads keep
        // adding, updating and purging the same eight players while also rewriting the name and
        // the rules.
        const std::string id = std::to_string((t + n) % 8);
        Parse(Status({{"hostname", "h" + id},
                      {"numplayers", "1"},
                      {"player_" + id, "p" + id},
                      {"ping_" + id, "0"},
                      {"team_" + id, "1"},
                      {"adminname", "a"},
                      {"rule" + id, id}}),
              server);
      }
    });
  }
  // All threads must be finished before the record is read, and a joinable thread destroyed with
  // the vector would end the program.
  for (std::thread& thread : threads) thread.join();
  // Four threads with 50 replies each make exactly 200 answers, so a lost increment shows. The
  // player count has only an upper bound of eight, because the purge at numplayers makes the final
  // number depend on timing.
  EXPECT_EQ(server->answerCount.load(), 200);
  EXPECT_LE(Players(server).size(), 8u);
}

// ---- cut replies -------------------------------------------------------------------------

TEST_F(GameSpyTest, RepliesCutAtEveryByte) {
  g_zeroPingPlayersAreBots = 1;
  // The samples differ in how they are read: numbered keys with bots and teams, keys starting with
  // a blank, a binary header before the text, and the one-line form. Cuts therefore fall inside
  // keys, values, numbers and the header.
  const Bytes replies[] = {
      Status({{"gamename", "ut"},
              {"hostname", "cut"},
              {"numplayers", "2"},
              {"player_0", "x"},
              {"ping_0", "0"},
              {"team_0", "1"},
              {"adminname", "a"},
              {"teamname_1", "axis"}}),
      ByteBuilder().text("\\motd\\a\\ b\\timelimit\\10\\ time remaining\\5\\final\\").bytes(),
      ByteBuilder().hex("00 5d ac 81").text("\\gamename\\mohaa\\gametype\\obj").bytes(),
      ByteBuilder().text("armyops 1716 My Server 5/24").bytes(),
  };
  // Every sample goes to an Unreal record, so the ones naming another game also change its type,
  // and a cut can fall before, inside or after the name that does so.
  for (const Bytes& full : replies) FeedEveryCut(query_ParseGameSpyReply, full, GAME_UNREAL);
}

}  // namespace
