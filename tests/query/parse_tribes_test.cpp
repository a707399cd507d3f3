/*
 * Checks how query_ParseTribesReply turns Tribes info and ping datagrams into the fields of a
 * server record. A test adjusts a TribesInfo, lets Info or Ping turn the values into bytes, parses
 * them into a record from the fixture and reads the record back. Parsing twice into one record
 * shows what a later reply replaces and what it leaves. Cut, oversized and foreign replies pin
 * down the limits, and the last test writes seed files on request.
 */
#include "query/parse_tribes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "tests/query/binaryreply_fixture.h"
#include "tests/support/bytebuilder.h"

namespace {

using binaryreply::PlayerView;

// Writes a length byte and the characters, with no terminating zero: "Tribes" becomes 06 and six
// letters. A text of 256 characters would announce length 0 and shift the fields behind it.
ByteBuilder& P(ByteBuilder& b, const std::string& text) { return b.u8(static_cast<uint8_t>(text.size())).text(text); }

// pingQuarter is a quarter of the stored ping, so 10 comes back as 40. The frags have no field of
// their own; they are a number inside scoreLine.
struct TribesPlayer {
  int pingQuarter, loss, team;
  std::string name, scoreLine;
};

// The defaults make a complete reply, so a test sets just the fields it is about. playerCount is
// sent as it stands and is not tied to players.size().
struct TribesInfo {
  std::string version = "1.11";
  std::string name = "Tribes Server";
  int dedicated = 1, password = 0, playerCount = 2, maxPlayers = 16;
  uint16_t speed = 300;
  std::string modification = "base", kind = "CTF", map = "Raindance", info = "Welcome\nHave fun";
  std::vector<std::string> teamLines = {"Blood Eagle\t12 3", "Diamond Sword 7"};
  std::vector<TribesPlayer> players = {{10, 1, 0, "Alpha", "Alpha 15\t2"}, {0, 0, 1, "Bot", "Bot 3"}};
};

// An info reply: 4 header bytes, then the fields as Tribes sends them.
Bytes Info(const TribesInfo& t) {
  ByteBuilder b;
  b.hex("63 01 02 00");
  P(b, "Tribes");
  P(b, t.version);
  P(b, t.name);
  b.u8(static_cast<uint8_t>(t.dedicated)).u8(static_cast<uint8_t>(t.password));
  b.u8(static_cast<uint8_t>(t.playerCount)).u8(static_cast<uint8_t>(t.maxPlayers)).u16(t.speed);
  P(b, t.modification);
  P(b, t.kind);
  P(b, t.map);
  P(b, t.info);
  // The teams have their count in front, the players have none: their list ends at the maximum, at
  // the parser's own limit or with the datagram.
  b.u8(static_cast<uint8_t>(t.teamLines.size()));
  P(b, "team header");
  P(b, "player header");
  int n = 0;
  for (const std::string& line : t.teamLines) {
    P(b, "Team " + std::to_string(++n));
    P(b, line);
  }
  for (const TribesPlayer& p : t.players) {
    b.u8(static_cast<uint8_t>(p.pingQuarter)).u8(static_cast<uint8_t>(p.loss)).u8(static_cast<uint8_t>(p.team));
    P(b, p.name);
    P(b, p.scoreLine);
  }
  return b.bytes();
}

// The name starts at offset 10 and, unlike the strings of the info reply, has no length byte but a
// terminating zero.
Bytes Ping(const std::string& name) { return ByteBuilder().hex("63 04 00 00").zeros(6).cstr(name).bytes(); }

class TribesTest : public binaryreply::ReplyTest {
 protected:
  // Hides the fixture's three-argument Parse, hence the qualified call.
  static int Parse(const Bytes& bytes, CServerRecord* record) {
    return ReplyTest::Parse(query_ParseTribesReply, bytes, record);
  }
};

TEST_F(TribesTest, InfoReply) {
  CServerRecord* record = Server(GAME_TRIBES);
  // Global switch: while it is on, a player with ping 0 counts as a bot, which the isBot and bots
  // checks rely on.
  g_zeroPingPlayersAreBots = 1;
  TribesInfo t;
  // 300 consists of two different bytes, 01 and 2C; swapped they would give 11265.
  t.speed = 0x012C;
  ASSERT_EQ(Parse(Info(t), record), 0);
  EXPECT_EQ(Text(record, SRV_TEXT_VERSION), "1.11");
  EXPECT_EQ(Name(record), "Tribes Server");
  EXPECT_EQ(record->dedicated.load(), 1);
  EXPECT_EQ(record->passwordFlag.load(), 0);
  EXPECT_EQ(record->currentPlayers.load(), 2);
  EXPECT_EQ(record->maxPlayers.load(), 16);
  EXPECT_EQ(Rule(record, "Processor Speed"), "300");
  EXPECT_EQ(Text(record, SRV_TEXT_MODIFICATION), "ctf base");
  EXPECT_EQ(Map(record), "Raindance");
  EXPECT_EQ(Text(record, SRV_TEXT_COMMENTS), "Welcome Have fun");
  // Teams count from slot 1. The score is the number at the end of the line, here 3 and not 12.
  EXPECT_EQ(record->teamScores[1].load(), 3);
  EXPECT_EQ(record->teamScores[2].load(), 7);
  EXPECT_EQ(record->playersReceived.load(), 1);
  EXPECT_EQ(record->rulesReceived.load(), 1);
  EXPECT_EQ(record->gameType.load(), GAME_TRIBES);

  const std::vector<PlayerView> players = Players(record);
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].id, 0);
  EXPECT_EQ(players[0].name, "Alpha");
  EXPECT_EQ(players[0].ping, 40);
  EXPECT_EQ(players[0].packetLoss, 1);
  EXPECT_EQ(players[0].frags, 15);  // the tab ends the number
  // The colour is the team byte plus one: team 0 gives 1, team 7 gives 8.
  EXPECT_EQ(players[0].top, 1);
  EXPECT_EQ(players[0].bottom, 1);
  EXPECT_EQ(players[0].isBot, 0);
  EXPECT_EQ(players[1].id, 1);
  EXPECT_EQ(players[1].top, 2);
  EXPECT_EQ(players[1].isBot, 1);
  EXPECT_EQ(record->bots.load(), 1);
  EXPECT_EQ(record->updateInProgress.load(), 0);
}

// The stored text is kind, space and modification in lower case. A blank ending the kind is not
// doubled and an empty kind adds no space, but an empty modification leaves the space behind
// "hunter".
TEST_F(TribesTest, ModificationText) {
  struct Case {
    const char* kind;
    const char* modification;
    const char* expected;
  } const cases[] = {
      {"CTF", "Base", "ctf base"},
      {"CTF ", "base", "ctf base"},
      {"", "Base", "base"},
      {"Hunter", "", "hunter "},
  };
  for (const Case& c : cases) {
    CServerRecord* record = Server(GAME_TRIBES);
    TribesInfo t;
    t.kind = c.kind;
    t.modification = c.modification;
    ASSERT_EQ(Parse(Info(t), record), 0);
    EXPECT_EQ(Text(record, SRV_TEXT_MODIFICATION), c.expected) << c.kind;
  }
}

TEST_F(TribesTest, PasswordTeamColoursAndPurge) {
  CServerRecord* record = Server(GAME_TRIBES);
  ASSERT_EQ(Parse(Info(TribesInfo()), record), 0);
  ASSERT_EQ(Players(record).size(), 2u);

  // This reply goes into the same record, so its flags and players have to replace those of the
  // first.
  TribesInfo t;
  t.password = 1;
  t.dedicated = 0;
  t.playerCount = 2;
  t.players = {{5, 0, 9, "Nine", "Nine 1"}, {5, 0, 7, "Seven", "Seven 2"}};
  ASSERT_EQ(Parse(Info(t), record), 0);
  EXPECT_EQ(record->passwordFlag.load(), 1);
  EXPECT_EQ(record->passwordFlag2.load(), 1);
  EXPECT_EQ(record->dedicated.load(), 0);
  const std::vector<PlayerView> players = Players(record);
  ASSERT_EQ(players.size(), 2u);  // Alpha and Bot were purged; ids 0 and 1 renamed
  EXPECT_EQ(players[0].name, "Nine");
  EXPECT_EQ(players[0].top, 0);  // team byte above 7
  EXPECT_EQ(players[1].name, "Seven");
  EXPECT_EQ(players[1].top, 8);
  EXPECT_EQ(players[1].bottom, 8);
}

TEST_F(TribesTest, PlayersUpToTheMaximumOnly) {
  CServerRecord* record = Server(GAME_TRIBES);
  TribesInfo t;
  t.maxPlayers = 1;
  ASSERT_EQ(Parse(Info(t), record), 0);
  EXPECT_EQ(PlayerNames(record), std::vector<std::string>({"Alpha"}));

  // a negative maximum reads none
  CServerRecord* other = Server(GAME_TRIBES);
  // The maximum is read as a signed byte: 0xF0 is 240, and 240 - 256 = -16.
  t.maxPlayers = 0xF0;
  ASSERT_EQ(Parse(Info(t), other), 0);
  EXPECT_TRUE(Players(other).empty());
  EXPECT_EQ(other->maxPlayers.load(), -16);
}

TEST_F(TribesTest, ManyPlayersStopAtSixtyFour) {
  CServerRecord* record = Server(GAME_TRIBES);
  TribesInfo t;
  // The largest positive signed byte, so that the limit of 64 ends the list first. playerCount
  // stays 2 and does not limit it.
  t.maxPlayers = 127;
  t.players.clear();
  for (int i = 0; i < 100; ++i) t.players.push_back({1, 0, 0, "p" + std::to_string(i), "x 1"});
  ASSERT_EQ(Parse(Info(t), record), 0);
  const std::vector<PlayerView> players = Players(record);
  ASSERT_EQ(players.size(), 64u);
  EXPECT_EQ(players.back().id, 63);
}

TEST_F(TribesTest, TeamScoresStopAtSlotFifteen) {
  CServerRecord* record = Server(GAME_TRIBES);
  // A marker to show that slot 0 is left alone.
  record->teamScores[0] = -5;
  TribesInfo t;
  t.teamLines.clear();
  for (int i = 1; i <= 20; ++i) t.teamLines.push_back("Team score " + std::to_string(i * 10));
  ASSERT_EQ(Parse(Info(t), record), 0);
  EXPECT_EQ(record->teamScores[0].load(), -5);
  EXPECT_EQ(record->teamScores[1].load(), 10);
  EXPECT_EQ(record->teamScores[15].load(), 150);
  // the players after the 20 teams are still read
  EXPECT_EQ(Players(record).size(), 2u);
}

TEST_F(TribesTest, PingReplyNamesTheServer) {
  CServerRecord* record = Server(GAME_TRIBES);
  // The ping reply carries no player list, so it must neither purge this player nor mark players
  // as received.
  srv_UpdatePlayer(record, "stays", 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, -1, 0, 0, 0, 1);
  ASSERT_EQ(Parse(Ping("Pinged Serverrrrr"), record), 0);
  EXPECT_EQ(Name(record), "Pinged Serverrr");
  EXPECT_EQ(Players(record).size(), 1u);
  EXPECT_EQ(record->playersReceived.load(), 0);
  // a name that runs to the end of the datagram is still read
  const Bytes ping = ByteBuilder().hex("63 04 00 00").zeros(6).text("Open").bytes();
  ASSERT_EQ(Parse(ping, record), 0);
  EXPECT_EQ(Name(record), "Open");
}

TEST_F(TribesTest, ShortRepliesAndUnknownSenders) {
  CServerRecord* record = Server(GAME_TRIBES);
  EXPECT_EQ(Parse(ByteBuilder().hex("63 01").bytes(), record), -1);
  EXPECT_EQ(record->answerCount.load(), 0);
  // noise from the server's address is no answer
  for (const char* noise : {"62 01 02", "00 63 01 02", "ff ff ff ff 63 01 02"}) {
    EXPECT_EQ(Parse(ByteBuilder().hex(noise).bytes(), record), -1) << noise;
    EXPECT_EQ(record->answerCount.load(), 0) << noise;
  }
  // Three bytes are enough if the first is 10 or 63: the reply counts as an answer but changes no
  // name.
  EXPECT_EQ(Parse(ByteBuilder().hex("10 01 02").bytes(), record), 0);
  EXPECT_EQ(Parse(ByteBuilder().hex("63 01 02").bytes(), record), 0);
  EXPECT_EQ(record->answerCount.load(), 2);
  EXPECT_EQ(Name(record), "old name");

  const Bytes info = Info(TribesInfo());
  // No record is passed here. With 0 as fourth argument the reply is refused; with 1 the parser
  // enters the sender in the registry, where srv_FindServer finds it.
  EXPECT_EQ(query_ParseTribesReply(Reply(info, info.size(), nullptr, 0, "10.1.1.1:28001")), -1);
  ASSERT_EQ(query_ParseTribesReply(Reply(info, info.size(), nullptr, 1, "10.1.1.1:28001")), 0);
  CServerRecord* lan = srv_FindServer(GAME_TRIBES, "10.1.1.1:28001");
  ASSERT_NE(lan, nullptr);
  EXPECT_EQ(lan->treeItemCode.load(), 0x90000011u);
  EXPECT_EQ(Name(lan), "Tribes Server");
}

TEST_F(TribesTest, CutReplyKeepsTheFieldsBeforeTheCut) {
  const Bytes whole = Info(TribesInfo());
  // cut inside the map: everything before it is stored, the map is not
  const size_t mapAt = 4 + 7 + 5 + 14 + 6 + 5 + 4;
  CServerRecord* record = Server(GAME_TRIBES);
  srv_SetMap(record, "old map");
  // mapAt is 45, the map's length byte, so a cut at 49 leaves that byte and "Rai".
  ASSERT_EQ(query_ParseTribesReply(Reply(whole, mapAt + 4, record)), 0);
  EXPECT_EQ(Text(record, SRV_TEXT_MODIFICATION), "ctf base");
  EXPECT_EQ(Map(record), "old map");
  EXPECT_EQ(record->playersReceived.load(), 0);

  // cut inside the second player: the first is kept
  CServerRecord* other = Server(GAME_TRIBES);
  // Only the last character of "Bot 3" is missing, yet the whole entry is dropped.
  ASSERT_EQ(query_ParseTribesReply(Reply(whole, whole.size() - 1, other)), 0);
  EXPECT_EQ(PlayerNames(other), std::vector<std::string>({"Alpha"}));
  EXPECT_EQ(other->playersReceived.load(), 1);
}

TEST_F(TribesTest, EveryCutIsSafe) {
  FeedEveryCut(query_ParseTribesReply, Info(TribesInfo()), GAME_TRIBES);
  FeedEveryCut(query_ParseTribesReply, Ping("name"), GAME_TRIBES);
}

// Writes the seed inputs of the fuzz target (tests/fuzz/corpus/parse_tribes)
// when SV_FUZZ_SEED_DIR names a folder: a mode byte (0: a queried record),
// then the reply.
TEST_F(TribesTest, WriteFuzzSeeds) {
  const char* folder = getenv("SV_FUZZ_SEED_DIR");
  if (folder == nullptr) GTEST_SKIP() << "SV_FUZZ_SEED_DIR is not set";
  const Bytes seeds[] = {Info(TribesInfo()), Ping("name")};
  int n = 0;
  for (const Bytes& seed : seeds) {
    Bytes input = {0};
    input.insert(input.end(), seed.begin(), seed.end());
    // The folder must exist, as ofstream creates none. The Unreal 2 seeds use the same file names,
    // so the two targets need separate folders.
    std::ofstream out(std::string(folder) + "/seed" + std::to_string(++n) + ".bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    ASSERT_TRUE(out.good());
  }
}

}  // namespace
