/*
 * Feeds hand-built infoResponse datagrams to query_ParseDoom3Reply and checks what ends up in the
 * server record, its rules and its player list. Doom3() joins header, pairs and player bytes; the
 * entry helpers produce the player bytes, whose layout depends on the game and, for Quake Wars, on
 * the version named in the pairs. A result of 0 means the reply was taken, -1 that it was dropped,
 * and a dropped reply must leave the old values in place. Several tests send two replies to one
 * record, because state from the first answer, such as the game type, affects how the second is
 * handled.
 */
#include "query/parse_doom3.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "tests/query/binaryreply_fixture.h"
#include "tests/support/bytebuilder.h"

namespace {

using binaryreply::PlayerView;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// PLAIN and EXTENDED have 8 header bytes after the command string, the two long forms 16. The long
// forms use the same command string as PLAIN, so the string alone cannot tell a parser where the
// pairs begin.
enum HeaderForm { PLAIN, EXTENDED, LONG_ETQW, LONG_SEVEN };

// Header, pairs, the empty pair that closes them, then the player bytes.
Bytes Doom3(const Pairs& pairs, const Bytes& players = ByteBuilder().u8(32).bytes(), HeaderForm form = PLAIN) {
  ByteBuilder b;
  // The pairs' distance from the start depends on this string: 2 + 13 + 8 = 23 bytes for the plain
  // form, 2 + 15 + 8 = 25 for the extended one, terminators included.
  b.hex("ff ff").cstr(form == EXTENDED ? "infoExResponse" : "infoResponse");
  switch (form) {
    case PLAIN:
    case EXTENDED:
      b.u32(0x12345678).u32(0x00010029);  // challenge, protocol 1.41
      break;
    case LONG_ETQW:
      b.u32(0).u32(0xFFFFFFFF).u32(0x000A000F).u32(0);  // challenge, marker, protocol, size
      break;
    case LONG_SEVEN:
      b.u32(0x00000007).u32(0x00000001).u32(0x00020000).u32(0);
      break;
  }
  for (const auto& p : pairs) b.cstr(p.first).cstr(p.second);
  b.u8(0).u8(0);
  return b.append(players).bytes();
}

// A Doom 3 player entry: client number, ping, rate, name.
ByteBuilder& Doom3Player(ByteBuilder& b, int client, int ping, uint32_t rate, const std::string& name) {
  return b.u8(static_cast<uint8_t>(client)).u16(static_cast<uint16_t>(ping)).u32(rate).cstr(name);
}

// Binds the fixture's general Parse to the Doom 3 parser, so the tests pass only the bytes and the
// record.
class Doom3Test : public binaryreply::ReplyTest {
 protected:
  static int Parse(const Bytes& bytes, CServerRecord* record) {
    return ReplyTest::Parse(query_ParseDoom3Reply, bytes, record);
  }
};

// ---- header and game detection ---------------------------------------------------------

TEST_F(Doom3Test, HeaderForms) {
  // The version pair is needed even where only the header is tested, since a reply that names no
  // game is dropped as well.
  const Pairs pairs = {{"si_version", "DOOM 1.3.1.1304"}, {"si_name", "Hdr"}};
  struct Case {
    const char* what;
    Bytes reply;
    int result;
  } const cases[] = {
      {"plain", Doom3(pairs), 0},
      {"extended: every offset 2 further", Doom3(pairs, ByteBuilder().u8(32).bytes(), EXTENDED), 0},
      {"long header, challenge 0 and marker 0xFF", Doom3(pairs, ByteBuilder().u8(32).bytes(), LONG_ETQW), 0},
      {"long header, challenge 7 and 1", Doom3(pairs, ByteBuilder().u8(32).bytes(), LONG_SEVEN), 0},
      {"one 0xFF only",
       ByteBuilder().hex("ff 00").cstr("infoResponse").zeros(8).cstr("si_version").cstr("doom 1").bytes(), -1},
      {"name compared with case", ByteBuilder().hex("ff ff").cstr("INFORESPONSE").zeros(8).cstr("si_version")
                                      .cstr("doom 1").u8(0).u8(0).u8(32).bytes(),
       -1},
      {"another reply", ByteBuilder().hex("ff ff").cstr("statusResponse").zeros(40).bytes(), -1},
      {"empty", Bytes(), -1},
  };
  // Each case gets its own Server() call, and the name shows whether the record was touched: the
  // name sent on success, the fixture's old one after a drop.
  for (const Case& c : cases) {
    CServerRecord* record = Server(GAME_DOOM3);
    EXPECT_EQ(Parse(c.reply, record), c.result) << c.what;
    EXPECT_EQ(Name(record), c.result == 0 ? "Hdr" : "old name") << c.what;
  }
}

// Either si_version or gamename can name the game, and letter case does not matter. A later
// gamename overrides an earlier si_version, so "quake4 1.0" followed by "baseDOOM-1" ends as Doom
// 3. The d3xp value of fs_game gives GAME_DOOM3ROE whether it comes before or after the pair that
// names Doom 3, but a later fs_game with another value takes that back.
TEST_F(Doom3Test, GameDetection) {
  struct Case {
    Pairs pairs;
    int game;
    int demo;
  } const cases[] = {
      {{{"si_version", "DOOM 1.3.1.1304 linux-x86"}}, GAME_DOOM3, 0},
      {{{"si_version", "Quake4 V1.4.2 linux-x86"}}, GAME_QUAKE4, 0},
      {{{"si_version", "wolfMP 1.2"}}, GAME_WOLFENSTEIN, 0},
      {{{"si_version", "ETQW 1.5.12642.33243"}}, GAME_ENEMYTERRITORYQUAKEWARS, 0},
      {{{"si_version", "PREY 1.4.1"}}, GAME_PREY, 0},
      {{{"si_version", "prey 0.9 demo"}}, GAME_PREY, 1},
      {{{"gamename", "baseDOOM-1"}}, GAME_DOOM3, 0},
      {{{"gamename", "BASEETQW-1"}}, GAME_ENEMYTERRITORYQUAKEWARS, 0},
      {{{"gamename", "basePrey-1"}}, GAME_PREY, 0},
      {{{"gamename", "baseQUAKE4-1"}}, GAME_QUAKE4, 0},
      {{{"si_version", "doom 1.3"}, {"fs_game", "d3xp"}}, GAME_DOOM3ROE, 0},
      {{{"fs_game", "d3xp"}, {"gamename", "baseDOOM-1"}}, GAME_DOOM3ROE, 0},
      {{{"fs_game", "d3xp"}, {"fs_game", "other"}}, GAME_DOOM3, 0},
      {{{"si_version", "quake4 1.0"}, {"gamename", "baseDOOM-1"}}, GAME_DOOM3, 0},
  };
  for (const Case& c : cases) {
    CServerRecord* record = Server(GAME_DOOM3);
    // Starts with the opposite of the expected flag, so the parser has to write it in both
    // directions: a case that expects 0 begins with 1.
    record->demo = 1 - c.demo;
    ASSERT_EQ(Parse(Doom3(c.pairs), record), 0) << c.pairs[0].second;
    EXPECT_EQ(record->gameType.load(), c.game) << c.pairs[0].second;
    EXPECT_EQ(record->demo.load(), c.demo) << c.pairs[0].second;
  }
}

// The server name comes before the unusable version, so the old name survives only if nothing is
// stored until a game has been found. The reply must not count as an answer either.
TEST_F(Doom3Test, NoGameFoundDropsTheReply) {
  CServerRecord* record = Server(GAME_DOOM3);
  EXPECT_EQ(Parse(Doom3({{"si_name", "Nobody"}, {"si_version", "unknown 1.0"}}), record), -1);
  EXPECT_EQ(Name(record), "old name");
  EXPECT_EQ(record->answerCount.load(), 0);
}

// The second reply names another game but is still accepted and counted; only the type stays as
// the first answer set it.
TEST_F(Doom3Test, GameTypeTakenOnTheFirstAnswerOnly) {
  CServerRecord* record = Server(GAME_DOOM3);
  ASSERT_EQ(Parse(Doom3({{"si_version", "quake4 1.4"}}), record), 0);
  EXPECT_EQ(record->gameType.load(), GAME_QUAKE4);
  ASSERT_EQ(Parse(Doom3({{"si_version", "doom 1.3"}}), record), 0);
  EXPECT_EQ(record->gameType.load(), GAME_QUAKE4);
  EXPECT_EQ(record->answerCount.load(), 2);
}

// With no record given, the parser has to find the game first and then create the record under
// that game and the sender's address. The lookup with GAME_QUAKE4 would fail if the record were
// filed under a default type.
TEST_F(Doom3Test, LanReplyCreatesARecordOfTheFoundGame) {
  const std::string sender = "10.1.2.3:27666";
  const Bytes bytes = Doom3({{"si_version", "quake4 1.4"}, {"si_name", "Lan Q4"}});
  ASSERT_EQ(query_ParseDoom3Reply(Reply(bytes, bytes.size(), nullptr, 1, sender)), 0);
  CServerRecord* record = srv_FindServer(GAME_QUAKE4, sender);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Name(record), "Lan Q4");
  EXPECT_EQ(record->gameType.load(), GAME_QUAKE4);
  EXPECT_EQ(record->lanFlag.load(), 1);

  // without the LAN source flag an unknown sender is dropped
  EXPECT_EQ(query_ParseDoom3Reply(Reply(bytes, bytes.size(), nullptr, 0, "10.9.9.9:1")), -1);
  EXPECT_EQ(srv_FindServer(GAME_QUAKE4, "10.9.9.9:1"), nullptr);
}

// The reply itself is well formed and names a game, so the shutdown flag alone causes the drop.
TEST_F(Doom3Test, ShutDownDropsTheReply) {
  CServerRecord* record = Server(GAME_DOOM3);
  g_shutdown = 1;
  EXPECT_EQ(Parse(Doom3({{"si_version", "doom 1"}, {"si_name", "x"}}), record), -1);
  EXPECT_EQ(Name(record), "old name");
  EXPECT_EQ(query_ParseDoom3Reply(nullptr), -1);
}

// ---- the record --------------------------------------------------------------------------

TEST_F(Doom3Test, PairsFillTheRecord) {
  // The values are chosen so that several must be changed on their way into the record: the name,
  // the player limit, the map and the modification.
  CServerRecord* record = Server(GAME_DOOM3);
  const Pairs pairs = {{"si_version", "DOOM 1.3.1"},
                       {"si_name", "Fraggers xxxxxxx"},
                       {"si_maxPlayers", "100"},
                       {"si_usePass", "1"},
                       {"si_map", "game/mp/d3dm1"},
                       {"net_serverDedicated", "1"},
                       {"si_pure", "1"},
                       {"net_serverPunkbusterEnabled", "1"},
                       {"fs_game", "MyMod"},
                       {"si_gameType", "Tourney"},
                       {"si_fragLimit", "25"},
                       {"si_privateClients", "2"},
                       {"si_timeLimit", "15"}};
  ASSERT_EQ(Parse(Doom3(pairs), record), 0);
  // The run of seven x at the end of the name is shortened to three.
  EXPECT_EQ(Name(record), "Fraggers xxx");
  EXPECT_EQ(Text(record, SRV_TEXT_VERSION), "DOOM 1.3.1");
  // The 100 sent by the server is limited to 65.
  EXPECT_EQ(record->maxPlayers.load(), 65);
  EXPECT_EQ(record->passwordFlag.load(), 1);
  EXPECT_EQ(record->passwordFlag2.load(), 1);  // the copy the connect routine reads
  EXPECT_EQ(Map(record), "d3dm1");
  EXPECT_EQ(record->dedicated.load(), 1);
  EXPECT_EQ(record->punkBuster.load(), 1);
  // The modification is stored in lower case, while the game type below keeps its capital.
  EXPECT_EQ(Text(record, SRV_TEXT_MODIFICATION), "mymod");
  EXPECT_EQ(Text(record, SRV_TEXT_GAMETYPE), "Tourney");
  EXPECT_EQ(Text(record, SRV_TEXT_FRAGLIMIT), "25");
  EXPECT_EQ(record->reservedSlots.load(), 2);
  EXPECT_EQ(Text(record, SRV_TEXT_TIMELIMIT), "15");
  EXPECT_EQ(Rule(record, "si_pure"), "1");
  EXPECT_EQ(Rule(record, "si_map"), "game/mp/d3dm1");  // the rule keeps the wire text
  EXPECT_EQ(record->rulesReceived.load(), 1);
  EXPECT_EQ(record->infoReceived.load(), 1);
  // A complete reply also ends the pending update, so the record is free for the next query.
  EXPECT_EQ(record->updateInProgress.load(), 0);

  // a second reply without the password clears both copies again
  ASSERT_EQ(Parse(Doom3({{"si_version", "doom 1"}, {"si_needPass", "0"}, {"si_map", "a/game/mp/b/game/mp/"}}), record),
            0);
  // si_needPass is read as a second name for si_usePass; its 0 has to reach both flags.
  EXPECT_EQ(record->passwordFlag.load(), 0);
  EXPECT_EQ(record->passwordFlag2.load(), 0);
  // The path part is removed wherever it occurs, not just at the start: "a/" and "b/" are what
  // remains of the text.
  EXPECT_EQ(Map(record), "a/b/");
}

// A reply without si_name is still accepted with result 0, but it does not mark the rules as
// received.
TEST_F(Doom3Test, RulesReceivedOnlyWithAServerName) {
  CServerRecord* record = Server(GAME_DOOM3);
  ASSERT_EQ(Parse(Doom3({{"si_version", "doom 1"}}), record), 0);
  EXPECT_EQ(record->rulesReceived.load(), 0);
}

// ---- players -------------------------------------------------------------------------------

TEST_F(Doom3Test, Doom3PlayersAndPurge) {
  // Two replies to one record: the first fills three slots, the second names only one of them, and
  // the players it leaves out must disappear.
  CServerRecord* record = Server(GAME_DOOM3);
  ByteBuilder first;
  Doom3Player(first, 0, 50, 0x00017000, "alpha");
  Doom3Player(first, 3, 0, 16000, "bravo");
  Doom3Player(first, 7, 80, 16000, "charlie");
  first.u8(32).u32(0x1F);  // closing number, OS mask
  // A Doom 3 entry has no bot byte, so the ping is the only hint. With this setting bravo, with
  // ping 0, counts as a bot.
  g_zeroPingPlayersAreBots = 1;
  ASSERT_EQ(Parse(Doom3({{"si_version", "doom 1"}}, first.bytes()), record), 0);
  std::vector<PlayerView> players = Players(record);
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].id, 0);
  EXPECT_EQ(players[0].name, "alpha");
  EXPECT_EQ(players[0].ping, 50);
  // 0x00017000 does not fit in 16 bits; the upper half is lost and 0x7000 remains.
  EXPECT_EQ(players[0].rate, 0x7000);  // only the low half of the rate
  // The id is the client number from the wire, not the position in the list: the second player has
  // id 3.
  EXPECT_EQ(players[1].id, 3);
  EXPECT_EQ(players[1].isBot, 1);
  EXPECT_EQ(players[2].isBot, 0);
  EXPECT_EQ(record->currentPlayers.load(), 3);
  EXPECT_EQ(record->bots.load(), 1);
  EXPECT_EQ(record->playersReceived.load(), 1);

  ByteBuilder second;
  Doom3Player(second, 7, 90, 16000, "charlie");
  // The list ends here without the OS mask, which the parser must accept.
  second.u8(32);
  ASSERT_EQ(Parse(Doom3({{"si_version", "doom 1"}}, second.bytes()), record), 0);
  EXPECT_EQ(PlayerNames(record), std::vector<std::string>({"charlie"}));
  EXPECT_EQ(Players(record)[0].ping, 90);
  EXPECT_EQ(record->currentPlayers.load(), 1);
  // The bot count is taken anew with each reply; it falls to 0 because bravo was removed.
  EXPECT_EQ(record->bots.load(), 0);
}

// Name and tag are joined with one space only when both have text: "Y" and "X" give "Y X", while
// an empty name or an empty tag leaves the other part alone, with no stray space.
TEST_F(Doom3Test, ClanTags) {
  struct Case {
    const char* version;
    Bytes players;
    std::string shown;
    int bot;
  } const cases[] = {
      // Quake 4: name, tag; the tag follows the name
      {"quake4 1.4", ByteBuilder().u8(1).u16(30).u32(9000).cstr("Y").cstr("X").u8(32).bytes(), "Y X", 0},
      {"quake4 1.4", ByteBuilder().u8(1).u16(30).u32(9000).cstr("Y").cstr("").u8(32).bytes(), "Y", 0},
      {"quake4 1.4", ByteBuilder().u8(1).u16(30).u32(9000).cstr("").cstr("X").u8(32).bytes(), "X", 0},
      // Wolfenstein: name, position (0 = tag first), tag, bot byte; 16 closes the list
      {"wolfMP 1.0", ByteBuilder().u8(1).u16(30).u32(9000).cstr("Y").u8(0).cstr("X").u8(1).u8(16).bytes(), "X Y", 1},
      {"wolfMP 1.0", ByteBuilder().u8(1).u16(30).u32(9000).cstr("Y").u8(1).cstr("X").u8(0).u8(16).bytes(), "Y X", 0},
  };
  for (const Case& c : cases) {
    CServerRecord* record = Server(GAME_DOOM3);
    ASSERT_EQ(Parse(Doom3({{"si_version", c.version}}, c.players), record), 0) << c.shown;
    const std::vector<PlayerView> players = Players(record);
    ASSERT_EQ(players.size(), 1u) << c.shown;
    EXPECT_EQ(players[0].name, c.shown);
    // The Quake 4 entries carry no bot byte and have a ping of 30, so they expect 0; for
    // Wolfenstein the byte after the tag decides.
    EXPECT_EQ(players[0].isBot, c.bot) << c.shown;
    EXPECT_EQ(record->bots.load(), c.bot) << c.shown;
  }
}

// An ET:QW entry of the later versions: no rate, a zero byte, name, clan
// position, clan tag, bot byte.
ByteBuilder& EtqwPlayer15(ByteBuilder& b, int client, int ping, const std::string& name, const std::string& tag,
                          int bot) {
  // The position byte is fixed at 1, which places the tag after the name: "Tom" with "CL" is shown
  // as "Tom CL".
  return b.u8(static_cast<uint8_t>(client)).u16(static_cast<uint16_t>(ping)).u8(0).cstr(name).u8(1).cstr(tag).u8(
      static_cast<uint8_t>(bot));
}

// After the list: 4 bytes, ranked, time left, game state, server type, one
// byte, then the statistics entries.
ByteBuilder& EtqwBlock(ByteBuilder& b) {
  // The values are picked for their readings: 600000 milliseconds become 10 minutes in
  // si_timeleft, and the two bits set in 0x05 give the two words "warmup,game_over".
  b.u8(32).u32(0x1F).u8(1).u32(600000).u8(0x05).u8(2).u8(0);
  // A statistics entry is client number, experience, team, frags and deaths. These four use the
  // client numbers 0, 4, 5 and 6 of the players in the later-version test.
  b.u8(0).f32(12.5f).cstr("strogg").u32(7).u32(2);
  b.u8(4).f32(3.0f).cstr("gdf").u32(1).u32(9);
  b.u8(5).f32(0.0f).cstr("").u32(0).u32(0);
  b.u8(6).f32(1.0f).cstr("aliens").u32(0).u32(0);
  // The statistics end with the same closing number 32 as the player list.
  return b.u8(32);
}

// The client numbers have gaps, so statistics must be matched to players by number and not by
// position: the entry for client 4 belongs to players[1].
TEST_F(Doom3Test, QuakeWarsLaterVersion) {
  CServerRecord* record = Server(GAME_ENEMYTERRITORYQUAKEWARS);
  ByteBuilder b;
  EtqwPlayer15(b, 0, 40, "Tom", "CL", 0);
  EtqwPlayer15(b, 4, 0, "Bot", "", 1);
  EtqwPlayer15(b, 5, 60, "Watcher", "", 0);
  EtqwPlayer15(b, 6, 60, "Odd", "", 0);
  EtqwBlock(b);
  ASSERT_EQ(Parse(Doom3({{"si_version", "ETQW 1.5.12642.33243 linux"}, {"si_name", "QW"}}, b.bytes(), LONG_ETQW),
                  record),
            0);
  EXPECT_EQ(record->gameType.load(), GAME_ENEMYTERRITORYQUAKEWARS);
  // These team names are set up for Quake Wars under the numbers 0, 4 and 14, which the packed
  // values below refer to.
  EXPECT_EQ(TeamName(record, 0), "Observer");
  EXPECT_EQ(TeamName(record, 4), "Strogg");
  EXPECT_EQ(TeamName(record, 14), "GDF");
  EXPECT_EQ(Rule(record, "si_ranked"), "1");
  EXPECT_EQ(Rule(record, "si_timeleft"), "10");
  EXPECT_EQ(Rule(record, "si_gamestate"), "warmup,game_over");
  EXPECT_EQ(Rule(record, "si_servertype"), "2");
  const std::vector<PlayerView> players = Players(record);
  ASSERT_EQ(players.size(), 4u);
  EXPECT_EQ(players[0].name, "Tom CL");
  EXPECT_EQ(players[0].experience, 12.5f);
  EXPECT_EQ(players[0].colorText, "Strogg");
  // 68 is 0x44, the Strogg number 4 in both halves of the byte; in the same way the 238 expected
  // for GDF is 0xEE, from 14.
  EXPECT_EQ(players[0].packed, 68);
  EXPECT_EQ(players[0].frags, 7);
  EXPECT_EQ(players[0].deaths, 2);
  EXPECT_EQ(players[1].isBot, 1);
  EXPECT_EQ(players[1].colorText, "GDF");
  EXPECT_EQ(players[1].packed, 238);
  EXPECT_EQ(players[2].colorText, "Observer");
  EXPECT_EQ(players[2].packed, 0);
  // an unknown team keeps the colour of the entry before it, without a text
  EXPECT_EQ(players[3].colorText, "");
  EXPECT_EQ(players[3].packed, 0);
  EXPECT_EQ(record->bots.load(), 1);
  EXPECT_EQ(record->currentPlayers.load(), 4);
}

// The entry itself does not say which form it has, so the parser must go by the version in the
// pairs. A wrong choice shifts all bytes that follow: reading a rate in a 1.5 entry would swallow
// the zero byte and the start of the name.
TEST_F(Doom3Test, QuakeWarsVersionDecidesTheEntryForm) {
  struct Case {
    const char* version;
    Bytes players;
    std::string name;
    // The expected rate is 0 where the form has none. 25000 fits in 16 bits, so it arrives
    // unchanged.
    int rate;
  } const cases[] = {
      // 1.1: rate, then the zero byte, name and bot byte; no clan tag
      {"ETQW 1.1.0", ByteBuilder().u8(2).u16(20).u32(25000).u8(0).cstr("Old").u8(0).u8(32).bytes(), "Old", 25000},
      // the zero byte is skipped only when it is there
      {"ETQW 1.1.0", ByteBuilder().u8(2).u16(20).u32(25000).cstr("Old").u8(0).u8(32).bytes(), "Old", 25000},
      // 1.2 and 1.3: rate and clan tag
      {"ETQW 1.2", ByteBuilder().u8(2).u16(20).u32(25000).u8(0).cstr("Mid").u8(1).cstr("T").u8(0).u8(32).bytes(),
       "Mid T", 25000},
      // 1.5: no rate
      {"ETQW 1.5.1", ByteBuilder().u8(2).u16(20).u8(0).cstr("New").u8(0).cstr("T").u8(0).u8(32).bytes(), "T New", 0},
      // no version at all reads as 1.0
      {"ETQW ", ByteBuilder().u8(2).u16(20).u32(25000).u8(0).cstr("Old").u8(0).u8(32).bytes(), "Old", 25000},
  };
  for (const Case& c : cases) {
    CServerRecord* record = Server(GAME_ENEMYTERRITORYQUAKEWARS);
    ASSERT_EQ(Parse(Doom3({{"si_version", c.version}}, c.players, LONG_ETQW), record), 0) << c.version;
    const std::vector<PlayerView> players = Players(record);
    ASSERT_EQ(players.size(), 1u) << c.version;
    // In the 1.5 case the position byte is 0, so the tag comes first and "New" with "T" reads "T
    // New".
    EXPECT_EQ(players[0].name, c.name) << c.version;
    EXPECT_EQ(players[0].rate, c.rate) << c.version;
    EXPECT_EQ(players[0].id, 2);
  }
}

// The block's fields are stored one by one as long as their bytes are complete. A cut block
// therefore keeps the fields already read, and the reply as a whole still returns 0.
TEST_F(Doom3Test, QuakeWarsBlockStopsAtTheEnd) {
  // the list is closed, then only the ranked byte and half of the time left
  CServerRecord* record = Server(GAME_ENEMYTERRITORYQUAKEWARS);
  const Bytes players = ByteBuilder().u8(32).u32(0).u8(0).u16(1).bytes();
  ASSERT_EQ(Parse(Doom3({{"si_version", "ETQW 1.5"}}, players, LONG_ETQW), record), 0);
  EXPECT_EQ(Rule(record, "si_ranked"), "0");
  // The time left needs four bytes and only two are there, so no rule is made from them, nor from
  // the fields after it.
  EXPECT_EQ(Rule(record, "si_timeleft"), "(none)");
  EXPECT_EQ(Rule(record, "si_gamestate"), "(none)");
}

// ---- bounds --------------------------------------------------------------------------------

TEST_F(Doom3Test, CutReplyKeepsWhatCameBefore) {
  // No closing number follows the two entries, so the data simply ends after the second name.
  ByteBuilder b;
  Doom3Player(b, 0, 50, 1000, "first");
  Doom3Player(b, 1, 50, 1000, "second");
  const Bytes whole = Doom3({{"si_version", "doom 1"}, {"si_name", "Cut"}}, b.bytes());
  // cut inside the second entry's name
  CServerRecord* record = Server(GAME_DOOM3);
  // The last three bytes are "n", "d" and the terminator. What is left of the name is "seco"
  // without an end, so the entry is not taken, while the complete one before it is.
  ASSERT_EQ(query_ParseDoom3Reply(Reply(whole, whole.size() - 3, record)), 0);
  EXPECT_EQ(PlayerNames(record), std::vector<std::string>({"first"}));
  EXPECT_EQ(Name(record), "Cut");

  // a header cut before the pairs names no game
  CServerRecord* other = Server(GAME_DOOM3);
  // The plain header takes 23 bytes, so 20 ends inside its second number, before the first pair.
  EXPECT_EQ(query_ParseDoom3Reply(Reply(whole, 20, other)), -1);
}

// Client number 200 is neither a usable slot nor the closing number. It ends the list instead of
// failing the reply, so the player read before it stays.
TEST_F(Doom3Test, WildClientNumbersEndTheList) {
  CServerRecord* record = Server(GAME_DOOM3);
  ByteBuilder b;
  Doom3Player(b, 1, 10, 1, "ok");
  Doom3Player(b, 200, 10, 1, "wild");
  b.u8(32);
  ASSERT_EQ(Parse(Doom3({{"si_version", "doom 1"}}, b.bytes()), record), 0);
  EXPECT_EQ(PlayerNames(record), std::vector<std::string>({"ok"}));
}

// The three replies combine three header forms with three entry layouts, so the cuts fall inside
// headers, pairs, player entries and the Quake Wars statistics.
TEST_F(Doom3Test, EveryCutIsSafe) {
  ByteBuilder doom;
  Doom3Player(doom, 0, 50, 1000, "a");
  doom.u8(32).u32(1);
  ByteBuilder q4;
  q4.u8(1).u16(30).u32(9000).cstr("Y").cstr("X").u8(32);
  ByteBuilder qw;
  EtqwPlayer15(qw, 0, 40, "Tom", "CL", 0);
  EtqwBlock(qw);
  const Bytes replies[] = {
      Doom3({{"si_version", "doom 1"}, {"si_name", "n"}, {"si_map", "game/mp/x"}}, doom.bytes()),
      Doom3({{"si_version", "quake4 1"}}, q4.bytes(), EXTENDED),
      Doom3({{"si_version", "ETQW 1.5"}}, qw.bytes(), LONG_ETQW),
  };
  for (const Bytes& reply : replies) FeedEveryCut(query_ParseDoom3Reply, reply, GAME_DOOM3);
}

// LAN datagrams of one server are parsed on threads of their own, so two
// replies for the same record may be read at once.
TEST_F(Doom3Test, ParallelRepliesForOneRecord) {
  // All threads parse the same bytes into the same record, so whatever the order, the end state
  // must equal that of a single parse.
  CServerRecord* record = Server(GAME_DOOM3);
  ByteBuilder players;
  Doom3Player(players, 0, 50, 1000, "alpha");
  Doom3Player(players, 1, 60, 1000, "bravo");
  players.u8(32);
  // The key is written si_usepass here and si_usePass elsewhere; both must set the password flags,
  // as keys are compared without case.
  const Bytes reply = Doom3({{"si_version", "doom 1"}, {"si_name", "Busy"}, {"si_usepass", "1"}}, players.bytes());
  std::vector<std::thread> threads;
  // Four threads with 100 parses each make 400 replies. The lambda borrows reply and record by
  // reference, which holds because the threads are joined before this function ends.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) EXPECT_EQ(Parse(reply, record), 0);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(Name(record), "Busy");
  // Two names and no more: repeated parsing must update the slots of clients 0 and 1, not add
  // players.
  std::vector<std::string> names = PlayerNames(record);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, std::vector<std::string>({"alpha", "bravo"}));
  EXPECT_EQ(record->passwordFlag2.load(), 1);
}

// Writes the seed inputs of the fuzz target (tests/fuzz/corpus/parse_doom3)
// when SV_FUZZ_SEED_DIR names a folder: a mode byte (0: a queried record),
// then the reply.
TEST_F(Doom3Test, WriteFuzzSeeds) {
  // Without the variable the test is skipped, so a normal run writes no files.
  const char* folder = getenv("SV_FUZZ_SEED_DIR");
  if (folder == nullptr) GTEST_SKIP() << "SV_FUZZ_SEED_DIR is not set";
  ByteBuilder doom;
  Doom3Player(doom, 0, 50, 1000, "a");
  doom.u8(32).u32(1);
  ByteBuilder q4;
  q4.u8(1).u16(30).u32(9000).cstr("Y").cstr("X").u8(32);
  ByteBuilder qw;
  EtqwPlayer15(qw, 0, 40, "Tom", "CL", 0);
  EtqwBlock(qw);
  // One seed for each player entry layout used here: Doom 3, Quake 4, later Quake Wars and
  // Wolfenstein.
  const Bytes seeds[] = {
      Doom3({{"si_version", "doom 1"}, {"si_name", "n"}, {"si_map", "game/mp/x"}, {"si_usepass", "1"}}, doom.bytes()),
      Doom3({{"si_version", "quake4 1"}}, q4.bytes(), EXTENDED),
      Doom3({{"si_version", "ETQW 1.5"}, {"gamename", "baseETQW-1"}}, qw.bytes(), LONG_ETQW),
      Doom3({{"si_version", "wolfMP 1"}},
            ByteBuilder().u8(1).u16(30).u32(9000).cstr("Y").u8(0).cstr("X").u8(1).u8(16).bytes()),
  };
  int n = 0;
  for (const Bytes& seed : seeds) {
    // The single zero is the mode byte; the reply follows it unchanged.
    Bytes input = {0};
    input.insert(input.end(), seed.begin(), seed.end());
    // The files are named seed1.bin to seed4.bin, and a new run overwrites them. The folder must
    // exist already, since ofstream does not create it and the check below would then fail. Binary
    // mode keeps bytes that look like line ends from being translated on some platforms.
    std::ofstream out(std::string(folder) + "/seed" + std::to_string(++n) + ".bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    ASSERT_TRUE(out.good());
  }
}

}  // namespace
