// The Tribes parser against quakestat: one scripted info reply served from
// a loopback fake server to both.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "query/parse_tribes.h"
#include "tests/query/binaryreply_fixture.h"
#include "tests/query/qstat_runner.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/fakeserver.h"

namespace {

ByteBuilder& P(ByteBuilder& b, const std::string& text) { return b.u8(static_cast<uint8_t>(text.size())).text(text); }

const char* const kTeams[] = {"Blood Eagle", "Diamond Sword"};

std::string InfoReply() {
  ByteBuilder b;
  b.text("c**b");
  P(b, "Tribes");
  P(b, "1.11");
  P(b, "Tribes Peer");
  // The 3 is the player count and must match the entries of the players array below; the 450 is
  // read back as "Processor Speed".
  b.u8(1).u8(0).u8(3).u8(16).u16(450);
  P(b, "base");
  P(b, "CTF");
  P(b, "Raindance");
  P(b, "Welcome");
  // The team count must match the name and score line pairs written after the two column headers.
  b.u8(2);
  P(b, "team header");
  P(b, "player header");
  P(b, kTeams[0]);
  // The team score is the number after the space, not the one after the tab: this line has to
  // leave 3 in teamScores[1].
  P(b, "Blood Eagle\t12 3");
  P(b, kTeams[1]);
  P(b, "Diamond Sword\t7 7");
  const struct {
    int team;
    const char* name;
  } players[] = {{0, "Sniper"}, {1, "Heavy"}, {0, "Scout"}};
  for (const auto& p : players) {
    // The third byte is the player's team as an index into kTeams, so Heavy, with 1, plays for
    // Diamond Sword.
    b.u8(20).u8(0).u8(static_cast<uint8_t>(p.team));
    P(b, p.name);
    P(b, std::string(p.name) + "\t5\t1");
  }
  return b.str();
}

class TribesQstatTest : public binaryreply::ReplyTest {
 protected:
  void SetUp() override {
    if (!qstat::Available()) GTEST_SKIP() << "quakestat is not installed";
    ReplyTest::SetUp();
  }
};

TEST_F(TribesQstatTest, SameReadingAsQuakestat) {
  fakeserver::FakeServers fleet(1, 15000);
  fleet.AddRule(0, qstat::AnswerAlways(InfoReply()));
  const qstat::Report theirs = qstat::Parse(qstat::Run({"-xml", "-P", "-R", "-tbs", fleet.AddressKey(0)}));
  ASSERT_TRUE(theirs.up);

  // The test now sends the request itself, and as the fake server has a single fixed answer, the
  // parser gets the same bytes quakestat has just read.
  const std::string bytes = qstat::Exchange(fleet.Port(0), "b++");
  ASSERT_FALSE(bytes.empty());
  CServerRecord* record = Server(GAME_TRIBES, fleet.AddressKey(0));
  ASSERT_EQ(query_ParseTribesReply(Reply(Bytes(bytes.begin(), bytes.end()), bytes.size(), record)), 0);

  EXPECT_EQ(Name(record), theirs.name);
  EXPECT_EQ(Map(record), theirs.map);
  EXPECT_EQ(record->currentPlayers.load(), theirs.players);
  // quakestat lists the teams among the players
  std::vector<std::string> their;
  // kTeams serves both the reply and this filter, so a renamed team is still taken out of
  // quakestat's list.
  for (const std::string& name : theirs.playerNames)
    if (name != kTeams[0] && name != kTeams[1]) their.push_back(name);
  std::vector<std::string> ours = PlayerNames(record);
  std::sort(ours.begin(), ours.end());
  std::sort(their.begin(), their.end());
  EXPECT_EQ(ours, their);
  // Equal lists alone would also pass if both readers lost the same player, so the size is checked
  // as well.
  EXPECT_EQ(ours.size(), 3u);
  EXPECT_EQ(record->teamScores[1].load(), 3);
  EXPECT_EQ(Rule(record, "Processor Speed"), "450");
}

}  // namespace
