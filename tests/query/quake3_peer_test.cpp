// A real OpenArena server (Debian package openarena-server) on 127.0.0.1:
// its status reply goes through the reassembly, the dispatch and the Quake
// 2/3 parser, and the record must say what the server was started with.
// Skipped when the server is not installed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/serverreply.h"
#include "tests/support/openarena.h"

namespace {

// The child server and the socket belong to the fixture rather than the test body, so a failed
// ASSERT, which returns early, still gets both cleaned up in TearDown.
class Quake3PeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!openarena::Installed()) GTEST_SKIP() << "openarena-server is not installed";
    str_InternInit();
    srv_InitRegistries();
    port = openarena::FreeUdpPort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(peer.Start(port, {"+set", "sv_hostname", "Sorvenix Peer", "+set", "sv_maxclients", "7", "+set",
                                  "g_needpass", "0", "+map", "oa_dm1"}));
  }

  static void TearDownTestSuite() { srv_FreeRegistries(); }
  void TearDown() override {
    peer.Stop();
    // The descriptor stays -1 until the test opens its socket, so a skipped or failed SetUp closes
    // nothing.
    if (fd >= 0) close(fd);
  }

  openarena::Server peer;
  int port = 0;
  int fd = -1;
};

TEST_F(Quake3PeerTest, StatusReplyOfARealServer) {
  fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string key = "127.0.0.1:" + std::to_string(port);
  // The key is the address the queries go to, and the type 21 is the same one passed to
  // game_SendQuery below.
  CServerRecord* record = srv_Create(nullptr, nullptr, key.c_str(), nullptr, nullptr, nullptr, 0x1000015, 0, 21);
  ASSERT_NE(record, nullptr);

  // the server needs a few seconds to load its map; ask once a second for up to 20 s
  CReplyAssembly assembly;
  bool parsed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Each pass sends a fresh query, so a request that arrives before the server listens costs one
  // pass, not the test.
  while (!parsed && std::chrono::steady_clock::now() < deadline) {
    // The call takes a pointer to the socket, so it gets a copy and TearDown still closes the
    // descriptor opened here.
    int socketFd = fd;
    ASSERT_EQ(game_SendQuery(21, &socketFd, reinterpret_cast<sockaddr*>(&server), sizeof server, 0, 0,
                             GAME_QUERY_STATUS, nullptr, -1, 0),
              1);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    BYTE buffer[REPLY_DATAGRAM_MAX];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n <= 0) continue;
    // The call state and the challenge start anew for each datagram, while the assembly above
    // lives across all passes.
    CReceiveCall call;
    int32_t challenge = -1;
    EXPECT_EQ(query_HandleDatagram(&assembly, &call, record, GAME_QUERY_STATUS, buffer, static_cast<int>(n), &from,
                                   0, &challenge),
              REPLY_DISPATCHED);
    // Being dispatched is not enough to end the loop: the record must also have counted an answer.
    parsed = record->answerCount.load() > 0;
  }
  ASSERT_TRUE(parsed) << "no status reply from the server within 20 s";

  std::string name, map, modification;
  srv_GetName(record, &name);
  srv_GetMap(record, &map);
  srv_GetText(record, SRV_TEXT_MODIFICATION, &modification);
  EXPECT_EQ(name, "Sorvenix Peer");
  EXPECT_EQ(map, "oa_dm1");
  EXPECT_EQ(record->maxPlayers.load(), 7);
  EXPECT_EQ(record->passwordFlag.load(), 0);
  EXPECT_EQ(record->gameType.load(), static_cast<int>(GAME_OPENARENA));  // gamename "baseoa"
  EXPECT_EQ(modification, "baseoa");
  EXPECT_EQ(record->rulesReceived.load(), 1);
  EXPECT_EQ(record->playersReceived.load(), 1);
  // Nobody joins this server, so the player list counts as received although it holds no players.
  EXPECT_EQ(record->currentPlayers.load(), 0);
}

}  // namespace
