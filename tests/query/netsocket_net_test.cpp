// The socket layer over real loopback sockets: the pool's limit and reuse
// delay, the drain of stale datagrams, reported socket failures, the
// receive path, exact stream reads and the interface choice.
#include "query/netsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "platform/clock.h"

namespace {

// A label longer than 63 bytes fails inside the resolver, so no name query
// leaves the machine.
const std::string kUnresolvable = std::string(64, 'a') + ".invalid";

std::atomic<uint32_t> g_now{0};
uint32_t FakeNow() { return g_now.load(); }

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

uint16_t LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

// A plain UDP socket on 127.0.0.1 that plays the server.
class Peer {
 public:
  Peer() : m_fd(socket(AF_INET, SOCK_DGRAM, 0)) {
    const sockaddr_in address = LoopbackAddress(0);
    bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  }
  ~Peer() { close(m_fd); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  int Fd() const { return m_fd; }
  void SendTo(int pooledSocket, size_t length) const {
    const std::string bytes(length, 'x');
    const sockaddr_in target = LoopbackAddress(LocalPort(pooledSocket));
    sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
  }

 private:
  int m_fd;
};

int CountWaiting(int fd) {
  char buffer[512];
  int count = 0;
  while (recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) >= 0) count++;
  return count;
}

class SocketPool : public ::testing::Test {
 protected:
  void SetUp() override {
    net_sp_Initialize();
    net_sp_SetInterfaceTestHost("");
    net_sp_SetBindAddress("127.0.0.1");
    net_sp_EnableSocketPool(1);
  }
  void TearDown() override {
    clock_SetSource(nullptr);
    net_sp_EnableSocketPool(0);
    net_sp_SetSocketPoolMax(NET_SP_POOL_LIMIT);
    net_sp_SetBindAddress(nullptr);
    net_sp_SetInterfaceTestHost(nullptr);
    net_sp_Shutdown();
  }
  void UseFakeClock(uint32_t now) {
    g_now.store(now);
    clock_SetSource(FakeNow);
  }
};

// Limit 2 and three takers: the third waits until a socket comes back and
// 500 ms have passed since that socket was handed out (real clock).
TEST_F(SocketPool, ThirdTakerWaitsForAReturnedSocketAndTheReuseDelay) {
  net_sp_SetSocketPoolMax(2);
  // read before the hand-out: a reading after it may come late on a loaded
  // machine and make the wait look shorter than it was
  const uint32_t firstTaken = timeGetTime();
  const int first = net_sp_AcquireSocket(0);
  const int second = net_sp_AcquireSocket(0);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(net_sp_AcquireSocket(0), -1);  // full, and no waiting asked for

  std::atomic<uint32_t> thirdAt{0};
  auto third = std::async(std::launch::async, [&] {
    const int socket = net_sp_AcquireSocket(1);
    thirdAt.store(timeGetTime());
    return socket;
  });
  EXPECT_EQ(third.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  net_sp_ReleaseSocket(first);
  if (third.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
    net_sp_ReleaseSocket(second);  // let it end before failing
    FAIL() << "the third taker never got a socket";
  }
  EXPECT_EQ(third.get(), first);
  EXPECT_GE(thirdAt.load() - firstTaken, 499u);
  EXPECT_LT(thirdAt.load() - firstTaken, 2000u);
  EXPECT_EQ(net_sp_GetPooledSocketCount(), 2);
  net_sp_ReleaseSocket(first);
  net_sp_ReleaseSocket(second);
}

// A lowered limit closes one surplus free socket per acquire; a socket in
// use beyond the limit is kept until it comes back.
TEST_F(SocketPool, LoweringTheLimitClosesSurplusFreeSockets) {
  UseFakeClock(1000);
  net_sp_SetSocketPoolMax(3);
  const int a = net_sp_AcquireSocket(0);
  const int b = net_sp_AcquireSocket(0);
  const int c = net_sp_AcquireSocket(0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  net_sp_ReleaseSocket(b);
  net_sp_ReleaseSocket(c);
  net_sp_SetSocketPoolMax(1);
  g_now.store(2000);

  // a stays in use below the limit, so nothing can be handed out yet.
  EXPECT_EQ(net_sp_AcquireSocket(0), -1);
  EXPECT_EQ(net_sp_GetPooledSocketCount(), 2);
  EXPECT_FALSE(IsOpen(b));
  EXPECT_EQ(net_sp_AcquireSocket(0), -1);
  EXPECT_EQ(net_sp_GetPooledSocketCount(), 1);
  EXPECT_FALSE(IsOpen(c));
  EXPECT_TRUE(IsOpen(a));

  net_sp_ReleaseSocket(a);
  EXPECT_EQ(net_sp_AcquireSocket(0), a);
  EXPECT_EQ(net_sp_GetPooledSocketCount(), 1);
  int error = 0;
  EXPECT_EQ(net_sp_TakeFailureNotice(&error), 0);  // a full pool is no failure
  net_sp_ReleaseSocket(a);
}

TEST_F(SocketPool, ReuseWaitsMoreThan499Milliseconds) {
  UseFakeClock(1000);
  net_sp_SetSocketPoolMax(1);
  const int socket = net_sp_AcquireSocket(0);
  ASSERT_GE(socket, 0);
  const uint32_t cases[][2] = {{1499, 0}, {1500, 1}};
  for (const auto& c : cases) {
    net_sp_ReleaseSocket(socket);
    g_now.store(c[0]);
    const int again = net_sp_AcquireSocket(0);
    EXPECT_EQ(again, c[1] ? socket : -1) << "at " << c[0];
  }
  net_sp_ReleaseSocket(socket);
}

// Late answers meant for the socket's previous user are drained, at most
// eight of them.
TEST_F(SocketPool, StaleDatagramsAreDrainedBeforeReuse) {
  struct DrainCase {
    int stale;
    int left;
  };
  const DrainCase cases[] = {{1, 0}, {3, 0}, {8, 0}, {10, 2}};
  UseFakeClock(1000);
  net_sp_SetSocketPoolMax(1);
  Peer peer;
  for (const DrainCase& c : cases) {
    const int socket = net_sp_AcquireSocket(0);
    ASSERT_GE(socket, 0);
    net_sp_ReleaseSocket(socket);
    for (int i = 0; i < c.stale; ++i) peer.SendTo(socket, i == 0 ? 300 : 20);  // one longer than 256 bytes
    g_now.fetch_add(600);
    const int again = net_sp_AcquireSocket(0);
    ASSERT_EQ(again, socket);
    EXPECT_EQ(CountWaiting(again), c.left) << c.stale << " stale";
    net_sp_ReleaseSocket(again);
    g_now.fetch_add(600);
  }
}

TEST_F(SocketPool, WithoutPoolingEverySocketIsNewAndClosedOnRelease) {
  net_sp_EnableSocketPool(0);
  const int socket = net_sp_AcquireSocket(0);
  ASSERT_GE(socket, 0);
  EXPECT_EQ(net_sp_GetPooledSocketCount(), 0);
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  ASSERT_EQ(getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_NE(bound.sin_port, 0);
  net_sp_ReleaseSocket(socket);
  EXPECT_FALSE(IsOpen(socket));
}

// A socket the pool owns goes back to it even when pooling was switched off
// meanwhile, so shutting down never closes a number reused elsewhere.
TEST_F(SocketPool, PooledSocketReturnsToThePoolAfterPoolingIsSwitchedOff) {
  const int socket = net_sp_AcquireSocket(0);
  ASSERT_GE(socket, 0);
  net_sp_EnableSocketPool(0);
  net_sp_ReleaseSocket(socket);
  EXPECT_TRUE(IsOpen(socket));
  net_sp_Shutdown();
  EXPECT_FALSE(IsOpen(socket));
  net_sp_Initialize();
}

// Creation and bind failures reach the caller as -1 and are noticed once
// per run of failures, instead of leaving a dead socket in the pool.
TEST_F(SocketPool, BindFailuresAreReportedOnce) {
  for (int pooling = 1; pooling >= 0; --pooling) {
    SCOPED_TRACE(pooling ? "pooled" : "unpooled");
    net_sp_EnableSocketPool(pooling);
    net_sp_SetBindAddress("198.51.100.7");  // not an address of this host
    int error = 0;
    EXPECT_EQ(net_sp_AcquireSocket(1), -1);  // fails at once, even when asked to wait
    EXPECT_EQ(net_sp_GetLastError(), EADDRNOTAVAIL);
    EXPECT_EQ(net_sp_GetPooledSocketCount(), 0);
    EXPECT_EQ(net_sp_TakeFailureNotice(&error), 1);
    EXPECT_EQ(error, EADDRNOTAVAIL);
    EXPECT_EQ(net_sp_AcquireSocket(0), -1);
    EXPECT_EQ(net_sp_TakeFailureNotice(&error), 0);  // the same run of failures

    net_sp_SetBindAddress("not an address");
    EXPECT_EQ(net_sp_AcquireSocket(0), -1);
    EXPECT_EQ(net_sp_GetLastError(), EINVAL);
    EXPECT_EQ(net_sp_TakeFailureNotice(&error), 0);

    net_sp_SetBindAddress("127.0.0.1");
    const int socket = net_sp_AcquireSocket(0);
    EXPECT_GE(socket, 0);
    net_sp_ReleaseSocket(socket);
    net_sp_SetBindAddress("198.51.100.7");
    net_sp_SetSocketPoolMax(2);
    EXPECT_EQ(net_sp_AcquireSocket(0), -1);
    EXPECT_EQ(net_sp_TakeFailureNotice(&error), 1);  // failing again after a success
    net_sp_SetBindAddress("127.0.0.1");
    net_sp_Shutdown();
    net_sp_Initialize();
  }
}

TEST_F(SocketPool, ShutdownEndsAWaitingAcquire) {
  net_sp_SetSocketPoolMax(1);
  const int socket = net_sp_AcquireSocket(0);
  ASSERT_GE(socket, 0);
  auto waiter = std::async(std::launch::async, [] { return net_sp_AcquireSocket(1); });
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  net_sp_Shutdown();
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(3)), std::future_status::ready);
  EXPECT_EQ(waiter.get(), -1);
  net_sp_Initialize();
}

TEST_F(SocketPool, ReceivedDatagramsReportTheSenderAndAreLeftUnmetered) {
  UseFakeClock(1000);
  const int socket = net_sp_AcquireSocket(0);
  ASSERT_GE(socket, 0);
  Peer peer;
  peer.SendTo(socket, 123);
  peer.SendTo(socket, 77);
  BYTE buffer[8192];
  for (int expected : {123, 77}) {
    sockaddr_in from{};
    int fromLength = sizeof(from);
    ASSERT_EQ(net_sp_ReceiveFrom(socket, buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength),
              expected);
    EXPECT_EQ(fromLength, static_cast<int>(sizeof(from)));
    EXPECT_EQ(ntohs(from.sin_port), LocalPort(peer.Fd()));
  }
  // only the caller knows whether the sender is the one it asked
  EXPECT_EQ(net_sp_GetReceiveRateLocked(), 0);
  peer.SendTo(socket, 50);
  EXPECT_EQ(net_sp_ReceiveFrom(socket, buffer, 16, nullptr, nullptr), 16);  // cut to the buffer
  EXPECT_EQ(net_sp_WaitReadable(socket, 0), 0);
  net_sp_ReleaseSocket(socket);
}

// The query packet builder sends through the layer once it is up.
TEST_F(SocketPool, GameQueriesGoOutThroughTheLayer) {
  int socket = net_sp_AcquireSocket(0);
  ASSERT_GE(socket, 0);
  Peer server;
  const sockaddr_in target = LoopbackAddress(LocalPort(server.Fd()));
  EXPECT_EQ(game_SendQuery(24, &socket, reinterpret_cast<const sockaddr*>(&target), sizeof(target), 0, 0,
                           GAME_QUERY_STATUS, nullptr, -1, 0),
            1);
  char received[64] = {0};
  ASSERT_EQ(net_sp_WaitReadable(server.Fd(), 2000), 1);
  ASSERT_EQ(recv(server.Fd(), received, sizeof(received) - 1, 0), 8);
  EXPECT_STREQ(received, "\\status\\");
  net_sp_ReleaseSocket(socket);
}

// ---- streams -------------------------------------------------------------------

class TcpListener {
 public:
  TcpListener() : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
    const sockaddr_in address = LoopbackAddress(0);
    bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    listen(m_fd, 4);
  }
  ~TcpListener() { close(m_fd); }
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  uint16_t Port() const { return LocalPort(m_fd); }
  int Accept() const {
    if (net_sp_WaitReadable(m_fd, 3000) != 1) return -1;
    return accept(m_fd, nullptr, nullptr);
  }

 private:
  int m_fd;
};

std::string Pattern(size_t length) {
  std::string bytes;
  for (size_t i = 0; i < length; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}

struct ChunkCase {
  const char* name;
  std::vector<int> chunks;  // bytes per chunk, sent 20 ms apart
  bool closeAfter;          // the peer closes once it has sent
  int wanted;
  int tries;
  int expected;
  int lastWait;
};

TEST(NetStream, RecvExactCollectsChunksUntilTheWantedCount) {
  const ChunkCase cases[] = {
      {"three chunks", {100, 100, 100}, false, 300, 1, 300, 1},
      {"more than wanted", {100, 250}, false, 300, 1, 300, 1},
      {"peer closes early", {150}, true, 300, 2, 150, 1},
      {"peer falls silent", {60}, false, 300, 1, 60, 0},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TcpListener listener;
    const std::string bytes = Pattern(400);
    std::atomic<int> done{0};
    std::thread peer([&] {
      const int fd = listener.Accept();
      size_t sent = 0;
      for (int chunk : c.chunks) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        send(fd, bytes.data() + sent, static_cast<size_t>(chunk), MSG_NOSIGNAL);
        sent += static_cast<size_t>(chunk);
      }
      if (!c.closeAfter) {
        for (int waited = 0; waited < 3000 && !done.load(); waited += 5) Sleep(5);
      }
      close(fd);
    });
    const int client = net_sp_ConnectFromBestInterface("127.0.0.1", listener.Port(), nullptr, nullptr);
    ASSERT_GE(client, 0);
    char buffer[512] = {0};
    int lastWait = -7;
    EXPECT_EQ(net_sp_RecvExact(client, buffer, c.wanted, c.tries, &lastWait), c.expected);
    EXPECT_EQ(lastWait, c.lastWait);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(c.expected)), bytes.substr(0, static_cast<size_t>(c.expected)));
    done.store(1);
    peer.join();
    close(client);
  }
}

TEST(NetStream, SendAndSendToDeliverEveryByte) {
  TcpListener listener;
  const int client = net_sp_ConnectFromBestInterface("127.0.0.1", listener.Port(), nullptr, nullptr);
  ASSERT_GE(client, 0);
  const int accepted = listener.Accept();
  ASSERT_GE(accepted, 0);
  EXPECT_EQ(net_sp_Send(client, "hello", 5, 3, 0), 5);
  char buffer[16] = {0};
  EXPECT_EQ(net_sp_RecvExact(accepted, buffer, 5, 2, nullptr), 5);
  EXPECT_STREQ(buffer, "hello");
  close(accepted);
  // A closed peer makes send fail: every attempt is made, then -1.
  for (int i = 0; i < 20 && net_sp_Send(client, "x", 1, 1, 0) >= 0; ++i) Sleep(5);
  EXPECT_EQ(net_sp_Send(client, "x", 1, 3, 1), -1);
  close(client);

  Peer receiver;
  const int sender = socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_EQ(net_sp_SendTo(sender, "127.0.0.1", LocalPort(receiver.Fd()), "ping", 4, 2, 0), 4);
  ASSERT_EQ(net_sp_WaitReadable(receiver.Fd(), 2000), 1);
  EXPECT_EQ(recv(receiver.Fd(), buffer, sizeof(buffer), 0), 4);
  close(sender);
}

TEST(NetStream, ConnectFromBestInterfaceResolvesAndFallsBack) {
  net_sp_Initialize();
  TcpListener listener;
  const struct {
    const char* host;
    const char* fallback;
    bool connects;
  } cases[] = {
      {"127.0.0.1", nullptr, true},
      {"localhost", nullptr, true},                 // resolved by name
      {kUnresolvable.c_str(), "127.0.0.1", true},          // unresolvable: the fallback
      {kUnresolvable.c_str(), nullptr, false},
      {kUnresolvable.c_str(), "", false},
      {nullptr, "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host ? c.host : "null");
    const int client = net_sp_ConnectFromBestInterface(c.host, listener.Port(), nullptr, c.fallback);
    EXPECT_EQ(client >= 0, c.connects);
    if (client < 0) continue;
    const int accepted = listener.Accept();
    EXPECT_GE(accepted, 0);
    close(accepted);
    close(client);
  }
  // With one own address the connection makes it the interface address;
  // with none the interface stays unknown.
  const int own = net_sp_GetLocalAddressCount();
  if (own <= 1) {
    const int client = net_sp_ConnectFromBestInterface("127.0.0.1", listener.Port(), nullptr, nullptr);
    ASSERT_GE(client, 0);
    char expected[32] = "0.0.0.0";
    if (own == 1) net_sp_GetLocalAddressText(0, expected, sizeof(expected));
    char text[32] = "";
    int size = sizeof(text);
    EXPECT_GT(net_sp_GetInterfaceAddress(text, &size), 0);
    EXPECT_STREQ(text, own == 1 ? expected : "0.0.0.0");
    close(listener.Accept());
    close(client);
  }
  net_sp_Shutdown();
}

std::string PeerAddress(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "?";
  char text[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
  return text;
}

// Needs two or more own addresses: a private network namespace with a veth
// pair (10.1.0.1 and 192.168.5.1, say) gives them.
TEST(NetStream, ConnectFromBestInterfaceChoosesTheLocalAddress) {
  std::vector<std::string> own;
  for (int i = 0; i < net_sp_GetLocalAddressCount(); ++i) {
    char text[32];
    net_sp_GetLocalAddressText(i, text, sizeof(text));
    own.push_back(text);
  }
  if (own.size() < 2) GTEST_SKIP() << "this host has fewer than two own addresses";
  size_t byDefault = 0;
  for (size_t i = 0; i < own.size(); ++i) {
    if (own[i].rfind("192.168.", 0) != 0) byDefault = i;
  }
  net_sp_Initialize();
  net_sp_SetInterfaceTestHost("");
  TcpListener listener;
  const struct {
    const char* prefix;
    std::string expected;
  } cases[] = {
      {nullptr, own[byDefault]},
      {own[0].c_str(), own[0]},
      {own.back().c_str(), own.back()},
      {"no such prefix", own[0]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix ? c.prefix : "no prefix");
    const int client = net_sp_ConnectFromBestInterface("127.0.0.1", listener.Port(), c.prefix, nullptr);
    ASSERT_GE(client, 0);
    const int accepted = listener.Accept();
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(PeerAddress(accepted), c.expected);
    char text[32] = "";
    int size = sizeof(text);
    EXPECT_GT(net_sp_GetInterfaceAddress(text, &size), 0);
    EXPECT_EQ(std::string(text), c.expected);
    size = sizeof(text);
    EXPECT_GT(net_sp_GetHostAddress(text, &size), 0);
    EXPECT_EQ(std::string(text), c.expected);
    close(accepted);
    close(client);
  }
  // A failed interface test (here: switched off) leaves the interface
  // unknown and the host address the last own one.
  ASSERT_EQ(net_sp_ConnectFromBestInterface(nullptr, 80, nullptr, nullptr), -1);
  char text[32] = "";
  int size = sizeof(text);
  net_sp_GetInterfaceAddress(text, &size);
  EXPECT_STREQ(text, "0.0.0.0");
  size = sizeof(text);
  net_sp_GetHostAddress(text, &size);
  EXPECT_EQ(std::string(text), own.back());
  net_sp_SetInterfaceTestHost(nullptr);
  net_sp_Shutdown();
}

TEST(NetStream, ConnectToAClosedPortFails) {
  int port;
  {
    TcpListener closed;
    port = closed.Port();
  }
  EXPECT_EQ(net_sp_ConnectFromBestInterface("127.0.0.1", port, nullptr, nullptr), -1);
}

}  // namespace
