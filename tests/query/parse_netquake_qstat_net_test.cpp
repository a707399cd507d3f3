// The NetQuake parser against quakestat: a fake server answers the server,
// player and rule requests one by one, as a NetQuake server does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "query/parse_netquake.h"
#include "tests/query/binaryreply_fixture.h"
#include "tests/query/qstat_runner.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/fakeserver.h"

namespace {

// The length field counts the whole packet: two marker bytes, two length bytes and the code make
// 5, then comes the body. An empty rule reply is therefore 80 00 00 05 85.
std::string Packet(uint8_t code, const Bytes& body) {
  return ByteBuilder().hex("80 00").u16be(static_cast<uint16_t>(5 + body.size())).u8(code).append(body).str();
}

// A player's number is the index into this list. The bound 3 in the player branch and the player
// count 3 in the server info must follow its size.
const char* const kPlayers[] = {"Ranger", "Grunt", "Shambler"};

fakeserver::Rule NetQuakeServer(int protocol) {
  fakeserver::Rule rule;
  // The protocol is captured by value, because the script runs after NetQuakeServer has returned.
  rule.script = [protocol](int, const std::string& request, int) {
    fakeserver::Answer answer;
    // The request code sits behind the four header bytes. A shorter request gives -1, which
    // matches no branch, so the answer stays without a reply.
    const int kind = request.size() > 4 ? static_cast<uint8_t>(request[4]) : -1;
    if (kind == 2) {
      answer.replies.push_back(Packet(0x83, ByteBuilder()
                                                .cstr("127.0.0.1:26000")
                                                .cstr("Quake Peer")
                                                .cstr("e1m3")
                                                .u8(3)
                                                .u8(8)
                                                .u8(static_cast<uint8_t>(protocol))
                                                .bytes()));
    } else if (kind == 3 && request.size() > 5 && static_cast<uint8_t>(request[5]) < 3) {
      const int n = static_cast<uint8_t>(request[5]);
      answer.replies.push_back(Packet(0x84, ByteBuilder()
                                                .u8(static_cast<uint8_t>(n))
                                                .cstr(kPlayers[n])
                                                .u32(0x12)
                                                .u32(static_cast<uint32_t>(n * 3))
                                                .u32(600)
                                                .cstr("10.0.0.1:27001")
                                                .bytes()));
    } else if (kind == 4) {
      // Rules form a chain: the request names the last rule received and the reply carries the
      // next one. An empty name leads to deathmatch, deathmatch to teamplay, and any other name to
      // the empty body that ends the list.
      const std::string after = request.size() > 5 ? std::string(request.c_str() + 5) : std::string();
      if (after.empty())
        answer.replies.push_back(Packet(0x85, ByteBuilder().cstr("deathmatch").cstr("1").bytes()));
      else if (after == "deathmatch")
        answer.replies.push_back(Packet(0x85, ByteBuilder().cstr("teamplay").cstr("0?ctf").bytes()));
      else
        answer.replies.push_back(Packet(0x85, Bytes()));
    }
    return answer;
  };
  return rule;
}

std::string PlayerRequest(int n) { return ByteBuilder().hex("80 00 00 06 03").u8(static_cast<uint8_t>(n)).str(); }

// The 6 is the five bytes up to the code plus the zero byte behind the name, so "deathmatch" gives
// 16 and the empty name of the first request gives 6.
std::string RuleRequest(const std::string& after) {
  return ByteBuilder().hex("80 00").u16be(static_cast<uint16_t>(6 + after.size())).u8(4).cstr(after).str();
}

class NetQuakeQstatTest : public binaryreply::ReplyTest {
 protected:
  // GTEST_SKIP returns from this function, so the base set-up does not run when quakestat is
  // missing.
  void SetUp() override {
    if (!qstat::Available()) GTEST_SKIP() << "quakestat is not installed";
    ReplyTest::SetUp();
  }
  // A failed ASSERT leaves this helper but not the test that called it, so loops around it need a
  // bound of their own; without one a silent server would keep them running.
  static void Ask(uint16_t port, const std::string& request, CServerRecord* record) {
    const std::string bytes = qstat::Exchange(port, request);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(query_ParseNetQuakeReply(Reply(Bytes(bytes.begin(), bytes.end()), bytes.size(), record)), 0);
  }
};

TEST_F(NetQuakeQstatTest, QuakeServerReadAsQuakestatReadsIt) {
  fakeserver::FakeServers fleet(1, 15000);
  fleet.AddRule(0, NetQuakeServer(3));
  // quakestat mixes up player and rule replies when it asks for both at once
  const qstat::Report theirs = qstat::Parse(qstat::Run({"-xml", "-P", "-qs", fleet.AddressKey(0)}));
  ASSERT_TRUE(theirs.up);

  CServerRecord* record = Server(GAME_QUAKE, fleet.AddressKey(0));
  Ask(fleet.Port(0), ByteBuilder().hex("80 00 00 0c 02").cstr("QUAKE").u8(3).str(), record);
  // the record says which player to ask for next
  for (int guard = 0; guard < 8 && record->replyCount.load() < record->currentPlayers.load(); ++guard)
    Ask(fleet.Port(0), PlayerRequest(record->replyCount.load()), record);
  // Each rule reply leaves its name in the challenge text, which becomes the next request. This
  // server needs three rounds: deathmatch, teamplay, then the empty reply that sets rulesReceived.
  for (int guard = 0; guard < 8 && !record->rulesReceived.load(); ++guard)
    Ask(fleet.Port(0), RuleRequest(Text(record, SRV_TEXT_CHALLENGE)), record);

  EXPECT_EQ(Name(record), theirs.name);
  EXPECT_EQ(Map(record), theirs.map);
  EXPECT_EQ(record->currentPlayers.load(), theirs.players);
  // Both lists are sorted because the two readers need not list the players in the same order.
  std::vector<std::string> ours = PlayerNames(record), their = theirs.playerNames;
  std::sort(ours.begin(), ours.end());
  std::sort(their.begin(), their.end());
  EXPECT_EQ(ours, their);
  EXPECT_EQ(ours.size(), 3u);
  EXPECT_EQ(record->playersReceived.load(), 1);
  EXPECT_EQ(record->rulesReceived.load(), 1);
  EXPECT_EQ(Text(record, SRV_TEXT_MODIFICATION), "ctf");
  EXPECT_EQ(record->gameType.load(), GAME_QUAKE);
}

// The record starts as GAME_QUAKE, so the last check proves that protocol 5 in the reply changed
// the type. The request length 0x0e is 5 header bytes, 8 for "HEXENII" with its zero byte and 1
// for the version.
TEST_F(NetQuakeQstatTest, HexenTwoServerInfo) {
  fakeserver::FakeServers fleet(1, 15000);
  fleet.AddRule(0, NetQuakeServer(5));
  const qstat::Report theirs = qstat::Parse(qstat::Run({"-xml", "-h2s", fleet.AddressKey(0)}));
  ASSERT_TRUE(theirs.up);

  CServerRecord* record = Server(GAME_QUAKE, fleet.AddressKey(0));
  Ask(fleet.Port(0), ByteBuilder().hex("80 00 00 0e 02").cstr("HEXENII").u8(4).str(), record);
  EXPECT_EQ(Name(record), theirs.name);
  EXPECT_EQ(Map(record), theirs.map);
  EXPECT_EQ(record->currentPlayers.load(), theirs.players);
  EXPECT_EQ(record->gameType.load(), GAME_HEXEN2);
}

}  // namespace
