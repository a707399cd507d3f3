// Console sessions against fake servers on loopback: UDP servers by script
// (tests/support/fakeserver) and, for the Source form, a TCP server in this
// file.  The silences run on an injected clock that races ahead, so no test
// waits for the 8 s or 5 s limits; everything else waits for the event
// (an answer queued, a request received), bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "shell/rcon.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/fakeserver.h"

namespace {

using fakeserver::Answer;
using fakeserver::FakeServers;
using fakeserver::Reply;
using fakeserver::When;

const std::string kOob = "\xff\xff\xff\xff";
const std::string kNul(1, '\0');
const std::string kMarker = RCON_PROBE_MARKER;

// ---- helpers ------------------------------------------------------------------

// A clock that moves 100 ms every time it is read: a silent server's limit
// comes after some dozens of polls instead of seconds.
std::atomic<uint32_t> g_racingNow{5000};
uint32_t RacingClock() { return g_racingNow.fetch_add(100) + 100; }

class RacingClockScope {
 public:
  RacingClockScope() { clock_SetSource(RacingClock); }
  ~RacingClockScope() { clock_SetSource(nullptr); }
};

struct SessionCloser {
  void operator()(CRconSession* session) const { rcon_CloseSession(session); }
};
using Session = std::unique_ptr<CRconSession, SessionCloser>;

Session Open(int game, int port, const char* password = "secret", bool connect = true) {
  Session session(rcon_CreateSession(game, "127.0.0.1", port, password));
  if (session && connect) {
    EXPECT_EQ(rcon_Connect(session.get()), 1);
  }
  return session;
}

struct Taken {
  int id = -9;
  int kind = -9;
  std::string text;
};

// The next queued response, waiting for it up to limitMs of real time.
bool Pop(CRconSession* session, Taken* taken, int limitMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    if (CRconResponse* response = rcon_PopResponse(session)) {
      *taken = {response->id, response->kind, std::string(response->text, response->length)};
      rcon_FreeResponse(response);
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int LocalPort(int socket) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length);
  return ntohs(local.sin_port);
}

// Sends one datagram from fromAddress:fromPort (0: any port) to
// 127.0.0.1:toPort.
bool SendFrom(const char* fromAddress, int fromPort, int toPort, const std::string& bytes) {
  const int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_port = htons(static_cast<uint16_t>(fromPort));
  inet_pton(AF_INET, fromAddress, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(toPort));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  const bool sent = bind(handle, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                    sendto(handle, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                        static_cast<ssize_t>(bytes.size());
  close(handle);
  return sent;
}

std::string Source(int32_t id, int32_t type, const std::string& body) {
  return ByteBuilder().u32(static_cast<uint32_t>(body.size() + 10)).u32(id).u32(type).cstr(body).u8(0).str();
}

// A Source console on 127.0.0.1: takes one connection and answers each
// packet by script.  Bounded: it stops with the test or after 20 s.
class FakeSourceServer {
 public:
  struct Packet {
    int32_t id;
    int32_t type;
    std::string body;
  };
  using Script = std::function<std::string(const Packet&)>;

  explicit FakeSourceServer(Script script) : m_script(std::move(script)) {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listener, reinterpret_cast<sockaddr*>(&local), sizeof local);
    listen(m_listener, 1);
    m_port = LocalPort(m_listener);
    m_thread = std::thread([this] { Run(); });
  }
  ~FakeSourceServer() {
    m_stop = true;
    m_thread.join();
    close(m_listener);
  }
  int Port() const { return m_port; }
  std::vector<Packet> Packets() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_packets;
  }
  bool WaitForPackets(size_t count) const {
    for (int i = 0; i < 10000; ++i) {
      if (Packets().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  bool Readable(int handle) const {
    pollfd wait{handle, POLLIN, 0};
    return poll(&wait, 1, 50) == 1;
  }
  void Run() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int client = -1;
    std::string held;
    while (!m_stop && std::chrono::steady_clock::now() < end) {
      if (client < 0) {
        if (Readable(m_listener)) client = accept(m_listener, nullptr, nullptr);
        continue;
      }
      if (!Readable(client)) continue;
      char bytes[4096];
      const ssize_t got = recv(client, bytes, sizeof bytes, 0);
      if (got <= 0) break;
      held.append(bytes, static_cast<size_t>(got));
      while (held.size() >= 4) {
        int32_t size;
        memcpy(&size, held.data(), 4);
        if (held.size() < 4 + static_cast<size_t>(size)) break;
        Packet packet;
        memcpy(&packet.id, held.data() + 4, 4);
        memcpy(&packet.type, held.data() + 8, 4);
        packet.body = std::string(held.c_str() + 12);
        held.erase(0, 4 + static_cast<size_t>(size));
        {
          std::lock_guard<std::mutex> hold(m_lock);
          m_packets.push_back(packet);
        }
        const std::string answer = m_script(packet);
        if (!answer.empty()) send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      }
    }
    if (client >= 0) close(client);
  }

  Script m_script;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_lock;
  std::vector<Packet> m_packets;
  std::thread m_thread;
};

// ---- login --------------------------------------------------------------------

TEST(RconLogin, QuakeFormResults) {
  const struct {
    const char* name;
    int game;
    std::string answer;
    int result;
  } cases[] = {
      {"echo with a line feed (ioquake3)", 21, kOob + "print\n" + kMarker + "\n", 0},
      {"echo with a blank", 22, kOob + "print\n" + kMarker + " \n", 0},
      {"unknown echo", 68, kOob + "print\nUnknown command \"echo\"\n", 0},
      {"empty print is the echo", 115, kOob + "print\n", 0},
      {"bad password", 21, kOob + "print\nBad rconpassword.\n", -1},
      {"no password on the server", 21, kOob + "print\nNo rconpassword set on the server.\n", -4},
      {"medal of honor refusal", 41, kOob + "\x01print\nInvalid password.\n", -1},
  };
  for (const auto& c : cases) {
    FakeServers server;
    server.AddRule(-1, When("", Reply({c.answer})));
    Session session = Open(c.game, server.Port(0));
    EXPECT_EQ(rcon_Authenticate(session.get()), c.result) << c.name;
    EXPECT_EQ(session->authenticated.load(), c.result == 0 ? 1 : 0) << c.name;
  }
  FakeServers server;
  server.AddRule(-1, When("", Reply({kOob + "print\n" + kMarker + "\n"})));
  Session session = Open(21, server.Port(0));
  ASSERT_EQ(rcon_Authenticate(session.get()), 0);
  EXPECT_EQ(server.Requests(0).at(0), kOob + "rcon secret echo \"" + kMarker + "\"" + kNul);
}

// Game 61 proves the password with "cvarlist": only its total line counts.
TEST(RconLogin, CvarlistProbe) {
  RacingClockScope clock;
  const std::string prefix = kOob + "rcon secret cvarlist " + kMarker;
  FakeServers listing;
  listing.AddRule(-1, When(prefix, Reply({kOob + "print\nS     g_gametype \"0\"\n\n0 total cvars\n0 cvar indexes\n"})));
  Session session = Open(61, listing.Port(0));
  EXPECT_EQ(rcon_Authenticate(session.get()), 0);
  FakeServers partial;
  partial.AddRule(-1, When(prefix, Reply({kOob + "print\nS     g_gametype \"0\"\n"})));
  Session unproven = Open(61, partial.Port(0));
  EXPECT_EQ(rcon_Authenticate(unproven.get()), -2);
}

TEST(RconLogin, HalfLifeChallengeRoundTrip) {
  FakeServers server;
  server.AddRule(-1, When(kOob + "challenge rcon\n", Reply({kOob + "challenge rcon 2357111317\n" + kNul})));
  server.AddRule(-1, When(kOob + "rcon 2357111317 \"secret\" echo",
                          Reply({kOob + "l" + kMarker + " \n" + kNul + kNul})));
  Session session = Open(13, server.Port(0));
  ASSERT_EQ(rcon_Authenticate(session.get()), 0);
  const std::vector<std::string> requests = server.Requests(0);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], kOob + "challenge rcon\n" + kNul);
  EXPECT_EQ(requests[1], kOob + "rcon 2357111317 \"secret\" echo \"" + kMarker + "\"" + kNul);
  EXPECT_STREQ(session->challenge, "2357111317");
}

TEST(RconLogin, SourceOverTcp) {
  const auto script = [](const FakeSourceServer::Packet& p) {
    if (p.type == 3) return Source(p.id, 0, "") + Source(p.body == "secret" ? p.id : -1, 2, "");
    return Source(p.id, 0, "hostname: Fake\n");
  };
  FakeSourceServer server(script);
  Session session = Open(79, server.Port());
  ASSERT_EQ(rcon_Authenticate(session.get()), 0);
  EXPECT_EQ(rcon_SendCommand(session.get(), "status", 1), 1);
  Taken answer;
  ASSERT_TRUE(Pop(session.get(), &answer));
  EXPECT_EQ(answer.id, 1);
  EXPECT_EQ(answer.text, "hostname: Fake\n");
  ASSERT_TRUE(server.WaitForPackets(2));
  const auto packets = server.Packets();
  EXPECT_EQ(packets[0].id, 0);
  EXPECT_EQ(packets[0].type, 3);
  EXPECT_EQ(packets[0].body, "secret");
  EXPECT_EQ(packets[1].type, 2);

  FakeSourceServer refusing(script);
  Session wrong = Open(121, refusing.Port(), "wrong");
  EXPECT_EQ(rcon_Authenticate(wrong.get()), -1);
}

TEST(RconLogin, SourceConnectFailure) {
  // A port that was just free: nothing listens there.
  int port;
  {
    FakeSourceServer gone([](const FakeSourceServer::Packet&) { return std::string(); });
    port = gone.Port();
  }
  Session session = Open(79, port, "secret", false);
  EXPECT_EQ(rcon_Connect(session.get()), 0);
  EXPECT_EQ(rcon_SendCommand(session.get(), "status", 1), -1);
}

// The whole password the pane accepts goes out.
TEST(RconLogin, LongPasswordKept) {
  const std::string password(256, 'p');
  FakeServers server;
  server.AddRule(-1, When("", Reply({kOob + "print\n" + kMarker + "\n"})));
  Session session = Open(21, server.Port(0), password.c_str());
  ASSERT_EQ(rcon_Authenticate(session.get()), 0);
  EXPECT_EQ(server.Requests(0).at(0).substr(0, 9 + 256), kOob + "rcon " + password);
}

// Every socket is bound to the bind address; the log address given to the
// server is that address when it names one, else the interface that
// reaches the server.
TEST(RconAddresses, BindAndLogAddress) {
  const auto boundAddress = [](int socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    return std::string(text);
  };
  rcon_SetBindAddress("127.0.0.2");
  Session bound = Open(13, 27015, "secret", false);
  rcon_SetBindAddress(nullptr);
  EXPECT_STREQ(g_rconBindAddress, "0.0.0.0");
  EXPECT_EQ(boundAddress(bound->consoleSocket), "127.0.0.2");
  EXPECT_EQ(boundAddress(bound->logSocket), "127.0.0.2");
  EXPECT_STREQ(bound->localAddress, "127.0.0.2");
  EXPECT_EQ(bound->localPort, LocalPort(bound->logSocket));
  Session any = Open(13, 27015, "secret", false);
  EXPECT_EQ(boundAddress(any->consoleSocket), "0.0.0.0");
  EXPECT_STREQ(any->localAddress, "127.0.0.1");
  // A game that cannot send its log gives the server no address.
  Session quake = Open(21, 27960, "secret", false);
  EXPECT_STREQ(quake->localAddress, "");
  EXPECT_EQ(quake->localPort, 0);
}

// ---- who may answer -----------------------------------------------------------

// Console answers are taken only from the server's address and port, log
// lines only from its address: a stranger's login answer is never queued.
TEST(RconSenders, OnlyTheServerIsHeard) {
  FakeServers server;
  server.AddRule(-1, When("", Reply({kOob + "lstatus of the real server\n" + kNul + kNul})));
  Session session = Open(13, server.Port(0), "secret", false);
  const int consolePort = LocalPort(session->consoleSocket);
  const std::string login = kOob + "l" + kMarker + " \n" + kNul + kNul;
  ASSERT_TRUE(SendFrom("127.0.0.2", server.Port(0), consolePort, login));  // another host, the server's port
  ASSERT_TRUE(SendFrom("127.0.0.1", 0, consolePort, login));               // the server's host, another port
  ASSERT_EQ(rcon_SendCommand(session.get(), "status", 1), 0);
  int queued = 0;
  for (int pass = 0; pass < 100 && !queued; ++pass) queued = rcon_ParseReceived(session->consoleSocket, session.get(), 0);
  ASSERT_EQ(queued, 1);
  Taken taken;
  ASSERT_TRUE(Pop(session.get(), &taken, 0));
  EXPECT_EQ(taken.kind, RCON_KIND_OUTPUT);
  EXPECT_EQ(taken.text, "status of the real server\n");
  EXPECT_EQ(rcon_PopResponse(session.get()), nullptr);

  const std::string line = kOob + "log L 12/17/2026 - 20:00:00: World triggered \"Round_Start\"\n" + kNul;
  ASSERT_TRUE(SendFrom("127.0.0.2", 0, session->localPort, kOob + "log L forged\n" + kNul));
  ASSERT_TRUE(SendFrom("127.0.0.1", 0, session->localPort, line));
  ASSERT_EQ(rcon_ParseReceived(session->logSocket, session.get(), 1), 1);
  ASSERT_TRUE(Pop(session.get(), &taken, 0));
  EXPECT_EQ(taken.kind, RCON_KIND_LOG);
  EXPECT_EQ(taken.text, "L 12/17/2026 - 20:00:00: World triggered \"Round_Start\"\n");
  EXPECT_EQ(rcon_PopResponse(session.get()), nullptr);
}

// ---- log redirection and the receiver -------------------------------------------

std::string HalfLifeCommand(const std::string& command) {
  return kOob + "rcon 2357111317 \"secret\" " + command + kNul;
}

void AddHalfLifeLogin(FakeServers* server) {
  server->AddRule(-1, When(kOob + "challenge rcon\n", Reply({kOob + "challenge rcon 2357111317\n" + kNul})));
  server->AddRule(-1, When(kOob + "rcon 2357111317 \"secret\" echo",
                           Reply({kOob + "l" + kMarker + " \n" + kNul + kNul})));
}

// Half-Life: logging was off, so "log on" is sent, and closing turns it
// off again; the address and port are separate words.  The log lines come
// as kind 99 and are announced to the notify window.
TEST(RconLogRedirect, HalfLifeTurnsLoggingOnAndOff) {
  FakeServers server;
  AddHalfLifeLogin(&server);
  const std::string prefix = kOob + "rcon 2357111317 \"secret\" ";
  server.AddRule(-1, When(prefix + "logaddress_add", Reply({kOob + "llogaddress_add done\n" + kNul + kNul})));
  server.AddRule(-1, When(prefix + "log on", Reply({kOob + "lLog file started\n" + kNul + kNul})));
  server.AddRule(-1, When(prefix + "log" + kNul,
                          Reply({kOob + "lUsage:  log < on | off >\nnot currently logging\n" + kNul + kNul})));
  Session session = Open(13, server.Port(0));
  ASSERT_EQ(rcon_Authenticate(session.get()), 0);
  CRecordingTarget window;
  session->notifyWindow.store(window.Handle());
  ASSERT_EQ(rcon_EnableLogRedirect(session.get()), 0);
  EXPECT_EQ(session->logWasOn, 0);
  EXPECT_STREQ(session->localAddress, "127.0.0.1");
  const std::string address = "127.0.0.1 " + std::to_string(session->localPort);
  std::vector<std::string> requests = server.Requests(0);
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[2], HalfLifeCommand("log"));
  EXPECT_EQ(requests[3], HalfLifeCommand("logaddress_add " + address));
  EXPECT_EQ(requests[4], HalfLifeCommand("log on"));

  ASSERT_TRUE(SendFrom("127.0.0.1", 0, session->localPort, kOob + "log L 12/17/2026 - 20:00:00: Loading map \"c1a0\"\n" + kNul));
  ASSERT_TRUE(window.WaitForCount(1));
  EXPECT_EQ(window.Messages()[0].message, WM_SV_RCONRECEIVED);
  Taken line;
  ASSERT_TRUE(Pop(session.get(), &line));
  EXPECT_EQ(line.kind, RCON_KIND_LOG);
  EXPECT_EQ(line.text, "L 12/17/2026 - 20:00:00: Loading map \"c1a0\"\n");

  session.reset();
  ASSERT_TRUE(server.WaitForRequests(7));
  requests = server.Requests(0);
  EXPECT_EQ(requests[5], HalfLifeCommand("log off"));
  EXPECT_EQ(requests[6], HalfLifeCommand("logaddress_del " + address));
}

// Source: the server already logs ("currently logging"), so "log on" is
// left out, and closing removes only the address.
TEST(RconLogRedirect, SourceLeavesLoggingAsItWas) {
  FakeSourceServer server([](const FakeSourceServer::Packet& p) {
    if (p.type == 3) return Source(p.id, 0, "") + Source(p.id, 2, "");
    if (p.body == "log") return Source(p.id, 0, "Usage:  log < on | off >\ncurrently logging to: file, console, udp\n");
    return Source(p.id, 0, "");
  });
  Session session = Open(79, server.Port());
  ASSERT_EQ(rcon_Authenticate(session.get()), 0);
  ASSERT_EQ(rcon_EnableLogRedirect(session.get()), 0);
  EXPECT_EQ(session->logWasOn, 1);
  const std::string address = "127.0.0.1:" + std::to_string(session->localPort);

  // A log line from another host is dropped; the server's own comes through.
  ASSERT_TRUE(SendFrom("127.0.0.2", 0, session->localPort, kOob + "RL forged\n" + kNul));
  ASSERT_TRUE(SendFrom("127.0.0.1", 0, session->localPort, kOob + "RL 12/17/2026 - 20:00:00: Started map \"de_dust\"\n" + kNul));
  Taken line;
  ASSERT_TRUE(Pop(session.get(), &line));
  EXPECT_EQ(line.id, 0);
  EXPECT_EQ(line.kind, RCON_KIND_LOG);
  EXPECT_EQ(line.text, "L 12/17/2026 - 20:00:00: Started map \"de_dust\"\n");

  session.reset();
  ASSERT_TRUE(server.WaitForPackets(4));
  const auto packets = server.Packets();
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(packets[1].body, "log");
  EXPECT_EQ(packets[2].body, "logaddress_add " + address);
  EXPECT_EQ(packets[3].body, "logaddress_del " + address);
}

// A silent server ends the login after 8 s and the redirection after 5 s
// without an answer; a request that cannot be sent ends either at once.
TEST(RconSilence, LimitsAndUnsendableRequests) {
  RacingClockScope clock;
  FakeServers server;
  server.AddRule(-1, When("", Answer::Silent()));
  const struct {
    const char* name;
    int game;
    int (*call)(CRconSession*);
  } cases[] = {{"login", 21, rcon_Authenticate}, {"log redirection", 13, rcon_EnableLogRedirect}};
  for (const auto& c : cases) {
    Session quiet = Open(c.game, server.Port(0));
    EXPECT_EQ(c.call(quiet.get()), -2) << c.name;
    Session nowhere(rcon_CreateSession(c.game, "not an address", 27960, "secret"));
    ASSERT_TRUE(nowhere);
    EXPECT_EQ(c.call(nowhere.get()), -3) << c.name;
    EXPECT_EQ(c.call(nullptr), -3) << c.name;
  }
}

// Closing wakes the receiver wherever it waits: idle in its poll, or kept
// busy by a stranger's flood that never lets a poll time out.
TEST(RconClose, EndsTheReceiverWhileItWaits) {
  FakeServers server;
  {
    Session idle = Open(21, server.Port(0));
    ASSERT_EQ(idle->receiverRunning.load(), 1);
  }
  Session flooded = Open(21, server.Port(0));
  const int consolePort = LocalPort(flooded->consoleSocket);
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread flood([&] {
    while (!stop && sent < 200000) {
      if (SendFrom("127.0.0.2", 0, consolePort, kOob + "print\nflood\n")) ++sent;
    }
  });
  while (sent < 100) std::this_thread::yield();
  CRconSession* session = flooded.release();
  auto closing = std::async(std::launch::async, [session] { rcon_CloseSession(session); });
  const bool closed = closing.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  stop = true;
  flood.join();
  EXPECT_TRUE(closed);
}

}  // namespace
