// quakestat as a second reader of the Ghost Recon answer: a loopback fake
// server answers quakestat's Red Storm request with a scripted answer, and
// the parser reads the same bytes; both must agree on the server name, map,
// player counts and player names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_redstorm.h"
#include "query/replycommon.h"
#include "tests/query/qstat_runner.h"
#include "tests/query/parser_fixture.h"
#include "tests/query/record_probe.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/fakeserver.h"

namespace {

ByteBuilder& LText(ByteBuilder& b, const std::string& text) { return b.u32(static_cast<uint32_t>(text.size())).text(text); }

// A Ghost Recon answer as a 1.4 server sends it: the start byte 0x42 and the
// payload length after the 4-byte head, the version bytes from byte 7 on,
// then the texts, the counts and the player names up to the mods text.
ByteBuilder GhostReconHead(const std::string& name, const std::string& map, const std::vector<std::string>& players,
                           uint32_t maxPlayers) {
  ByteBuilder b;
  b.hex("F4 03 14 04 00 41 04 00 41 00 00 78 30 63").zeros(4);
  LText(b, name);
  LText(b, map);
  LText(b, "mission");
  LText(b, "origmiss");
  b.u8(0).u8(0).u32(maxPlayers).u32(static_cast<uint32_t>(players.size()));
  for (const std::string& p : players) LText(b, p);
  b.zeros(9).u16(2346).zeros(6);
  LText(b, "1.4");
  LText(b, "mods");
  return b;
}

Bytes Wrapped(const ByteBuilder& b) {
  const Bytes payload = b.bytes();
  ByteBuilder whole;
  whole.hex("C0 DE F1 11 42").u16(static_cast<uint16_t>(payload.size())).append(payload);
  return whole.bytes();
}

Bytes GhostRecon(const std::string& name, const std::string& map, const std::vector<std::string>& players,
                 uint32_t maxPlayers) {
  ByteBuilder b = GhostReconHead(name, map, players, maxPlayers);
  b.u8(1).zeros(4).u8(4).zeros(3).u8(3).zeros(3);
  LText(b, "Loopback comments");
  b.u8(2).zeros(3);
  b.f32(900.0f).zeros(95);
  LText(b, "rifle");
  b.zeros(64);
  return Wrapped(b);
}

// The settings after the MOTD as quakestat reads them: spawn type, game
// time, the player count again, 5 bytes per player entry, 40 bytes of team
// data, then the start timer, the debrief and respawn times, the spawn
// count, observers, the start wait, IFF, the threat indicator and the
// weapon restrictions.
Bytes GhostReconSettingsReply(const std::vector<std::string>& players) {
  ByteBuilder b = GhostReconHead("Settings Recon", "Caves", players, 36);
  b.u8(1).zeros(4).u8(4).zeros(3).u8(4).zeros(3);
  LText(b, "Welcome");
  b.u32(2).f32(900.0f).u32(static_cast<uint32_t>(players.size()));
  for (size_t i = 0; i < players.size(); ++i) b.u8(0).u8(0).u8(static_cast<uint8_t>(1 + i % 2)).u8(0).u8(0);
  b.zeros(40).u8(0).u8(1).f32(30.0f).f32(12.0f).f32(5.0f).f32(20.0f).f32(3.0f).zeros(4);
  b.u8(7).zeros(4).u8(1).zeros(3).f32(10.0f).u8(2).u8(1).zeros(5);
  LText(b, "sniper");
  b.zeros(23);
  return Wrapped(b);
}

// One rule of quakestat's raw rules line ("" without it).
std::string QstatRule(const qstat::RawReport& report, const std::string& key) {
  for (std::string field : report.rules) {
    field.erase(0, field.find_first_not_of('\t'));
    if (field.compare(0, key.size() + 1, key + "=") == 0) return field.substr(key.size() + 1);
  }
  return std::string();
}

class RedStormQstatTest : public ParserTest {
 protected:
  void SetUp() override {
    if (!qstat::Available()) GTEST_SKIP() << "quakestat is not installed";
    ParserTest::SetUp();
  }

  // quakestat's report of the reply from a loopback fake server, and the
  // record the parser made of the same bytes.
  qstat::RawReport Ask(const Bytes& reply, bool rules, CServerRecord** parsed) {
    fakeserver::FakeServers fleet(1, 25000);
    fakeserver::Rule rule;
    rule.prefix = "\xc0\xde\xf1\x11";
    rule.answer.replies.push_back(std::string(reply.begin(), reply.end()));
    fleet.AddRule(-1, rule);
    // quakestat asks Red Storm servers two ports above the game port it is given
    qstat::RawReport report =
        qstat::RunRaw("grs,ignoreserverplayer=no", "127.0.0.1:" + std::to_string(fleet.Port(0) - 2), rules);
    CServerRecord* server = srv_Create(nullptr, nullptr, fleet.AddressKey(0).c_str(), nullptr, nullptr, nullptr,
                                       0x1000000 | GAME_GHOSTRECON, 0, GAME_GHOSTRECON);
    *parsed = query_ParseRedStormReply(probe::Reply(reply, server)) == 0 ? server : nullptr;
    return report;
  }

  void Compare(const Bytes& reply) {
    CServerRecord* server = nullptr;
    const qstat::RawReport report = Ask(reply, false, &server);
    ASSERT_GE(report.server.size(), 6u) << "quakestat gave no server line: " << report.output;
    ASSERT_NE(server, nullptr);
    std::vector<std::string> names = probe::PlayerNames(server);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(probe::Name(server), report.server[2]) << report.output;
    EXPECT_EQ(probe::Map(server), report.server[3]) << report.output;
    EXPECT_EQ(std::to_string(server->maxPlayers.load()), report.server[4]) << report.output;
    EXPECT_EQ(std::to_string(server->currentPlayers.load()), report.server[5]) << report.output;
    EXPECT_EQ(names, qstat::SortedNames(report.rows)) << report.output;
  }

  // Both read the settings past the player entries alike, whatever the
  // number of players.
  void CompareSettings(const std::vector<std::string>& players) {
    CServerRecord* server = nullptr;
    const qstat::RawReport report = Ask(GhostReconSettingsReply(players), true, &server);
    ASSERT_FALSE(report.rules.empty()) << "quakestat gave no rules: " << report.output;
    ASSERT_NE(server, nullptr);
    const auto yes = [](const std::string& ours) { return ours == "True" ? "Yes" : "No"; };
    EXPECT_EQ(probe::Rule(server, "Respawn count"), QstatRule(report, "spawncount")) << report.output;
    EXPECT_EQ(yes(probe::Rule(server, "Allow observers")), QstatRule(report, "allowobservers")) << report.output;
    EXPECT_EQ(probe::Rule(server, "Max IFF"), QstatRule(report, "iff")) << report.output;
    EXPECT_EQ(probe::Rule(server, "Use threat indicator") == "True" ? "ON " : "OFF", QstatRule(report, "ti"))
        << report.output;
    EXPECT_EQ(probe::Rule(server, "Available kits"), QstatRule(report, "restrict")) << report.output;
  }
};

TEST_F(RedStormQstatTest, GhostReconSettingsWithOneOrSeveralPlayers) {
  CompareSettings({"Server"});
  CompareSettings({"Server", "Ghost", "Recon", "Leader with a long name"});
}

TEST_F(RedStormQstatTest, GhostReconWithPlayers) {
  Compare(GhostRecon("Loopback Recon", "Caves", {"Ghost", "Recon", "Leader"}, 36));
}

TEST_F(RedStormQstatTest, EmptyGhostRecon) { Compare(GhostRecon("Quiet Recon", "Island", {}, 8)); }

}  // namespace
