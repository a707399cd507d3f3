/*
 * Feeds hand-built Tribes 2 answers straight to the parser and checks what ends up in the server
 * record. Ping and Build lay out the bytes; Build works from an Info whose defaults make a
 * complete answer, so a test changes just the fields it is about. Parse ties the bytes to a
 * record, and the probe helpers read that record back. Some tests send several answers to one
 * record, where what an earlier answer left behind is part of the check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_tribes2.h"
#include "query/replycommon.h"
#include "query/serverreply.h"
#include "query/stopflags.h"
#include "tests/query/parser_fixture.h"
#include "tests/query/record_probe.h"
#include "tests/support/bytebuilder.h"

namespace {

using probe::Players;
using probe::Rule;

// A length byte and the text; an empty text still takes one byte.
ByteBuilder& T(ByteBuilder& b, const std::string& text) {
  b.u8(static_cast<uint8_t>(text.size())).text(text);
  // An empty text goes out as two zero bytes, the length and a filler. The reader steps over at
  // least one byte of text, so without the filler it would swallow the length byte of the next
  // field and misread the rest.
  if (text.empty()) b.u8(0);
  return b;
}

Bytes Ping(const std::string& version, uint32_t minimum, uint32_t maximum, const std::string& name) {
  ByteBuilder b;
  b.u8(16).hex("02 01 02 03 04");
  T(b, version).u32(minimum).u32(maximum).zeros(4);
  T(b, name);
  return b.bytes();
}

struct Info {
  std::string game = "Classic", mission = "CTF", map = "Katabatic";
  uint8_t status = 3, current = 3, maximum = 32;
  uint16_t cpu = 2400;
  std::string info = "Welcome to the server";
  // The \x01 stands in a literal of its own because a hex escape takes in every hex digit after
  // it: "\x01Alpha" would run the A into the escape, and "\x01Beta" both B and e.
  std::string block = "2\nStorm\t5\nInferno\t7\n3\n"
                      "\x01"
                      "Alpha\x11xStorm\t12\n"
                      "\x01"
                      "Beta\x11xInferno\t-3\n"
                      "\x01"
                      "Gamma\x11xObserver\t0\n";
  int blockLengthDelta = 0;  // what the length field claims beyond the block
};

Bytes Build(const Info& i) {
  ByteBuilder b;
  b.u8(20).hex("02 01 02 03 04");
  T(b, i.game);
  T(b, i.mission);
  T(b, i.map).u8(i.status).u8(i.current).u8(i.maximum).u8(0).u16(i.cpu);
  T(b, i.info).u16(static_cast<uint16_t>(static_cast<int>(i.block.size()) + i.blockLengthDelta)).text(i.block);
  return b.bytes();
}

class Tribes2Test : public ParserTest {
 protected:
  static CServerRecord* Server(int game = GAME_TRIBES2, const char* key = "127.0.0.1:28000") {
    return srv_Create("old", nullptr, key, nullptr, nullptr, nullptr, 0x1000000 | game, 0, game);
  }
  static int Parse(const Bytes& bytes, CServerRecord* server) {
    return query_ParseTribes2Reply(probe::Reply(bytes, server));
  }
  static std::string Team(CServerRecord* record, int slot) {
    std::string name;
    srv_GetTeamName(record, slot, &name);
    return name;
  }
};

TEST_F(Tribes2Test, InfoAnswer) {
  // The record starts out as GAME_TRIBES, so the check on gameType shows that the parser itself
  // moves it to GAME_TRIBES2.
  CServerRecord* server = Server(GAME_TRIBES);
  ASSERT_EQ(Parse(Build(Info()), server), 0);
  EXPECT_EQ(server->gameType.load(), GAME_TRIBES2);
  // Game and mission are joined with a space and lowered: "Classic" and "CTF" give "classic ctf".
  EXPECT_EQ(probe::Text(server, SRV_TEXT_MODIFICATION), "classic ctf");
  EXPECT_EQ(probe::Map(server), "Katabatic");
  EXPECT_EQ(server->dedicated.load(), 1);
  EXPECT_EQ(server->passwordFlag.load(), 1);
  EXPECT_EQ(server->passwordFlag2.load(), 1);
  EXPECT_EQ(server->currentPlayers.load(), 3);
  EXPECT_EQ(server->maxPlayers.load(), 32);
  EXPECT_EQ(Rule(server, "Processor Speed"), "2400");
  EXPECT_EQ(probe::Text(server, SRV_TEXT_COMMENTS), "Welcome to the server");
  EXPECT_EQ(Team(server, 0), "Storm");
  EXPECT_EQ(Team(server, 1), "Inferno");
  // the scores sit one slot above the names
  EXPECT_EQ(server->teamScores[1].load(), 5);
  EXPECT_EQ(server->teamScores[2].load(), 7);
  EXPECT_EQ(server->infoReceived.load(), 1);
  EXPECT_EQ(server->playersReceived.load(), 1);

  const auto players = Players(server);
  ASSERT_EQ(players.size(), 3u);
  struct Expected {
    const char* name;
    const char* team;
    int frags, bottom;
  } const expected[] = {{"Alpha", "Storm", 12, 4}, {"Beta", "Inferno", -3, 13}, {"Gamma", "Observer", 0, 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(players[i].id, static_cast<int>(i));
    EXPECT_EQ(players[i].name, expected[i].name);
    EXPECT_EQ(players[i].teamName, expected[i].team);
    EXPECT_EQ(players[i].frags, expected[i].frags);
    EXPECT_EQ(players[i].bottom, expected[i].bottom);
    EXPECT_EQ(players[i].top, 0);
    EXPECT_EQ(players[i].packed, 0);
    EXPECT_EQ(players[i].ping, 0);
  }
}

TEST_F(Tribes2Test, ColourCodesOfTheFirstFourSlots) {
  Info i;
  // Players p0 and p2 name their teams as "a" and "c" while the list has "A" and "C", so the match
  // must ignore case. The fifth team has a slot but no colour, hence the last 0.
  i.block = "5\nA\t1\nB\t2\nC\t3\nD\t4\nE\t5\n5\n"
            "\x01p0\x11xa\t0\n\x01p1\x11xB\t0\n\x01p2\x11xc\t0\n\x01p3\x11xD\t0\n\x01p4\x11xE\t0\n";
  CServerRecord* server = Server();
  ASSERT_EQ(Parse(Build(i), server), 0);
  std::vector<int> codes;
  for (const auto& p : Players(server)) codes.push_back(p.bottom);
  EXPECT_EQ(codes, (std::vector<int>{4, 13, 9, 12, 0}));
}

TEST_F(Tribes2Test, MoreTeamsThanSlots) {
  Info i;
  // Team lines beyond the last slot must still be read and passed over, or the player count after
  // them would be looked for in the wrong line. Scores sit one above the names, so teamScores[15]
  // holds the 114 of T14, not the score of T15.
  i.block = "20\n";
  for (int n = 0; n < 20; ++n) i.block += "T" + std::to_string(n) + "\t" + std::to_string(100 + n) + "\n";
  i.block += "1\n\x01last\x11xT3\t9\n";
  CServerRecord* server = Server();
  ASSERT_EQ(Parse(Build(i), server), 0);
  EXPECT_EQ(Team(server, 15), "T15");
  EXPECT_EQ(server->teamScores[15].load(), 114);
  EXPECT_EQ(server->teamScores[1].load(), 100);
  ASSERT_EQ(Players(server).size(), 1u);
  EXPECT_EQ(Players(server)[0].name, "last");
  EXPECT_EQ(Players(server)[0].bottom, 12);
}

TEST_F(Tribes2Test, PingAnswerKeepsThePlayersOfTheInfoAnswer) {
  CServerRecord* server = Server();
  ASSERT_EQ(Parse(Build(Info()), server), 0);
  ASSERT_EQ(Players(server).size(), 3u);
  ASSERT_EQ(Parse(Ping("25034", 12, 14, "Tribes   Serverrrrr"), server), 0);
  EXPECT_EQ(probe::Text(server, SRV_TEXT_VERSION), "25034");
  EXPECT_EQ(Rule(server, "Minimum Network Protocol"), "12");
  EXPECT_EQ(Rule(server, "Maximum Network Protocol"), "14");
  // The three spaces stay, while the five r at the end come out as three.
  EXPECT_EQ(probe::Name(server), "Tribes   Serverrr");
  EXPECT_EQ(Players(server).size(), 3u);
  // a later info answer with fewer players purges the others
  Info fewer;
  fewer.block = "0\n1\n\x01Zed\x11xNone\t1\n";
  ASSERT_EQ(Parse(Build(fewer), server), 0);
  EXPECT_EQ(probe::PlayerNames(server), std::vector<std::string>{"Zed"});
}

TEST_F(Tribes2Test, AnsweredFlagComesOnlyFromTheTwoAnswers) {
  struct Case {
    Bytes reply;
    int info;
  } const cases[] = {
      {Bytes{99, 1, 2, 3}, 0},
      {Ping("v", 1, 2, "n"), 1},
      {Build(Info()), 1},
  };
  for (const Case& c : cases) {
    CServerRecord* server = Server(GAME_TRIBES);
    // A count other than 0 is needed to tell a reset from a value that was never touched.
    server->lanMissCount = 3;
    ASSERT_EQ(Parse(c.reply, server), 0);
    EXPECT_EQ(server->infoReceived.load(), c.info);
    EXPECT_EQ(server->lanMissCount.load(), c.info ? 0 : 3);
    EXPECT_EQ(server->answerCount.load(), 1);
    EXPECT_EQ(server->gameType.load(), GAME_TRIBES2);
  }
}

TEST_F(Tribes2Test, EmptyTextsTakeOneByte) {
  Info i;
  i.game = "";
  i.mission = "Hunters";
  CServerRecord* server = Server();
  ASSERT_EQ(Parse(Build(i), server), 0);
  // The joining space is kept even when the game is empty. The map check below shows that the
  // reader is still in step after the empty text.
  EXPECT_EQ(probe::Text(server, SRV_TEXT_MODIFICATION), " hunters");
  EXPECT_EQ(probe::Map(server), "Katabatic");
}

TEST_F(Tribes2Test, BlockLengthIsCutAtTheEnd) {
  Info i;
  // The default block has 76 bytes, so the length field claims 5076. The parser has to stop at the
  // end of the reply and still find all three players.
  i.blockLengthDelta = 5000;
  CServerRecord* server = Server();
  ASSERT_EQ(Parse(Build(i), server), 0);
  EXPECT_EQ(Players(server).size(), 3u);
}

TEST_F(Tribes2Test, DroppedReplies) {
  EXPECT_EQ(query_ParseTribes2Reply(nullptr), -1);
  CServerRecord* server = Server();
  EXPECT_EQ(Parse(Bytes{20, 2}, server), -1);
  EXPECT_EQ(server->answerCount.load(), 0);
  // A reply without a record is dropped, unless lanSource is set as below; then the parser creates
  // the record under GAME_TRIBES2 and the sender's address.
  EXPECT_EQ(query_ParseTribes2Reply(probe::Reply(Build(Info()), nullptr, "10.9.0.1:28000")), -1);
  CServerReply* lan = probe::Reply(Build(Info()), nullptr, "10.9.0.2:28000");
  lan->lanSource = 1;
  EXPECT_EQ(query_ParseTribes2Reply(lan), 0);
  ASSERT_NE(srv_FindServer(GAME_TRIBES2, "10.9.0.2:28000"), nullptr);
  // This comes last because with g_shutdown set even a complete answer returns -1.
  g_shutdown = 1;
  EXPECT_EQ(Parse(Build(Info()), server), -1);
}

TEST_F(Tribes2Test, EveryCutStaysInsideTheReply) {
  for (const Bytes& full : {Build(Info()), Ping("25034", 12, 14, "name")}) {
    CServerRecord* server = Server();
    // Lengths 0 to 2 are refused; from 3 bytes on a cut answer is accepted with whatever fields it
    // still holds.
    for (size_t length = 0; length <= full.size(); ++length)
      EXPECT_EQ(query_ParseTribes2Reply(probe::Reply(full, length, server)), length > 2 ? 0 : -1) << length;
  }
  // an info answer cut before its block keeps the players it had
  CServerRecord* server = Server();
  const Bytes full = Build(Info());
  ASSERT_EQ(Parse(full, server), 0);
  // Thirty bytes end just after the current player count: 6 for the header, 8, 4 and 10 for the
  // three texts, then status and count. The block is not reached, so the player list must not be
  // purged.
  ASSERT_EQ(query_ParseTribes2Reply(probe::Reply(full, 30, server)), 0);
  EXPECT_EQ(Players(server).size(), 3u);
}

}  // namespace
