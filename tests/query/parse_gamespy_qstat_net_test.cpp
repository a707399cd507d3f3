// quakestat as a second reader of the backslash protocol: a loopback fake
// server answers "\status\" with a scripted reply, quakestat queries it, and
// the parser reads the same bytes; both must agree on the server name, map,
// player count and player names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_gamespy.h"
#include "tests/query/binaryreply_fixture.h"
#include "tests/query/qstat_runner.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/fakeserver.h"

namespace {

// Each test builds one reply and hands it to Compare, which holds all the checks, so a new case
// needs only its bytes and a game number.
class GameSpyQstatTest : public binaryreply::ReplyTest {
 protected:
  // The base fixture is set up before the skip. A skip raised here keeps the test body from
  // running, so Compare is not reached on a machine without quakestat.
  void SetUp() override {
    ReplyTest::SetUp();
    if (!qstat::Available()) GTEST_SKIP() << "quakestat is not installed";
  }

  void Compare(const Bytes& reply, int game) {
    fakeserver::FakeServers fleet(1, 25000);
    fakeserver::Rule rule;
    rule.prefix = "\\status\\";
    // The string is built from the byte range, so its length comes from the reply and not from a
    // terminating zero.
    rule.answer.replies.push_back(std::string(reply.begin(), reply.end()));
    fleet.AddRule(-1, rule);
    const qstat::RawReport report = qstat::RunRaw("gps", fleet.AddressKey(0));
    // The six-field minimum guards the indexes 2 to 5 read below. A failed ASSERT leaves only
    // Compare, which is enough because both tests call it last.
    ASSERT_GE(report.server.size(), 6u) << "quakestat gave no server line";

    CServerRecord* server = Server(game, fleet.AddressKey(0));
    ASSERT_EQ(Parse(query_ParseGameSpyReply, reply, server), 0);
    // Only the set of names is compared, not their order, so this side is sorted to match
    // SortedNames.
    std::vector<std::string> names = PlayerNames(server);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Name(server), report.server[2]);
    EXPECT_EQ(Map(server), report.server[3]);
    // The quakestat fields are text, so the counts are turned into text as well: 16 is compared as
    // "16".
    EXPECT_EQ(std::to_string(server->maxPlayers.load()), report.server[4]);
    EXPECT_EQ(std::to_string(server->currentPlayers.load()), report.server[5]);
    EXPECT_EQ(names, qstat::SortedNames(report.rows));
  }
};

TEST_F(GameSpyQstatTest, UnrealTournamentStatus) {
  // The map name ends in brackets and the last player has team 255, so both readers must get past
  // punctuation and a team number far above the others.
  const Bytes reply = ByteBuilder()
                          .pair("gamename", "ut")
                          .pair("gamever", "451")
                          .pair("hostname", "Loopback Arena")
                          .pair("hostport", "7777")
                          .pair("mapname", "DM-Deck16][")
                          .pair("gametype", "DeathMatchPlus")
                          .pair("numplayers", "3")
                          .pair("maxplayers", "16")
                          .pair("player_0", "Alpha")
                          .pair("frags_0", "12")
                          .pair("ping_0", "35")
                          .pair("team_0", "0")
                          .pair("player_1", "Bravo")
                          .pair("frags_1", "3")
                          .pair("ping_1", "80")
                          .pair("team_1", "1")
                          .pair("player_2", "Charlie")
                          .pair("frags_2", "0")
                          .pair("ping_2", "120")
                          .pair("team_2", "255")
                          .pair("final", "")
                          .pair("queryid", "21.1")
                          .bytes();
  Compare(reply, GAME_UNREALTOURNAMENT);
}

TEST_F(GameSpyQstatTest, EmptyServer) {
  // With no player keys at all, both name lists must come out empty and the player count must read
  // "0".
  const Bytes reply = ByteBuilder()
                          .pair("hostname", "Nobody Home")
                          .pair("mapname", "mp_harbor")
                          .pair("numplayers", "0")
                          .pair("maxplayers", "32")
                          .pair("final", "")
                          .pair("queryid", "1.1")
                          .bytes();
  Compare(reply, GAME_MEDALOFHONORALLIEDASSAULT);
}

}  // namespace
