// The same ASE reply read by quakestat from a loopback server and by the
// parser: both must see the same server name, map, player count and names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/game.h"
#include "query/parse_ase.h"
#include "tests/query/binaryreply_support.h"
#include "tests/query/parser_fixture.h"
#include "tests/query/qstat_runner.h"
#include "tests/support/fakeserver.h"

namespace {

using namespace binaryreply;

// quakestat asks ASE servers on the game port + 123.
constexpr int kAseQueryOffset = 123;

// The length byte counts itself, so "farcry" is sent as 7 and six characters, and an empty text as
// a lone 1. Text above 254 characters would overflow the byte.
ByteBuilder& S(ByteBuilder& b, const std::string& text) {
  return b.u8(static_cast<uint8_t>(text.size() + 1)).text(text);
}

class AseQstatTest : public ParserTest {
 protected:
  // The skip returns from SetUp at once, so the base set-up runs only when quakestat is available.
  void SetUp() override {
    if (!qstat::Available()) GTEST_SKIP() << "quakestat is not installed";
    ParserTest::SetUp();
  }
};

TEST_F(AseQstatTest, AseReplyReadsTheSame) {
  ByteBuilder b;
  b.text("EYE1");
  for (const char* s : {"farcry", "49001", "Loopback Jungle", "ASSAULT", "mp_surf", "1.4", "0", "3", "16"}) S(b, s);
  for (const char* s : {"gr_DedicatedServer", "1", "sv_punkbuster", "0"}) S(b, s);
  // A lone 1 is a string with no characters: standing where the next key would be, it ends the
  // rules.
  b.u8(0x01);
  const char* players[3][6] = {{"alpha", "red", "skin1", "10", "50", "100"},
                               {"beta", "blue", "skin2", "5", "70", "200"},
                               {"gamma", "red", "skin3", "0", "90", "300"}};
  for (const auto& p : players) {
    // 0x3F sets the six low bits, one for each string of the row.
    b.u8(0x3F);
    for (const char* s : p) S(b, s);
  }
  const Bytes reply = b.bytes();

  fakeserver::FakeServers fleet(1, 20000, 16);
  fakeserver::Rule rule = qstat::AnswerAlways(std::string(reply.begin(), reply.end()));
  rule.prefix = "s";
  fleet.AddRule(0, rule);
  // quakestat adds 123 to the port it is given, so the offset is taken off first: a fake server on
  // 20123 is passed as 20000.
  const int gamePort = fleet.Port(0) - kAseQueryOffset;
  const std::string address = "127.0.0.1:" + std::to_string(gamePort);
  const qstat::Report q = qstat::Parse(qstat::Run({"-xml", "-P", "-R", "-eye", address}));

  CServerRecord* record = Server(GAME_FARCRY);
  ASSERT_EQ(query_ParseAseReply(Reply(reply, record)), 0);
  ASSERT_TRUE(q.up);
  EXPECT_EQ(Name(record), q.name);
  EXPECT_EQ(Map(record), q.map);
  EXPECT_EQ(record->currentPlayers.load(), q.players);
  EXPECT_EQ(q.players, 3);
  // The order of the players is not part of the comparison, so both lists are sorted first.
  std::vector<std::string> ours = PlayerNames(record), theirs = q.playerNames;
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(ours, theirs);
}

}  // namespace
