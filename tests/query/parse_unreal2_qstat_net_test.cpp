// The Unreal Engine 2 parser against quakestat: a fake server answers the
// info, rules and players requests; both read the same datagrams.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "query/parse_unreal2.h"
#include "tests/query/binaryreply_fixture.h"
#include "tests/query/qstat_runner.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/fakeserver.h"

namespace {

// The length byte counts the terminating zero: "Xan" is sent as 04, three letters and 00, an empty
// text as 01 00.
ByteBuilder& Str(ByteBuilder& b, const std::string& text) {
  return b.u8(static_cast<uint8_t>(text.size() + 1)).cstr(text);
}

std::string InfoReply() {
  ByteBuilder b;
  b.hex("80 00 00 00 00").u32(1).u8(0).u32(7777).u32(7778);
  Str(b, "Unreal Peer");
  Str(b, "DM-Rankin");
  Str(b, "xDeathMatch");
  // Announces 3 players to match the entries of PlayersReply; while the count is 0 the parser
  // stores none.
  b.u32(3).u32(16).u32(0).u32(0);
  Str(b, "");
  return b.str();
}

std::string RulesReply() {
  ByteBuilder b;
  b.hex("80 00 00 00 01");
  Str(b, "ServerMode");
  Str(b, "dedicated");
  Str(b, "GamePassword");
  Str(b, "False");
  return b.str();
}

std::string PlayersReply() {
  ByteBuilder b;
  b.hex("80 00 00 00 02");
  const struct {
    const char* name;
    uint32_t flags;
  } players[] = {{"Xan", 0x40000000}, {"Malcolm", 0x20000000}, {"Brock", 0}};
  int id = 10;
  for (const auto& p : players) {
    b.u32(static_cast<uint32_t>(id++));
    Str(b, p.name);
    b.u32(40).u32(5).u32(p.flags);
  }
  return b.str();
}

class Unreal2QstatTest : public binaryreply::ReplyTest {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so nothing is started without
    // quakestat.
    if (!qstat::Available()) GTEST_SKIP() << "quakestat is not installed";
    ReplyTest::SetUp();
  }
};

TEST_F(Unreal2QstatTest, SameReadingAsQuakestat) {
  fakeserver::FakeServers fleet(1, 15000);
  fakeserver::Rule rule;
  rule.script = [](int, const std::string& request, int) {
    fakeserver::Answer answer;
    // Byte 4 of the request names the reply wanted, and 3 asks for all three. A request without
    // that byte gets no answer.
    const int kind = request.size() > 4 ? static_cast<uint8_t>(request[4]) : -1;
    if (kind == 0 || kind == 3) answer.replies.push_back(InfoReply());
    if (kind == 1 || kind == 3) answer.replies.push_back(RulesReply());
    if (kind == 2 || kind == 3) answer.replies.push_back(PlayersReply());
    return answer;
  };
  fleet.AddRule(0, rule);
  // quakestat asks the query port, one above the game port it is given
  const std::string address = "127.0.0.1:" + std::to_string(fleet.Port(0) - 1);
  const qstat::Report theirs = qstat::Parse(qstat::Run({"-xml", "-P", "-R", "-ut2s", address}));
  ASSERT_TRUE(theirs.up);

  CServerRecord* record = Server(GAME_UNREALTOURNAMENT2004, fleet.AddressKey(0));
  // Kind 0, the info, has to come first: it stores the player count, without which the players
  // reply would leave the list empty.
  for (const char kind : {'\0', '\1', '\2'}) {
    // The explicit length 4 is needed, because a string built from the bare literal would end at
    // its first zero.
    const std::string bytes = qstat::Exchange(fleet.Port(0), std::string("\x78\0\0\0", 4) + kind);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(query_ParseUnreal2Reply(Reply(Bytes(bytes.begin(), bytes.end()), bytes.size(), record)), 0);
  }
  EXPECT_EQ(Name(record), theirs.name);
  EXPECT_EQ(Map(record), theirs.map);
  EXPECT_EQ(record->currentPlayers.load(), theirs.players);
  EXPECT_EQ(record->dedicated.load(), 1);
  // Both lists are sorted since the order of the players is not compared.
  std::vector<std::string> ours = PlayerNames(record), their = theirs.playerNames;
  std::sort(ours.begin(), ours.end());
  std::sort(their.begin(), their.end());
  EXPECT_EQ(ours, their);
  // Two empty lists would be equal as well, so the count is checked on its own.
  EXPECT_EQ(ours.size(), 3u);
}

}  // namespace
