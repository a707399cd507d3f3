// LAN discovery over real sockets.
//
// LanLoopback runs anywhere: unicast datagrams and TCP connections on
// 127.0.0.1 reach the LAN sockets and the listener, and the 64 ms poll turns
// them into records.
//
// LanBroadcast sends real broadcasts, so it runs only inside the private
// network namespace that tests/query/run_in_netns.sh makes (loopback only,
// 255.255.255.255 routed to lo; CMake adds the route and sets
// SV_LAN_PRIVATE_NETNS): nothing can leave it.  Elsewhere it skips.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "query/lanbroadcast.h"
#include "query/lanlistener.h"
#include "query/lanstate.h"
#include "query/queryworker.h"
#include "query/replycommon.h"
#include "query/stopflags.h"
#include "tests/support/tempdir.h"

namespace {

// Feeds real datagrams and TCP bytes into the LAN sockets from the test's own thread, then polls
// until they show up as records in the registry and the LAN set. Each test gets its own settings
// store, view framework and LAN set, while the registries are freed when the suite ends. The
// sockets or the listener must be open before a test can read their port from the globals. Results
// are awaited with a deadline, since a datagram passes through the kernel and then the parsers
// before a record changes.
const std::string kStatus =
    "\xff\xff\xff\xffstatusResponse\n\\sv_hostname\\LAN Arena\\mapname\\q3dm17\\sv_maxclients\\8"
    "\\version\\Q3 1.32b linux-i386 Nov 14 2002\\protocol\\68\n3 25 \"Visor\"\n";

// Both variables must hold exactly "1"; unset, empty or any other text counts as outside. The null
// tests come first because building a std::string from a null pointer is undefined.
bool InPrivateNamespace() {
  const char* lan = getenv("SV_LAN_PRIVATE_NETNS");
  const char* netns = getenv("SV_ICMP_PRIVATE_NETNS");
  return lan != nullptr && std::string(lan) == "1" && netns != nullptr && std::string(netns) == "1";
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// Gives the port the kernel chose when a socket was bound to port 0, in host order. The zeroed
// address makes the result 0 if getsockname fails.
int LocalPort(int fd) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

// A UDP socket bound to address:port that answers what the test tells it.
class FakeLanServer {
 public:
  // The address is expected in network byte order and the port in host order. Port 0 lets the
  // kernel choose, and Port() reads the choice back. The outcome is kept in m_bound because the
  // ASSERT macros return from their function and cannot be used in a constructor.
  FakeLanServer(uint32_t address, int port) {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = htons(static_cast<uint16_t>(port));
    m_bound = m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  }
  ~FakeLanServer() {
    if (m_fd >= 0) close(m_fd);
  }
  bool Bound() const { return m_bound; }
  int Port() const { return LocalPort(m_fd); }
  // One waiting datagram, or an empty text.
  std::string Receive(sockaddr_in* from) {
    char buffer[2048];
    // recvfrom reads this as the room available before it overwrites it, so it must be set at each
    // call.
    socklen_t length = sizeof *from;
    const ssize_t n = recvfrom(m_fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(from), &length);
    // An error, an empty queue (-1) and an empty datagram (0) all come back as an empty text, so a
    // loop that drains the socket ends at any of them.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  void SendTo(const std::string& bytes, const sockaddr_in& to) {
    sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

 private:
  int m_fd = -1;
  bool m_bound = false;
};

class LanSocketsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the registries and the settings are opened, so that they work in this test's
    // temporary directory.
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    str_InternInit();
    srv_InitRegistries();
    g_shutdown = 0;
    g_lanShutdown = 0;
    query_ResetLanRecordCap();
    m_store = std::make_unique<CSettingsFramework>();
    m_store->SetPath(m_dir.File("Settings.xml").c_str());
    m_store->StartLoad(0);
    // The global only borrows the store; m_store owns it, so the global has to be cleared before
    // the store is destroyed.
    g_pSettingsFramework = m_store.get();
    g_pViewFramework = new CViewFramework;
    m_lanSet = g_pViewFramework->GetOrCreateSet(REPLY_LAN_FOLDER);
    lan_ResetBroadcastPortCache();
  }
  // Runs after a skipped SetUp too, when the set, the store and the framework are still null. The
  // sockets close first, and the set is released before the framework it came from.
  void TearDown() override {
    lan_CloseLanSockets();
    for (auto& active : g_gameActive) active = 0;
    m_lanSet.reset();
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    g_pSettingsFramework = nullptr;
    m_store.reset();
    lan_ResetBroadcastPortCache();
    unsetenv("SV_REGISTRY_DIR");
  }
  // Called once per suite, after its last test, so the registries are not freed between tests.
  static void TearDownTestSuite() { srv_FreeRegistries(); }

  // Polls as the 64 ms timer would (faster), giving each tick's datagrams
  // time to be parsed, until done() or about two seconds have passed.
  static bool PollUntil(const std::function<bool()>& done, const std::function<void()>& each = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
      // Runs before the poll, so a reply sent here can already be picked up in the same pass.
      if (each) each();
      lan_PollReplies(nullptr);
      lan_WaitParsersIdle(200);
      // Tested after the poll and the wait, so at least one datagram round has run before success
      // is reported.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  bool InLanSet(CServerRecord* record) { return m_lanSet->IsIncluded(record) == 1; }

  TempDir m_dir;
  std::unique_ptr<CSettingsFramework> m_store;
  CServerSetPtr m_lanSet;
};

// ---- loopback ---------------------------------------------------------------------------------------

using LanLoopback = LanSocketsTest;

TEST_F(LanLoopback, DatagramOnTheBroadcastSocketBecomesALanRecord) {
  ASSERT_EQ(lan_OpenLanSockets("127.0.0.1", 0), 1);
  FakeLanServer server(htonl(INADDR_LOOPBACK), 0);
  ASSERT_TRUE(server.Bound());
  // The source address of the datagram names the server, so the record is expected under the fake
  // server's own port and not under the receiving one.
  server.SendTo(kStatus, Loopback(LocalPort(g_lanUdpBroadcastSocket.load())));
  const std::string key = "127.0.0.1:" + std::to_string(server.Port());
  ASSERT_TRUE(PollUntil([&] { return srv_FindServer(GAME_QUAKE3, key) != nullptr; }));
  CServerRecord* record = srv_FindServer(GAME_QUAKE3, key);
  EXPECT_EQ(record->lanFlag.load(), 1);
  EXPECT_TRUE(InLanSet(record));
  std::string name;
  srv_GetName(record, &name);
  EXPECT_EQ(name, "LAN Arena");
}

// The prefix is built with its length, 3, because a plain C string would end at its first zero
// byte. Its last 00 pairs with the first of the four FF bytes that open kStatus.
TEST_F(LanLoopback, ChunkedPrefixIsCutAndGame36IsAnsweredOnTheLocalSubnet) {
  ASSERT_EQ(lan_OpenLanSockets("127.0.0.1", 0), 1);
  FakeLanServer server(htonl(INADDR_LOOPBACK), 0);
  ASSERT_TRUE(server.Bound());
  // 00 02, then the pair 00 FF: the reply starts at that FF
  server.SendTo(std::string("\x00\x02\x00", 3) + kStatus, Loopback(LocalPort(g_lanUdpBroadcastSocket)));
  const std::string key = "127.0.0.1:" + std::to_string(server.Port());
  std::string answer;
  sockaddr_in from{};
  ASSERT_TRUE(PollUntil([&] {
    // Reading stops after the first answer, so a later datagram cannot replace the text or the
    // sender address checked below.
    if (answer.empty()) answer = server.Receive(&from);
    return !answer.empty() && srv_FindServer(GAME_QUAKE3, key) != nullptr;
  }));
  EXPECT_EQ(answer, "\\status\\");  // game 36's query
  // The answer leaves from the socket that received the datagram.
  EXPECT_EQ(ntohs(from.sin_port), LocalPort(g_lanUdpBroadcastSocket));
}

TEST_F(LanLoopback, DatagramsOnPort7776OnlyUpdateKnownServers) {
  ASSERT_EQ(lan_OpenLanSockets("127.0.0.1", 0), 1);
  FakeLanServer server(htonl(INADDR_LOOPBACK), 0);
  server.SendTo("\\hostname\\quiet\\gamename\\ut\\final\\", Loopback(LocalPort(g_lanUdpSocket)));
  server.SendTo("", Loopback(LocalPort(g_lanUdpSocket)));  // an empty datagram is taken off the queue
  int polls = 0;
  // The condition turns true at the 21st pass, and the result is ignored: the polls just give a
  // wrongly created record time to appear.
  PollUntil([&] { return ++polls > 20; });
  for (DWORD game = 1; game <= GAME_MAX_ID; ++game)
    EXPECT_EQ(srv_FindServer(game, "127.0.0.1:7777"), nullptr) << game;
  // both datagrams were taken, the empty one too
  char byte;
  // -1 means the queue is empty. A leftover empty datagram would give 0 instead, so this tells the
  // two apart.
  EXPECT_EQ(recv(g_lanUdpSocket.load(), &byte, 1, MSG_DONTWAIT), -1);
}

TEST_F(LanLoopback, ListenerKeepsOneConnectionAndDispatchesItsChunks) {
  ASSERT_EQ(lan_RecreateListenSocket(nullptr), 1);
  const int port = g_listenPort.load();
  ASSERT_GT(port, 0);
  EXPECT_EQ(m_store->Exists("Settings\\Network\\Ports\\Override", "0"), 1);

  // The kernel completes the connection from the listen backlog, so connect returns before the
  // listener has accepted it. Acceptance has to be awaited separately with PollUntil.
  auto connectClient = [&] {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in to = Loopback(port);
    EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    return fd;
  };
  const int first = connectClient();
  // Waiting here fixes the order: the first client is the held connection before the second one
  // arrives.
  ASSERT_TRUE(PollUntil([&] { return g_lanAcceptedSocket.load()->Handle() >= 0; }));
  const int second = connectClient();
  // a new connection closes the previous one
  pollfd p{first, POLLIN, 0};
  // The zero timeout keeps this from blocking the loop whose polls do the closing.
  ASSERT_TRUE(PollUntil([&] { return poll(&p, 1, 0) == 1; }));
  char byte;
  // Readable alone could also mean data or an error; 0 bytes is the orderly end of the stream.
  EXPECT_EQ(recv(first, &byte, 1, 0), 0);

  // the listener's chunks update only servers known under the peer's address
  const std::string key = "127.0.0.1:" + std::to_string(LocalPort(second));
  CServerRecord* record = srv_Create("old", nullptr, key.c_str(), nullptr, nullptr, nullptr, 0x1000015, 0, 21);
  srv_RegisterServer(GAME_QUAKE3, record, 1);
  ASSERT_EQ(send(second, kStatus.data(), kStatus.size(), 0), static_cast<ssize_t>(kStatus.size()));
  // The record exists from the start, so its answer count, not its presence, shows that the chunk
  // was parsed. The name then changes from "old" to the one in kStatus.
  ASSERT_TRUE(PollUntil([&] { return record->answerCount.load() > 0; }));
  std::string name;
  srv_GetName(record, &name);
  EXPECT_EQ(name, "LAN Arena");
  // Unlike a datagram on the broadcast socket, an update over the listener does not mark the
  // server as a LAN one.
  EXPECT_EQ(record->lanFlag.load(), 0);

  // the peer closing is noticed and the connection let go
  close(second);
  EXPECT_TRUE(PollUntil([&] { return g_lanAcceptedSocket.load()->Handle() < 0; }));
  close(first);
}

// ---- broadcasts inside the private namespace -----------------------------------------------------

class LanBroadcast : public LanSocketsTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from here, so neither the base SetUp nor the test body runs and no socket
    // is opened.
    if (!InPrivateNamespace()) GTEST_SKIP() << "broadcasts run only inside tests/query/run_in_netns.sh";
    LanSocketsTest::SetUp();
  }
};

TEST_F(LanBroadcast, BroadcastReachesAFakeServerWhoseReplyBecomesALanRecord) {
  FakeLanServer server(htonl(INADDR_ANY), 27960);
  ASSERT_TRUE(server.Bound());
  m_store->SetInt("Settings\\Network\\Subnets", "Count", 1);
  m_store->SetString("Settings\\Network\\Subnets", "0", "127.255.255.255");
  ASSERT_EQ(lan_OpenLanSockets("0.0.0.0"), 1);
  g_gameActive[GAME_QUAKE3] = 1;
  // Set to 0 first, so the full cap seen after the search can only come from the search itself.
  query_ResetLanRecordCap(0);
  lan_SendLanBroadcasts();
  EXPECT_EQ(query_LanRecordSlotsLeft(), REPLY_LAN_RECORD_CAP);

  int queries = 0;
  auto serve = [&] {
    sockaddr_in from{};
    // Drains the whole queue, since one search puts two queries here, and answers each to the port
    // it came from.
    for (std::string q = server.Receive(&from); !q.empty(); q = server.Receive(&from)) {
      EXPECT_EQ(q.substr(0, 4), "\xff\xff\xff\xff");
      ++queries;
      server.SendTo(kStatus, from);
    }
  };
  const std::string key = "127.0.0.1:27960";
  ASSERT_TRUE(PollUntil([&] { return queries >= 2 && srv_FindServer(GAME_QUAKE3, key) != nullptr; }, serve));
  EXPECT_EQ(queries, 2);  // 255.255.255.255 and the configured subnet
  CServerRecord* record = srv_FindServer(GAME_QUAKE3, key);
  EXPECT_TRUE(InLanSet(record));
  EXPECT_EQ(record->lanFlag.load(), 1);
  // For game 21 this is 0x90000000 | 0x15 = 0x90000015.
  EXPECT_EQ(record->treeItemCode.load(), 0x90000000u | GAME_QUAKE3);
  EXPECT_EQ(record->maxPlayers.load(), 8);
}

TEST_F(LanBroadcast, SendBroadcastsOffSendsNothing) {
  FakeLanServer server(htonl(INADDR_ANY), 27960);
  ASSERT_TRUE(server.Bound());
  ASSERT_EQ(lan_OpenLanSockets("0.0.0.0"), 1);
  g_gameActive[GAME_QUAKE3] = 1;
  m_store->SetBool("Settings\\Network", "SendBroadcasts", FALSE);
  lan_SendLanBroadcasts();
  // Nothing signals that a datagram was not sent, so the test allows 100 ms for one to arrive over
  // loopback.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  sockaddr_in from{};
  EXPECT_EQ(server.Receive(&from), "");
}

}  // namespace
