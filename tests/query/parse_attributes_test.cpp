/*
 * Sends attribute replies through query_ParseAttributeReply and checks the server record they
 * fill. Such a reply is a run of named sections; Attributes() splits key and value pairs into an
 * attributeNames and an attributeValues section, which the parser joins again by position. Server
 * keys and unknown keys end up as rules, and known ones fill record fields too, while keys for a
 * player carry the player's number at their end. Values that are out of range are brought into
 * range, and players beyond the announced count are purged.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_attributes.h"
#include "query/replycommon.h"
#include "query/serverreply.h"
#include "query/stopflags.h"
#include "tests/query/parser_fixture.h"
#include "tests/query/record_probe.h"
#include "tests/support/bytebuilder.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using probe::Players;
using probe::Rule;

// A 16-bit length that does not count itself, then the characters; "resultCode" takes 2 + 10 = 12
// bytes.
ByteBuilder& Text(ByteBuilder& b, const std::string& text) {
  return b.u16(static_cast<uint16_t>(text.size())).text(text);
}

// A section is its kind as a text, a zero byte, a 16-bit entry count and the entries. The count is
// taken from the list, so tests make the two sections disagree by passing lists of different
// length.
ByteBuilder& Section(ByteBuilder& b, const char* kind, const std::vector<std::string>& texts) {
  Text(b, kind).u8(0).u16(static_cast<uint16_t>(texts.size()));
  for (const std::string& t : texts) Text(b, t);
  return b;
}

Bytes Attributes(const Pairs& pairs) {
  std::vector<std::string> names, values;
  for (const auto& p : pairs) {
    names.push_back(p.first);
    values.push_back(p.second);
  }
  ByteBuilder b;
  Text(b, "resultCode").zeros(5);
  Section(b, "attributeNames", names);
  Section(b, "attributeValues", values);
  return b.bytes();
}

class AttributeTest : public ParserTest {
 protected:
  static CServerRecord* Server(const char* key = "127.0.0.1:8777") {
    return srv_Create("old", nullptr, key, nullptr, nullptr, nullptr, 0x1000000 | GAME_AMERICASARMY3, 0,
                      GAME_AMERICASARMY3);
  }
  static int Parse(const Bytes& bytes, CServerRecord* server) {
    return query_ParseAttributeReply(probe::Reply(bytes, server));
  }
};

TEST_F(AttributeTest, ServerAndPlayersWithZeroPingBots) {
  g_zeroPingPlayersAreBots = 1;
  CServerRecord* server = Server();
  // Player 0 has no ping key and must not count as a bot: a missing ping is not a ping of 0.
  // Player keys stay out of the rules, which hold just the two server keys.
  ASSERT_EQ(Parse(Attributes({{"serverGameName", "x"},
                              {"serverPlayerCount", "2"},
                              {"playerSoldierName0", "a"},
                              {"playerSoldierName1", "b"},
                              {"playerPing1", "0"}}),
                  server),
            0);
  EXPECT_EQ(probe::Name(server), "x");
  const auto players = Players(server);
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].name, "a");
  EXPECT_EQ(players[0].isBot, 0);
  EXPECT_EQ(players[1].name, "b");
  EXPECT_EQ(players[1].isBot, 1);
  EXPECT_EQ(server->bots.load(), 1);
  EXPECT_EQ(probe::RuleKeys(server), (std::vector<std::string>{"serverGameName", "serverPlayerCount"}));
  EXPECT_EQ(server->infoReceived.load(), 1);
  EXPECT_EQ(server->playersReceived.load(), 1);
}

TEST_F(AttributeTest, ServerAttributes) {
  CServerRecord* server = Server();
  // Keys match without regard to case, as "SERVERVERSION" shows. Eight pairs are sent and seven
  // rules remain, because the pair with an empty name is dropped.
  ASSERT_EQ(Parse(Attributes({{"SERVERVERSION", "3.0.1"},
                              {"serverHostPort", "1716"},
                              {"serverFlagPassword", "1"},
                              {"serverFlagPunkbuster", "1"},
                              {"serverMaxPlayers", "26"},
                              {"serverMapName", "Bridge"},
                              {"customKey", "custom"},
                              {"", "no name"}}),
                  server),
            0);
  EXPECT_EQ(probe::Text(server, SRV_TEXT_VERSION), "3.0.1");
  EXPECT_EQ(probe::Text(server, SRV_TEXT_JOINPORT), "1716");
  EXPECT_EQ(server->passwordFlag.load(), 1);
  EXPECT_EQ(server->passwordFlag2.load(), 1);
  EXPECT_EQ(server->punkBuster.load(), 1);
  EXPECT_EQ(server->maxPlayers.load(), 26);
  EXPECT_EQ(probe::Map(server), "Bridge");
  EXPECT_EQ(Rule(server, "customKey"), "custom");
  EXPECT_EQ(probe::RuleKeys(server).size(), 7u);
  EXPECT_EQ(probe::Name(server), "old");

  // The second reply overwrites the first. "true" is not 1 and turns the flag off, 200 players are
  // cut to 65, and a maximum of -1 gives 65 as well.
  ASSERT_EQ(Parse(Attributes({{"serverFlagPassword", "0"},
                              {"serverFlagPunkbuster", "true"},
                              {"serverPlayerCount", "200"},
                              {"serverMaxPlayers", "-1"}}),
                  server),
            0);
  EXPECT_EQ(server->passwordFlag.load(), 0);
  EXPECT_EQ(server->passwordFlag2.load(), 0);
  EXPECT_EQ(server->punkBuster.load(), 0);
  EXPECT_EQ(server->currentPlayers.load(), 65);
  EXPECT_EQ(server->maxPlayers.load(), 65);
  EXPECT_EQ(Players(server).size(), 65u);
}

// A known team gives the code index + 1, and the slot of that number gets the team's colour: "Gold
// Team" with index 1 gives code 2 and colours slot 2. An unknown team such as "Red" gives code 1
// despite its index 3, and colours nothing.
TEST_F(AttributeTest, TeamNamesGiveCodesAndSlotColours) {
  struct Case {
    const char* team;
    const char* index;
    int code;
    int slot;  // -1: no colour set
    COLORREF color;
  } const cases[] = {
      {"Gold Team", "1", 2, 2, 0x37AFD4},   {"gold", "0", 1, 1, 0x37AFD4},   {"Black Team", "2", 3, 3, 0x000000},
      {"BLACK", "4", 5, 5, 0x000000},       {"Spectators", "0", 1, 1, 0xFFFFFF}, {"Red", "3", 1, -1, 0},
      {"Spectators", "15", 15, 15, 0xFFFFFF},  // slot 16 does not exist
      {"Gold Team", "16", 1, 1, 0x37AFD4},     // index out of range reads as 0
      {"Gold Team", "-3", 1, 1, 0x37AFD4},
  };
  for (const Case& c : cases) {
    CServerRecord* server = Server();
    // A value that none of the teams uses marks each slot, so the loop below also catches writes
    // to the wrong slot.
    for (int slot = 0; slot < SRV_TEAM_COUNT; ++slot) server->teamColors[slot] = 0x123456;
    ASSERT_EQ(Parse(Attributes({{"serverPlayerCount", "1"},
                                {"playerSoldierName0", "s"},
                                {"playerTeam0", c.team},
                                {"playerTeamIndex0", c.index}}),
                    server),
              0);
    const auto players = Players(server);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].top, c.code) << c.team << " " << c.index;
    EXPECT_EQ(players[0].bottom, c.code) << c.team << " " << c.index;
    EXPECT_EQ(players[0].packed, c.code) << c.team << " " << c.index;
    EXPECT_EQ(players[0].teamName, c.team);
    for (int slot = 0; slot < SRV_TEAM_COUNT; ++slot)
      EXPECT_EQ(server->teamColors[slot].load(), slot == c.slot ? c.color : 0x123456u)
          << c.team << " " << c.index << " slot " << slot;
  }
}

// With three players announced the valid numbers are 0 to 2. 7 and the number too large for an int
// both become 2, where the later "huge" replaces "seventh"; a key without digits counts as 0.
TEST_F(AttributeTest, PlayerNumbersAreBroughtIntoRange) {
  CServerRecord* server = Server();
  ASSERT_EQ(Parse(Attributes({{"serverPlayerCount", "3"},
                              {"playerSoldierName7", "seventh"},
                              {"playerSoldierName", "no digits"},
                              {"playerSoldierName99999999999999999999", "huge"},
                              {"playerSoldierName1", "one"}}),
                  server),
            0);
  const auto players = Players(server);
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].name, "no digits");
  EXPECT_EQ(players[1].name, "one");
  EXPECT_EQ(players[2].name, "huge");
}

TEST_F(AttributeTest, PlayerFields) {
  CServerRecord* server = Server();
  // playerSoldierName gives the player's name and playerName goes to extraText, cut from 80 to 63
  // characters. 3725 seconds are 1 x 3600 + 2 x 60 + 5, thus 1 hour, 2 minutes and 5 seconds.
  ASSERT_EQ(Parse(Attributes({{"serverPlayerCount", "1"},
                              {"playerSoldierName0", "Soldier"},
                              {"playerName0", std::string(80, 'n')},
                              {"playerIpAddress0", "10.1.2.3"},
                              {"playerTimePlayed0", "3725"},
                              {"playerScore0", "42"},
                              {"playerPing0", "0"},
                              {"playerExperience0", "12"},
                              {"playerFlagSpectator0", "1"}}),
                  server),
            0);
  const auto players = Players(server);
  ASSERT_EQ(players.size(), 1u);
  const probe::Player& p = players[0];
  EXPECT_EQ(p.name, "Soldier");
  EXPECT_EQ(p.extraText, std::string(63, 'n'));
  EXPECT_EQ(p.extraText2, "10.1.2.3");
  EXPECT_EQ(p.hours, 1);
  EXPECT_EQ(p.minutes, 2);
  EXPECT_EQ(p.seconds, 5);
  EXPECT_EQ(p.score, 42);
  EXPECT_EQ(p.ping, 0);
  EXPECT_EQ(p.isBot, 0);  // "ZeroPingPlayersAreBots" is off
  EXPECT_EQ(server->bots.load(), 0);
  // None of the player keys may turn up as a rule, and that includes playerExperience0 and
  // playerFlagSpectator0, which have no check of their own above.
  EXPECT_TRUE(probe::RuleKeys(server) == std::vector<std::string>{"serverPlayerCount"});
}

TEST_F(AttributeTest, ResultCodeAloneIsTakenAndPurges) {
  CServerRecord* server = Server();
  ASSERT_EQ(Parse(Attributes({{"serverPlayerCount", "2"}, {"playerSoldierName0", "a"}, {"playerSoldierName1", "b"}}),
                  server),
            0);
  ASSERT_EQ(Players(server).size(), 2u);
  // The next reply brings no player count, so the count is zeroed by hand; the purge must then
  // remove both players.
  server->currentPlayers = 0;
  ByteBuilder b;
  Text(b, "resultCode").zeros(5);
  ASSERT_EQ(Parse(b.bytes(), server), 0);
  EXPECT_EQ(server->gameType.load(), GAME_AMERICASARMY3);
  EXPECT_TRUE(Players(server).empty());
}

TEST_F(AttributeTest, DroppedReplies) {
  CServerRecord* server = Server();
  ByteBuilder unknown;
  Text(unknown, "somethingElse").zeros(4);
  EXPECT_EQ(query_ParseAttributeReply(nullptr), -1);
  EXPECT_EQ(Parse(Bytes(), server), -1);
  EXPECT_EQ(Parse(unknown.bytes(), server), -1);
  // A refused reply must not count as an answer, so the counter is still 0 after the empty and the
  // unknown one.
  EXPECT_EQ(server->answerCount.load(), 0);
  // no record and no LAN flag
  EXPECT_EQ(query_ParseAttributeReply(probe::Reply(Attributes({}), nullptr, "10.7.0.1:8777")), -1);
  CServerReply* lan = probe::Reply(Attributes({{"serverGameName", "lan"}}), nullptr, "10.7.0.2:8777");
  lan->lanSource = 1;
  EXPECT_EQ(query_ParseAttributeReply(lan), 0);
  CServerRecord* created = srv_FindServer(GAME_AMERICASARMY3, "10.7.0.2:8777");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(probe::Name(created), "lan");
  // Set last, because a parse under this flag is refused even for a known record.
  g_shutdown = 1;
  EXPECT_EQ(Parse(Attributes({}), server), -1);
}

TEST_F(AttributeTest, FirstReplySetsTheGameAndAddressWhateverTheTransport) {
  CServerRecord* server = Server();
  server->gameType = 5;
  server->demo = 1;
  CServerReply* reply = probe::Reply(Attributes({}), server);
  reply->ipFlag = 0;
  reply->ipSockAddr.sin_family = AF_INET;
  reply->ipSockAddr.sin_port = htons(8777);
  // Address and port are stored in network byte order, so they are converted on the way in here
  // and on the way out in the checks.
  reply->ipSockAddr.sin_addr.s_addr = htonl(0x0A000001);
  ASSERT_EQ(query_ParseAttributeReply(reply), 0);
  EXPECT_EQ(server->gameType.load(), GAME_AMERICASARMY3);
  EXPECT_EQ(server->demo.load(), 0);
  sockaddr_in stored;
  memcpy(&stored, server->ipSockAddr, sizeof stored);
  EXPECT_EQ(ntohl(stored.sin_addr.s_addr), 0x0A000001u);
  EXPECT_EQ(ntohs(stored.sin_port), 8777);
}

TEST_F(AttributeTest, SectionsBeyond1024EntriesAreCut) {
  std::vector<std::string> names, values;
  for (int i = 0; i < 1030; ++i) {
    names.push_back("key" + std::to_string(i));
    values.push_back("v" + std::to_string(i));
  }
  ByteBuilder b;
  // There is no resultCode section here: an attributeNames section in front is enough for the
  // reply to be taken.
  Section(b, "attributeNames", names);
  Section(b, "attributeValues", values);
  CServerRecord* server = Server();
  ASSERT_EQ(Parse(b.bytes(), server), 0);
  // Entries count from 0, so key1023 is the 1024th and last one kept.
  EXPECT_EQ(Rule(server, "key1023"), "v1023");
  EXPECT_EQ(Rule(server, "key1024"), "(none)");
  EXPECT_EQ(probe::RuleKeys(server).size(), 1024u);
}

TEST_F(AttributeTest, TheLastSectionGivesThePairCount) {
  ByteBuilder b;
  // Three names meet one value, and the values come last, so there is one pair, and "b" and "c"
  // give no rule.
  Section(b, "attributeNames", {"a", "b", "c"});
  Section(b, "attributeValues", {"1"});
  CServerRecord* server = Server();
  ASSERT_EQ(Parse(b.bytes(), server), 0);
  EXPECT_EQ(probe::RuleKeys(server), std::vector<std::string>{"a"});
  // texts are cut to 256 characters
  ByteBuilder longText;
  Section(longText, "attributeValues", {std::string(600, 'v')});
  // Here the values come first and the names last, so the order of the two sections is free.
  Section(longText, "attributeNames", {"long"});
  ASSERT_EQ(Parse(longText.bytes(), server), 0);
  EXPECT_EQ(Rule(server, "long"), std::string(256, 'v'));
}

TEST_F(AttributeTest, EveryCutStaysInsideTheReply) {
  const Bytes full = Attributes({{"serverGameName", "cut"},
                                 {"serverPlayerCount", "2"},
                                 {"playerSoldierName0", "a"},
                                 {"playerSoldierName1", "b"},
                                 {"playerTeam1", "Gold"},
                                 {"playerTeamIndex1", "15"}});
  CServerRecord* server = Server();
  // One record takes all the cuts in turn. The last round is the full reply, so "a" and "b" must
  // be there at the end no matter what the shorter ones left behind.
  for (size_t length = 0; length <= full.size(); ++length) {
    const int result = query_ParseAttributeReply(probe::Reply(full, length, server));
    // the leading "resultCode" section makes every reply from 12 bytes on one of ours
    EXPECT_EQ(result, length >= 12 ? 0 : -1) << length;
  }
  EXPECT_EQ(probe::PlayerNames(server), (std::vector<std::string>{"a", "b"}));
}

// LAN datagrams of one server are parsed on threads of their own, so two
// replies may fill the same record at once.
TEST_F(AttributeTest, RepliesForOneRecordOnSeveralThreads) {
  CServerRecord* server = Server();
  const Bytes reply = Attributes({{"serverGameName", "shared"},
                                  {"serverPlayerCount", "3"},
                                  {"playerSoldierName0", "a"},
                                  {"playerSoldierName1", "b"},
                                  {"playerSoldierName2", "c"},
                                  {"playerIpAddress2", "10.0.0.3"},
                                  {"playerTeam2", "Black"}});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) query_ParseAttributeReply(probe::Reply(reply, server));
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(probe::PlayerNames(server), (std::vector<std::string>{"a", "b", "c"}));
  // 4 threads x 50 replies make 200; a lost update of the counter would show here.
  EXPECT_EQ(server->answerCount.load(), 200);
}

}  // namespace
