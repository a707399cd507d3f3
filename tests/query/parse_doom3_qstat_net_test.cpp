// The Doom 3 engine parser against quakestat: one scripted reply per game,
// served from a loopback fake server to both.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "query/parse_doom3.h"
#include "tests/query/binaryreply_fixture.h"
#include "tests/query/qstat_runner.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/fakeserver.h"

namespace {

// One scripted game: the quakestat switch that selects it, the game code our parser must find, and
// the whole reply datagram.
struct Game {
  const char* option;
  int game;
  Bytes reply;
};

// The short form puts two numbers (8 bytes) after the command string, the long form four (16
// bytes), which moves the protocol from second to third place.
Bytes Header(bool longForm, uint32_t protocol) {
  ByteBuilder b;
  b.hex("ff ff").cstr("infoResponse");
  if (longForm)
    b.u32(0).u32(0xFFFFFFFF).u32(protocol).u32(0);
  else
    b.u32(0x1234).u32(protocol);
  return b.bytes();
}

// The two zero bytes at the end are an empty key and an empty value. They close the pairs, so the
// caller must append the player entries straight after them.
ByteBuilder& Pairs(ByteBuilder& b, const char* version, const char* name, const char* map) {
  return b.cstr("si_version").cstr(version).cstr("si_name").cstr(name).cstr("si_map").cstr(map).cstr(
      "si_maxPlayers").cstr("12").u8(0).u8(0);
}

std::vector<Game> Games() {
  std::vector<Game> games;
  {
    ByteBuilder b;
    b.append(Header(false, 0x00010029));
    Pairs(b, "DOOM 1.3.1.1304", "Doom Peer", "d3dm1");
    b.u8(0).u16(50).u32(16000).cstr("Alpha").u8(3).u16(70).u32(16000).cstr("Bravo").u8(32).u32(0x1F);
    games.push_back({"-dm3s", GAME_DOOM3, b.bytes()});
  }
  {
    ByteBuilder b;
    b.append(Header(false, 0x00020057));
    Pairs(b, "Quake4 V1.4.2", "Quake Four", "q4dm1");
    // Quake 4 entries carry a clan tag string after the name. It is empty here, so both readers
    // should report the bare name.
    b.u8(1).u16(30).u32(9000).cstr("Gamma").cstr("").u8(2).u16(31).u32(9000).cstr("Delta").cstr("").u8(32).u32(1);
    games.push_back({"-q4s", GAME_QUAKE4, b.bytes()});
  }
  {
    ByteBuilder b;
    b.append(Header(false, 0x00030001));
    Pairs(b, "Prey 1.4", "Prey Peer", "dmshuttle");
    b.u8(0).u16(40).u32(9000).cstr("Tommy").u8(32).u32(1);
    games.push_back({"-preys", GAME_PREY, b.bytes()});
  }
  {
    // quakestat reads Quake Wars entries with the rate and without clan
    // tags: the form of the first versions
    ByteBuilder b;
    b.append(Header(true, 0x000A000F));
    Pairs(b, "ETQW 1.1.0 linux", "Wars Peer", "area22");
    b.u8(0).u16(40).u32(25000).cstr("Strogg1").u8(0).u8(5).u16(45).u32(25000).cstr("Gdf1").u8(1);
    b.u8(32).u32(0x1F).u8(1).u32(600000).u8(2).u8(0).u8(0).u8(32);
    games.push_back({"-etqws", GAME_ENEMYTERRITORYQUAKEWARS, b.bytes()});
  }
  return games;
}

class Doom3QstatTest : public binaryreply::ReplyTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so without quakestat neither the fixture setup below
    // nor the test body runs.
    if (!qstat::Available()) GTEST_SKIP() << "quakestat is not installed";
    ReplyTest::SetUp();
  }
};

TEST_F(Doom3QstatTest, SameReadingAsQuakestat) {
  for (const Game& g : Games()) {
    fakeserver::FakeServers fleet(1, 15000);
    // The reply is full of zero bytes; the iterator range keeps them, where a C string would end
    // at the first.
    fleet.AddRule(0, qstat::AnswerAlways(std::string(g.reply.begin(), g.reply.end())));
    const std::string address = fleet.AddressKey(0);

    const qstat::Report theirs = qstat::Parse(qstat::Run({"-xml", "-P", "-R", g.option, address}));
    ASSERT_TRUE(theirs.up) << g.option;

    // The explicit length keeps the zeros: 2 marker bytes, 7 letters and 4 zeros make 13.
    const std::string bytes = qstat::Exchange(fleet.Port(0), std::string("\xff\xffgetInfo\0\0\0\0\0", 13));
    ASSERT_FALSE(bytes.empty()) << g.option;
    // The record starts as Doom 3 for each game, so for the other three the type check below
    // passes only if the parser changed it.
    CServerRecord* record = Server(GAME_DOOM3, address);
    ASSERT_EQ(query_ParseDoom3Reply(Reply(Bytes(bytes.begin(), bytes.end()), bytes.size(), record)), 0) << g.option;

    EXPECT_EQ(record->gameType.load(), g.game) << g.option;
    EXPECT_EQ(Name(record), theirs.name) << g.option;
    EXPECT_EQ(Map(record), theirs.map) << g.option;
    EXPECT_EQ(record->currentPlayers.load(), theirs.players) << g.option;
    // Player order is not part of the comparison, so both lists are sorted first.
    std::vector<std::string> ours = PlayerNames(record), their = theirs.playerNames;
    std::sort(ours.begin(), ours.end());
    std::sort(their.begin(), their.end());
    EXPECT_EQ(ours, their) << g.option;
  }
}

}  // namespace
