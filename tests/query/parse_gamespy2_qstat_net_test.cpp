// The same GameSpy 2 and 3 replies read by quakestat from a loopback server
// and by the parser: both must see the same server name, map, player count
// and player names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/game.h"
#include "query/parse_gamespy2.h"
#include "tests/query/binaryreply_support.h"
#include "tests/query/parser_fixture.h"
#include "tests/query/qstat_runner.h"
#include "tests/support/fakeserver.h"

namespace {

using namespace binaryreply;

class GameSpy2QstatTest : public ParserTest {
 protected:
  void SetUp() override {
    // Returns before the base set-up, so a machine without the tool reports these tests as skipped
    // instead of failed.
    if (!qstat::Available()) GTEST_SKIP() << "quakestat is not installed";
    ParserTest::SetUp();
  }

  // quakestat's view of the reply, served from a loopback port.
  static qstat::Report AskQstat(const char* protocol, const Bytes& reply) {
    // The fleet has to stay in scope until Run has returned, because quakestat queries it while
    // running. The string is built from iterators, so the zero bytes inside the reply survive.
    fakeserver::FakeServers fleet(1, 20000, 16);
    fleet.AddRule(0, qstat::AnswerAlways(std::string(reply.begin(), reply.end())));
    return qstat::Parse(qstat::Run({"-xml", "-P", "-R", protocol, fleet.AddressKey(0)}));
  }

  static void Compare(const qstat::Report& q, CServerRecord* record) {
    // A failed assertion leaves this helper but not the calling test. The check comes first
    // because a server reported as down gives nothing to compare.
    ASSERT_TRUE(q.up);
    EXPECT_EQ(Name(record), q.name);
    EXPECT_EQ(Map(record), q.map);
    EXPECT_EQ(record->currentPlayers.load(), q.players);
    // Both lists are sorted because the two readers need not return players in the same order;
    // only the set of names has to agree.
    std::vector<std::string> ours = PlayerNames(record), theirs = q.playerNames;
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);
  }
};

Bytes Gs2Reply() {
  ByteBuilder b;
  b.hex("00 5d ac 81").u8(GAME_BATTLEFIELD2);
  for (const char* kv : {"hostname", "Loopback BF2", "gamename", "battlefield2", "mapname", "Great Wall",
                         "numplayers", "3", "maxplayers", "16", "gametype", "gpm_cq", "bf2_team1", "MEC",
                         "bf2_team2", "USMC"})
    b.cstr(kv);
  // The first two zeros are the empty key and value that end the pairs, and 3 is the number of
  // player rows. Each row must then supply seven values, one per field name, as nothing separates
  // the rows.
  b.u8(0).u8(0).u8(3);
  for (const char* field : {"player_", "score_", "ping_", "team_", "deaths_", "pid_", "skill_"}) b.cstr(field);
  b.u8(0);
  for (const char* value : {"alpha", "10", "50", "1", "2", "11", "0",  //
                            "beta", "5", "70", "2", "1", "12", "0",    //
                            "gamma rays", "0", "90", "1", "0", "13", "0"})
    b.cstr(value);
  b.u8(0).u8(2).cstr("team_t").cstr("score_t").u8(0).cstr("MEC").cstr("100").cstr("USMC").cstr("200");
  return b.bytes();
}

Bytes Gs3Reply() {
  ByteBuilder b;
  b.hex("00 5d ac 81").u8(GAME_CRYSIS).cstr("splitnum").u8(0x80).u8(0);
  for (const char* kv : {"hostname", "Loopback Crysis", "gamename", "crysis", "mapname", "Mesa", "numplayers",
                         "2", "maxplayers", "32"})
    b.cstr(kv);
  // One zero, the empty key, ends the pairs here; the section number 0x01 follows directly. The
  // zero and 0x02 further down switch to the teams in the same way.
  b.u8(0).u8(0x01);
  b.cstr("player_").u8(0).cstr("nomad").cstr("psycho").u8(0);
  b.cstr("score_").u8(0).cstr("10").cstr("5").u8(0);
  b.cstr("ping_").u8(0).cstr("40").cstr("80").u8(0);
  b.cstr("team_").u8(0).cstr("1").cstr("2").u8(0);
  b.u8(0).u8(0x02).cstr("team_t").u8(0).cstr("Red").cstr("Blue").u8(0);
  return b.bytes();
}

TEST_F(GameSpy2QstatTest, GameSpy2ReplyReadsTheSame) {
  const Bytes reply = Gs2Reply();
  const qstat::Report q = AskQstat("-gs2", reply);
  CServerRecord* record = Server(GAME_BATTLEFIELD2);
  ASSERT_EQ(query_ParseGameSpy2Reply(Reply(reply, record)), 0);
  Compare(q, record);
  // A fixed count, so the test cannot pass merely because both readers found nobody.
  EXPECT_EQ(q.players, 3);
}

TEST_F(GameSpy2QstatTest, GameSpy3ReplyReadsTheSame) {
  const Bytes reply = Gs3Reply();
  const qstat::Report q = AskQstat("-gs3", reply);
  CServerRecord* record = Server(GAME_CRYSIS);
  ASSERT_EQ(query_ParseGameSpy2Reply(Reply(reply, record)), 0);
  Compare(q, record);
  EXPECT_EQ(q.players, 2);
}

}  // namespace
