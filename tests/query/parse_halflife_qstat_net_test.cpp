// quakestat as a second reader of the Half-Life and Source replies: a
// loopback fake server answers quakestat's info, players and rules requests
// with scripted replies, and the parsers read the same replies; both must
// agree on the server name, map, player counts and player names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_halflife.h"
#include "tests/query/binaryreply_fixture.h"
#include "tests/query/qstat_runner.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/fakeserver.h"

namespace {

// Four 0xFF bytes and no zero byte among them, so the constant can be joined to a std::string to
// form a request prefix without being cut short.
const char* const kFF4 = "\xff\xff\xff\xff";

// The iterator range keeps zero bytes. Replies are full of them as string ends and small numbers,
// and building the text from a C string would stop at the first.
std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct Player {
  std::string name;
  int32_t frags;
  float seconds;
};

// Indexes run from 1 in list order. The count is a single byte, so a list of more than 255 players
// would announce too few. The cast of frags keeps the bit pattern of a negative score.
Bytes PlayersReply(const std::vector<Player>& players) {
  ByteBuilder b;
  b.raw(kFF4).text("D").u8(static_cast<uint8_t>(players.size()));
  uint8_t index = 1;
  for (const Player& p : players) b.u8(index++).cstr(p.name).u32(static_cast<uint32_t>(p.frags)).f32(p.seconds);
  return b.bytes();
}

// The 16-bit count is of pairs, not strings: 2 stands for the four strings that follow.
Bytes RulesReply() {
  return ByteBuilder().raw(kFF4).text("E").u16(2).cstr("mp_timelimit").cstr("30").cstr("sv_password").cstr("0").bytes();
}

class HalfLifeQstatTest : public binaryreply::ReplyTest {
 protected:
  // The base fixture is set up before the check for the program. A skip raised here keeps the test
  // body from running, so a machine without quakestat reports skipped tests instead of failures.
  void SetUp() override {
    ReplyTest::SetUp();
    if (!qstat::Available()) GTEST_SKIP() << "quakestat is not installed";
  }

  static void Answer(fakeserver::FakeServers& fleet, const std::string& prefix, const Bytes& reply) {
    fakeserver::Rule rule;
    rule.prefix = prefix;
    rule.answer.replies.push_back(AsText(reply));
    fleet.AddRule(-1, rule);
  }

  // Feeds the replies to the parser in the order the server sent them and
  // compares the record with what quakestat made of them.
  void Compare(const qstat::RawReport& report, binaryreply::Parser parser, const std::vector<Bytes>& replies,
               int game, const std::string& key) {
    // Fields 2 to 5 are indexed below, so a shorter server line has to end the comparison here.
    ASSERT_GE(report.server.size(), 6u) << "quakestat gave no server line";
    CServerRecord* server = Server(game, key);
    for (const Bytes& reply : replies) ASSERT_EQ(Parse(parser, reply, server), 0);
    std::vector<std::string> names = PlayerNames(server);
    // The order in which players are listed is not part of the agreement, so both sides are sorted
    // before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Name(server), report.server[2]);
    EXPECT_EQ(Map(server), report.server[3]);
    EXPECT_EQ(std::to_string(server->maxPlayers.load()), report.server[4]);
    EXPECT_EQ(std::to_string(server->currentPlayers.load()), report.server[5]);
    EXPECT_EQ(names, qstat::SortedNames(report.rows));
    // Two empty lists would also compare equal, so the agreement on names counts for something
    // only when there are names.
    EXPECT_FALSE(names.empty());
  }
};

TEST_F(HalfLifeQstatTest, HalfLifeDetailsPlayersAndRules) {
  const Bytes info = ByteBuilder()
                         .raw(kFF4)
                         .text("m")
                         .cstr("127.0.0.1:27015")
                         .cstr("Old School HL")
                         .cstr("crossfire")
                         .cstr("valve")
                         .cstr("Half-Life")
                         .u8(3)
                         .u8(16)
                         .u8(47)
                         .text("d")
                         .text("l")
                         .u8(0)
                         .u8(0)  // no mod information follows
                         .u8(1)
                         .u8(0)
                         .bytes();
  // Three entries, matching the 3 in the info reply: the current player count comes out the same
  // whether it is taken from the info or from the list.
  const Bytes players = PlayersReply({{"Gordon", 12, 600.0f}, {"Barney", 3, 42.5f}, {"Alyx", 0, 3725.5f}});
  fakeserver::FakeServers fleet(1, 25000);
  Answer(fleet, std::string(kFF4) + "details", info);
  Answer(fleet, std::string(kFF4) + "players", players);
  Answer(fleet, std::string(kFF4) + "rules", RulesReply());
  const qstat::RawReport report = qstat::RunRaw("hls", fleet.AddressKey(0), /*rules=*/true);
  Compare(report, query_ParseHalfLifeReply, {info, players, RulesReply()}, GAME_HALFLIFE, fleet.AddressKey(0));
}

TEST_F(HalfLifeQstatTest, SourceInfoPlayersAndRulesWithChallenge) {
  const Bytes info = ByteBuilder()
                         .raw(kFF4)
                         .text("I")
                         .u8(17)
                         .cstr("Source Loopback")
                         .cstr("de_nuke")
                         .cstr("cstrike")
                         .cstr("Counter-Strike: Source")
                         .u16(240)
                         .u8(2)
                         .u8(20)
                         .u8(0)
                         .text("d")
                         .text("l")
                         .u8(0)
                         .u8(1)
                         .cstr("1.0.0.70")
                         .bytes();
  const Bytes players = PlayersReply({{"Kilo", 7, 10.0f}, {"Lima", 2, 99.0f}});
  // The challenge takes part in the exchange with quakestat alone. It holds no server data, so it
  // is left out of the replies handed to Compare.
  const Bytes challenge = ByteBuilder().raw(kFF4).text("A").hex("01 02 03 04").bytes();
  fakeserver::FakeServers fleet(1, 25000);
  Answer(fleet, std::string(kFF4) + "TSource Engine Query", info);
  // an empty challenge asks for one; the real one gets the reply
  Answer(fleet, std::string(kFF4) + "U" + kFF4, challenge);
  // The bare "U" is also a prefix of the request with the empty challenge. The longer rule is
  // therefore added before it, and the "V" pair below keeps the same order.
  Answer(fleet, std::string(kFF4) + "U", players);
  Answer(fleet, std::string(kFF4) + "V" + kFF4, challenge);
  Answer(fleet, std::string(kFF4) + "V", RulesReply());
  const qstat::RawReport report = qstat::RunRaw("a2s", fleet.AddressKey(0), /*rules=*/true);
  Compare(report, query_ParseSourceReply, {info, players, RulesReply()}, GAME_HALFLIFE2, fleet.AddressKey(0));
}

}  // namespace
