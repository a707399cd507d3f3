/*
 * Builds ASE replies byte by byte, hands them to query_ParseAseReply and checks the result code
 * and what has reached the server record. Ase() turns an AseHeader, rule pairs and players into
 * one reply, so that a test changes just the field it is about, while odd replies are put together
 * with ByteBuilder directly. The parser also reads global flags: g_shutdown makes it refuse
 * replies, and g_zeroPingPlayersAreBots decides how a ping of 0 is taken. Several replies to one
 * record show what is overwritten or purged.
 */
#include "query/parse_ase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/game.h"
#include "tests/query/binaryreply_support.h"
#include "tests/query/parser_fixture.h"

namespace {

using namespace binaryreply;
using Pairs = std::vector<std::pair<std::string, std::string>>;

class AseTest : public ParserTest {
 protected:
  static int Parse(const Bytes& bytes, CServerRecord* server) { return query_ParseAseReply(Reply(bytes, server)); }
};

// An ASE string: a length byte that counts itself, then the characters.
ByteBuilder& S(ByteBuilder& b, const std::string& text) {
  return b.u8(static_cast<uint8_t>(text.size() + 1)).text(text);
}

// The defaults make a reply that is accepted as it stands. The fields are declared in the order in
// which they are sent.
struct AseHeader {
  std::string game = "farcry";
  std::string port = "64087";
  std::string name = "Jungle Fight";
  std::string mode = "ASSAULT";
  std::string map = "mp_surf";
  std::string version = "1.4";
  std::string password = "0";
  std::string players = "2";
  std::string maximum = "16";
};

// Bits of flags say which strings are sent: 0x01 the name, 0x02 the team, 0x08 the score. Skin,
// ping and time are written whatever the flags say, while a field whose bit is clear leaves no
// bytes even if it is filled in.
struct AsePlayer {
  uint8_t flags;
  std::string name, team, skin, score, ping, time;
};

Bytes Ase(const AseHeader& h, const Pairs& rules, const std::vector<AsePlayer>& players) {
  ByteBuilder b;
  b.text("EYE1");
  for (const std::string* s : {&h.game, &h.port, &h.name, &h.mode, &h.map, &h.version, &h.password, &h.players,
                               &h.maximum})
    S(b, *s);
  for (const auto& r : rules) S(S(b, r.first), r.second);
  // The empty string stands where the next key would be and marks the end of the rules; player
  // blocks follow until the reply ends.
  b.u8(0x01);
  for (const AsePlayer& p : players) {
    b.u8(p.flags);
    if (p.flags & 0x01) S(b, p.name);
    if (p.flags & 0x02) S(b, p.team);
    S(b, p.skin);
    if (p.flags & 0x08) S(b, p.score);
    S(b, p.ping);
    S(b, p.time);
  }
  return b.bytes();
}

// Names match without regard to case but as a whole: "FarCry" gives type 74, while "farcry2" is
// refused. A refused reply leaves type, name and answer count as they were.
TEST_F(AseTest, GameNames) {
  struct Case {
    std::string game;
    int result;
    int type;
  } const cases[] = {
      {"farcry", 0, 74}, {"FarCry", 0, 74}, {"PAINKILLER", 0, 76}, {"painkiller", 0, 76},
      {"quake", -1, 21}, {"farcry2", -1, 21}, {"", -1, 21},
  };
  for (const Case& c : cases) {
    AseHeader h;
    h.game = c.game;
    CServerRecord* server = Server(21);
    EXPECT_EQ(Parse(Ase(h, {}, {}), server), c.result) << c.game;
    EXPECT_EQ(server->gameType.load(), c.type) << c.game;
    if (c.result < 0) {
      EXPECT_EQ(Name(server), "old name");
      EXPECT_EQ(server->answerCount.load(), 0);
    }
  }
  CServerRecord* server = Server(74);
  EXPECT_EQ(Parse(ByteBuilder().text("EYE2").bytes(), server), -1);
  // The tag matches in lower case too, and the 11 bytes up to the end of the game name are enough:
  // 4 for the tag, 1 for the length, 6 for the text.
  EXPECT_EQ(Parse(ByteBuilder().text("eye1").u8(7).text("farcry").bytes(), server), 0);
  EXPECT_EQ(query_ParseAseReply(nullptr), -1);
  g_shutdown = 1;
  EXPECT_EQ(Parse(Ase(AseHeader(), {}, {}), server), -1);
  g_shutdown = 0;
  // With no record attached and lanSource not set, the reply is refused and no record may appear
  // for its sender.
  CServerReply* stray = Reply(Ase(AseHeader(), {}, {}), nullptr, "10.9.9.8:64087");
  EXPECT_EQ(query_ParseAseReply(stray), -1);
  EXPECT_EQ(srv_FindServer(74, "10.9.9.8:64087"), nullptr);
}

TEST_F(AseTest, HeaderFillsTheRecord) {
  CServerRecord* server = Server(GAME_FARCRY);
  server->demo = 1;
  AseHeader h;
  // 40 characters are cut to 31, and "1yes" raises both password flags while the rule keeps the
  // full text.
  h.mode = std::string(40, 'g');
  h.password = "1yes";
  ASSERT_EQ(Parse(Ase(h, {}, {}), server), 0);
  EXPECT_EQ(Text(server, SRV_TEXT_JOINPORT), "64087");
  EXPECT_EQ(Rule(server, "hostport"), "64087");
  EXPECT_EQ(Name(server), "Jungle Fight");
  EXPECT_EQ(Text(server, SRV_TEXT_GAMETYPE), std::string(31, 'g'));
  EXPECT_EQ(Map(server), "mp_surf");
  EXPECT_EQ(Text(server, SRV_TEXT_VERSION), "1.4");
  EXPECT_EQ(server->passwordFlag.load(), 1);
  EXPECT_EQ(server->passwordFlag2.load(), 1);
  EXPECT_EQ(Rule(server, "password"), "1yes");
  EXPECT_EQ(server->currentPlayers.load(), 2);
  EXPECT_EQ(server->maxPlayers.load(), 16);
  EXPECT_EQ(server->demo.load(), 0);
  EXPECT_EQ(server->infoReceived.load(), 1);
}

TEST_F(AseTest, PortIsTakenOnlyWithALengthOf1To127) {
  for (int portLength : {0, 128, 200}) {
    ByteBuilder b;
    b.text("EYE1");
    S(b, "farcry");
    b.u8(static_cast<uint8_t>(portLength));
    // A length of 0 takes up its own byte alone. For 128 and 200 the builder adds 127 and 199
    // characters, which the parser must skip to find the name.
    if (portLength > 1) b.fill(portLength - 1, '7');
    S(b, "named");
    CServerRecord* server = Server(GAME_FARCRY);
    ASSERT_EQ(Parse(b.bytes(), server), 0) << portLength;
    EXPECT_EQ(Text(server, SRV_TEXT_JOINPORT), "") << portLength;
    EXPECT_EQ(Rule(server, "hostport"), "(none)") << portLength;
    EXPECT_EQ(Name(server), "named") << portLength;  // the string was still passed over
  }
}

TEST_F(AseTest, Rules) {
  CServerRecord* server = Server(GAME_FARCRY);
  const Bytes reply = Ase(AseHeader(),
                          {{"gr_DedicatedServer", "1"},
                           {"cfg_password", "0"},
                           {"gr_ScoreLimit", "30"},
                           {"maxplayers", "99"},
                           {"modname", "MyMod"},
                           {"numplayers", "7"},
                           {"gr_TimeLimit", "25"},
                           {"sv_punkbuster", "1"},
                           {"other", "value"}},
                          {});
  ASSERT_EQ(Parse(reply, server), 0);
  EXPECT_EQ(server->dedicated.load(), 1);
  EXPECT_EQ(server->passwordFlag.load(), 0);
  EXPECT_EQ(Text(server, SRV_TEXT_FRAGLIMIT), "30");
  EXPECT_EQ(server->maxPlayers.load(), 65);  // above 65
  EXPECT_EQ(Text(server, SRV_TEXT_MODIFICATION), "mymod");
  EXPECT_EQ(server->currentPlayers.load(), 7);  // the rule overrides the header
  EXPECT_EQ(Text(server, SRV_TEXT_TIMELIMIT), "25");
  EXPECT_EQ(server->punkBuster.load(), 1);
  EXPECT_EQ(Rule(server, "other"), "value");

  struct Case {
    Pairs rules;
    int punkBuster;
    int dedicated;
    int password;
  } const cases[] = {
      {{{"sv_punkbuster", "0"}}, 0, 0, 0},
      {{{"sv_punkbuster", "x"}, {"gr_DedicatedServer", "0"}, {"cfg_password", "2"}}, 1, 0, 1},
      {{{"fraglimit", "9"}, {"timelimit", "8"}}, 0, 0, 0},
  };
  // A value that is not a number still counts as on for sv_punkbuster: "x" gives 1 and "0" gives
  // 0. cfg_password "2" raises the flag though the header says "0".
  for (const Case& c : cases) {
    CServerRecord* s = Server(GAME_FARCRY);
    ASSERT_EQ(Parse(Ase(AseHeader(), c.rules, {}), s), 0);
    EXPECT_EQ(s->punkBuster.load(), c.punkBuster);
    EXPECT_EQ(s->dedicated.load(), c.dedicated);
    EXPECT_EQ(s->passwordFlag.load(), c.password);
  }
  CServerRecord* limits = Server(GAME_FARCRY);
  ASSERT_EQ(Parse(Ase(AseHeader(), {{"fraglimit", "9"}, {"timelimit", "8"}}, {}), limits), 0);
  EXPECT_EQ(Text(limits, SRV_TEXT_FRAGLIMIT), "9");
  EXPECT_EQ(Text(limits, SRV_TEXT_TIMELIMIT), "8");
}

TEST_F(AseTest, PlayerBlocks) {
  g_zeroPingPlayersAreBots = 1;
  CServerRecord* server = Server(GAME_FARCRY);
  // 0x0B is 1 + 2 + 8, so name, team and score are sent; 0x03 leaves out the score and 0x0A, 2 +
  // 8, the name. The second player is the one with ping 0 and so the one bot.
  const Bytes reply = Ase(AseHeader(), {},
                          {{0x3F, "alpha", "Blue", "skin", "10", "50", "100"},
                           {0x01, "nameonly", "", "skin", "", "0", "200"},
                           {0x0B, "red one", "red", "s", "7", "30", "1"},
                           {0x03, "watcher", "Spectators", "s", "", "20", "1"},
                           {0x0A, "", "players", "s", "4", "20", "1"}});
  ASSERT_EQ(Parse(reply, server), 0);
  const auto players = Players(server);
  ASSERT_EQ(players.size(), 5u);
  EXPECT_EQ(players[0].name, "alpha");
  EXPECT_EQ(players[0].team, "Blue");
  EXPECT_EQ(players[0].code, 14);
  EXPECT_EQ(players[0].frags, 10);
  EXPECT_EQ(players[0].ping, 50);
  // flags 0x01: the skin, ping and time strings still follow the name
  EXPECT_EQ(players[1].name, "nameonly");
  EXPECT_EQ(players[1].frags, 0);
  EXPECT_EQ(players[1].ping, 0);
  EXPECT_EQ(players[1].isBot, 1);
  EXPECT_EQ(players[2].name, "red one");
  EXPECT_EQ(players[2].code, 4);
  EXPECT_EQ(players[2].frags, 7);
  EXPECT_EQ(players[2].ping, 30);
  EXPECT_EQ(players[3].code, 0);
  EXPECT_EQ(players[3].team, "Spectators");
  EXPECT_EQ(players[4].name, "");
  EXPECT_EQ(players[4].code, 0);
  // A block without a name still takes its place, so the fifth player has id 4.
  EXPECT_EQ(players[4].id, 4);
  EXPECT_EQ(server->bots.load(), 1);
  EXPECT_EQ(server->playersReceived.load(), 1);
}

// Players of the earlier reply that the new one does not bring are removed. The header goes on
// saying "2" in all three replies, so it is the blocks that decide, not the announced count.
TEST_F(AseTest, PurgeAcrossTwoReplies) {
  CServerRecord* server = Server(GAME_PAINKILLER);
  AseHeader h;
  h.game = "painkiller";
  ASSERT_EQ(Parse(Ase(h, {}, {{0x01, "a", "", "", "", "1", ""}, {0x01, "b", "", "", "", "1", ""}}), server), 0);
  EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(Parse(Ase(h, {}, {{0x01, "c", "", "", "", "1", ""}}), server), 0);
  EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"c"}));
  ASSERT_EQ(Parse(Ase(h, {}, {}), server), 0);
  EXPECT_TRUE(Players(server).empty());
  EXPECT_EQ(server->answerCount.load(), 3);
}

TEST_F(AseTest, LongestStrings) {
  // a length byte of 255 carries 254 characters, which every buffer holds;
  // only the name has a shorter limit
  CServerRecord* server = Server(GAME_FARCRY);
  AseHeader h;
  h.name = std::string(200, 'n');
  h.map = std::string(254, 'm');
  ASSERT_EQ(Parse(Ase(h, {{std::string(254, 'k'), std::string(254, 'v')}}, {}), server), 0);
  EXPECT_EQ(Name(server), std::string(96, 'n'));
  EXPECT_EQ(Map(server), std::string(254, 'm'));
  // This is read after the 254-character map, so 16 shows that the parser is still in step.
  EXPECT_EQ(server->maxPlayers.load(), 16);
  EXPECT_EQ(Rule(server, std::string(254, 'k').c_str()), std::string(254, 'v'));
}

TEST_F(AseTest, LanRepliesCreateRecords) {
  CServerReply* reply = Reply(Ase(AseHeader(), {}, {}), nullptr, "10.5.0.1:64087");
  // Without this flag a reply that has no record would be refused, as in GameNames.
  reply->lanSource = 1;
  ASSERT_EQ(query_ParseAseReply(reply), 0);
  CServerRecord* record = srv_FindServer(GAME_FARCRY, "10.5.0.1:64087");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->gameType.load(), 74);
  EXPECT_EQ(record->lanFlag.load(), 1);
  EXPECT_EQ(Name(record), "Jungle Fight");
}

TEST_F(AseTest, RepliesCutAtEveryByte) {
  const Bytes full = Ase(AseHeader(), {{"gr_DedicatedServer", "1"}, {"sv_punkbuster", "1"}},
                         {{0x3F, "alpha", "red", "skin", "10", "50", "100"}, {0x01, "b", "", "s", "", "9", "1"}});
  // The length runs up to and including the full size. A cut after the game name still gives 0, be
  // it in the header, a rule or a player block.
  for (size_t length = 0; length <= full.size(); ++length) {
    CServerRecord* server = Server(GAME_FARCRY);
    const int result = query_ParseAseReply(Reply(full, length, server));
    EXPECT_EQ(result, length < 11 ? -1 : 0) << length;  // "EYE1" and the whole game name
  }
}

// Writes the seed inputs of the fuzz target (tests/fuzz/corpus/parse_ase)
// when SV_FUZZ_SEED_DIR names a folder.
TEST_F(AseTest, WriteFuzzSeeds) {
  const char* folder = getenv("SV_FUZZ_SEED_DIR");
  if (folder == nullptr) GTEST_SKIP() << "SV_FUZZ_SEED_DIR is not set";
  AseHeader painkiller;
  painkiller.game = "painkiller";
  const Bytes seeds[] = {
      Ase(AseHeader(), {{"gr_DedicatedServer", "1"}, {"sv_punkbuster", "1"}, {"modname", "M"}},
          {{0x3F, "alpha", "red", "skin", "10", "50", "100"}, {0x01, "b", "", "s", "", "0", "1"}}),
      Ase(painkiller, {{"numplayers", "3"}}, {{0x0B, "c", "blue", "s", "3", "9", "1"}}),
  };
  int n = 0;
  for (const Bytes& seed : seeds) {
    // Files are numbered from seed1.bin, and binary mode keeps the bytes from being translated.
    std::ofstream out(std::string(folder) + "/seed" + std::to_string(++n) + ".bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    ASSERT_TRUE(out.good());
  }
}

}  // namespace
