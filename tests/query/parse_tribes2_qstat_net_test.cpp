// quakestat as a second reader of the Tribes 2 answers: a loopback fake
// server answers quakestat's ping and info requests with scripted answers,
// and the parser reads the same two answers; both must agree on the server
// name, map, player counts and player names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_tribes2.h"
#include "query/replycommon.h"
#include "tests/query/qstat_runner.h"
#include "tests/query/parser_fixture.h"
#include "tests/query/record_probe.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/fakeserver.h"

namespace {

// quakestat lists the teams as lines of their own, "TEAM" in the fourth field.
bool IsTeam(const std::vector<std::string>& row) { return row.size() > 3 && row[3] == "TEAM"; }

// The length goes out as one byte, so a text may be at most 255 bytes long; the cast would wrap a
// longer one and the readers would take its tail for the next fields.
ByteBuilder& T(ByteBuilder& b, const std::string& text) { return b.u8(static_cast<uint8_t>(text.size())).text(text); }

// The ping answer of a server speaking query version 5.
Bytes Ping(const std::string& name) {
  ByteBuilder b;
  b.u8(16).hex("02 01 02 03 04");
  T(b, "VER5").u32(12).u32(10).u32(25034);
  T(b, name);
  return b.bytes();
}

// The block is plain text: the team count, a line per team, the player count, a line per player.
// Player n goes to Storm when n is even and to Inferno when it is odd, with score n + 1, so Bravo
// (n = 1) becomes \x10, Bravo, \x11, a tab, Inferno, a tab and 2.
Bytes Info(const std::string& map, uint8_t maxPlayers, const std::vector<std::string>& players) {
  std::string block = "2\nStorm\t5\nInferno\t7\n" + std::to_string(players.size()) + "\n";
  for (size_t n = 0; n < players.size(); ++n) {
    const char* team = n % 2 ? "Inferno" : "Storm";
    block += std::string("\x10") + players[n] + "\x11\x09" + team + "\t" + std::to_string(n + 1) + "\n";
  }
  ByteBuilder b;
  b.u8(20).hex("02 01 02 03 04");
  T(b, "Classic");
  T(b, "CTF");
  T(b, map).u8(1).u8(static_cast<uint8_t>(players.size())).u8(maxPlayers).u8(0).u16(1800);
  T(b, "Loopback info").u16(static_cast<uint16_t>(block.size())).text(block);
  return b.bytes();
}

class Tribes2QstatTest : public ParserTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so without quakestat the base fixture isn't set up and the
    // test body doesn't run.
    if (!qstat::Available()) GTEST_SKIP() << "quakestat is not installed";
    ParserTest::SetUp();
  }

  void Compare(const Bytes& ping, const Bytes& info) {
    fakeserver::FakeServers fleet(1, 25000);
    fakeserver::Rule pingRule, infoRule;
    // The first byte of the request picks the answer: 0x0e (14) gets the ping answer of type 16,
    // 0x12 (18) the info answer of type 20.
    pingRule.prefix = std::string(1, '\x0e');
    pingRule.answer.replies.push_back(std::string(ping.begin(), ping.end()));
    infoRule.prefix = std::string(1, '\x12');
    infoRule.answer.replies.push_back(std::string(info.begin(), info.end()));
    fleet.AddRule(-1, pingRule);
    fleet.AddRule(-1, infoRule);
    const qstat::RawReport report = qstat::RunRaw("t2s", fleet.AddressKey(0));
    // Fields 2 to 5 are read below as name, map, maximum and current players, so a shorter line
    // has to end the check here.
    ASSERT_GE(report.server.size(), 6u) << "quakestat gave no server line: " << report.output;
    std::vector<std::vector<std::string>> playerRows;
    std::vector<std::string> teams;
    for (const std::vector<std::string>& row : report.rows) {
      if (IsTeam(row))
        teams.push_back(row[0]);
      else
        playerRows.push_back(row);
    }

    CServerRecord* server = srv_Create(nullptr, nullptr, fleet.AddressKey(0).c_str(), nullptr, nullptr, nullptr,
                                       0x1000000 | GAME_TRIBES2, 0, GAME_TRIBES2);
    // Both answers go into one record, because the name is in the ping answer while the map, the
    // counts and the players are in the info answer.
    ASSERT_EQ(query_ParseTribes2Reply(probe::Reply(ping, server)), 0);
    ASSERT_EQ(query_ParseTribes2Reply(probe::Reply(info, server)), 0);
    std::vector<std::string> names = probe::PlayerNames(server);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(probe::Name(server), report.server[2]) << report.output;
    EXPECT_EQ(probe::Map(server), report.server[3]) << report.output;
    EXPECT_EQ(std::to_string(server->maxPlayers.load()), report.server[4]) << report.output;
    EXPECT_EQ(std::to_string(server->currentPlayers.load()), report.server[5]) << report.output;
    EXPECT_EQ(names, qstat::SortedNames(playerRows)) << report.output;
    // Team order counts: slot 0 is compared with quakestat's first team row, slot 1 with its
    // second.
    for (size_t slot = 0; slot < teams.size(); ++slot) {
      std::string team;
      srv_GetTeamName(server, static_cast<int>(slot), &team);
      EXPECT_EQ(team, teams[slot]) << report.output;
    }
  }
};

TEST_F(Tribes2QstatTest, ServerWithPlayers) {
  Compare(Ping("Loopback Tribes"), Info("Katabatic", 32, {"Alpha", "Bravo", "Charlie"}));
}

// With no players the block ends in a 0 line right after the teams, and both name lists have to
// come out empty.
TEST_F(Tribes2QstatTest, EmptyServer) { Compare(Ping("Quiet Tribes"), Info("Minotaur", 16, {})); }

}  // namespace
