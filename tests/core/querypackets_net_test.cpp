// The query datagrams of every game, captured on a loopback UDP socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/game.h"

namespace {

std::string ToHex(const BYTE* data, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < length; ++i) {
    hex += digits[data[i] >> 4];
    hex += digits[data[i] & 0x0F];
  }
  return hex;
}

class UdpSocket {
 public:
  UdpSocket() : m_fd(socket(AF_INET, SOCK_DGRAM, 0)) {}
  ~UdpSocket() {
    if (m_fd >= 0) close(m_fd);
  }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds to 127.0.0.1 on the given port (0: any free port).
  bool Bind(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return false;
    socklen_t length = sizeof(m_address);
    return getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_address), &length) == 0;
  }
  int Fd() const { return m_fd; }
  const sockaddr_in& Address() const { return m_address; }
  uint16_t Port() const { return ntohs(m_address.sin_port); }

  // One datagram as hex; "timeout" when none arrives within two seconds.
  std::string Receive() const {
    pollfd waiter{m_fd, POLLIN, 0};
    if (poll(&waiter, 1, 2000) != 1) return "timeout";
    BYTE buffer[2048];
    const ssize_t received = recv(m_fd, buffer, sizeof(buffer), 0);
    if (received < 0) return "error";
    return ToHex(buffer, static_cast<size_t>(received));
  }

 private:
  int m_fd;
  sockaddr_in m_address{};
};

// Everything that arrives before a marker datagram sent after the query, so
// that "nothing was sent" needs no waiting.
const char kMarkerHex[] = "454e44";  // "END"

class QueryCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    game_SetSendFunction(nullptr);
    ASSERT_GE(m_sender.Fd(), 0);
    ASSERT_TRUE(m_receiver.Bind(0));
  }

  const sockaddr* Destination() const { return reinterpret_cast<const sockaddr*>(&m_receiver.Address()); }

  std::vector<std::string> CaptureUntilMarker() {
    const char marker[] = "END";
    sendto(m_sender.Fd(), marker, 3, 0, Destination(), sizeof(sockaddr_in));
    std::vector<std::string> datagrams;
    for (int i = 0; i < 8; ++i) {
      const std::string hex = m_receiver.Receive();
      if (hex == kMarkerHex || hex == "timeout") break;
      datagrams.push_back(hex);
    }
    return datagrams;
  }

  UdpSocket m_sender;
  UdpSocket m_receiver;
};

struct PacketCase {
  DWORD game;
  int lan;
  int mode;
  const char* text;
  int32_t challenge;
  int alternative;
  std::vector<std::string> datagrams;
};

// One row per packet kind and per special form.  The listener port is 0x1234
// (47625 for game 33); only the DirectPlay enumeration carries it.
const PacketCase kPacketCases[] = {
    {21, 0, 0, nullptr, -1, 0, {"ffffffff67657473746174757320313233343536373839303132"}},  // kind 1 status
    {21, 0, 1, nullptr, -1, 0, {"ffffffff67657473746174757320313233343536373839303132"}},  // kind 1 status
    {21, 0, 3, nullptr, -1, 0, {"ffffffff67657473746174757320313233343536373839303132"}},  // kind 1 status
    {202, 0, 0, nullptr, -1, 0, {"ffffffff67657473746174757320313233343536373839303132"}},  // kind 1 for 202
    {101, 0, 1, nullptr, -1, 0, {"ffffffff676574696e666f20313233343536373839303132"}},  // kind 1 info of 101
    {108, 0, 1, nullptr, -1, 0, {"ffffffff676574696e666f20313233343536373839303132"}},  // kind 1 info of 108
    {108, 0, 2, nullptr, -1, 0, {"ffffffff67657473746174757320313233343536373839303132"}},  // kind 1 status of 108
    {62, 0, 0, nullptr, -1, 0, {"ffffffff67657473746174757320787878"}},  // kind 2
    {119, 1, 4, nullptr, -1, 0, {"ffffffff67657473746174757320787878"}},  // kind 2
    {68, 0, 0, nullptr, -1, 0, {"ffffffff67657473746174757320783434"}},  // kind 3
    {94, 0, 0, nullptr, -1, 0, {"ffffffff67657473746174757320783565"}},  // kind 3
    {115, 0, 0, nullptr, -1, 0, {"ffffffff67657473746174757320783733"}},  // kind 3
    {115, 0, 3, nullptr, -1, 0, {"ffffffff676574696e666f20783733"}},  // kind 3 rules of 115
    {120, 0, 3, nullptr, -1, 0, {"ffffffff67657473746174757320783738"}},  // kind 3 rules of 120
    {2, 0, 0, nullptr, -1, 0, {"ffffffff7374617475730a00000000000000"}},  // kind 4
    {22, 0, 0, nullptr, -1, 0, {"ffffffff7374617475730a00000000000000", "5c7374617475735c"}},  // kind 4 then 8
    {9, 0, 0, nullptr, -1, 0, {"ffffffffff7374617475730a"}},  // kind 5
    {107, 0, 0, nullptr, -1, 0, {"ffffffff7374617475730a00"}},  // kind 6
    {87, 0, 0, nullptr, -1, 0, {"ffffffff676574696e666f"}},  // kind 7
    {24, 0, 0, nullptr, -1, 0, {"5c7374617475735c"}},  // kind 8
    {203, 0, 0, nullptr, -1, 0, {"5c7374617475735c"}},  // kind 8 for 203
    {11, 0, 0, nullptr, -1, 0, {"5c7374617475735c"}},  // kind 8 without LAN form
    {11, 1, 0, nullptr, -1, 0, {"0001ff"}},  // kind 8 LAN
    {14, 1, 0, nullptr, -1, 0, {"0001ff"}},  // kind 8 LAN
    {23, 1, 0, nullptr, -1, 0, {"49414f5400"}},  // kind 8 LAN
    {36, 1, 0, nullptr, -1, 0, {"0001c12bfb1d40ebd211b7d20060971766c1ff"}},  // kind 8 LAN
    {48, 1, 0, nullptr, -1, 0, {"7800000000"}},  // kind 8 LAN
    {41, 1, 0, nullptr, -1, 0, {"ffffffff0267657473746174757320313233343536373839303132"}},  // kind 8 LAN
    {82, 1, 0, nullptr, -1, 0, {"ffffffff0267657473746174757320313233343536373839303132"}},  // kind 8 LAN
    {41, 0, 0, nullptr, -1, 0, {"5c7374617475735c"}},  // kind 8 no LAN
    {8, 1, 0, nullptr, -1, 0, {"5c7374617475735c"}},  // kind 8 LAN, no form
    {49, 0, 0, nullptr, -1, 0, {"fefd005dac8131ffffff"}},  // kind 9
    {81, 0, 0, nullptr, -1, 0, {"fefd005dac8151ffffff"}},  // kind 9
    {90, 0, 0, nullptr, -1, 0, {"fefd005dac815affffff01"}},  // kind 9 tail
    {103, 0, 0, nullptr, -1, 0, {"fefd005dac8167ffffff01"}},  // kind 9 tail
    {81, 1, 0, nullptr, -1, 0, {"02ffff0000f27b164a01000000"}},  // kind 9 LAN
    {95, 1, 2, nullptr, -1, 0, {"02ffff0000f27b164a01000000"}},  // kind 9 LAN
    {73, 1, 0, nullptr, -1, 0, {"fefd005dac8149ffffff"}},  // kind 9 LAN, no form
    {76, 0, 0, nullptr, -1, 0, {"fefd005dac814cffffff"}},  // kind 9 game 76 status
    {76, 0, 2, nullptr, -1, 0, {}},  // kind 9 game 76 players
    {89, 0, 0, nullptr, -1, 0, {"fefd005dac8159ffffffffffffff01"}},  // kind 10 challenge -1
    {89, 0, 0, nullptr, 0, 0, {"fefd005dac8159ffffff01"}},  // kind 10 challenge 0
    {89, 0, 1, nullptr, 5, 0, {"fefd005dac815900000005ffffff01"}},  // kind 10 challenge 5
    {116, 0, 2, nullptr, 305419896, 0, {"fefd005dac817412345678ffffff01"}},  // kind 10 challenge big
    {114, 0, 4, nullptr, -1, 0, {"fefd09f9a07200"}},  // kind 10 challenge request
    {74, 0, 0, nullptr, -1, 0, {"73"}},  // kind 11
    {74, 0, 3, nullptr, -1, 0, {"73"}},  // kind 11
    {13, 0, 1, nullptr, -1, 0, {"ffffffff54536f7572636520456e67696e6520517565727900"}},  // kind 12 13 info
    // info again, after the server answered with the challenge 5
    {13, 0, 1, nullptr, 5, 0, {"ffffffff54536f7572636520456e67696e652051756572790005000000"}},
    {13, 0, 2, nullptr, 5, 0, {"ffffffff5505000000"}},  // kind 12 13 players
    {13, 0, 3, nullptr, 5, 0, {"ffffffff5605000000"}},  // kind 12 13 rules
    {13, 0, 0, nullptr, 5, 0, {"ffffffff5605000000"}},  // kind 12 13 status
    {13, 0, 4, nullptr, 5, 1, {"ffffffff5605000000"}},  // kind 12 13 challenge flag 1
    {13, 0, 4, nullptr, 5, 0, {"ffffffff57"}},  // kind 12 13 challenge flag 0
    {13, 1, 2, nullptr, 5, 0, {"ffffffff5505000000", "ffffffff696e666f00"}},  // kind 12 13 LAN
    {77, 0, 1, nullptr, -1, 1, {"ffffffff54536f7572636520456e67696e6520517565727900"}},  // kind 12 77 flag 1 info
    {77, 0, 2, nullptr, 5, 1, {"ffffffff5505000000"}},  // kind 12 77 flag 1 players
    {77, 0, 3, nullptr, 5, 1, {"ffffffff5605000000"}},  // kind 12 77 flag 1 rules
    {77, 0, 4, nullptr, 5, 1, {"ffffffff57"}},  // kind 12 77 flag 1 challenge
    {77, 0, 1, nullptr, 5, 0, {"ffffffff696e666f00"}},  // kind 12 77 flag 0 info
    {77, 0, 2, nullptr, 5, 0, {"ffffffff706c617965727300"}},  // kind 12 77 flag 0 players
    {77, 0, 0, nullptr, 5, 0, {"ffffffff72756c657300"}},  // kind 12 77 flag 0 rules
    {77, 0, 4, nullptr, 5, 0, {"ffffffff57"}},  // kind 12 77 flag 0 challenge
    {77, 1, 1, nullptr, 5, 0, {"ffffffff696e666f00", "ffffffff696e666f00"}},  // kind 12 77 LAN
    {79, 0, 1, nullptr, -1, 0, {"ffffffff54536f7572636520456e67696e6520517565727900"}},  // kind 12 79 info
    {79, 0, 1, nullptr, 16909060, 0, {"ffffffff54536f7572636520456e67696e652051756572790004030201"}},  // with challenge
    {121, 0, 2, nullptr, -1, 0, {"ffffffff55ffffffff"}},  // kind 12 121 players -1
    {126, 0, 3, nullptr, 16909060, 0, {"ffffffff5604030201"}},  // kind 12 126 rules
    {79, 0, 4, nullptr, 5, 0, {"ffffffff5600000000"}},  // kind 12 79 challenge
    {79, 1, 1, nullptr, -1, 0, {"ffffffff54536f7572636520456e67696e6520517565727900"}},  // kind 12 79 LAN
    {69, 0, 0, nullptr, -1, 0, {"7e00000000"}},  // kind 13 69 status
    {69, 0, 1, nullptr, -1, 0, {"7e00000000"}},  // kind 13 69 info
    {69, 0, 2, nullptr, -1, 0, {"7e00000002"}},  // kind 13 69 players
    {98, 0, 3, nullptr, -1, 0, {"8000000001"}},  // kind 13 98 rules
    {124, 0, 4, nullptr, -1, 0, {"8000000000"}},  // kind 13 124 challenge
    {88, 0, 2, nullptr, -1, 0, {"7700000004"}},  // kind 13 88
    {96, 0, 3, nullptr, -1, 0, {"7700000004"}},  // kind 13 96
    {78, 0, 0, nullptr, -1, 0, {"ffff676574496e666f0000000000"}},  // kind 14
    {125, 0, 0, nullptr, -1, 1, {"ffff676574496e666f0000000000"}},  // kind 14
    {111, 0, 0, nullptr, -1, 0, {"ffff676574496e666f4578000700000001000000"}},  // kind 14 111 flag 0
    {111, 0, 0, nullptr, -1, 1, {"ffff676574496e666f000700000001000000"}},  // kind 14 111 flag 1
    {3, 0, 0, nullptr, -1, 0, {"8000000e02484558454e49490004"}},  // kind 15 Hexen II
    {3, 0, 4, nullptr, -1, 0, {"8000000e02484558454e49490004"}},  // kind 15 Hexen II
    {1, 0, 1, "ab", -1, 0, {"8000000c025155414b450003"}},  // kind 15 info
    {1, 0, 2, "\x03""", -1, 0, {"800000060303"}},  // kind 15 players
    {1, 0, 2, nullptr, -1, 0, {"800000060300"}},  // kind 15 players null
    {1, 0, 3, "sv_gravity", -1, 0, {"800000100473765f6772617669747900"}},  // kind 15 rules
    {1, 0, 3, nullptr, -1, 0, {"800000060400"}},  // kind 15 rules null
    {1, 0, 0, "\x07""rule", -1, 0, {"8000000c025155414b450003", "800000060307", "8000000b040772756c6500"}},  // kind 15 all three
    {1, 0, 4, "x", -1, 0, {}},  // kind 15 challenge
    {4, 1, 0, nullptr, -1, 0, {"1c00b0fa02001234000000000000000000000000706c617904000800"}},  // kind 16 port 0x1234
    {33, 0, 2, nullptr, -1, 0, {"1c00b0fa0200ba09000000000000000000000000706c617904000800"}},  // kind 16 port 47625
    {37, 0, 0, nullptr, -1, 0, {"e06988cf1010140000fc43e2356bd111878700c0f016af25"}},  // kind 16 game 37
    {26, 0, 0, nullptr, -1, 0, {"c0def111420200ee03"}},  // kind 17
    {28, 0, 0, nullptr, -1, 0, {"c0def111420200ee03"}},  // kind 17
    {47, 0, 0, nullptr, -1, 0, {"c0def111420600f5036ffe8100"}},  // kind 17
    {58, 0, 0, nullptr, -1, 0, {"c0def111420600f503c7e11702"}},  // kind 17
    {15, 0, 0, nullptr, -1, 0, {"1e070085d08c41"}},  // kind 18 15
    {17, 0, 0, nullptr, -1, 0, {"620101"}},  // kind 18 17
    {17, 1, 0, nullptr, -1, 0, {"1003ff0001010000"}},  // kind 18 17 LAN
    {38, 0, 1, nullptr, -1, 0, {"0e0201020304"}},  // kind 18 38 info
    {38, 0, 0, nullptr, -1, 0, {"120201020304"}},  // kind 18 38 status
    {38, 0, 3, nullptr, -1, 0, {"120201020304"}},  // kind 18 38 rules
    {38, 0, 2, nullptr, -1, 0, {}},  // kind 18 38 players
    {38, 0, 4, nullptr, -1, 0, {}},  // kind 18 38 challenge
    {50, 0, 0, nullptr, -1, 0, {"00021100014f01a50494b9b748ae2b7522a2f1568020332e3637342000000000000000000000000000000000000000000000000000"}},  // kind 18 50
    {123, 0, 0, nullptr, -1, 0, {"4a359b66020002000100693c176143671f2b3c516c4d42015b70107c2132224700641e7279"}},  // kind 18 123
    {0, 0, 0, nullptr, -1, 0, {}},  // nothing
    {18, 0, 0, nullptr, -1, 0, {}},  // nothing
    {60, 0, 0, nullptr, -1, 0, {}},  // nothing
    {106, 0, 0, nullptr, -1, 0, {}},  // nothing
    {112, 0, 0, nullptr, -1, 0, {}},  // nothing
    {127, 0, 0, nullptr, -1, 0, {}},  // nothing
    {150, 0, 0, nullptr, -1, 0, {}},  // nothing
    {201, 0, 0, nullptr, -1, 0, {}},  // nothing
    {204, 0, 0, nullptr, -1, 0, {}},  // nothing
    {60, 1, 1, nullptr, -1, 0, {}},  // nothing on LAN
};

TEST_F(QueryCapture, SendsTheDatagramsOfEveryKind) {
  int socket = m_sender.Fd();
  for (const PacketCase& c : kPacketCases) {
    SCOPED_TRACE(::testing::Message() << "game " << c.game << " lan " << c.lan << " mode " << c.mode
                                      << " challenge " << c.challenge << " alt " << c.alternative);
    WORD listenerPort = c.game == GAME_ALIENSVERSUSPREDATOR ? 47625 : 0x1234;
    const int result = game_SendQuery(c.game, &socket, Destination(), sizeof(sockaddr_in), listenerPort,
                                      c.lan, c.mode, c.text, c.challenge, c.alternative);
    EXPECT_EQ(c.datagrams, CaptureUntilMarker());
    EXPECT_EQ(c.datagrams.empty() ? 0 : 1, result);
  }
}

size_t StatusDatagramCount(DWORD id) {
  switch (id) {
    case GAME_MUSIC:
    case GAME_COMMANDCONQUERGENERALS:
    case GAME_RAINBOWSIXVEGAS:
    case GAME_MEDALOFHONORAIRBORNE:
      return 0;
    case GAME_KINGPIN:
      return 2;
    case GAME_QUAKE:
      return 3;
    default:
      return 1;
  }
}

TEST_F(QueryCapture, EveryGameOfTheTableSendsItsStatusQuery) {
  int socket = m_sender.Fd();
  for (DWORD id = 1; id <= GAME_MAX_ID; ++id) {
    const size_t expected = StatusDatagramCount(id);
    const int result = game_SendQuery(id, &socket, Destination(), sizeof(sockaddr_in), 0, 0,
                                      GAME_QUERY_STATUS, nullptr, -1, 0);
    EXPECT_EQ(expected, CaptureUntilMarker().size()) << "game " << id;
    EXPECT_EQ(expected == 0 ? 0 : 1, result) << "game " << id;
  }
}

// Game 76 wants its rules request on the query port plus 123; the caller's
// address stays as it was.
TEST_F(QueryCapture, PainkillerRulesGoToThePortPlus123) {
  std::unique_ptr<UdpSocket> query;
  std::unique_ptr<UdpSocket> rules;
  for (int attempt = 0; attempt < 20 && !rules; ++attempt) {
    auto candidate = std::make_unique<UdpSocket>();
    if (!candidate->Bind(0) || candidate->Port() > 65535 - 123) continue;
    auto partner = std::make_unique<UdpSocket>();
    if (!partner->Bind(static_cast<uint16_t>(candidate->Port() + 123))) continue;
    query = std::move(candidate);
    rules = std::move(partner);
  }
  ASSERT_TRUE(rules != nullptr);
  sockaddr_in destination = query->Address();
  const sockaddr_in before = destination;
  int socket = m_sender.Fd();
  EXPECT_EQ(1, game_SendQuery(GAME_PAINKILLER, &socket, reinterpret_cast<sockaddr*>(&destination),
                              sizeof(destination), 0, 0, GAME_QUERY_RULES, nullptr, -1, 0));
  EXPECT_EQ("73", rules->Receive());
  EXPECT_EQ(0, std::memcmp(&before, &destination, sizeof(destination)));
}

// The NetQuake header holds the datagram length in one byte: a rule name that
// would outgrow it is cut so that the length stays true.
TEST_F(QueryCapture, QuakeRulesRequestNeverOutgrowsItsLengthByte) {
  int socket = m_sender.Fd();
  for (size_t textLength : {249u, 250u, 400u}) {
    SCOPED_TRACE(textLength);
    const std::string text(textLength, 'r');
    EXPECT_EQ(1, game_SendQuery(GAME_QUAKE, &socket, Destination(), sizeof(sockaddr_in), 0, 0,
                                GAME_QUERY_RULES, text.c_str(), -1, 0));
    const std::vector<std::string> captured = CaptureUntilMarker();
    ASSERT_EQ(1u, captured.size());
    std::string expected = "800000ff04";
    for (int i = 0; i < 249; ++i) expected += "72";
    expected += "00";
    EXPECT_EQ(expected, captured[0]);
  }
}

// A send hook that records every datagram and answers from a script, to see
// which datagram's result the caller learns.
struct SentDatagram {
  int socket;
  std::string hex;
};
std::vector<SentDatagram> g_sent;
std::vector<int> g_sendResults;

int RecordingSend(int socket, const BYTE* data, int length, const sockaddr*, int) {
  g_sent.push_back(SentDatagram{socket, ToHex(data, static_cast<size_t>(length))});
  const size_t index = g_sent.size() - 1;
  return index < g_sendResults.size() ? g_sendResults[index] : 1;
}

class QueryResult : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sent.clear();
    g_sendResults.clear();
    game_SetSendFunction(RecordingSend);
    m_destination.sin_family = AF_INET;
    m_destination.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_destination.sin_port = htons(27960);
  }
  void TearDown() override { game_SetSendFunction(nullptr); }

  int Send(DWORD game, int lan, int mode, std::vector<int> results) {
    g_sendResults = std::move(results);
    return game_SendQuery(game, &m_socket, reinterpret_cast<sockaddr*>(&m_destination),
                          sizeof(m_destination), 0, lan, mode, "x", -1, 1);
  }

  int m_socket = 42;
  sockaddr_in m_destination{};
};

TEST_F(QueryResult, TheDecidingDatagramGivesTheResult) {
  struct {
    DWORD game;
    int lan;
    int mode;
    std::vector<int> results;
    size_t sent;
    int expected;
  } const cases[] = {
      {21, 0, 0, {1}, 1, 1},
      {21, 0, 0, {0}, 1, 0},
      {22, 0, 0, {1, 0}, 2, 0},  // the second ("\status\") decides
      {22, 0, 0, {0, 1}, 2, 1},
      {1, 0, 0, {0, 0, 1}, 3, 1},  // the last of the three decides
      {1, 0, 0, {1, 1, 0}, 3, 0},
      {13, 1, 1, {1, 0}, 2, 1},  // the extra old info request is not reported
      {13, 1, 1, {0, 1}, 2, 0},
      {77, 1, 2, {0, 1}, 2, 0},
      {60, 0, 0, {}, 0, 0},
  };
  for (const auto& c : cases) {
    g_sent.clear();
    EXPECT_EQ(c.expected, Send(c.game, c.lan, c.mode, c.results)) << "game " << c.game;
    EXPECT_EQ(c.sent, g_sent.size()) << "game " << c.game;
    for (const SentDatagram& sent : g_sent) EXPECT_EQ(42, sent.socket);
  }
}

TEST_F(QueryResult, AnUnknownModeAsksForTheStatus) {
  Send(GAME_HALFLIFE2, 0, 9, {});
  Send(GAME_HALFLIFE2, 0, GAME_QUERY_STATUS, {});
  ASSERT_EQ(2u, g_sent.size());
  EXPECT_EQ(g_sent[1].hex, g_sent[0].hex);
}

TEST_F(QueryResult, NothingIsSentWithoutSocketOrDestination) {
  EXPECT_EQ(0, game_SendQuery(GAME_QUAKE3, nullptr, reinterpret_cast<sockaddr*>(&m_destination),
                              sizeof(m_destination), 0, 0, 0, nullptr, -1, 0));
  EXPECT_EQ(0, game_SendQuery(GAME_QUAKE3, &m_socket, nullptr, 0, 0, 0, 0, nullptr, -1, 0));
  EXPECT_TRUE(g_sent.empty());
}

TEST_F(QueryResult, ThePlainSendReportsAFailedSend) {
  game_SetSendFunction(nullptr);
  int closed = -1;
  EXPECT_EQ(0, game_SendQuery(GAME_QUAKE3, &closed, reinterpret_cast<sockaddr*>(&m_destination),
                              sizeof(m_destination), 0, 0, 0, nullptr, -1, 0));
}

}  // namespace
