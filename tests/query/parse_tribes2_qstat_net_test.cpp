// quakestat as a second reader of the Tribes 2 answers: a loopback fake
// server answers quakestat's ping and info requests with scripted answers,
// and the parser reads the same two answers; both must agree on the server
// name, map, player counts and player names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_tribes2.h"
#include "query/replycommon.h"
#include "tests/query/record_probe.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/fakeserver.h"

namespace {

const char* const kQuakestat = "/usr/bin/quakestat";

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  return fields;
}

struct QstatView {
  std::string output;
  std::vector<std::string> server;  // protocol, address, name, map, max, players, ping, retries
  std::vector<std::string> players;
  std::vector<std::string> teams;  // quakestat lists the teams as lines of their own
};

// quakestat with raw comma-separated output and players, bounded by timeout(1).
QstatView RunQuakestat(const std::string& protocol, const std::string& address) {
  const std::string command =
      "timeout 20 " + std::string(kQuakestat) + " -" + protocol + " " + address + " -raw , -P -retry 2 2>/dev/null";
  QstatView view;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return view;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) view.output.append(buffer, n);
  pclose(pipe);
  std::stringstream lines(view.output);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    if (first) {
      view.server = SplitFields(line);
      first = false;
    } else if (line.empty()) {
      if (!view.players.empty()) break;
    } else {
      const std::vector<std::string> fields = SplitFields(line);
      if (fields.size() > 3 && fields[3] == "TEAM")
        view.teams.push_back(fields[0]);
      else
        view.players.push_back(fields[0]);
    }
  }
  std::sort(view.players.begin(), view.players.end());
  return view;
}

ByteBuilder& T(ByteBuilder& b, const std::string& text) { return b.u8(static_cast<uint8_t>(text.size())).text(text); }

// The ping answer of a server speaking query version 5.
Bytes Ping(const std::string& name) {
  ByteBuilder b;
  b.u8(16).hex("02 01 02 03 04");
  T(b, "VER5").u32(12).u32(10).u32(25034);
  T(b, name);
  return b.bytes();
}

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

class Tribes2QstatTest : public ::testing::Test {
 protected:
  // the registries live for the whole run of the program; the leak check wants them gone
  static void TearDownTestSuite() { srv_FreeRegistries(); }
  void SetUp() override {
    if (access(kQuakestat, X_OK) != 0) GTEST_SKIP() << "quakestat is not installed";
    str_InternInit();
    srv_InitRegistries();
  }

  void Compare(const Bytes& ping, const Bytes& info) {
    fakeserver::FakeServers fleet(1, 25000);
    fakeserver::Rule pingRule, infoRule;
    pingRule.prefix = std::string(1, '\x0e');
    pingRule.answer.replies.push_back(std::string(ping.begin(), ping.end()));
    infoRule.prefix = std::string(1, '\x12');
    infoRule.answer.replies.push_back(std::string(info.begin(), info.end()));
    fleet.AddRule(-1, pingRule);
    fleet.AddRule(-1, infoRule);
    const QstatView qstat = RunQuakestat("t2s", fleet.AddressKey(0));
    ASSERT_GE(qstat.server.size(), 6u) << "quakestat gave no server line: " << qstat.output;

    CServerRecord* server = srv_Create(nullptr, nullptr, fleet.AddressKey(0).c_str(), nullptr, nullptr, nullptr,
                                       0x1000000 | GAME_TRIBES2, 0, GAME_TRIBES2);
    ASSERT_EQ(query_ParseTribes2Reply(probe::Reply(ping, server)), 0);
    ASSERT_EQ(query_ParseTribes2Reply(probe::Reply(info, server)), 0);
    std::vector<std::string> names = probe::PlayerNames(server);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(probe::Name(server), qstat.server[2]) << qstat.output;
    EXPECT_EQ(probe::Map(server), qstat.server[3]) << qstat.output;
    EXPECT_EQ(std::to_string(server->maxPlayers.load()), qstat.server[4]) << qstat.output;
    EXPECT_EQ(std::to_string(server->currentPlayers.load()), qstat.server[5]) << qstat.output;
    EXPECT_EQ(names, qstat.players) << qstat.output;
    for (size_t slot = 0; slot < qstat.teams.size(); ++slot) {
      std::string team;
      srv_GetTeamName(server, static_cast<int>(slot), &team);
      EXPECT_EQ(team, qstat.teams[slot]) << qstat.output;
    }
  }
};

TEST_F(Tribes2QstatTest, ServerWithPlayers) {
  Compare(Ping("Loopback Tribes"), Info("Katabatic", 32, {"Alpha", "Bravo", "Charlie"}));
}

TEST_F(Tribes2QstatTest, EmptyServer) { Compare(Ping("Quiet Tribes"), Info("Minotaur", 16, {})); }

}  // namespace
