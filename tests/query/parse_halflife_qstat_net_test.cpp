// quakestat as a second reader of the Half-Life and Source replies: a
// loopback fake server answers quakestat's info, players and rules requests
// with scripted replies, and the parsers read the same replies; both must
// agree on the server name, map, player counts and player names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_halflife.h"
#include "tests/query/binaryreply_fixture.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/fakeserver.h"

namespace {

const char* const kQuakestat = "/usr/bin/quakestat";
const char* const kFF4 = "\xff\xff\xff\xff";

struct QstatView {
  std::vector<std::string> server;  // protocol, address, name, map, max, players, ping, retries
  std::vector<std::string> players;
};

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  return fields;
}

// Runs quakestat with raw comma-separated output, players and rules on;
// bounded by timeout(1).
QstatView RunQuakestat(const std::string& protocol, uint16_t port) {
  const std::string command = "timeout 20 " + std::string(kQuakestat) + " -" + protocol +
                              " 127.0.0.1:" + std::to_string(port) + " -raw , -P -R";
  QstatView view;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return view;
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  std::stringstream lines(output);
  std::string line;
  int row = 0;
  while (std::getline(lines, line)) {
    if (row == 0) {
      view.server = SplitFields(line);
    } else if (row >= 2) {  // the rules line comes second
      if (line.empty()) break;
      view.players.push_back(SplitFields(line)[0]);
    }
    ++row;
  }
  std::sort(view.players.begin(), view.players.end());
  return view;
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct Player {
  std::string name;
  int32_t frags;
  float seconds;
};

Bytes PlayersReply(const std::vector<Player>& players) {
  ByteBuilder b;
  b.raw(kFF4).text("D").u8(static_cast<uint8_t>(players.size()));
  uint8_t index = 1;
  for (const Player& p : players) b.u8(index++).cstr(p.name).u32(static_cast<uint32_t>(p.frags)).f32(p.seconds);
  return b.bytes();
}

Bytes RulesReply() {
  return ByteBuilder().raw(kFF4).text("E").u16(2).cstr("mp_timelimit").cstr("30").cstr("sv_password").cstr("0").bytes();
}

class HalfLifeQstatTest : public binaryreply::ReplyTest {
 protected:
  // the registry list is a static object, destroyed before the leak check
  // at exit would otherwise find the registries unreachable
  static void TearDownTestSuite() { srv_FreeRegistries(); }
  void SetUp() override {
    ReplyTest::SetUp();
    if (access(kQuakestat, X_OK) != 0) GTEST_SKIP() << "quakestat is not installed";
  }

  static void Answer(fakeserver::FakeServers& fleet, const std::string& prefix, const Bytes& reply) {
    fakeserver::Rule rule;
    rule.prefix = prefix;
    rule.answer.replies.push_back(AsText(reply));
    fleet.AddRule(-1, rule);
  }

  // Feeds the replies to the parser in the order the server sent them and
  // compares the record with what quakestat made of them.
  void Compare(const QstatView& qstat, binaryreply::Parser parser, const std::vector<Bytes>& replies, int game,
               const std::string& key) {
    ASSERT_GE(qstat.server.size(), 6u) << "quakestat gave no server line";
    CServerRecord* server = Server(game, key);
    for (const Bytes& reply : replies) ASSERT_EQ(Parse(parser, reply, server), 0);
    std::vector<std::string> names = PlayerNames(server);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Name(server), qstat.server[2]);
    EXPECT_EQ(Map(server), qstat.server[3]);
    EXPECT_EQ(std::to_string(server->maxPlayers.load()), qstat.server[4]);
    EXPECT_EQ(std::to_string(server->currentPlayers.load()), qstat.server[5]);
    EXPECT_EQ(names, qstat.players);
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
  const Bytes players = PlayersReply({{"Gordon", 12, 600.0f}, {"Barney", 3, 42.5f}, {"Alyx", 0, 3725.5f}});
  fakeserver::FakeServers fleet(1, 25000);
  Answer(fleet, std::string(kFF4) + "details", info);
  Answer(fleet, std::string(kFF4) + "players", players);
  Answer(fleet, std::string(kFF4) + "rules", RulesReply());
  const QstatView qstat = RunQuakestat("hls", fleet.Port(0));
  Compare(qstat, query_ParseHalfLifeReply, {info, players, RulesReply()}, GAME_HALFLIFE, fleet.AddressKey(0));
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
  const Bytes challenge = ByteBuilder().raw(kFF4).text("A").hex("01 02 03 04").bytes();
  fakeserver::FakeServers fleet(1, 25000);
  Answer(fleet, std::string(kFF4) + "TSource Engine Query", info);
  // an empty challenge asks for one; the real one gets the reply
  Answer(fleet, std::string(kFF4) + "U" + kFF4, challenge);
  Answer(fleet, std::string(kFF4) + "U", players);
  Answer(fleet, std::string(kFF4) + "V" + kFF4, challenge);
  Answer(fleet, std::string(kFF4) + "V", RulesReply());
  const QstatView qstat = RunQuakestat("a2s", fleet.Port(0));
  Compare(qstat, query_ParseSourceReply, {info, players, RulesReply()}, GAME_HALFLIFE2, fleet.AddressKey(0));
}

}  // namespace
