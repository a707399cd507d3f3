// The LAN search as a plan: what goes to which address and port, recorded
// by a sender that sends nothing.
#include "query/lanbroadcast.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/recordhelpers.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "query/lanstate.h"
#include "query/replycommon.h"
#include "query/stopflags.h"
#include "tests/support/tempdir.h"

namespace {

// Runs the LAN search against a sender that just notes each call, so order, addresses, ports,
// modes and bytes can be compared without network traffic. Some tests hand a prepared input to the
// whole plan, some run a single game, and others go through the settings store and the program's
// own search. Stored port ranges, the port cache, the active-game flags, the stop flag and the
// clock are shared between tests, so the fixture resets them. A test that reopens the settings
// must also clear the port cache to see what the file holds.
struct Sent {
  int transport;
  DWORD game;  // 0 for raw bytes
  std::string address;
  int port;
  int listenerPort;
  int lan;
  int mode;
  std::vector<BYTE> bytes;
};

class CRecordingSender : public ILanBroadcastSender {
 public:
  void SendQuery(int transport, DWORD gameType, uint32_t address, int port, WORD listenerPort, int lan,
                 int mode) override {
    sent.push_back({transport, gameType, Dotted(address), port, listenerPort, lan, mode, {}});
  }
  // Raw bytes are filed as game 0, so For(0) finds them among the queries. They are copied because
  // the pointer belongs to the caller.
  void SendBytes(int transport, const BYTE* data, int length, uint32_t address, int port) override {
    sent.push_back({transport, 0, Dotted(address), port, 0, 0, 0, std::vector<BYTE>(data, data + length)});
  }
  // Returns the error set for that direction; 0 stands for success and is the default for both.
  int SetIpxBroadcast(int on) override {
    broadcastSwitches.push_back(on);
    return on ? enableError : disableError;
  }
  void ShowStopMessage(const char* text) override { messages.push_back(text); }

  static std::string Dotted(uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
  }
  std::vector<Sent> For(DWORD game) const {
    std::vector<Sent> out;
    for (const Sent& s : sent)
      if (s.game == game) out.push_back(s);
    return out;
  }
  // Keeps the order of sending, which lets a test check that the main port goes first.
  std::vector<int> Ports(DWORD game, const std::string& address) const {
    std::vector<int> out;
    for (const Sent& s : sent)
      if (s.game == game && s.address == address) out.push_back(s.port);
    return out;
  }

  std::vector<Sent> sent;
  std::vector<int> broadcastSwitches;
  std::vector<std::string> messages;
  int enableError = 0;
  int disableError = 0;
};

// The clock source is a plain function without state, so its value lives in this global. Time
// stands still until a test changes it.
std::atomic<uint32_t> g_now{5000};
uint32_t FakeNow() { return g_now.load(); }

// Gives network byte order, as the destinations use. A text that does not parse gives 0.
uint32_t Address(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

class LanBroadcastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    Open();
    // Clears ranges an earlier test left in memory, so that this test's store is consulted.
    lan_ResetBroadcastPortCache();
    g_lanShutdown = 0;
    clock_SetSource(FakeNow);
  }
  // The global pointer is cleared before the store it borrows is destroyed.
  void TearDown() override {
    g_pSettingsFramework = nullptr;
    m_store.reset();
    lan_ResetBroadcastPortCache();
    for (auto& a : g_gameActive) a = 0;
    g_lanUdpReady = 0;
    clock_SetSource(nullptr);
    unsetenv("SV_REGISTRY_DIR");
  }

  // Also used in mid-test to imitate a restart: the old store is destroyed and a new one loads the
  // same file, so only what was saved is still there.
  void Open() {
    g_pSettingsFramework = nullptr;
    m_store.reset();
    m_store = std::make_unique<CSettingsFramework>();
    m_store->SetPath(m_dir.File("Settings.xml").c_str());
    m_store->StartLoad(0);
    g_pSettingsFramework = m_store.get();
  }

  // A hand-made input with UDP ready, one destination and the named games active; other members
  // keep their defaults. Because the games are flags in an array, the order in which they are
  // listed here has no effect.
  static LanBroadcastInput Input(std::initializer_list<DWORD> active) {
    LanBroadcastInput input;
    input.udpReady = 1;
    input.listenPort = 2300;
    input.udpDestinations = {INADDR_BROADCAST};
    for (DWORD game : active) input.active[game] = 1;
    return input;
  }

  // The group name holds the game number in hexadecimal, so game 21 is stored under
  // "Broadcast\15".
  static std::string Group(DWORD game) {
    char text[64];
    snprintf(text, sizeof text, "Settings\\Network\\Ports\\Broadcast\\%x", static_cast<unsigned>(game));
    return text;
  }

  TempDir m_dir;
  std::unique_ptr<CSettingsFramework> m_store;
};

// ---- destinations --------------------------------------------------------------------------------

TEST_F(LanBroadcastTest, WithoutSubnetsOnlyTheLimitedBroadcastAddressAndCountIsStored) {
  const std::vector<uint32_t> destinations = lan_ReadUdpDestinations();
  ASSERT_EQ(destinations.size(), 1u);
  EXPECT_EQ(destinations[0], INADDR_BROADCAST);
  ASSERT_EQ(m_store->Exists("Settings\\Network\\Subnets", "Count"), 1);
  // The -1 differs from both zeros passed here, so it was stored by the read above.
  EXPECT_EQ(m_store->GetInt("Settings\\Network\\Subnets", "Count", 0, 0), -1);
}

TEST_F(LanBroadcastTest, SubnetListSkipsTextsThatAreNoAddressAndEndsAtTheFirstEmptyOne) {
  const char* group = "Settings\\Network\\Subnets";
  // With -1 the list has no fixed length and runs to the first empty entry. Of the six entries, 0
  // and 3 are kept, 1 and 2 are passed over, and 5 is not reached.
  m_store->SetInt(group, "Count", -1);
  m_store->SetString(group, "0", "192.168.1.255");
  m_store->SetString(group, "1", "lan.example");  // not dotted: never 255.255.255.255
  m_store->SetString(group, "2", "255.255.255.255x");
  m_store->SetString(group, "3", "10.1.255.255");
  m_store->SetString(group, "4", "");
  m_store->SetString(group, "5", "172.16.255.255");  // after the empty one: not read
  const std::vector<uint32_t> destinations = lan_ReadUdpDestinations();
  const std::vector<uint32_t> expected = {INADDR_BROADCAST, Address("192.168.1.255"), Address("10.1.255.255")};
  EXPECT_EQ(destinations, expected);

  // A positive count is a limit: only entry 0 is read now, although entry 3 still holds an
  // address.
  m_store->SetInt(group, "Count", 1);
  EXPECT_EQ(lan_ReadUdpDestinations(), (std::vector<uint32_t>{INADDR_BROADCAST, Address("192.168.1.255")}));
}

// ---- port ranges -------------------------------------------------------------------------------------

TEST_F(LanBroadcastTest, PortRangeDefaultsToTheGamesLanPortAndIsStored) {
  // Starting from -1 shows that all three outputs are really written.
  int mainPort = -1, start = -1, end = -1;
  lan_GetBroadcastPortRange(GAME_QUAKE3, &mainPort, &start, &end);
  EXPECT_EQ(mainPort, 27960);
  EXPECT_EQ(start, 27960);
  EXPECT_EQ(end, 27960);
  // Merely asking for the range has written the default to the store.
  EXPECT_EQ(m_store->GetInt(Group(21).c_str(), "RangeEnd", 0, 0), 27960);

  // outputs may be null; types above 127 leave the outputs alone
  lan_GetBroadcastPortRange(GAME_QUAKE3, nullptr, nullptr, &end);
  mainPort = 7;
  // 128 is the first type beyond the limit, so the 7 must survive the call.
  lan_GetBroadcastPortRange(128, &mainPort, nullptr, nullptr);
  EXPECT_EQ(mainPort, 7);
}

TEST_F(LanBroadcastTest, RangeEqualToTheDefaultsRemovesItsSettings) {
  lan_SetBroadcastPortRange(GAME_QUAKE3, 27961, 27960, 27963);
  int mainPort = 0, start = 0, end = 0;
  lan_GetBroadcastPortRange(GAME_QUAKE3, &mainPort, &start, &end);
  EXPECT_EQ(mainPort, 27961);
  EXPECT_EQ(end, 27963);
  EXPECT_EQ(m_store->GetInt(Group(21).c_str(), "RangeStart", 0, 0), 27960);

  // All three values match the game's defaults again, so the entries are deleted rather than
  // stored as 27960.
  lan_SetBroadcastPortRange(GAME_QUAKE3, 27960, 27960, 27960);
  EXPECT_EQ(m_store->Exists(Group(21).c_str(), "MainPort"), 0);
  EXPECT_EQ(m_store->Exists(Group(21).c_str(), "RangeStart"), 0);
  EXPECT_EQ(m_store->Exists(Group(21).c_str(), "RangeEnd"), 0);
  lan_GetBroadcastPortRange(GAME_QUAKE3, &mainPort, nullptr, nullptr);
  EXPECT_EQ(mainPort, 27960);
}

TEST_F(LanBroadcastTest, ChangedMainPortSurvivesARestart) {
  lan_SetBroadcastPortRange(GAME_QUAKE3, 27970, 27970, 27971);
  // Must come before Open(), which destroys the store along with anything not yet saved.
  ASSERT_EQ(m_store->SaveFile(), 0);
  Open();
  // Without this the range could still come from memory, and the test would say nothing about the
  // file.
  lan_ResetBroadcastPortCache();
  int mainPort = 0, start = 0, end = 0;
  lan_GetBroadcastPortRange(GAME_QUAKE3, &mainPort, &start, &end);
  EXPECT_EQ(mainPort, 27970);
  EXPECT_EQ(start, 27970);
  EXPECT_EQ(end, 27971);
}

TEST_F(LanBroadcastTest, StoredZeroIsReadAgainAtEveryUse) {
  // The cache is deliberately not reset between the two reads: a 0 is not kept as a cached value,
  // so the second read finds 27999.
  m_store->SetInt(Group(21).c_str(), "MainPort", 0);
  int mainPort = -1;
  lan_GetBroadcastPortRange(GAME_QUAKE3, &mainPort, nullptr, nullptr);
  EXPECT_EQ(mainPort, 0);
  m_store->SetInt(Group(21).c_str(), "MainPort", 27999);
  lan_GetBroadcastPortRange(GAME_QUAKE3, &mainPort, nullptr, nullptr);
  EXPECT_EQ(mainPort, 27999);
}

// ---- the UDP plan ----------------------------------------------------------------------------------------

TEST_F(LanBroadcastTest, RangePortsPerDestination) {
  // The main port goes first, then the range in rising order without repeating it: main 27962 with
  // range 27960-27963 gives 27962, 27960, 27961, 27963. An end of 70000 is cut to 65535, which
  // leaves 65534 and 65535 after the main port.
  struct Case {
    int mainPort, start, end;
    std::vector<int> ports;  // per destination, in order
  } cases[] = {
      {27960, 27960, 27960, {27960}},
      {27960, 27960, 27963, {27960, 27961, 27962, 27963}},
      {27962, 27960, 27963, {27962, 27960, 27961, 27963}},
      {27960, 27965, 27963, {27960}},  // start above end: the main port only
      {0, 0, 0, {}},                   // port 0 is never sent to
      {27960, 65534, 70000, {27960, 65534, 65535}},  // no port outside 1..65535
  };
  for (const Case& c : cases) {
    // Each case starts without the range cached by the one before.
    lan_ResetBroadcastPortCache();
    lan_SetBroadcastPortRange(GAME_QUAKE3, c.mainPort, c.start, c.end);
    CRecordingSender sender;
    lan_BroadcastGameUdp(GAME_QUAKE3, {INADDR_BROADCAST, Address("192.168.5.255")}, &sender);
    // Both destinations must get the full list, not a share of it.
    EXPECT_EQ(sender.Ports(21, "255.255.255.255"), c.ports) << c.mainPort << " " << c.start << "-" << c.end;
    EXPECT_EQ(sender.Ports(21, "192.168.5.255"), c.ports) << c.mainPort << " " << c.start << "-" << c.end;
    for (const Sent& s : sender.sent) {
      EXPECT_EQ(s.transport, LAN_TRANSPORT_UDP);
      EXPECT_EQ(s.lan, 1);
      // The listener port is passed only for games found through DirectPlay, so a query by port
      // carries 0.
      EXPECT_EQ(s.listenerPort, 0);
      EXPECT_EQ(s.mode, GAME_QUERY_STATUS);
    }
  }
}

TEST_F(LanBroadcastTest, HandEditedWideRangeIsCutTo64Ports) {
  lan_SetBroadcastPortRange(GAME_QUAKE3, 1000, 1, 65535);
  CRecordingSender sender;
  lan_BroadcastGameUdp(GAME_QUAKE3, {INADDR_BROADCAST}, &sender);
  // The main port, 1000, comes on top of the cut range, so 1 + 64 = 65 queries go out.
  EXPECT_EQ(sender.sent.size(), 1u + LAN_MAX_RANGE_PORTS);
}

TEST_F(LanBroadcastTest, ExtraProbesGoToTheSameDestination) {
  // These games get a raw datagram besides their normal query, on a port of its own. The bytes
  // must match exactly, with no terminator after the six letters.
  struct Case {
    DWORD game;
    int port;
    std::vector<BYTE> bytes;
  } cases[] = {
      {51, 8777, {'R', 'E', 'P', 'O', 'R', 'T'}},
      {48, 10777, {0x78, 0, 0, 0, 0}},
      {72, 10777, {0x7F, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CRecordingSender sender;
    lan_BroadcastGameUdp(c.game, {INADDR_BROADCAST, Address("10.0.0.255")}, &sender);
    std::vector<Sent> probes = sender.For(0);
    // One probe per destination. ASSERT stops the test here because both entries are indexed
    // below.
    ASSERT_EQ(probes.size(), 2u) << c.game;
    EXPECT_EQ(probes[0].address, "255.255.255.255");
    EXPECT_EQ(probes[1].address, "10.0.0.255");
    for (const Sent& p : probes) {
      EXPECT_EQ(p.port, c.port) << c.game;
      EXPECT_EQ(p.bytes, c.bytes) << c.game;
    }
    // the probe follows the destination's main-port query
    EXPECT_EQ(sender.sent[0].game, c.game);
    // Query and probe alternate per destination; the probes are not gathered at the end.
    EXPECT_EQ(sender.sent[1].game, 0u);
  }
}

TEST_F(LanBroadcastTest, SearchSendsActiveLanGamesThenDirectPlayEnumeration) {
  // 21 and 13 active and LAN-searchable; 4 is active but not searched by port
  LanBroadcastInput input = Input({GAME_QUAKE3, GAME_HALFLIFE, GAME_JEDIKNIGHT});
  input.udpDestinations = {INADDR_BROADCAST, Address("192.168.9.255")};
  CRecordingSender sender;
  ASSERT_EQ(lan_RunBroadcast(input, &sender), 1);

  std::vector<std::string> order;
  for (const Sent& s : sender.sent)
    order.push_back(std::to_string(s.game) + "@" + s.address + ":" + std::to_string(s.port));
  // The searchable games run by rising number, 13 before 21, whatever order they were activated
  // in. Game 4 comes last despite its lower number, because DirectPlay enumeration is a separate
  // step after them. Within a game, the destinations keep their order.
  const std::vector<std::string> expected = {
      "13@255.255.255.255:27015", "13@192.168.9.255:27015",
      "21@255.255.255.255:27960", "21@192.168.9.255:27960",
      "4@255.255.255.255:47624",  "4@192.168.9.255:47624",
  };
  EXPECT_EQ(order, expected);
  EXPECT_EQ(sender.For(GAME_HALFLIFE)[0].mode, GAME_QUERY_INFO);
  EXPECT_EQ(sender.For(GAME_QUAKE3)[0].mode, GAME_QUERY_STATUS);
  for (const Sent& s : sender.For(GAME_JEDIKNIGHT)) {
    // The 2300 set in Input() has to arrive here unchanged.
    EXPECT_EQ(s.listenerPort, 2300);
    EXPECT_EQ(s.lan, 1);
    EXPECT_EQ(s.mode, GAME_QUERY_STATUS);
  }
  // The packet broadcasting switch belongs to the IPX step, so a search over UDP alone must not
  // touch it.
  EXPECT_TRUE(sender.broadcastSwitches.empty());
}

TEST_F(LanBroadcastTest, QueryModeIsTheInfoQueryForTheHalfLifeFamily) {
  for (DWORD game : {13u, 77u, 79u, 121u, 126u}) EXPECT_EQ(lan_QueryMode(game), GAME_QUERY_INFO) << game;
  // 78 and 120 lie right beside members of the family, which shows that it is a set of single
  // numbers and not a range.
  for (DWORD game : {1u, 21u, 78u, 120u}) EXPECT_EQ(lan_QueryMode(game), GAME_QUERY_STATUS) << game;
}

TEST_F(LanBroadcastTest, NothingWhenOffOrShutDown) {
  CRecordingSender sender;
  LanBroadcastInput off = Input({GAME_QUAKE3});
  off.sendBroadcasts = 0;
  // 0 means the search did not run, as opposed to the 1 below for a search that ran but had no
  // transport.
  EXPECT_EQ(lan_RunBroadcast(off, &sender), 0);
  LanBroadcastInput down = Input({GAME_QUAKE3});
  down.lanShutdown = 1;
  EXPECT_EQ(lan_RunBroadcast(down, &sender), 0);
  EXPECT_TRUE(sender.sent.empty());

  // without UDP and IPX nothing is sent, but the search counts as run
  LanBroadcastInput none = Input({GAME_QUAKE3});
  none.udpReady = 0;
  EXPECT_EQ(lan_RunBroadcast(none, &sender), 1);
  EXPECT_TRUE(sender.sent.empty());
}

// ---- the program's search ----------------------------------------------------------------------------------

TEST_F(LanBroadcastTest, SendBroadcastsOffLeavesTheBroadcastTimeAlone) {
  g_lastBroadcastTime = 1;
  g_now = 7000;
  m_store->SetBool("Settings\\Network", "SendBroadcasts", FALSE);
  // Emptied beforehand, so a reset by the switched-off search would show up as a full cap.
  query_ResetLanRecordCap(0);
  lan_SendLanBroadcasts();
  EXPECT_EQ(g_lastBroadcastTime.load(), 1u);
  EXPECT_EQ(query_LanRecordSlotsLeft(), 0);

  // on (the default, stored when missing): the time is recorded, the cap reset
  m_store->Delete("Settings\\Network", "SendBroadcasts");
  lan_SendLanBroadcasts();
  EXPECT_EQ(g_lastBroadcastTime.load(), 7000u);
  EXPECT_EQ(query_LanRecordSlotsLeft(), REPLY_LAN_RECORD_CAP);
  // The fallback passed is FALSE, so TRUE proves that the default was written to the store.
  EXPECT_EQ(m_store->GetBool("Settings\\Network", "SendBroadcasts", FALSE, 0), TRUE);

  g_now = 8000;
  // With the stop flag set, the time must stay at 7000 although the clock has moved on to 8000.
  g_lanShutdown = 1;
  lan_SendLanBroadcasts();
  EXPECT_EQ(g_lastBroadcastTime.load(), 7000u);
  g_lanShutdown = 0;
}

// ---- IPX ---------------------------------------------------------------------------------------------------

TEST_F(LanBroadcastTest, IpxPlanSendsHalfLifeForEitherVersionThenTheListThenDirectPlay) {
  // 13 itself is left inactive on purpose; 77 alone has to trigger the query for 13.
  LanBroadcastInput input = Input({GAME_HALFLIFE_WON2, GAME_QUAKE2, GAME_QUAKE3, GAME_QUAKE});
  input.udpReady = 0;
  input.ipxReady = 1;
  // Distinct bytes make it visible whether the address is copied whole and in order.
  const BYTE reply[14] = {6, 0, 0x0A, 0x0B, 0x0C, 0x0D, 1, 2, 3, 4, 5, 6, 0x12, 0x34};
  memcpy(input.ipxReplyAddress, reply, sizeof reply);
  CRecordingSender sender;
  ASSERT_EQ(lan_RunBroadcast(input, &sender), 1);

  std::vector<DWORD> games;
  for (const Sent& s : sender.sent) {
    EXPECT_EQ(s.transport, LAN_TRANSPORT_IPX);
    games.push_back(s.game);
  }
  // 13 for the inactive 13 because 77 is active; then 21, 5, 1 in the list's order
  EXPECT_EQ(games, (std::vector<DWORD>{13, 21, 5, 1, 0}));
  EXPECT_EQ(sender.sent[0].port, 27015);
  // The 14 bytes of ipxReplyAddress reappear unchanged at offsets 4 to 17.
  const std::vector<BYTE> request = {0x1C, 0x00, 0xB0, 0xFA, 0x06, 0x00, 0x0A, 0x0B, 0x0C, 0x0D,
                                     1,    2,    3,    4,    5,    6,    0x12, 0x34, 0x00, 0x00,
                                     'p',  'l',  'a',  'y',  0x04, 0x00, 0x08, 0x00};
  EXPECT_EQ(sender.sent.back().bytes, request);
  EXPECT_EQ(sender.sent.back().port, LAN_DIRECTPLAY_PORT);
  // Broadcasting is switched on once before the sends and off once after them, not around each
  // packet.
  EXPECT_EQ(sender.broadcastSwitches, (std::vector<int>{1, 0}));
  EXPECT_TRUE(sender.messages.empty());

  // "SendBroadcasts_IPX" off: no IPX at all
  input.ipxBroadcasts = 0;
  // A second sender is needed because the first still holds the calls of the earlier run.
  CRecordingSender quiet;
  lan_RunBroadcast(input, &quiet);
  EXPECT_TRUE(quiet.sent.empty());
}

TEST_F(LanBroadcastTest, IpxBroadcastSwitchFailuresAreShownAndTheSearchGoesOn) {
  LanBroadcastInput input = Input({GAME_QUAKE3});
  input.udpReady = 0;
  input.ipxReady = 1;
  CRecordingSender sender;
  sender.enableError = 10013;
  sender.disableError = 10022;
  lan_RunBroadcast(input, &sender);
  // Both sends, the game's query and the DirectPlay request, happen even though switching
  // broadcasting on failed.
  EXPECT_EQ(sender.sent.size(), 2u);
  // Switching off is tried although switching on failed, so both messages appear, each with the
  // error number its own call returned.
  EXPECT_EQ(sender.messages, (std::vector<std::string>{
                                 "Fatal Error!  Could not enable packet broadcasting, error #10013.",
                                 "Fatal Error!  Could not disable packet broadcasting, error #10022."}));
}

TEST_F(LanBroadcastTest, IpxRangeGoesToEveryPortAsTheSocketNumber) {
  lan_SetBroadcastPortRange(GAME_QUAKE3, 27961, 27960, 27962);
  CRecordingSender sender;
  // IPX takes no destination list, so each port is sent to once. The order is as for UDP: main
  // port 27961, then 27960 and 27962, with 27961 not repeated.
  lan_BroadcastGameIpx(GAME_QUAKE3, &sender);
  std::vector<int> ports;
  for (const Sent& s : sender.sent) ports.push_back(s.port);
  EXPECT_EQ(ports, (std::vector<int>{27961, 27960, 27962}));
}

}  // namespace
