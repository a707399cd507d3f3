/*
 * Checks how query_ParseUnreal2Reply reads the info, rules and players replies of Unreal Engine 2
 * games into a server record. Head starts a reply, and Info, Info119, Rules and Players128
 * complete it in the layout of its version; the tests parse it into a fixture record, or through
 * ParseLan without one, and look at the result. Replies to one record build on each other: the
 * info reply stores the player count that the players reply depends on, and replyCount carries the
 * player ids from one reply to the next.
 */
#include "query/parse_unreal2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "tests/query/binaryreply_fixture.h"
#include "tests/support/bytebuilder.h"

namespace {

using binaryreply::PlayerView;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Builds the five bytes a reply starts with: version, three zeros, kind. The kind at offset 4 is
// numbered by version: info, rules and players are 0, 1 and 2, but 1, 2 and 3 in version 119.
ByteBuilder Head(int version, int kind) {
  ByteBuilder b;
  b.u8(static_cast<uint8_t>(version)).zeros(3).u8(static_cast<uint8_t>(kind));
  return b;
}

// A string whose length byte counts its terminating zero.
ByteBuilder& Str(ByteBuilder& b, const std::string& text) {
  // Texts have to stay below 127 characters. With the terminating zero, 127 would make the length
  // byte 0x80, and the parser takes a set top bit as a count of 2-byte characters.
  return b.u8(static_cast<uint8_t>(text.size() + 1)).cstr(text);
}

// A server-info reply of the later versions: server id, an empty address,
// game port, query port, name, map, game type, players, maximum.
Bytes Info(int version, const std::string& name, const std::string& map, const std::string& gameType, int players,
           int maxPlayers, int gamePort = 7777) {
  ByteBuilder b = Head(version, 0);
  // Head 5, id 4, empty address 1 and two ports of 4 bytes: the name starts at offset 18, from
  // where the cut test counts.
  b.u32(1).u8(0).u32(static_cast<uint32_t>(gamePort)).u32(7778);
  Str(b, name);
  Str(b, map);
  Str(b, gameType);
  b.u32(static_cast<uint32_t>(players)).u32(static_cast<uint32_t>(maxPlayers)).u32(0).u32(0);
  return b.bytes();
}

// The oldest version: kinds from 1, game port at 18, strings from 22,
// single-byte counts, dedicated and password.
Bytes Info119(const std::string& name, int players, int maxPlayers, int dedicated, int password) {
  ByteBuilder b = Head(119, 1);
  b.zeros(13).u16(7777).zeros(2);
  Str(b, name);
  Str(b, "PA-Map");
  Str(b, "PariahGame");
  b.u8(static_cast<uint8_t>(players)).u8(static_cast<uint8_t>(maxPlayers)).u8(static_cast<uint8_t>(dedicated));
  b.u8(static_cast<uint8_t>(password));
  return b.bytes();
}

Bytes Rules(int version, const Pairs& pairs) {
  ByteBuilder b = Head(version, version == 119 ? 2 : 1);
  if (version == 119) b.u8(0);
  for (const auto& p : pairs) {
    // Version 119 has a byte in front of each key, besides the extra one after the head. It is not
    // zero here, so a parser that took it for the key's length would lose the key.
    if (version == 119) b.u8(0xEE);
    Str(b, p.first);
    Str(b, p.second);
  }
  return b.bytes();
}

struct Ut2004Player {
  std::string name;
  int ping;
  int score;
  uint32_t flags;
};

Bytes Players128(const std::vector<Ut2004Player>& players) {
  ByteBuilder b = Head(128, 2);
  for (const Ut2004Player& p : players) {
    // The same id for each entry: the parser numbers the players itself, and 99 must not turn up
    // in the record.
    b.u32(99);
    Str(b, p.name);
    // The casts keep negative numbers as two's complement, so a score of -3 travels as 0xFFFFFFFD
    // and is read back as -3.
    b.u32(static_cast<uint32_t>(p.ping)).u32(static_cast<uint32_t>(p.score)).u32(p.flags);
  }
  return b.bytes();
}

class Unreal2Test : public binaryreply::ReplyTest {
 protected:
  static int Parse(const Bytes& bytes, CServerRecord* record) {
    return ReplyTest::Parse(query_ParseUnreal2Reply, bytes, record);
  }
  // Passes no record but sets the LAN argument to 1, so the parser has to get the record from the
  // sender's address and the game it recognises.
  static int ParseLan(const Bytes& bytes, const std::string& sender) {
    return query_ParseUnreal2Reply(Reply(bytes, bytes.size(), nullptr, 1, sender));
  }
};

// ---- head ----------------------------------------------------------------------------------

TEST_F(Unreal2Test, HeadMustMatch) {
  struct Case {
    const char* what;
    Bytes reply;
    int result;
  } const cases[] = {
      {"version 128", Info(128, "Ok", "DM-A", "xDeathMatch", 0, 8), 0},
      {"version 127", Info(127, "Ok", "DM-A", "xDeathMatch", 0, 8), 0},
      {"version 121", Info(121, "Ok", "DM-A", "xDeathMatch", 0, 8), 0},
      {"version 125 is none of them", Info(125, "Ok", "DM-A", "xDeathMatch", 0, 8), -1},
      {"byte 2 not zero", ByteBuilder().hex("80 00 01 00 00").zeros(20).bytes(), -1},
      {"no kind byte", ByteBuilder().hex("80 00 00 00").bytes(), -1},
      {"empty", Bytes(), -1},
  };
  for (const Case& c : cases) {
    CServerRecord* record = Server(GAME_UNREALTOURNAMENT2004);
    EXPECT_EQ(Parse(c.reply, record), c.result) << c.what;
    // A refused reply must leave the name the fixture gave the record.
    EXPECT_EQ(Name(record), c.result == 0 ? "Ok" : "old name") << c.what;
  }
}

// Kind 9 has no fields to read, yet the reply is counted, marks the info as received, resets the
// bots and ends the update.
TEST_F(Unreal2Test, UnknownKindStillCountsAsAnAnswer) {
  CServerRecord* record = Server(GAME_UNREALTOURNAMENT2004);
  record->bots = 3;
  EXPECT_EQ(Parse(Head(128, 9).zeros(4).bytes(), record), 0);
  EXPECT_EQ(record->answerCount.load(), 1);
  EXPECT_EQ(record->infoReceived.load(), 1);
  EXPECT_EQ(record->bots.load(), 0);
  EXPECT_EQ(record->updateInProgress.load(), 0);
  EXPECT_EQ(Name(record), "old name");
}

// ---- server info ---------------------------------------------------------------------------

TEST_F(Unreal2Test, InfoFillsTheRecord) {
  CServerRecord* record = Server(GAME_UNREALTOURNAMENT2004);
  record->bots = 4;
  ASSERT_EQ(Parse(Info(128, "Big Serverrrrrr", "DM-Rankin", "xDeathMatch", 5, 16, 7707), record), 0);
  // The run of r at the end is shortened to three; the rest of the name stays as sent.
  EXPECT_EQ(Name(record), "Big Serverrr");
  EXPECT_EQ(Map(record), "DM-Rankin");
  EXPECT_EQ(record->currentPlayers.load(), 5);
  EXPECT_EQ(record->maxPlayers.load(), 16);
  EXPECT_EQ(Text(record, SRV_TEXT_JOINPORT), "7707");
  EXPECT_EQ(Rule(record, "hostport"), "7707");
  // The info reply of this version has no dedicated field, so the 1 is not read from it. A
  // ServerMode rule can change it later.
  EXPECT_EQ(record->dedicated.load(), 1);
  EXPECT_EQ(Text(record, SRV_TEXT_GAMETYPE), "");  // only LAN replies give it
  EXPECT_EQ(record->gameType.load(), GAME_UNREALTOURNAMENT2004);
  EXPECT_EQ(record->bots.load(), 0);  // until the next players reply
  EXPECT_EQ(record->updateInProgress.load(), 0);
}

// A recognised game type replaces the record's game and writes the demo flag both ways, so demo
// starts at the opposite of the expected value. The match ignores case, as "xmpgame" shows.
// "xDeathMatch" names no particular game and leaves game and demo as they were.
TEST_F(Unreal2Test, GameTypeStringDecides) {
  struct Case {
    const char* gameType;
    int startGame;
    int startDemo;
    int game;
    int demo;
  } const cases[] = {
      {"KFGameType", GAME_UNREALTOURNAMENT2004, 1, GAME_KILLINGFLOOR, 0},
      {"ROTeamGame", GAME_UNREALTOURNAMENT2004, 1, GAME_REDORCHESTRA, 0},
      {"XMPGameDemo", GAME_UNREALTOURNAMENT2004, 0, GAME_UNREAL2XMP, 1},
      {"xmpgame", GAME_UNREALTOURNAMENT2004, 1, GAME_UNREAL2XMP, 0},
      {"xDeathMatch", GAME_WARPATH, 1, GAME_WARPATH, 1},
  };
  for (const Case& c : cases) {
    CServerRecord* record = Server(c.startGame);
    record->demo = c.startDemo;
    ASSERT_EQ(Parse(Info(128, "s", "m", c.gameType, 0, 8), record), 0) << c.gameType;
    EXPECT_EQ(record->gameType.load(), c.game) << c.gameType;
    EXPECT_EQ(record->demo.load(), c.demo) << c.gameType;
  }
}

// With no record to name the game, the version has to: 120 and 121 give one game, 127 and 128
// another. A recognised game type comes before the version, which is why 126 is dropped with
// "xDeathMatch" but accepted with "ROTeamGame".
TEST_F(Unreal2Test, LanInfoTakesTheGameFromTheVersion) {
  struct Case {
    int version;
    const char* gameType;
    int game;  // 0: dropped
  } const cases[] = {
      {120, "xDeathMatch", GAME_UNREALTOURNAMENT2003}, {121, "xDeathMatch", GAME_UNREALTOURNAMENT2003},
      {127, "xDeathMatch", GAME_UNREALTOURNAMENT2004}, {128, "xDeathMatch", GAME_UNREALTOURNAMENT2004},
      {128, "KFGameType", GAME_KILLINGFLOOR},          {126, "xDeathMatch", 0},
      {126, "ROTeamGame", GAME_REDORCHESTRA},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A sender of its own for each case, so that no case finds the record of an earlier one.
    const std::string sender = "10.0.1." + std::to_string(++n) + ":7778";
    const int result = ParseLan(Info(c.version, "Lan", "DM-L", c.gameType, 1, 8), sender);
    if (c.game == 0) {
      EXPECT_EQ(result, -1) << c.version;
      continue;
    }
    ASSERT_EQ(result, 0) << c.version << c.gameType;
    CServerRecord* record = srv_FindServer(c.game, sender);
    ASSERT_NE(record, nullptr) << c.version << c.gameType;
    EXPECT_EQ(record->gameType.load(), c.game);
    EXPECT_EQ(Text(record, SRV_TEXT_GAMETYPE), c.gameType);
    EXPECT_EQ(record->lanFlag.load(), 1);
  }
  // the oldest version is the Pariah engine
  const Bytes pariah = Info119("Lan P", 1, 8, 1, 0);
  ASSERT_EQ(ParseLan(pariah, "10.0.2.1:7778"), 0);
  EXPECT_NE(srv_FindServer(GAME_PARIAH, "10.0.2.1:7778"), nullptr);
}

TEST_F(Unreal2Test, Version119Info) {
  CServerRecord* record = Server(GAME_PARIAH);
  ASSERT_EQ(Parse(Info119("Pariah One", 3, 12, 0, 1), record), 0);
  EXPECT_EQ(Name(record), "Pariah One");
  EXPECT_EQ(Map(record), "PA-Map");
  EXPECT_EQ(record->currentPlayers.load(), 3);
  EXPECT_EQ(record->maxPlayers.load(), 12);
  EXPECT_EQ(record->dedicated.load(), 0);
  EXPECT_EQ(record->passwordFlag.load(), 1);
  EXPECT_EQ(record->passwordFlag2.load(), 1);  // the copy the connect routine reads
  EXPECT_EQ(Text(record, SRV_TEXT_JOINPORT), "7777");

  // The same record with the three flags turned round: a 0 in the reply has to be written too, or
  // the old password flags would remain.
  ASSERT_EQ(Parse(Info119("Pariah One", 3, 12, 1, 0), record), 0);
  EXPECT_EQ(record->dedicated.load(), 1);
  EXPECT_EQ(record->passwordFlag.load(), 0);
  EXPECT_EQ(record->passwordFlag2.load(), 0);
}

TEST_F(Unreal2Test, InfoFieldsPastTheEndAreEmpty) {
  CServerRecord* record = Server(GAME_UNREALTOURNAMENT2004);
  // Old values that must not survive. A field missing from this reply is stored as empty or 0,
  // whereas the Tribes parser keeps the old map when its reply is cut.
  srv_SetMap(record, "old map");
  record->currentPlayers = 9;
  // The name takes 7 bytes from offset 18: length, "Named" and the zero. A cut at 18 + 7 therefore
  // ends right behind it, and one at 18 + 3 leaves the length and "Na".
  const Bytes whole = Info(128, "Named", "DM-Cut", "xDeathMatch", 4, 10);
  // cut after the name: map and game type empty, numbers 0
  ASSERT_EQ(query_ParseUnreal2Reply(Reply(whole, 18 + 7, record)), 0);
  EXPECT_EQ(Name(record), "Named");
  EXPECT_EQ(Map(record), "");
  EXPECT_EQ(record->currentPlayers.load(), 0);
  EXPECT_EQ(record->maxPlayers.load(), 0);
  // a string whose length runs past the end keeps what arrived of it
  ASSERT_EQ(query_ParseUnreal2Reply(Reply(whole, 18 + 3, record)), 0);
  EXPECT_EQ(Name(record), "Na");
}

// ---- rules -----------------------------------------------------------------------------------

TEST_F(Unreal2Test, Rules) {
  CServerRecord* record = Server(GAME_UNREALTOURNAMENT2004);
  // The escape \x01 in the last value ends only because R is no hex digit; a name starting with A
  // to F would be drawn into it. The four bytes from \x1b on are the colour code.
  ASSERT_EQ(Parse(Rules(128, {{"ServerMode", "dedicated"},
                               {"GamePassword", "TRUE"},
                               {"ServerVersion", "3369"},
                               {"TimeLimit", "20"},
                               {"AdminName", "\x1b\xff\x01\x01Red Admin"}}),
                  record),
            0);
  EXPECT_EQ(record->dedicated.load(), 1);
  EXPECT_EQ(record->passwordFlag.load(), 1);
  EXPECT_EQ(record->passwordFlag2.load(), 1);
  EXPECT_EQ(Text(record, SRV_TEXT_VERSION), "3369");
  EXPECT_EQ(Text(record, SRV_TEXT_TIMELIMIT), "20");
  EXPECT_EQ(Rule(record, "AdminName"), "Red Admin");  // colour code removed
  EXPECT_EQ(Rule(record, "ServerMode"), "dedicated");
  EXPECT_EQ(record->rulesReceived.load(), 1);

  // Key and value match in any case, and "password" works like "GamePassword". "non-dedicated"
  // contains "dedicated", so the value has to be compared as a whole.
  ASSERT_EQ(Parse(Rules(128, {{"servermode", "non-dedicated"}, {"password", "false"}}), record), 0);
  EXPECT_EQ(record->dedicated.load(), 0);
  EXPECT_EQ(record->passwordFlag.load(), 0);
  EXPECT_EQ(record->passwordFlag2.load(), 0);
}

TEST_F(Unreal2Test, Version119RulesSkipAByteBeforeEachKey) {
  CServerRecord* record = Server(GAME_PARIAH);
  // The flag is set from the value, but the rule itself keeps its text as sent, "True" and not 1.
  ASSERT_EQ(Parse(Rules(119, {{"ServerVersion", "1.0"}, {"password", "True"}}), record), 0);
  EXPECT_EQ(Text(record, SRV_TEXT_VERSION), "1.0");
  EXPECT_EQ(Rule(record, "password"), "True");
  EXPECT_EQ(record->passwordFlag.load(), 1);
}

// ---- players -------------------------------------------------------------------------------

TEST_F(Unreal2Test, Version128PlayersWithTeams) {
  CServerRecord* record = Server(GAME_UNREALTOURNAMENT2004);
  // Sets the player count first, because a players reply stores nobody while the count is 0.
  ASSERT_EQ(Parse(Info(128, "s", "m", "xCTFGame", 3, 16), record), 0);
  g_zeroPingPlayersAreBots = 1;
  // Flag 0x40000000 means blue, colour 14, and 0x20000000 red, colour 4; without either the colour
  // is 0 and its text empty. "Rd" is the bot because of ping 0. "Watcher" is the fourth entry but
  // gets id 2, as the nameless one is not numbered.
  ASSERT_EQ(Parse(Players128({{"Blu", 40, 12, 0x40000000},
                              {"Rd", 0, -3, 0x20000000},
                              {"", 10, 0, 0},  // nameless: skipped, takes no id
                              {"Watcher", 60, 0, 0}}),
                  record),
            0);
  const std::vector<PlayerView> players = Players(record);
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].name, "Blu");
  EXPECT_EQ(players[0].id, 0);
  EXPECT_EQ(players[0].ping, 40);
  EXPECT_EQ(players[0].score, 12);
  EXPECT_EQ(players[0].top, 14);
  EXPECT_EQ(players[0].bottom, 14);
  EXPECT_EQ(players[0].packed, 14);
  EXPECT_EQ(players[0].colorText, "Blue");
  EXPECT_EQ(players[1].top, 4);
  EXPECT_EQ(players[1].colorText, "Red");
  EXPECT_EQ(players[1].score, -3);
  EXPECT_EQ(players[1].isBot, 1);
  EXPECT_EQ(players[2].id, 2);
  EXPECT_EQ(players[2].top, 0);
  EXPECT_EQ(players[2].colorText, "");
  EXPECT_EQ(record->bots.load(), 1);
  EXPECT_EQ(record->playersReceived.load(), 1);

  // an info reply leaves the players but counts no bots
  ASSERT_EQ(Parse(Info(128, "s", "m", "xCTFGame", 3, 16), record), 0);
  EXPECT_EQ(record->bots.load(), 0);
  EXPECT_EQ(Players(record).size(), 3u);
}

// replyCount holds the next free player id, not a number of replies. a and b take 0 and 1, so c
// gets 2 although it comes in a new reply. That reply still replaces the list, which leaves c
// alone in it.
TEST_F(Unreal2Test, IdsRunOnWithinOneQuery) {
  CServerRecord* record = Server(GAME_UNREALTOURNAMENT2004);
  record->currentPlayers = 2;
  ASSERT_EQ(Parse(Players128({{"a", 10, 0, 0}, {"b", 10, 0, 0}}), record), 0);
  ASSERT_EQ(Parse(Players128({{"c", 10, 0, 0}}), record), 0);
  const std::vector<PlayerView> players = Players(record);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].name, "c");
  EXPECT_EQ(players[0].id, 2);

  // the next query starts counting again
  record->replyCount = 0;
  // With replyCount back at 0, d gets the first id again.
  ASSERT_EQ(Parse(Players128({{"d", 10, 0, 0}}), record), 0);
  EXPECT_EQ(Players(record)[0].id, 0);
}

TEST_F(Unreal2Test, NoPlayersWhileTheCountIsZero) {
  CServerRecord* record = Server(GAME_UNREALTOURNAMENT2004);
  record->currentPlayers = 1;
  ASSERT_EQ(Parse(Players128({{"a", 10, 0, 0}}), record), 0);
  ASSERT_EQ(Players(record).size(), 1u);
  // With the count at 0 the same reply empties the list instead of filling it. playersReceived is
  // cleared as well, so that the last check shows this reply setting it.
  record->currentPlayers = 0;
  record->playersReceived = 0;
  ASSERT_EQ(Parse(Players128({{"a", 10, 0, 0}}), record), 0);
  EXPECT_TRUE(Players(record).empty());
  EXPECT_EQ(record->playersReceived.load(), 1);
}

TEST_F(Unreal2Test, OtherVersionsTeamFromTheirPairs) {
  // from offset 13: name, ping, score, 4 bytes, pair count, pairs, 8 bytes
  ByteBuilder b = Head(127, 2);
  // 5 head bytes and these 8 bring the first entry to offset 13.
  b.zeros(8);
  Str(b, "Reddy");
  b.u32(30).u32(7).zeros(4).u8(2);
  // The team is found by its key in any case, and the colour may stand inside the value: "The Red
  // Team" gives red. The pair "Other" must be stepped over too, or the next entry would be read
  // from the wrong byte.
  Str(b, "Team");
  Str(b, "The Red Team");
  Str(b, "Other");
  Str(b, "x");
  b.zeros(8);
  Str(b, "Bluey");
  b.u32(31).u32(8).zeros(4).u8(1);
  Str(b, "team");
  Str(b, "BLUE");
  b.zeros(8);
  Str(b, "Nobody");
  b.u32(32).u32(9).zeros(4).u8(0);  // the last entry's trailing bytes are missing
  CServerRecord* record = Server(GAME_UNREALTOURNAMENT2004);
  record->currentPlayers = 3;
  ASSERT_EQ(Parse(b.bytes(), record), 0);
  const std::vector<PlayerView> players = Players(record);
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].name, "Reddy");
  EXPECT_EQ(players[0].top, 4);
  EXPECT_EQ(players[0].colorText, "Red");
  EXPECT_EQ(players[0].score, 7);
  EXPECT_EQ(players[1].top, 14);
  EXPECT_EQ(players[1].colorText, "Blue");
  EXPECT_EQ(players[2].name, "Nobody");
  EXPECT_EQ(players[2].top, 0);
}

TEST_F(Unreal2Test, Version119Players) {
  // the entries start at offset 6, each behind a head of 5 bytes
  ByteBuilder b = Head(119, 3);
  b.u8(0).zeros(5);
  Str(b, "Pa");
  // The score is a signed byte: 0xFE is 254, and 254 - 256 = -2. The entry ends here, with no team
  // or flags behind it.
  b.u32(25).u8(0xFE);  // score -2
  b.zeros(5);
  Str(b, "Pb");
  b.u32(26).u8(5);
  CServerRecord* record = Server(GAME_PARIAH);
  record->currentPlayers = 2;
  ASSERT_EQ(Parse(b.bytes(), record), 0);
  const std::vector<PlayerView> players = Players(record);
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].score, -2);
  EXPECT_EQ(players[1].score, 5);
  EXPECT_EQ(players[1].ping, 26);
}

TEST_F(Unreal2Test, WideNames) {
  // a length byte with the top bit set counts 2-byte characters
  ByteBuilder b = Head(128, 2);
  // 0x83 announces 3 characters, W, i and the terminating zero, which take 6 bytes. raw is given
  // that length because the literal contains zeros.
  b.u32(1).u8(0x80 | 3).raw("W\0i\0\0\0", 6).u32(10).u32(1).u32(0);
  CServerRecord* record = Server(GAME_UNREALTOURNAMENT2004);
  record->currentPlayers = 1;
  ASSERT_EQ(Parse(b.bytes(), record), 0);
  EXPECT_EQ(PlayerNames(record), std::vector<std::string>({"Wi"}));
}

TEST_F(Unreal2Test, CutPlayersReplyKeepsTheEntriesBefore) {
  const Bytes whole = Players128({{"first", 10, 1, 0}, {"second", 10, 2, 0}});
  CServerRecord* record = Server(GAME_UNREALTOURNAMENT2004);
  record->currentPlayers = 2;
  // Two bytes less cut into the flags of "second". Its name, ping and score did arrive, but an
  // incomplete entry is not stored.
  ASSERT_EQ(query_ParseUnreal2Reply(Reply(whole, whole.size() - 2, record)), 0);
  EXPECT_EQ(PlayerNames(record), std::vector<std::string>({"first"}));
}

TEST_F(Unreal2Test, EveryCutIsSafe) {
  // A players reply in the layout with key and value pairs, which Players128 does not build.
  ByteBuilder other = Head(121, 2);
  other.zeros(8);
  Str(other, "Reddy");
  other.u32(30).u32(7).zeros(4).u8(1);
  Str(other, "team");
  Str(other, "red");
  other.zeros(8);
  const Bytes replies[] = {
      Info(128, "Name", "DM-Map", "xDeathMatch", 2, 8),
      Info119("Pariah", 1, 2, 1, 1),
      Rules(128, {{"a", "b"}, {"GamePassword", "true"}}),
      Rules(119, {{"a", "b"}}),
      Players128({{"p", 10, 1, 0x40000000}, {"q", 0, 2, 0}}),
      other.bytes(),
  };
  for (const Bytes& reply : replies) {
    // Runs from the empty reply up to and including the whole one. The record is new for each
    // length, so no cut builds on what an earlier one stored.
    for (size_t n = 0; n <= reply.size(); ++n) {
      CServerRecord* record = Server(GAME_UNREALTOURNAMENT2004);
      // Needed for the players replies: with a count of 0 they would store no entries.
      record->currentPlayers = 2;
      const int result = query_ParseUnreal2Reply(Reply(reply, n, record));
      EXPECT_TRUE(result == 0 || result == -1);
    }
  }
}

// Two players replies of one query read at once still give every player an
// id of its own.
TEST_F(Unreal2Test, ParallelPlayersRepliesTakeDistinctIds) {
  CServerRecord* record = Server(GAME_UNREALTOURNAMENT2004);
  record->currentPlayers = 4;
  const Bytes reply = Players128({{"a", 10, 0, 0}, {"b", 10, 0, 0}});
  // Both threads work on the same record and the same bytes, captured by reference, so both must
  // be joined before the record is checked and goes out of use.
  std::thread first([&] { EXPECT_EQ(Parse(reply, record), 0); });
  std::thread second([&] { EXPECT_EQ(Parse(reply, record), 0); });
  first.join();
  second.join();
  // Two replies with two players each use up 4 ids. If both threads took the same value from the
  // counter, ids would repeat and the total would be lower.
  EXPECT_EQ(record->replyCount.load(), 4);
}

// Writes the seed inputs of the fuzz target (tests/fuzz/corpus/parse_unreal2)
// when SV_FUZZ_SEED_DIR names a folder: a mode byte (0: a queried record),
// then the reply.
TEST_F(Unreal2Test, WriteFuzzSeeds) {
  const char* folder = getenv("SV_FUZZ_SEED_DIR");
  if (folder == nullptr) GTEST_SKIP() << "SV_FUZZ_SEED_DIR is not set";
  // One reply for each layout built by a helper, in both the 128 and the 119 form for info and
  // rules.
  const Bytes seeds[] = {
      Info(128, "Name", "DM-Map", "KFGameType", 2, 8),
      Info119("Pariah", 1, 2, 1, 1),
      Rules(128, {{"ServerMode", "dedicated"}, {"GamePassword", "true"}}),
      Rules(119, {{"a", "b"}}),
      Players128({{"p", 10, 1, 0x40000000}, {"q", 0, 2, 0x20000000}}),
  };
  int n = 0;
  for (const Bytes& seed : seeds) {
    Bytes input = {0};
    input.insert(input.end(), seed.begin(), seed.end());
    // The folder has to exist already. Numbering starts at seed1.bin, the same names the Tribes
    // seeds use, so a shared folder would have its files overwritten.
    std::ofstream out(std::string(folder) + "/seed" + std::to_string(++n) + ".bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    ASSERT_TRUE(out.good());
  }
}

}  // namespace
